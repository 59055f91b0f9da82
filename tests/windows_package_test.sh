#!/usr/bin/env bash
# The Windows packages are reproducible: script/windows --packages-only in a
# fresh clone of the last commit must build the same installer and the same
# zip, byte for byte, as the build given (script/windows's own, of the same
# commit in another tree, some minutes earlier). Then the times inside them
# are checked on the commit's time: the PE time stamp of the exe in the zip,
# and the zip's entries. script/windows runs it on the packages it has checked.
#   windows_package_test.sh SOURCE_DIR INSTALLER ZIP
set -euo pipefail
source "$(dirname "$0")/checks.bash"
clone_setup "$1"

# build NAME CLONE_PATH: clone, build, and leave the packages' paths in
# installers[NAME] and zips[NAME]
declare -A installers zips
build() {
  local name=$1 clone=$2 log=$work/$1.log
  build_in_clone "$log" "$clone" script/windows --packages-only
  installers[$name]=$(tail -n 2 "$log" | head -n 1)
  zips[$name]=$(tail -n 1 "$log")
  sha256sum "${installers[$name]}" "${zips[$name]}"
}
installers[first]=$(realpath "$2")
zips[first]=$(realpath "$3")
sha256sum "${installers[first]}" "${zips[first]}"
build second "$work/another/much/longer/path/to/the/second/clone"

cmp "${installers[first]}" "${installers[second]}" || fail "the two installers differ"
cmp "${zips[first]}" "${zips[second]}" || fail "the two zips differ"

commit_time=$(git -C "$source" log -1 --format=%ct)

# The PE header starts where the double word at 0x3c says; its time stamp is
# 8 bytes in.
mkdir "$work/unpacked"
unzip -q "${zips[first]}" -d "$work/unpacked"
exe=$(echo "$work"/unpacked/*/julia-viewer.exe)
pe=$(od -An -tu4 -j 60 -N 4 "$exe" | tr -d ' ')
pe_time=$(od -An -tu4 -j $((pe + 8)) -N 4 "$exe" | tr -d ' ')
echo "PE time stamp $pe_time, commit time $commit_time"
[ "$pe_time" = "$commit_time" ] || fail "the exe's PE time stamp is not the commit's time"

# zipinfo -T shows each entry's time, from its UTC extra field, as
# yyyymmdd.hhmmss.
expected=$(date -u -d "@$commit_time" +%Y%m%d.%H%M%S)
other_times=$(TZ=UTC zipinfo -T "${zips[first]}" | awk -v t="$expected" '$1 ~ /^[-dl][-r][-w][-x]/ && $7 != t' || true)
[ -z "$other_times" ] || fail "zip entries not dated at the commit ($expected UTC): $other_times"

report windows-package
