# Sourced by the scripts that need Debian packages: install_listed NAME...
# installs what those lists of packages.list name and is not yet installed
# (install_missing PACKAGE... does it for the packages given), with apt-get
# as root, through sudo otherwise, and is quiet when all are there. It
# waits for the package lock rather than fail when another apt-get runs, and
# says how long the install took and how much of that it waited for the lock
# (.ci/run adds those lines up for its table).

# debian_mirror prints the Debian mirror this machine's apt uses for its own
# release's main component (not the security archive), or nothing.
debian_mirror() {
  # shellcheck disable=SC2016  # apt's own $(FIELD) placeholders, not the shell's
  apt-get indextargets --format '$(TARGET_OF) $(LABEL) $(CODENAME) $(COMPONENT) $(REPO_URI)' |
    awk '$1 == "deb" && $2 == "Debian" && $3 !~ /-/ && $4 == "main" { print $5; exit }'
}

# has_candidate PACKAGE: whether this release has the package to install;
# Debian forky has no wine and no appstream-util. An installed package has.
# Where apt has no package lists yet (a new machine, a fresh mmdebstrap root)
# they are fetched first, or every package would seem to have none. apt may
# keep them compressed (Acquire::GzipIndexes: *_Packages.lz4).
has_candidate() {
  local candidate
  if ! missing_packages "$1" | grep -q .; then
    return 0
  fi
  if ! compgen -G '/var/lib/apt/lists/*_Packages*' >/dev/null &&
    { [ "$(id -u)" -eq 0 ] || sudo -n true 2>/dev/null; }; then
    apt_update || true
  fi
  candidate=$(apt-cache policy "$1" | sed -n 's/^ *Candidate: //p')
  [ -n "$candidate" ] && [ "$candidate" != "(none)" ]
}

# missing_packages PACKAGE...: prints those not installed, one a line. A
# package whose triggers are still to run is installed: while another
# install on the machine runs them (man-db's, for one), it is there to use,
# and taking it for missing sent a build as another user to sudo for it.
missing_packages() {
  local package
  for package in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -Eq ' ok (installed|triggers-pending|triggers-awaited)$'; then
      echo "$package"
    fi
  done
}

# run_as_root COMMAND...: runs it as root, through sudo when not root.
run_as_root() {
  if [ "$(id -u)" -ne 0 ]; then
    sudo "$@"
  else
    "$@"
  fi
}

# apt waits for dpkg's lock, but not for that of its package lists: the
# scripts, which CI runs side by side, take turns on a lock of their own.
apt_lock=/var/lib/apt/julia-viewer.lock

# JULIA_APT_UPDATED=1: the package lists were fetched in this run already
# (.ci/run fetches them once for all its stages), so apt_update does not
# fetch them again.
apt_update() {
  [ "${JULIA_APT_UPDATED:-}" = 1 ] && return 0
  run_as_root flock "$apt_lock" env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 update -qq
}

# In CI, dpkg writes without waiting for each file to reach the disk
# (--force-unsafe-io): over a quarter less time for the same packages, and a
# power cut, the one thing it risks, ends a CI machine's run anyway.
apt_install_options=(-o DPkg::Lock::Timeout=600)
if [ "${CI:-}" = true ]; then
  apt_install_options+=(-o DPkg::Options::=--force-unsafe-io)
fi

install_missing() {
  local missing=() start=$EPOCHREALTIME locked
  mapfile -t missing < <(missing_packages "$@")
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing ${missing[*]}" >&2
  apt_update
  # When apt-get had the lock and when it ended go to the file: before that
  # the install waited for the package lists and for the others' installs.
  locked=$(mktemp)
  # shellcheck disable=SC2016  # expanded by the bash that flock starts
  run_as_root flock "$apt_lock" bash -c 'start=$EPOCHREALTIME
      env DEBIAN_FRONTEND=noninteractive apt-get "${@:2}" >/dev/null
      status=$?
      echo "$start $EPOCHREALTIME" >"$1"
      exit "$status"' bash "$locked" "${apt_install_options[@]}" \
    install -y -qq --no-install-recommends "${missing[@]}"
  local took waited
  read -r took waited < <(awk -v start="$start" -v end="$EPOCHREALTIME" \
    '{ printf "%d %d\n", end - start, $1 - start }' "$locked")
  rm -f "$locked"
  echo "packages: ${#missing[@]} installed in $took s, $waited s of it before apt-get had the lock" >&2
}

# The lists of packages, each command's once.
package_lists=$(dirname "${BASH_SOURCE[0]}")/packages.list

# listed_packages NAME...: the packages on those lists, one a line, each
# once; one marked ? only where this release has it. Fails on a name that is
# no list's.
listed_packages() {
  local listed package
  listed=$(awk -v names="$*" '
    BEGIN { for (i = split(names, list, " "); i > 0; i--) wanted[list[i]] = 1 }
    { sub(/#.*/, "") }
    /^[^ \t]/ { name = $1; sub(/:$/, "", name); first = 2; found[name] = 1 }
    /^[ \t]/ { first = 1 }
    name in wanted { for (i = first; i <= NF; i++) if (!seen[$i]++) print $i }
    END { for (name in wanted) if (!(name in found)) { print "no list of packages named " name > "/dev/stderr"; bad = 1 }
      exit bad }' "$package_lists") || return 1
  for package in $listed; do
    if [[ $package != *\? ]]; then
      echo "$package"
    elif has_candidate "${package%\?}"; then
      echo "${package%\?}"
    fi
  done
}

# list_names: the name of every list, one a line.
list_names() {
  sed -n 's/^\([^ \t#][^:]*\):.*/\1/p' "$package_lists"
}

# install_listed NAME...: installs what those lists name and is missing.
install_listed() {
  local packages
  packages=$(listed_packages "$@") || return 1
  # shellcheck disable=SC2086  # one package a word
  install_missing $packages
}
