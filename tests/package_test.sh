#!/usr/bin/env bash
# Builds the Debian package and checks its contents and the runtime
# dependencies the package tools found.
# Usage: package_test.sh BUILD_DIR
set -euo pipefail
build=$1
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

cpack -G DEB -B "$out" --config "$build/CPackConfig.cmake" >/dev/null
deb=$(ls "$out"/julia-viewer_*.deb)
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

[ "$failures" -eq 0 ] && echo "package: 1 passed, 0 failed" || { echo "package: 0 passed, 1 failed"; exit 1; }
