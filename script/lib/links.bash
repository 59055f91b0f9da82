# Sourced by script/lint and by the link check's test: the check of the
# links of a tree's README.md, CONTRIBUTING.md and docs/. remark-cli with
# remark-validate-links (relative links, images and #anchors as GitHub
# derives them from headings) and the project's own rule, that the README
# links to every page in docs/; pinned by script/lib/remark/package-lock.json
# and installed under build/remark, so that the tree stays clean. No check
# uses the network: URLs with a scheme are left alone.
#   install_link_check   installs it as the lock file says, unless it is
#   link_check_installed whether it is installed as the lock file says
#   check_links ROOT     checks the tree at ROOT; fails on any finding

_link_check_source=$(cd "$(dirname "${BASH_SOURCE[0]}")/remark" && pwd)
_link_check_home=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)/build/remark

# shellcheck source=script/lib/npm.bash
source "$(dirname "${BASH_SOURCE[0]}")/npm.bash"

link_check_installed() {
  npm_installed "$_link_check_source" "$_link_check_home" remark-cli/cli.js
}

install_link_check() {
  npm_install_locked "$_link_check_source" "$_link_check_home" remark-cli/cli.js
  # The settings and the rule are the tree's own: beside the modules, where
  # node finds the modules from them.
  cp "$_link_check_source"/*.mjs "$_link_check_home/"
}

check_links() {
  local root=$1 pages=()
  for page in README.md CONTRIBUTING.md docs; do
    [ -e "$root/$page" ] && pages+=("$page")
  done
  # Only these settings (no .remarkrc or ignore file of the tree's own);
  # every warning fails.
  (cd "$root" && node "$_link_check_home/node_modules/remark-cli/cli.js" --rc-path "$_link_check_home/remarkrc.mjs" \
    --no-config --no-ignore --no-stdout --no-color --frail --quiet "${pages[@]}")
}
