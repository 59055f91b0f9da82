# Sourced by the shell tests. fail records a failed check and lets the test
# go on to the next one; report prints the closing line and fails the test if
# any check failed.

failures=0

fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# report NAME
report() {
  if [ "$failures" -eq 0 ]; then
    echo "$1: 1 passed, 0 failed"
  else
    echo "$1: 0 passed, 1 failed"
    exit 1
  fi
}

# skip REASON: the test cannot run here, for a reason named on one line; ctest
# reports it as Skipped (SKIP_RETURN_CODE 77).
skip() {
  echo "SKIPPED: $*"
  exit 77
}

# require PROGRAM[:PACKAGE]...: skips the test unless every program is on the
# PATH, naming the first one missing and the Debian package that has it.
require() {
  local entry program path
  for entry in "$@"; do
    program=${entry%%:*}
    # command -v may name a file it found but cannot run.
    if ! path=$(command -v "$program") || [ ! -x "$path" ]; then
      if [ "$entry" != "$program" ]; then
        skip "$program is not installed (Debian package ${entry#*:})"
      fi
      skip "$program is not installed"
    fi
  done
}

# require_installable PACKAGE...: skips the test when the scripts it runs
# would have to install some of these Debian packages and cannot, being
# neither root nor allowed sudo without a password.
require_installable() {
  local absent
  # shellcheck source=../script/lib/packages.bash
  source "$(dirname "${BASH_SOURCE[0]}")/../script/lib/packages.bash"
  absent=$(missing_packages "$@" | paste -sd ' ')
  [ -z "$absent" ] && return 0
  if [ "$(id -u)" -ne 0 ] && ! sudo -n true 2>/dev/null; then
    skip "neither root nor sudo without a password, to install $absent"
  fi
}

# require_reprotest: skips the test unless script/reprotest can run here: it
# installs what it needs and runs builds as another user, which needs root
# or sudo without a password.
require_reprotest() {
  if [ "$(id -u)" -ne 0 ] && ! sudo -n true 2>/dev/null; then
    skip "neither root nor sudo without a password, which reprotest's builds as another user need"
  fi
}

# For the tests that build from fresh clones of the last commit.
# clone_setup SOURCE_DIR sets source and a scratch directory work,
# removed on exit; outside a git checkout with a commit the test is skipped.
clone_setup() {
  source=$1
  require git
  if ! git -C "$source" rev-parse --verify -q HEAD >/dev/null; then
    skip "not a git checkout with a commit: nothing to clone"
  fi
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
}

# build_in_clone LOG CLONE_PATH SCRIPT [ARGS...]: clones source to CLONE_PATH
# and runs the clone's SCRIPT there, its output in LOG; ends the test when it
# fails. SOURCE_DATE_EPOCH is unset: each clone must take its time from the
# commit, not from the caller.
build_in_clone() {
  local log=$1 clone=$2 script=$3
  shift 3
  git clone -q "$source" "$clone"
  if ! env -u SOURCE_DATE_EPOCH "$clone/$script" "$@" >"$log" 2>&1; then
    cat "$log" >&2
    echo "FAIL: $script $* failed in $clone" >&2
    exit 1
  fi
}
