# Sourced by the scripts whose checks come from npm, installed under build/
# so that the tree stays clean:
#   npm_install_locked SOURCE HOME MODULE [NPM_OPTION...]
#       installs under HOME what SOURCE/package-lock.json pins, again only
#       when that lock file changed or HOME/node_modules/MODULE is missing
#   npm_installed SOURCE HOME MODULE    whether it is installed so

npm_installed() {
  cmp -s "$1/package-lock.json" "$2/installed-package-lock.json" && [ -e "$2/node_modules/$3" ]
}

npm_install_locked() {
  local source=$1 home=$2 module=$3
  shift 3
  npm_installed "$source" "$home" "$module" && return 0
  rm -rf "$home"
  mkdir -p "$home"
  cp "$source/package.json" "$source/package-lock.json" "$home/"
  (cd "$home" && npm ci "$@" --no-audit --no-fund --loglevel=error)
  # Marks a whole install: one cut short is made again next time.
  cp "$source/package-lock.json" "$home/installed-package-lock.json"
}
