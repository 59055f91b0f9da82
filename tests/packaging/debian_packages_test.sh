#!/usr/bin/env bash
# The release's Debian packages, Debian 12's for amd64, arm64 and armhf and
# Debian 13's for those and riscv64. script/release --no-page makes the
# tarball of the last commit, the seven packages and the Windows installer
# and zip, with their bills of materials, in a folder that --check-folder
# must pass; then the packages are built again from the same tarball, each
# in another fresh copy of the root, in another build directory (sbuild
# names its own at random) and with one job where the first build has two:
# the two builds must give the same bytes. (reprotest cannot vary these
# builds: sbuild makes each one's root and runs it there, as another user,
# without network; a cross build under reprotest would need the foreign
# build dependencies on this machine instead.) Beside the second build,
# script/debian-packages check passes the release folder, and fails each
# copy of it with one fault planted, naming the fault.
#   debian_packages_test.sh SOURCE_DIR
set -euo pipefail
source "$(dirname "$0")/../checks.bash"
clone_setup "$1"
source "$source/script/lib/packages.bash"
source "$source/script/lib/jobs.bash"
install_listed debian-packages-test
out=$source/build/debian-packages
rm -rf "$out"
mkdir -p "$out"

# run LOG COMMAND...: runs COMMAND, its output to LOG, shown when it fails.
run() {
  local log=$1
  shift
  if ! "$@" >"$log" 2>&1; then
    cat "$log" >&2
    return 1
  fi
}

# The tarball first; then the release, and once its packages are built, the
# second build from the same tarball beside the checks of the first. Seven
# sbuild roots at a time, not fourteen: a cross build's root takes up to
# 1.8 GB of disk, and fourteen at once filled a machine's. The first build
# has two jobs for each package, the second one.
run "$work/tarball.log" "$source/script/release" --source-only "$out/again" || { fail "script/release --source-only failed"; report debian-packages; }
tarball=$(tail -n 1 "$work/tarball.log")
start=$SECONDS
JULIA_JOBS=14 run "$work/release.log" "$source/script/release" --no-page "$out/release" ||
  { fail "script/release --no-page failed"; report debian-packages; }
echo "the first build of the seven packages took $((SECONDS - start)) s:"
grep -h -E '^[a-z]+ [a-z0-9]+: script/debian-build: passed in' "$work/release.log" || true
again_start=$SECONDS
JULIA_JOBS=1 run "$work/again.log" "$source/script/debian-packages" build "$tarball" "$out/again" &
again_pid=$!
"$source/script/release" --check-folder "$out/release" --no-page || fail "the release folder is not whole"

start=$SECONDS
"$source/script/debian-packages" check "$out/release" || fail "the release's packages failed the check"
echo "the check took $((SECONDS - start)) s"

# The faults: each case alters a copy of the release's packages (a function
# below, given the copy's folder) and names what the check must say.

# repack DEB COMMAND...: unpacks DEB, runs COMMAND in the unpacked tree
# (DEBIAN/ holds its control files) and packs it again in its place.
repack() {
  local deb=$1 tree
  shift
  tree=$(mktemp -d -p "$work")
  rmdir "$tree"
  dpkg-deb -R "$deb" "$tree"
  (cd "$tree" && "$@")
  dpkg-deb --root-owner-group -b "$tree" "$deb" >/dev/null
}
# new_sums: the md5sums of what the tree now holds, so that only the fault
# planted differs.
new_sums() {
  find usr -type f -print0 | LC_ALL=C sort -z | xargs -0 md5sum >DEBIAN/md5sums
}
amd64_in_arm64s_place() {
  cp "$1"/*~deb12u1_amd64.deb "$1"/*~deb12u1_arm64.deb
}
debian_12s_in_debian_13s_place() {
  cp "$1"/*~deb12u1_amd64.deb "$1"/*~deb13u1_amd64.deb
}
# program_of DIR FROM INTO: the package INTO holding FROM's program.
program_of() {
  dpkg-deb --fsys-tarfile "$1"/*"$2".deb | tar -x -O ./usr/bin/julia-viewer >"$1.program"
  repack "$1"/*"$3".deb sh -c "cp '$1.program' usr/bin/julia-viewer && $(declare -f new_sums); new_sums"
}
amd64_program_in_arm64() {
  program_of "$1" ~deb12u1_amd64 ~deb12u1_arm64
}
arm64_program_in_riscv64() {
  program_of "$1" ~deb13u1_arm64 ~deb13u1_riscv64
}
armhf_without_manual_page() {
  repack "$1"/*~deb12u1_armhf.deb sh -c "rm usr/share/man/man1/julia-viewer.1.gz && $(declare -f new_sums); new_sums"
}
arm64_with_another_menu_entry() {
  repack "$1"/*~deb13u1_arm64.deb sh -c "sed -i 's/^Name=.*/Name=Another Viewer/' usr/share/applications/julia-viewer.desktop && $(declare -f new_sums); new_sums"
}
armhf_needing_what_debian_lacks() {
  repack "$1"/*~deb12u1_armhf.deb sed -i 's/^Depends: .*/&, julia-viewer-no-such-package/' DEBIAN/control
}

# The cases side by side, each in a folder of its own.
start=$SECONDS
alters=()
blames=()
pids=()
while IFS='|' read -r alter blamed; do
  alters+=("$alter")
  blames+=("$blamed")
  mkdir "$work/$alter"
  cp "$out/release"/*.deb "$out/release"/*.deb.cdx.json "$work/$alter/"
  "$alter" "$work/$alter"
  "$source/script/debian-packages" check "$work/$alter" >"$work/$alter.log" 2>&1 &
  pids+=($!)
done <<'EOF'
amd64_in_arm64s_place|~deb12u1_arm64.deb names the architecture 'amd64', not arm64
debian_12s_in_debian_13s_place|~deb12u1, not the trixie package's
amd64_program_in_arm64|~deb12u1_arm64.deb: its program is not for AArch64
arm64_program_in_riscv64|~deb13u1_riscv64.deb: its program is not for RISC-V
armhf_without_manual_page|--rw-r--r-- root/root ./usr/share/man/man1/julia-viewer.1.gz
arm64_with_another_menu_entry|the trixie arm64 package's usr/share/applications/julia-viewer.desktop not the same bytes
armhf_needing_what_debian_lacks|the bookworm armhf package's dependencies did not install in a root of armhf
EOF
for index in "${!alters[@]}"; do
  alter=${alters[$index]}
  blamed=${blames[$index]}
  if wait "${pids[$index]}"; then
    fail "$alter: the check passed"
  elif ! grep -q -F -e "$blamed" "$work/$alter.log"; then
    cat "$work/$alter.log" >&2
    fail "$alter: the check failed without saying '$blamed'"
  else
    echo "$alter: failed, as it must: $(grep -F -e "$blamed" "$work/$alter.log" | head -n 1)"
  fi
done
echo "the planted faults took $((SECONDS - start)) s"

# The two builds the same bytes, the bills too.
if wait "$again_pid"; then
  echo "the second build, beside the checks, took $((SECONDS - again_start)) s:"
  grep -h -E '^[a-z]+ [a-z0-9]+: script/debian-build: passed in' "$work/again.log" || true
  reports=$(realpath -m "${JULIA_REPROTEST_REPORTS:-$source/build/reprotest}")
  for file in "$out/release"/*.deb "$out/release"/*.deb.cdx.json "$out/release"/*.tar.xz; do
    name=$(basename "$file")
    if cmp -s "$file" "$out/again/$name"; then
      echo "$name: the same bytes in both builds ($(sha256sum "$file" | cut -d ' ' -f 1))"
    else
      mkdir -p "$reports"
      diffoscope --text "$reports/$name.diffoscope.txt" "$file" "$out/again/$name" >/dev/null 2>&1 || true
      head -n 100 "$reports/$name.diffoscope.txt" >&2 2>/dev/null || true
      fail "$name differs between the two builds; diffoscope's report is $reports/$name.diffoscope.txt"
    fi
  done
else
  fail "the packages' second build failed"
fi

report debian-packages
