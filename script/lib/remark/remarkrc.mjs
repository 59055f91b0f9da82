// remark's settings for script/lint's link check. GitHub's Markdown (tables,
// autolinks) as GitHub renders it; remark-validate-links checks relative
// links, images and #anchors, with GitHub's slugs, and never the network:
// with no repository named it runs no git and leaves every URL with a
// scheme alone.
import remarkGfm from 'remark-gfm'
import remarkValidateLinks from 'remark-validate-links'
import readmeLinksEveryDoc from './readme-links.mjs'

export default {
  plugins: [remarkGfm, [remarkValidateLinks, {repository: false, root: process.cwd()}], readmeLinksEveryDoc]
}
