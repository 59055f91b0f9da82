#!/usr/bin/env bash
# The commands in script/: its top level holds these and lib/ alone, each
# command executable, and each answers --help and -h with status 0 and its
# usage (its own name, its arguments, the environment it reads) without
# doing its job. They run from a copy of script/ alone, with stand-ins for
# apt-get and sudo that note any call: a command that went on to its job
# there would install, write beside the copy or fail.
#   commands_test.sh SOURCE_DIR
set -euo pipefail
source "$(dirname "$0")/../checks.bash"
source=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The commands a person or CI runs, and a word its usage names: an argument
# or what it makes.
commands=(
  "bench|BENCHMARK"
  "bootstrap|--missing"
  "cross|architectures"
  "debian|RELEASE"
  "debian-build|--roots"
  "debian-packages|check DIR"
  "format|clang-format"
  "lint|shellcheck"
  "package|lintian"
  "release|--source-only"
  "reprotest|--store"
  "run|JULIA_PNG"
  "test|JULIA_SUITE_RUNS_IN_BUILD"
  "translations|update"
  "web|bench"
  "windows|--packages-only"
)

expected=$(printf '%s\n' "${commands[@]%%|*}" lib | LC_ALL=C sort)
present=$(find "$source/script" -mindepth 1 -maxdepth 1 -printf '%f\n' | LC_ALL=C sort)
[ "$present" = "$expected" ] ||
  fail "script/ holds other than the commands and lib/: $(diff <(echo "$expected") <(echo "$present") | grep '^[<>]' | xargs)"

cp -R "$source/script" "$work/script"
mkdir "$work/bin"
for tool in apt-get sudo; do
  printf '#!/bin/sh\necho "%s $*" >>"%s/called"\nexit 1\n' "$tool" "$work" >"$work/bin/$tool"
  chmod +x "$work/bin/$tool"
done
before=$(cd "$work" && find . | LC_ALL=C sort)

for row in "${commands[@]}"; do
  IFS='|' read -r name word <<<"$row"
  command=$work/script/$name
  [ -x "$source/script/$name" ] || fail "script/$name is not executable"
  for option in --help -h; do
    status=0
    output=$(cd "$work" && PATH=$work/bin:$PATH timeout 20 "$command" "$option" 2>&1) || status=$?
    if [ "$status" -ne 0 ]; then
      fail "script/$name $option ended with status $status: $(head -c 300 <<<"$output")"
      continue
    fi
    for said in "script/$name" "$word" "Environment"; do
      grep -q -F -e "$said" <<<"$output" || fail "script/$name $option does not say '$said'"
    done
    [ "$(wc -l <<<"$output")" -le 60 ] || fail "script/$name $option prints $(wc -l <<<"$output") lines, not a short usage"
  done
done

[ ! -e "$work/called" ] || fail "a command's --help or -h went on to install: $(xargs <"$work/called")"
after=$(cd "$work" && find . -path ./called -prune -o -print | LC_ALL=C sort)
[ "$after" = "$before" ] || fail "a command's --help or -h made files: $(diff <(echo "$before") <(echo "$after") | grep '^>' | xargs)"
report commands
