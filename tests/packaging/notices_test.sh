#!/usr/bin/env bash
# A binary artifact carries the project's licence and the notice of every
# component its build linked in (the components file script/lib/bom made from
# the linker's own account), and its bill of materials names each file it
# holds with its SHA-256: script/lib/bom check passes the artifact, and fails
# each copy with one fault planted, naming it: the licence taken out, each
# component's notice taken out in turn, a file changed after the bill was
# made.
#   notices_test.sh ARTIFACT BOM COMPONENTS LICENSE   ARTIFACT a .zip or .tar.xz
set -euo pipefail
source "$(dirname "$0")/../checks.bash"
bom=$(dirname "$0")/../../script/lib/bom
artifact=$(realpath "$1")
sbom=$(realpath "$2")
components=$(realpath "$3")
licence=$(realpath "$4")
name=$(basename "$artifact")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$bom" check --artifact "$artifact" --bom "$sbom" --component "$components" --licence "$licence" ||
  fail "$name fails the check"

# planted CASE COMMAND...: a copy of the artifact, unpacked, COMMAND run in
# it, packed again as it was (zip or tar.xz) under the same name.
planted() {
  local case=$1
  shift
  rm -rf "$work/tree" "$work/${case:?}"
  mkdir -p "$work/tree" "$work/$case"
  (cd "$work/tree" && cmake -E tar xf "$artifact" && "$@")
  case $name in
    *.zip) (cd "$work/tree" && cmake -E tar cf "$work/$case/$name" --format=zip -- *) ;;
    *) (cd "$work/tree" && tar -cJf "$work/$case/$name" -- *) ;;
  esac
  echo "$work/$case/$name"
}
# without_notice COMPONENT: its section of the notices file cut out, from
# its heading (a rule, then its name and version) to the next.
without_notice() {
  local file
  file=$(find . -name THIRD-PARTY-NOTICES.txt)
  awk -v c="$1 " 'BEGIN { rule = sprintf("%078d", 0); gsub(/0/, "=", rule) }
    $0 == rule { held = $0; next }
    held != "" && / \(Debian source package / { cut = index($0, c) == 1 }
    held != "" { if (!cut) print held; held = "" }
    !cut' "$file" >"$file.new"
  mv "$file.new" "$file"
}

# expect CASE COPY BLAMED: the check fails on COPY saying BLAMED.
expect() {
  local output
  if output=$("$bom" check --artifact "$2" --bom "$sbom" --component "$components" --licence "$licence" 2>&1); then
    fail "$1: the check passed"
  elif ! grep -q -F -e "$3" <<<"$output"; then
    fail "$1: the check failed without saying '$3': $output"
  else
    echo "$1: failed, as it must: $(grep -F -e "$3" <<<"$output" | head -n 1)"
  fi
}

expect "$name without LICENSE" "$(planted no-licence sh -c 'rm */LICENSE')" "holds no copy of LICENSE"
mapfile -t names < <(python3 -c 'import json, sys; print("\n".join(c["name"] for c in json.load(open(sys.argv[1]))))' "$components")
[ ${#names[@]} -gt 0 ] || fail "$components names no component"
for component in "${names[@]}"; do
  expect "$name without $component's notice" "$(planted "no-$component" without_notice "$component")" \
    "lacks the notice of $component "
done
# changed: one byte added to the README (the zip) or the page (the page archive).
changed() {
  local file
  file=$(find . -name README.md -o -name index.html | head -n 1)
  echo >>"$file"
}
expect "$name with a file changed" "$(planted changed changed)" "another SHA-256"

report notices
