#!/usr/bin/env bash
# script/check_links on a small tree of Markdown: it passes the tree as it is,
# with the anchors GitHub derives from headings, and fails on each fault put
# into it.
#   check_links_test.sh SOURCE_DIR
set -euo pipefail
check_links=$1/script/check_links
source "$(dirname "$0")/checks.bash"
require python3
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

good=$scratch/good
mkdir -p "$good/docs"
: >"$good/docs/picture.png"
cat >"$good/README.md" <<'EOF'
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
EOF
cat >"$good/docs/guide.md" <<'EOF'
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
EOF

output=$("$check_links" "$good" 2>&1) || fail "the good tree fails:"$'\n'"$output"

# FILE, the lines appended to it (\n between them; a new file if there is
# none), and what the check must say.
cases=(
  $'docs/guide.md\t[x](missing.md)\tdocs/guide.md:14: missing.md: no such file'
  $'README.md\t![x](docs/missing.png)\tREADME.md:13: docs/missing.png: no such file'
  $'README.md\t[a wrapped\\nlink](docs/missing.md)\tREADME.md:13: docs/missing.md: no such file'
  $'docs/guide.md\t[x](../README.md#no-such-heading)\tno heading gives #no-such-heading in README.md'
  $'docs/guide.md\t[x](#the-first-frame\'s-early-flush)\tno heading gives #the-first-frame\'s-early-flush'
  $'docs/guide.md\t[x](#usage-2)\tno heading gives #usage-2 in docs/guide.md'
  $'docs/guide.md\t[x](#Usage)\tno heading gives #Usage'
  $'docs/guide.md\t[x](picture.png#top)\tpicture.png#top: an anchor into a file that is not Markdown'
  $'docs/guide.md\t[x](../../outside.md)\t../../outside.md: outside the repository'
  $'docs/other.md\t[Linked from a page, not the README](guide.md)\tdocs/other.md: README.md does not link to it'
)
for case in "${cases[@]}"; do
  IFS=$'\t' read -r file line expected <<<"$case"
  tree=$scratch/case
  rm -rf "$tree"
  cp -r "$good" "$tree"
  printf '%b\n' "$line" >>"$tree/$file"
  if output=$("$check_links" "$tree" 2>&1); then
    fail "$file with '$line' passes"
  elif ! grep -qF -- "$expected" <<<"$output"; then
    fail "$file with '$line': expected '$expected' in:"$'\n'"$output"
  fi
done

report check_links
