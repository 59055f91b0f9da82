#!/usr/bin/env bash
# The manual page and the README name the same command-line options, so that
# neither tells a user of an option the other leaves out.
#   doc_options_test.sh SOURCE_DIR
set -euo pipefail
source_dir=$1
source "$(dirname "$0")/../checks.bash"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# The options a manual page describes: the tags of its OPTIONS section
# (.TP, then a line such as ".BI \-display " display"").
man_options() {
  awk '
    /^\.SH/ { in_options = ($2 == "OPTIONS") }
    in_options && tag { if (match($0, /\\-[A-Za-z]+/)) print substr($0, RSTART + 1, RLENGTH - 1); tag = 0; next }
    in_options && /^\.TP/ { tag = 1 }
  ' "$1" | LC_ALL=C sort -u
}

# The options the README's table names: each `-option` in a row's first cell.
readme_options() {
  awk -F'|' '/^\| *`-/ { print $2 }' "$1" | grep -o '`-[A-Za-z]*' | tr -d '`' | LC_ALL=C sort -u
}

# differences MAN README: one line per option only one of the two names.
differences() {
  local man readme
  man=$(man_options "$1")
  readme=$(readme_options "$2")
  [ -n "$man" ] || echo "no options found in $1"
  [ -n "$readme" ] || echo "no options table found in $2"
  LC_ALL=C comm -23 <(printf '%s\n' "$man") <(printf '%s\n' "$readme") | sed '/^$/d; s/$/ is in the manual page only/'
  LC_ALL=C comm -13 <(printf '%s\n' "$man") <(printf '%s\n' "$readme") | sed '/^$/d; s/$/ is in the README only/'
}

man_page=$source_dir/data/julia-viewer.1
readme=$source_dir/README.md

found=$(differences "$man_page" "$readme")
if [ -n "$found" ]; then
  fail "the manual page and the README disagree:"$'\n'"$found"
fi

# The comparison notices an option dropped from either side: the README
# without its -sync row, the manual page without its -iconic entry.
grep -v '^| .-sync. |' "$readme" >"$scratch/README.md"
found=$(differences "$man_page" "$scratch/README.md")
if ! grep -qx -- '-sync is in the manual page only' <<<"$found"; then
  fail "a README without -sync went unnoticed"
fi
sed '/^\.TP$/{N;/\\-iconic/d;}' "$man_page" >"$scratch/julia-viewer.1"
found=$(differences "$scratch/julia-viewer.1" "$readme")
if ! grep -qx -- '-iconic is in the README only' <<<"$found"; then
  fail "a manual page without -iconic went unnoticed"
fi

report doc_options
