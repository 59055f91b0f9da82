#!/usr/bin/env bash
# The release package: script/package in a fresh clone of the last commit
# (which itself fails on any lintian or AppStream error or warning), and the
# package built twice from the release tarball's source package by
# script/reprotest, which varies between the two builds what a rebuild may
# meet (time, path, user, locale, ...): the two must be the same byte for
# byte. Then the package itself: the files a desktop user gets, an extended
# description, the dependencies the package tools found, a stripped program
# with the hardening Debian asks for, and every timestamp at the commit's
# time.
#   package_test.sh SOURCE_DIR
set -euo pipefail
source "$(dirname "$0")/../checks.bash"
clone_setup "$1"
mapfile -t needed < <("$source/script/bootstrap" --missing)
require_installable "${needed[@]}"
require_reprotest

log=$work/package.log
build_in_clone "$log" "$work/a/julia-viewer" script/package
deb=$(tail -n 1 "$log")
echo "$(sha256sum "$deb" | cut -d ' ' -f 1)  $deb"

"$source/script/reprotest" package || fail "the package is not the same in two builds"

contents=$(dpkg-deb -c "$deb")
for file in ./usr/bin/julia-viewer ./usr/share/man/man1/julia-viewer.1.gz \
  ./usr/share/applications/julia-viewer.desktop ./usr/share/icons/hicolor/256x256/apps/julia-viewer.png \
  ./usr/share/metainfo/julia-viewer.metainfo.xml \
  ./usr/share/doc/julia-viewer/copyright ./usr/share/doc/julia-viewer/changelog.Debian.gz; do
  grep -q -F " $file" <<<"$contents" || fail "the package lacks $file"
done
# The translations: a manual page for each language of po/LINGUAS (the menu
# entry's and the metainfo's are the install's, which install.Files checks).
mapfile -t languages < <(sed 's/#.*//' "$source/po/LINGUAS" | tr -s ' \t' '\n' | sed '/^$/d')
for language in "${languages[@]}"; do
  grep -q -F " ./usr/share/man/$language/man1/julia-viewer.1.gz" <<<"$contents" ||
    fail "the package lacks the manual page in $language"
done
description=$(dpkg-deb -f "$deb" Description)
[ "$(wc -l <<<"$description")" -gt 3 ] || fail "the package has no extended description: $description"
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
# GLUT, and OpenGL through the vendor-neutral libOpenGL and libGLX.
for package in libglut3.12 libopengl0 libglx0 libc6 libstdc++6; do
  tr ',' '\n' <<<"$depends" | awk '{ print $1 }' | grep -q -x -F "$package" ||
    fail "$package is not among the dependencies"
done

# Hardening on the packaged program: PIE, full RELRO (relro and bind now),
# the stack protector; stripped of its symbols and of the compiler notes.
dpkg-deb -x "$deb" "$work/root"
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
! grep -q -E ' \.(symtab|comment) ' <<<"$elf" || fail "the packaged program keeps .symtab or .comment"
grep -q '^Name\[ar\]=' "$work/root/usr/share/applications/julia-viewer.desktop" ||
  fail "the packaged menu entry is not the translated one"

# Every entry of the package carries the commit's time.
commit_time=$(TZ=UTC git -C "$source" log -1 --format=%cd --date=format-local:'%Y-%m-%d %H:%M' 2>/dev/null)
other_times=$(TZ=UTC dpkg-deb -c "$deb" | awk -v t="$commit_time" '$4 " " $5 != t' || true)
[ -z "$other_times" ] || fail "entries not dated at the commit ($commit_time UTC): $other_times"

report package
