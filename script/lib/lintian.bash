# Sourced by the scripts that check the built packages with lintian.
# strict_lintian FILE... runs lintian on .deb, .dsc or .changes files and
# fails on any error or warning; it shows the information tags too. (As root
# it says that root is not recommended: harmless here.)
# Debian 13's lintian runs appstreamcli validate-tree itself and reports any
# warning of it as appstream-metadata-validation-failed. The AppStream checks
# (script/package, the package's autopkgtest) hold those warnings to the two
# allowed ones, on every release, so that tag is suppressed where lintian
# knows it; Debian 12's lintian, which lacks it, would take an override of it
# in the package for an error.
strict_lintian() {
  local options=(--display-info --fail-on "error,warning")
  if lintian-explain-tags appstream-metadata-validation-failed >/dev/null 2>&1; then
    options+=(--suppress-tags appstream-metadata-validation-failed)
  fi
  echo "==> lintian $*" >&2
  lintian "${options[@]}" "$@" >&2
}
