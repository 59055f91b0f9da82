#!/usr/bin/env bash
# The release tarball and the version every packaging file names.
#   release_test.sh SOURCE_DIR versions  the tree names one version, and the
#                                        check catches each file that names another;
#                                        each Debian release's packages are
#                                        versioned for it, and upgrade in order
#   release_test.sh SOURCE_DIR tarball   two builds of the last commit under
#                                        script/reprotest make the same tarball,
#                                        holding the commit's files, in a
#                                        folder that --check-folder passes
#                                        and fails with a fault planted
#   release_test.sh SOURCE_DIR new-machine the same with /dev/fuse as a new
#                                        machine has it: 0600, root's
set -euo pipefail
source "$(dirname "$0")/../checks.bash"
check=$2

check_versions() {
  local source=$1
  # Not local: the trap reads it after the function has returned.
  tree=$(mktemp -d)
  trap 'rm -rf "$tree"' EXIT
  "$source/script/release" --check-versions "$source" || fail "the tree names more than one version"

  # Each case alters a copy of the files and names the file the check must
  # blame; an empty name means the copy must still pass.
  while IFS='|' read -r file expression blamed; do
    rm -rf "${tree:?}"/*
    (cd "$source" && cp --parents CMakeLists.txt data/julia-viewer.metainfo.xml dist/debian/changelog \
      data/windows/julia-viewer.rc.in dist/rpm/julia-viewer.spec "$tree")
    sed -i "$expression" "$tree/$file"
    cmp -s "$source/$file" "$tree/$file" && fail "the case '$expression' changes nothing in $file"
    if output=$("$source/script/release" --check-versions "$tree" 2>&1); then
      [ -z "$blamed" ] || fail "$file with '$expression' passes the check"
    elif [ -z "$blamed" ]; then
      fail "$file with '$expression' fails the check: $output"
    else
      grep -q -F "$blamed:" <<<"$output" || fail "$file with '$expression' does not blame $blamed: $output"
    fi
  done <<'EOF'
CMakeLists.txt|s/^  VERSION 1.0.0$/  VERSION 1.0.1/|data/julia-viewer.metainfo.xml
data/julia-viewer.metainfo.xml|s/<releases>/&<release version="1.1.0" date="2027-01-01"\/>/|data/julia-viewer.metainfo.xml
data/julia-viewer.metainfo.xml|s/<releases>/&<release version="0.9.0" date="2026-01-01"\/>/|data/julia-viewer.metainfo.xml
dist/debian/changelog|1s/(1.0.0[^)]*)/(1.0.1)/|dist/debian/changelog
dist/debian/changelog|1s/(1.0.0[^)]*)/(1.0.0-3)/|
dist/debian/changelog|1s/(1.0.0[^)]*)/(2:1.0.0-1)/|
dist/rpm/julia-viewer.spec|s/^Version:\( *\)1.0.0$/Version:\11.0.1/|dist/rpm/julia-viewer.spec
dist/rpm/julia-viewer.spec|/^%changelog/,$ s/ - 1.0.0-\([0-9]*\)$/ - 1.0.1-\1/|dist/rpm/julia-viewer.spec
data/windows/julia-viewer.rc.in|s/@PROJECT_VERSION@/1.0.0/|data/windows/julia-viewer.rc.in
data/windows/julia-viewer.rc.in|s/@PROJECT_VERSION_MAJOR@,@PROJECT_VERSION_MINOR@,@PROJECT_VERSION_PATCH@/1,0,0/|data/windows/julia-viewer.rc.in
EOF
  debian_versions "$source"
}

# debian_versions SOURCE_DIR: the version script/debian-build gives each
# release's packages, for a changelog's version; then the upgrades of this
# tree's: a machine upgraded from one release to the next takes the next's
# package as newer, and Debian's own upload of the changelog's version is
# newer than any release's.
debian_versions() {
  local source=$1 copy=$tree/changelog version older newer
  while IFS='|' read -r changelog release expected; do
    sed "1s/([^)]*)/($changelog)/" "$source/dist/debian/changelog" >"$copy"
    if version=$("$source/script/debian-build" --version "$release" "$copy" 2>&1); then
      [ "$version" = "$expected" ] || fail "changelog $changelog, $release: version $version, not ${expected:-refused}"
    elif [ -n "$expected" ]; then
      fail "changelog $changelog, $release: no version ($version), not $expected"
    fi
  done <<'EOF'
2.1.0-1|bookworm|2.1.0-1~deb12u1
2.1.0-1|trixie|2.1.0-1~deb13u1
2.1.0-1|forky|2.1.0-1~deb14u1
2.1.0-3|trixie|2.1.0-3~deb13u1
1:2.1.0-1|bookworm|1:2.1.0-1~deb12u1
2.1.0-1|sid|
2.1.0-1|../bookworm|
EOF
  # version RELEASE: this tree's version for RELEASE, or the changelog's.
  version() {
    if [ "$1" = changelog ]; then
      dpkg-parsechangelog -l "$source/dist/debian/changelog" -S Version
    else
      "$source/script/debian-build" --version "$1"
    fi
  }
  while read -r older newer; do
    if dpkg --compare-versions "$(version "$older")" lt "$(version "$newer")"; then
      echo "$(version "$older") ($older) < $(version "$newer") ($newer)"
    else
      fail "$older's version $(version "$older") is not older than $newer's $(version "$newer")"
    fi
  done <<'EOF'
bookworm trixie
trixie forky
bookworm changelog
trixie changelog
forky changelog
EOF
}

# check_folder DIR: the release folder of --source-only passes
# --check-folder, and each copy of it with one fault planted fails it, saying
# what is wrong.
check_folder() {
  local dir=$1 output
  "$source/script/release" --check-folder "$dir" --source-only || fail "the release folder fails --check-folder"
  while IFS='|' read -r fault blamed; do
    rm -rf "$work/folder"
    cp -R "$dir" "$work/folder"
    (cd "$work/folder" && sh -c "$fault")
    if output=$("$source/script/release" --check-folder "$work/folder" --source-only 2>&1); then
      fail "the release folder with '$fault' passes --check-folder"
    elif ! grep -q -F "$blamed" <<<"$output"; then
      fail "the release folder with '$fault' fails without saying '$blamed': $output"
    else
      echo "the release folder with '$fault': failed, as it must: $(grep -F "$blamed" <<<"$output" | head -n 1)"
    fi
  done <<'EOF'
rm julia-viewer-*.tar.xz.cdx.json|lacks julia-viewer-1.0.0.tar.xz.cdx.json, its bill of materials
echo >>julia-viewer-1.0.0.tar.xz|does not pass sha256sum -c
echo >notes.txt|does not list exactly the other files there
rm SHA256SUMS|has no SHA256SUMS
EOF
}

check_tarball() {
  clone_setup "$1"
  require xz
  require_reprotest
  local tarball version name
  "$source/script/reprotest" --store "$work/builds" tarball || fail "the tarball is not the same in two builds"
  tarball=$(echo "$work"/builds/control/*/out/*.tar.xz)
  [ -f "$tarball" ] || { fail "reprotest kept no tarball"; return; }
  (cd "$(dirname "$tarball")" && sha256sum --quiet -c "$(basename "$tarball").sha256") ||
    fail "the tarball's SHA-256 file does not match it"
  check_folder "$(dirname "$tarball")"

  version=$(awk '$1 == "VERSION" { print $2; exit }' "$source/CMakeLists.txt")
  name=julia-viewer-$version
  [ "$(basename "$tarball")" = "$name.tar.xz" ] || fail "the tarball is named $(basename "$tarball"), not $name.tar.xz"
  # The committed files, less those marked export-ignore, under one top
  # directory named after the version; nothing of git's.
  tar -tJf "$tarball" | grep -v '/$' | sed "s|^$name/||" | LC_ALL=C sort >"$work/in-tarball"
  git -C "$source" ls-files -z | xargs -0 git -C "$source" check-attr export-ignore -- |
    awk -F': ' '$3 != "set" { print $1 }' | LC_ALL=C sort >"$work/committed"
  diff "$work/committed" "$work/in-tarball" || fail "the tarball's files are not the commit's"
  ! tar -tJf "$tarball" | grep -v "^$name/" || fail "entries outside $name/"
  ! tar -tJf "$tarball" | grep -E "^$name/(.*/)?\.git(/|\$|ignore\$|attributes\$)|^$name/\.ci(/|\$)" ||
    fail "git's or CI's files or folders in the tarball"
}

# root_is_a_mount: whether / is a mount point of its own, as on a machine or
# in a container, and not a folder that chroot made the root (mount points
# are listed as seen from the root; the mount that holds the folder is not
# seen). A mount namespace cannot make such a root private: unshare
# --propagation private fails with EINVAL.
root_is_a_mount() {
  local _ point
  [ -r /proc/self/mountinfo ] || return 1
  while read -r _ _ _ _ point _; do
    [ "$point" = / ] && return 0
  done </proc/self/mountinfo
  return 1
}

# root_detection_check: root_is_a_mount and unshare agree in a chroot of a
# folder, which is no mount, and in the same folder bound onto itself, which
# is. The folder holds this machine's /usr, bound, and /proc (no /dev).
root_detection_check() {
  local folder=$work/chroot entry output
  mkdir -p "$folder/proc" "$folder/usr"
  for entry in bin sbin lib lib32 lib64 libx32; do
    if [ -L "/$entry" ]; then
      cp -P "/$entry" "$folder/$entry"
    elif [ -d "/$entry" ]; then
      mkdir "$folder/$entry"
    fi
  done
  # shellcheck disable=SC2016  # the inner shells' own arguments
  output=$("${as_root[@]}" unshare --mount --propagation private -- bash -ec '
    folder=$1 detect=$2
    for entry in usr bin sbin lib lib32 lib64 libx32; do
      if [ -d "$folder/$entry" ] && [ ! -L "$folder/$entry" ]; then mount --bind "/$entry" "$folder/$entry"; fi
    done
    mount -t proc proc "$folder/proc"
    probe() {
      chroot "$folder" bash -c "$detect"'"'"'
        if root_is_a_mount; then echo -n "a mount, "; else echo -n "a folder, "; fi
        if said=$(unshare --mount --propagation private true 2>&1); then echo private; else echo "not private ($said)"; fi'"'"'
    }
    echo "chroot of a folder: $(probe)"
    umount "$folder/proc"
    mount --rbind "$folder" "$folder"
    mount -t proc proc "$folder/proc"
    echo "chroot of a mount: $(probe)"' bash "$folder" "$(declare -f root_is_a_mount)" 2>&1) ||
    { fail "the chroots to check root_is_a_mount in could not be made: $output"; return; }
  echo "$output"
  grep -q '^chroot of a folder: a folder, not private (.*propagation' <<<"$output" ||
    fail "in a chroot of a folder, root_is_a_mount and unshare do not both say it is no mount: $output"
  grep -qx 'chroot of a mount: a mount, private' <<<"$output" ||
    fail "in a chroot of a mount, root_is_a_mount and unshare do not both say it is one: $output"
}

# A machine without udev has /dev/fuse at 0600, root's, which the other user
# of reprotest's builds cannot open. The test gives script/reprotest such a
# device: a node of its own, bound over /dev/fuse in a mount namespace of its
# own, so that the machine's device, and the builds that run beside the test,
# keep theirs. That namespace makes / private, which a root that is only a
# folder (a plain chroot) does not allow: there it is skipped.
check_new_machine() {
  clone_setup "$1"
  require unshare:util-linux xz
  require_reprotest
  [ -c /dev/fuse ] || skip "this machine has no /dev/fuse (modprobe fuse)"
  root_is_a_mount || skip "the root (/) is a folder, not a mount of its own (a plain chroot): no mount namespace can make it private for a /dev/fuse of the test's own"
  local as_root=() major minor log=$work/reprotest.log status=0
  [ "$(id -u)" -eq 0 ] || as_root=(sudo)
  root_detection_check
  read -r major minor < <(stat -c '%t %T' /dev/fuse)
  mkdir "$work/dev"
  # shellcheck disable=SC2016  # the inner shell's own arguments
  "${as_root[@]}" unshare --mount --propagation private -- sh -ec '
    mount -t tmpfs -o mode=755 julia-new-machine "$1"
    mknod -m 0600 "$1/fuse" c "$2" "$3"
    mount --bind "$1/fuse" /dev/fuse
    "$4/script/reprotest" tarball
    echo "/dev/fuse afterwards: $(stat -c %a /dev/fuse)"' \
    sh "$work/dev" $((16#$major)) $((16#$minor)) "$source" >"$log" 2>&1 || status=$?
  cat "$log" >&2
  [ "$status" -eq 0 ] || fail "script/reprotest tarball failed with /dev/fuse at 0600 (status $status)"
  grep -q 'cannot open /dev/fuse (mode 600): giving it mode 0666' "$log" ||
    fail "script/reprotest did not say that it gave /dev/fuse the mode its builds need"
  grep -qx '/dev/fuse afterwards: 666' "$log" || fail "/dev/fuse did not end at mode 0666"
}

"check_${check//-/_}" "$1"
report "$check"
