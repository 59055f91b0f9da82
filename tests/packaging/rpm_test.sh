#!/usr/bin/env bash
# The RPM recipe, checked with Debian's rpm tools: rpmspec parses it and reads
# the project's version in it; rpmbuild makes a source RPM from a release
# tarball of the last commit; rpmlint reports nothing on the recipe and the
# source RPM beyond the findings explained below;
# appstream-util, which the recipe's %check runs, accepts the metainfo file.
# Fedora's %cmake macros are not on Debian, so the recipe's build and tests do
# not run here; a trial package of this build's install checks %prep,
# %install, %check's validators and %files.
#   rpm_test.sh SOURCE_DIR VERSION BUILD_DIR
set -euo pipefail
source "$(dirname "$0")/../checks.bash"
source_dir=$1
version=$2
build_dir=$3
recipe=$source_dir/dist/rpm/julia-viewer.spec

require rpmbuild:rpm rpmspec:rpm rpmlint:rpmlint appstream-util:appstream-util git xz:xz-utils
git -C "$source_dir" rev-parse --verify -q HEAD >/dev/null 2>&1 ||
  skip "not a git checkout with a commit: no release tarball to build from"

top=$(mktemp -d)
trap 'rm -rf "$top"' EXIT
log=$top/log
rpm_options=(--define "_topdir $top")

# run WHAT COMMAND...: runs it with its output in the log, shown if it fails
run() {
  local what=$1
  shift
  if "$@" >"$log" 2>&1; then
    return 0
  fi
  cat "$log" >&2
  fail "$what"
  return 1
}

if run "rpmspec cannot parse the recipe" rpmspec -P "${rpm_options[@]}" "$recipe"; then
  recipe_version=$(rpmspec -q --srpm --qf '%{VERSION}' "${rpm_options[@]}" "$recipe")
  [ "$recipe_version" = "$version" ] || fail "the recipe's Version is '$recipe_version', the project's $version"
fi

# The release tarball of the last commit, as script/release makes it (which
# also refuses a recipe whose newest %changelog entry names another version).
mkdir -p "$top/SOURCES"
run "script/release failed" "$source_dir/script/release" --source-only "$top/SOURCES" || report rpm

if run "rpmbuild -bs failed" rpmbuild -bs "${rpm_options[@]}" "$recipe"; then
  srpms=("$top"/SRPMS/*.src.rpm)
  srpm=${srpms[0]}
  [ "$(basename "$srpm")" = "julia-viewer-$version-1.src.rpm" ] || fail "the source RPMs made: ${srpms[*]}"
  # rpmlint fails on an error only, so every finding counts here but the
  # filtered ones, each with its reason; a filter no finding needs is an error
  # too. Kept here rather than beside the recipe, where rpmlint would load them
  # on Fedora too, whose configuration differs from Debian's.
  cat >"$top/rpmlintrc" <<'EOF'
# rpm 4.6 and later ignore BuildRoot, and Fedora's guidelines ask not to set it.
addFilter(r"julia-viewer\.spec: W: no-buildroot-tag$")
# No published home yet: Source0 is the tarball's bare name, and no URL tag.
addFilter(r"julia-viewer\.spec: W: invalid-url Source0: julia-viewer-[0-9.]+\.tar\.xz$")
addFilter(r"julia-viewer\.src: W: no-url-tag$")
# Signed by the build system that publishes it.
addFilter(r"julia-viewer\.src: E: no-signature$")
# Fedora's guidelines ask for neither Packager nor Group.
addFilter(r"julia-viewer\.src: E: no-packager-tag$")
addFilter(r"julia-viewer\.src: E: no-group-tag$")
# Debian's rpmlint has no list of licences and calls every one invalid; both
# are SPDX names Fedora allows.
addFilter(r"julia-viewer\.src: W: invalid-license (MIT|FSFAP)$")
EOF
  if run "rpmlint failed" rpmlint -r "$top/rpmlintrc" "$recipe" "$srpm"; then
    grep -q ' 0 errors, 0 warnings,' "$log" || { cat "$log" >&2; fail "rpmlint reports findings"; }
  fi
fi

# The trial package, thrown away: it would need Debian's GLUT. Fedora's macros
# stand in as plain commands on this build, which is built and whose tests
# run in this ctest, with Fedora's metainfo and documentation directories.
# %prep fails unless the tarball's top directory is julia-viewer-VERSION/;
# rpmbuild fails on a file that %files lists and the install lacks, and on an
# installed file that %files leaves out; %check validates the menu entry and
# the metainfo as installed.
trial=(--nodeps --define 'cmake :' --define 'cmake_build :' --define 'ctest :'
  --define "cmake_install DESTDIR=%{buildroot} cmake --install $build_dir --prefix %{_prefix}"
  --define '_metainfodir %{_datadir}/metainfo' --define '_docdir_fmt %%{NAME}'
  --define 'debug_package %{nil}')
run "rpmbuild -bb of the trial package failed" rpmbuild -bb "${rpm_options[@]}" "${trial[@]}" "$recipe" || true

run "appstream-util refuses the metainfo file" \
  appstream-util validate-relax --nonet "$source_dir/data/julia-viewer.metainfo.xml" || true

report rpm
