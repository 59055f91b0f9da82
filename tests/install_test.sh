#!/usr/bin/env bash
# What a desktop user gets from installing the build.
#   install_test.sh BUILD_DIR files    install into a temporary DESTDIR and check
#                                      the program, manual page, menu entry, icons
#   install_test.sh BUILD_DIR package  build the Debian package and check its
#                                      files and the dependencies the package tools found
set -euo pipefail
build=$1
check=$2
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

check_files() {
  DESTDIR=$root cmake --install "$build" --prefix /usr >/dev/null

  [ -x "$root/usr/bin/julia-viewer" ] || fail "no executable usr/bin/julia-viewer"

  desktop=$root/usr/share/applications/julia-viewer.desktop
  if [ -f "$desktop" ]; then
    desktop-file-validate "$desktop" || fail "the menu entry does not validate"
    exec_line=$(sed -n 's/^Exec=//p' "$desktop")
    [ -x "$root/usr/bin/${exec_line%% *}" ] || fail "the menu entry runs '$exec_line', which is not installed"
    icon=$(sed -n 's/^Icon=//p' "$desktop")
  else
    fail "no menu entry"
    icon=julia-viewer
  fi

  for size in 48 64 128 256; do
    png=$root/usr/share/icons/hicolor/${size}x${size}/apps/$icon.png
    if [ -f "$png" ]; then
      actual=$(identify -format '%wx%h' "$png")
      [ "$actual" = "${size}x${size}" ] || fail "icon $png is $actual"
    else
      fail "no ${size}x${size} icon named $icon"
    fi
  done

  manual=$root/usr/share/man/man1/julia-viewer.1.gz
  if [ -f "$manual" ]; then
    warnings=$(MANWIDTH=80 man --warnings -l "$manual" 2>&1 >/dev/null)
    [ -z "$warnings" ] || fail "the manual page renders with warnings: $warnings"
    text=$(MANWIDTH=80 man -l "$manual" 2>/dev/null)
    for section in NAME SYNOPSIS DESCRIPTION OPTIONS "EXIT STATUS" ENVIRONMENT FILES; do
      grep -q "^$section" <<<"$text" || fail "the manual page has no $section section"
    done
  else
    fail "no manual page"
  fi

  unexpected=$(cd "$root" && find . -type f | sort | grep -v -E \
    '^\./usr/(bin/julia-viewer|share/man/man1/julia-viewer\.1\.gz|share/applications/julia-viewer\.desktop|share/icons/hicolor/[0-9]+x[0-9]+/apps/julia-viewer\.png)$' || true)
  [ -z "$unexpected" ] || fail "unexpected files installed: $unexpected"
}

check_package() {
  cpack -G DEB -B "$root" --config "$build/CPackConfig.cmake" >/dev/null
  deb=$(ls "$root"/julia-viewer_*.deb)
  depends=$(dpkg-deb -f "$deb" Depends)
  echo "Depends: $depends"
  packages=$(tr ',' '\n' <<<"$depends" | awk '{ print $1 }')
  # GLUT, and OpenGL through the vendor-neutral libOpenGL and libGLX.
  for package in libglut3.12 libopengl0 libglx0 libc6 libstdc++6; do
    grep -q -x -F "$package" <<<"$packages" || fail "$package is not among the dependencies"
  done
  contents=$(dpkg-deb -c "$deb")
  for file in ./usr/bin/julia-viewer ./usr/share/man/man1/julia-viewer.1.gz \
    ./usr/share/applications/julia-viewer.desktop ./usr/share/icons/hicolor/256x256/apps/julia-viewer.png; do
    grep -q -F " $file" <<<"$contents" || fail "the package lacks $file"
  done
}

"check_$check"
if [ "$failures" -eq 0 ]; then
  echo "$check: 1 passed, 0 failed"
else
  echo "$check: 0 passed, 1 failed"
  exit 1
fi
