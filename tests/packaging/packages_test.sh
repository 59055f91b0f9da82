#!/usr/bin/env bash
# script/lib/packages.bash's missing_packages against dpkg's states: a package
# whose triggers are still to run (another install on the machine is in the
# middle of them) is installed, and one half unpacked or removed is not. A
# stand-in dpkg-query on the PATH answers with the state of each package.
# Then the lists of packages: listed_packages reads a small list file as
# packages.list is written, and every list the scripts install is in
# script/lib/packages.list, named once, with no package named elsewhere.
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

# A list file of the same form: continued lines, comments, a package twice in
# one list, and packages marked ? that apt-cache has or has not.
cat >"$stand_in/apt-cache" <<'STAND_IN'
#!/bin/sh
# apt-cache policy PACKAGE
case $2 in
  *-in-release) echo "  Candidate: 1.0-1" ;;
  *) echo "  Candidate: (none)" ;;
esac
STAND_IN
chmod +x "$stand_in/apt-cache"
export JULIA_APT_UPDATED=1
package_lists=$stand_in/packages.list
cat >"$package_lists" <<'LIST'
# a comment: with a colon
one: a b
  # a comment inside the list
  c a d-in-release? e-absent?
two: f
three: g # a comment after a package
LIST
# names | the packages, in order (none: it fails)
while IFS='|' read -r names expected; do
  # shellcheck disable=SC2086  # the names' words
  if ! said=$(listed_packages $names 2>/dev/null | xargs); then
    [ -z "$expected" ] || fail "listed_packages $names failed"
  elif [ -z "$expected" ]; then
    fail "listed_packages $names passed, printing '$said'"
  elif [ "$said" != "$expected" ]; then
    fail "listed_packages $names: '$said', not '$expected'"
  fi
done <<'CASES'
one|a b c d-in-release
two|f
three|g
two three|f g
one two|a b c d-in-release f
four|
two four|
CASES
[ "$(list_names | xargs)" = "one two three" ] || fail "list_names: '$(list_names | xargs)', not 'one two three'"

# The tree's lists: each named once and readable; each one a script installs
# is there; and no script names packages of its own to install_missing.
package_lists=$1/script/lib/packages.list
duplicate=$(list_names | sort | uniq -d | xargs)
[ -z "$duplicate" ] || fail "lists named more than once in packages.list: $duplicate"
for name in $(list_names); do
  listed_packages "$name" >/dev/null || fail "the list $name does not read"
done
# .ci is not in the release tarball, which the Debian and RPM builds test.
folders=(script tests)
[ -d "$1/.ci" ] && folders+=(.ci)
mapfile -t callers < <(cd "$1" && grep -rlE '(^|[^_[:alnum:]])install_(listed|missing) ' "${folders[@]}" |
  grep -vx script/lib/packages.bash)
[ "${#callers[@]}" -gt 0 ] || fail "no script installs a list"
for caller in "${callers[@]}"; do
  while read -r line; do
    fail "$caller installs packages of its own, not a list's: $line"
  done < <(grep -E '(^|[^_[:alnum:]])install_missing [[:alnum:]]' "$1/$caller" | grep -v '^ *#')
  # The names written out (.ci/run's come from variables).
  # shellcheck disable=SC2013  # the names are words
  for name in $(sed -n 's/.*install_listed \([-a-z ]*\).*/\1/p' "$1/$caller"); do
    listed_packages "$name" >/dev/null 2>&1 || fail "$caller installs the list $name, which packages.list lacks"
  done
done
report packages
