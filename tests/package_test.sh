#!/usr/bin/env bash
# The release package is reproducible: script/package, run in two fresh clones
# of the last commit at paths of different lengths, must print two .deb files
# that are the same byte for byte (script/package itself fails on any lintian
# or AppStream error or warning). Then the hardening Debian asks for is checked
# on the packaged program, and the package's timestamps on the commit's time.
#   package_test.sh SOURCE_DIR
set -euo pipefail
source "$(dirname "$0")/checks.bash"
clone_setup "$1"
mapfile -t needed < <("$source/script/bootstrap" --missing)
require_installable "${needed[@]}"

# package NAME CLONE_PATH: clone, package, and leave the .deb's path in debs[NAME]
declare -A debs
package() {
  local name=$1 clone=$2 log=$work/$1.log
  build_in_clone "$log" "$clone" script/package
  debs[$name]=$(tail -n 1 "$log")
  echo "$(sha256sum "${debs[$name]}" | cut -d ' ' -f 1)  ${debs[$name]}"
}
package first "$work/a/julia-viewer"
package second "$work/another/much/longer/path/to/the/second/clone"

cmp "${debs[first]}" "${debs[second]}" || fail "the two packages differ"

# Hardening on the packaged program: PIE, full RELRO (relro and bind now),
# the stack protector, and no compiler notes left.
dpkg-deb -x "${debs[first]}" "$work/root"
program=$work/root/usr/bin/julia-viewer
elf=$(readelf -h -l -d -S --dyn-syms -W "$program")
while IFS='|' read -r pattern what; do
  grep -q -E "$pattern" <<<"$elf" || fail "the packaged program lacks $what"
done <<'EOF'
Type: +DYN \(Position-Independent Executable|position-independent code (PIE)
GNU_RELRO|a read-only relocation segment (-z relro)
\(FLAGS\) +BIND_NOW|immediate binding (-z now)
Flags: .*PIE|the PIE flag
__stack_chk_fail|the stack protector
EOF
! grep -q ' \.comment ' <<<"$elf" || fail "the packaged program keeps its .comment section"

# Every entry of the package carries the commit's time.
commit_time=$(TZ=UTC git -C "$source" log -1 --format=%cd --date=format-local:'%Y-%m-%d %H:%M' 2>/dev/null)
other_times=$(TZ=UTC dpkg-deb -c "${debs[first]}" | awk -v t="$commit_time" '$4 " " $5 != t' || true)
[ -z "$other_times" ] || fail "entries not dated at the commit ($commit_time UTC): $other_times"

report package
