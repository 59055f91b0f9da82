// The project's own rule: README.md links to every page in docs/, so that no
// page is there without a way to it.
import fs from 'node:fs'
import path from 'node:path'
import {visit} from 'unist-util-visit'

export default function readmeLinksEveryDoc() {
  return function (tree, file) {
    const readme = path.resolve(file.cwd, 'README.md')
    if (path.resolve(file.cwd, file.path) !== readme) return
    const linked = new Set()
    visit(tree, ['link', 'image', 'definition'], function (node) {
      // A URL with a scheme (https:, mailto:) or only an #anchor is no page.
      if (/^([a-z][a-z\d+.-]*:|\/\/|#)/i.test(node.url)) return
      const target = decodeURIComponent(node.url.replace(/[?#].*$/, ''))
      linked.add(path.resolve(path.dirname(readme), target))
    })
    const docs = path.resolve(file.cwd, 'docs')
    if (!fs.existsSync(docs)) return
    const pages = fs.readdirSync(docs, {recursive: true}).filter((name) => name.endsWith('.md'))
    for (const page of pages.sort()) {
      if (!linked.has(path.join(docs, page))) {
        file.message('README.md does not link to `docs/' + page + '`', {
          ruleId: 'unlinked-page',
          source: 'readme-links'
        })
      }
    }
  }
}
