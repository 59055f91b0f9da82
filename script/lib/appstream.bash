# Sourced by the scripts that validate the installed AppStream metadata.
# appstream_check ARGS... runs appstreamcli ARGS (validate --no-net FILE, or
# validate-tree --no-net DIR) and fails on any error or warning but two: the
# id is no reverse-DNS name (the project has no domain of its own yet) and
# there is no homepage (it has none yet; appstreamcli 1.0 warns of it, 0.16
# does not). It fails too when the report does not name julia-viewer at all.
appstream_check() {
  local report issues
  echo "==> appstreamcli $*" >&2
  report=$(appstreamcli "$@" 2>&1) || true
  echo "$report" >&2
  issues=$(grep -E '^\s*[EW]: ' <<<"$report" |
    grep -v -E '^\s*W: julia-viewer:([0-9]+: cid-desktopapp-is-not-rdns |~: url-homepage-missing$)' || true)
  if [ -n "$issues" ] || ! grep -q 'julia-viewer:' <<<"$report"; then
    echo "appstreamcli: errors or warnings, or no report on julia-viewer" >&2
    return 1
  fi
  echo "appstreamcli: no error or warning but the allowed cid-desktopapp-is-not-rdns and url-homepage-missing" >&2
}
