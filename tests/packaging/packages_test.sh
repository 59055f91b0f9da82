#!/usr/bin/env bash
# script/lib/packages.bash's missing_packages against dpkg's states: a package
# whose triggers are still to run (another install on the machine is in the
# middle of them) is installed, and one half unpacked or removed is not. A
# stand-in dpkg-query on the PATH answers with the state of each package.
#   packages_test.sh SOURCE_DIR
set -euo pipefail
source "$(dirname "$0")/../checks.bash"
source "$1/script/lib/packages.bash"

stand_in=$(mktemp -d)
trap 'rm -rf "$stand_in"' EXIT
cat >"$stand_in/dpkg-query" <<'STAND_IN'
#!/bin/sh
# dpkg-query -W -f='${Status}' PACKAGE, the package named for its state.
eval "package=\${$#}"
case $package in
  not-known) exit 1 ;;
  *) printf '%s' "$package" | tr '_' ' ' ;;
esac
STAND_IN
chmod +x "$stand_in/dpkg-query"
PATH=$stand_in:$PATH

# state (as dpkg-query prints it, spaces as _) | missing?
cases=(
  "install_ok_installed|no"
  "install_ok_triggers-pending|no"
  "install_ok_triggers-awaited|no"
  "hold_ok_installed|no"
  "install_ok_half-configured|yes"
  "install_ok_unpacked|yes"
  "install_ok_half-installed|yes"
  "deinstall_ok_config-files|yes"
  "install_reinstreq_half-installed|yes"
  "unknown_ok_not-installed|yes"
  "not-known|yes"
)
for row in "${cases[@]}"; do
  IFS='|' read -r state expected <<<"$row"
  said=$(missing_packages "$state")
  if [ "$expected" = yes ] && [ "$said" != "$state" ]; then
    fail "a package in the state '${state//_/ }' is taken for installed"
  elif [ "$expected" = no ] && [ -n "$said" ]; then
    fail "a package in the state '${state//_/ }' is taken for missing"
  fi
done
report packages
