#!/usr/bin/env bash
# The RPM recipe, checked with Debian's rpm tools: rpmspec parses it and reads
# the project's version in it; rpmbuild makes a source RPM from a release
# tarball of the last commit; rpmlint reports nothing on the recipe and the
# source RPM beyond what dist/rpm/julia-viewer.rpmlintrc explains;
# appstream-util, which the recipe's %check runs, accepts the metainfo file.
# Fedora's %cmake macros are not on Debian, so the recipe's build and tests do
# not run here; a trial package of this build's install checks %prep,
# %install, %check's validators and %files.
#   rpm_test.sh SOURCE_DIR VERSION BUILD_DIR
set -euo pipefail
source "$(dirname "$0")/checks.bash"
source_dir=$1
version=$2
build_dir=$3
recipe=$source_dir/dist/rpm/julia-viewer.spec

for tool in rpmbuild rpmspec rpmlint appstream-util; do
  command -v "$tool" >/dev/null || skip "$tool is not installed"
done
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
  # The newest changelog entry is this version's ("NAME <ADDRESS> - VERSION-RELEASE").
  newest=$(rpmspec -q --srpm --qf '%{CHANGELOGNAME}' "${rpm_options[@]}" "$recipe")
  [[ "$newest" == *" - $version-"* ]] || fail "the newest changelog entry, '$newest', is not for $version"
fi

# The release tarball of the last commit, made by script/release where the
# tree has it, as it does: the commit under julia-viewer-VERSION/.
mkdir -p "$top/SOURCES"
if [ -x "$source_dir/script/release" ]; then
  run "script/release failed" "$source_dir/script/release" "$top/SOURCES" || report rpm
else
  git -C "$source_dir" archive --format=tar --prefix="julia-viewer-$version/" HEAD |
    xz >"$top/SOURCES/julia-viewer-$version.tar.xz"
fi

if run "rpmbuild -bs failed" rpmbuild -bs "${rpm_options[@]}" "$recipe"; then
  srpms=("$top"/SRPMS/*.src.rpm)
  srpm=${srpms[0]}
  [ "$(basename "$srpm")" = "julia-viewer-$version-1.src.rpm" ] || fail "the source RPMs made: ${srpms[*]}"
  # rpmlint fails on an error only; the filters take the warnings this
  # project has reasons for, and any other finding, or a filter no finding
  # needs, shows here.
  if run "rpmlint failed" rpmlint -r "$source_dir/dist/rpm/julia-viewer.rpmlintrc" "$recipe" "$srpm"; then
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
