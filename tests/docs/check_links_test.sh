#!/usr/bin/env bash
# script/lint's link check (script/lib/links.bash) on a small tree of Markdown: it
# passes the tree as it is, with the anchors GitHub derives from headings, and
# fails on each fault put into it, naming the file, the line and the fault.
#   check_links_test.sh SOURCE_DIR
set -euo pipefail
source "$(dirname "$0")/../checks.bash"
source "$1/script/lib/links.bash"
require node:nodejs
link_check_installed || skip "remark is not installed as script/lib/remark/package-lock.json says: script/lint installs it"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# The findings as FILE:LINE: MESSAGE (FILE: MESSAGE for one of the whole
# file), one a line, from remark's report: each file's name on a line of its
# own, then its findings, from line:column-line:column on.
findings() {
  awk '/^[0-9]+:[0-9]+/ { line = $1; sub(/:.*/, "", line); $1 = ""; print file ":" line ":" $0; next }
    /^ / { print file ":" $0; next }
    /^[^⚠✖]/ { file = $1 }' | tr -s ' '
}

good=$scratch/good
mkdir -p "$good/docs"
: >"$good/docs/picture.png"
cat >"$good/README.md" <<'MD'
# Title

![A picture](docs/picture.png)
See [the guide](docs/guide.md), [its flush](docs/guide.md#the-first-frames-early-flush)
and [a wrapped
link](docs/guide.md#32-bit-x86), [the second usage](docs/guide.md#usage-1),
[home](#title) and [elsewhere](https://example.org/no-such-page).
Code is not a link: `[x](docs/none.md)`.

```sh
echo "[x](docs/none.md)"
```
MD
cat >"$good/docs/guide.md" <<'MD'
# Guide

## The first frame's early flush
## 32-bit x86
## Usage
## Usage
## What `script/test` does, *briefly*

A setext heading
----------------

[Back](../README.md#title), [the script](#what-scripttest-does-briefly),
[setext](#a-setext-heading), [the picture](picture.png).
MD

output=$(check_links "$good" 2>&1) || fail "the good tree fails:"$'\n'"$output"
# Where a namespace without a network can be had, the check needs none either:
# a look up of the external link would fail there.
if unshare --net --map-root-user true 2>/dev/null; then
  # shellcheck disable=SC2016  # expanded by the bash that unshare starts
  output=$(unshare --net --map-root-user bash -c 'source "$1/script/lib/links.bash" && check_links "$2"' bash "$1" "$good" 2>&1) ||
    fail "the good tree fails without a network:"$'\n'"$output"
else
  echo "no namespace without a network here: the check is run with the machine's"
fi

# FILE, the lines appended to it (\n between them; a new file if there is
# none), and the finding the check must report.
cases=(
  $'docs/guide.md\t[x](missing.md)\tdocs/guide.md:14: warning Cannot find file `missing.md`'
  $'README.md\t![x](docs/missing.png)\tREADME.md:13: warning Cannot find file `docs/missing.png`'
  $'README.md\t[a wrapped\\nlink](docs/missing.md)\tREADME.md:13: warning Cannot find file `docs/missing.md`'
  $'docs/guide.md\t[x](../README.md#no-such-heading)\tdocs/guide.md:14: warning Cannot find heading for `#no-such-heading` in `../README.md`'
  $'docs/guide.md\t[x](#the-first-frame\'s-early-flush)\tdocs/guide.md:14: warning Cannot find heading for `#the-first-frame\'s-early-flush`'
  $'docs/guide.md\t[x](#usage-2)\tdocs/guide.md:14: warning Cannot find heading for `#usage-2`'
  $'docs/guide.md\t[x](picture.png#top)\tdocs/guide.md:14: warning Cannot find heading for `#top` in `picture.png`'
  $'docs/other.md\t[Linked from a page, not the README](guide.md)\tREADME.md: warning README.md does not link to `docs/other.md`'
)
for case in "${cases[@]}"; do
  IFS=$'\t' read -r file line expected <<<"$case"
  tree=$scratch/case
  rm -rf "$tree"
  cp -r "$good" "$tree"
  printf '%b\n' "$line" >>"$tree/$file"
  if output=$(check_links "$tree" 2>&1); then
    fail "$file with '$line' passes"
  elif ! findings <<<"$output" | grep -qF -- "$expected"; then
    fail "$file with '$line': expected '$expected' in:"$'\n'"$output"
  fi
done

report check_links
