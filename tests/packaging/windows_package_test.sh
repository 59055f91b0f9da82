#!/usr/bin/env bash
# The Windows packages are reproducible: script/reprotest builds them once
# more, script/windows --packages-only in a fresh clone of the last commit
# under reprotest's variations (time, path, user, locale, ...), and the
# installer and the zip must be the same, byte for byte, as the ones given
# (script/windows's own, of the same commit in another tree, checked under
# Wine). Then the times inside them are checked on the commit's time: the PE
# time stamp of the exe in the zip, and the zip's entries. script/windows
# runs it on the packages it has checked.
#   windows_package_test.sh SOURCE_DIR INSTALLER ZIP
set -euo pipefail
source "$(dirname "$0")/../checks.bash"
clone_setup "$1"
require_reprotest
installer=$(realpath "$2")
zip_file=$(realpath "$3")
sha256sum "$installer" "$zip_file"
"$source/script/reprotest" windows "$installer" "$zip_file" ||
  fail "a build under reprotest's variations made other packages"

commit_time=$(git -C "$source" log -1 --format=%ct)

# The PE header starts where the double word at 0x3c says; its time stamp is
# 8 bytes in.
mkdir "$work/unpacked"
unzip -q "$zip_file" -d "$work/unpacked"
exe=$(echo "$work"/unpacked/*/julia-viewer.exe)
pe=$(od -An -tu4 -j 60 -N 4 "$exe" | tr -d ' ')
pe_time=$(od -An -tu4 -j $((pe + 8)) -N 4 "$exe" | tr -d ' ')
echo "PE time stamp $pe_time, commit time $commit_time"
[ "$pe_time" = "$commit_time" ] || fail "the exe's PE time stamp is not the commit's time"

# zipinfo -T shows each entry's time, from its UTC extra field, as
# yyyymmdd.hhmmss.
expected=$(date -u -d "@$commit_time" +%Y%m%d.%H%M%S)
other_times=$(TZ=UTC zipinfo -T "$zip_file" | awk -v t="$expected" '$1 ~ /^[-dl][-r][-w][-x]/ && $7 != t' || true)
[ -z "$other_times" ] || fail "zip entries not dated at the commit ($expected UTC): $other_times"

report windows-package
