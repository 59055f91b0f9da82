# Sourced by the scripts that need Debian packages: install_missing PACKAGE...
# installs those not yet installed, with apt-get as root, through sudo
# otherwise, and is quiet when all are there. It waits for the package lock
# rather than fail when another apt-get runs.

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
# they are fetched first, or every package would seem to have none.
has_candidate() {
  local candidate
  if ! missing_packages "$1" | grep -q .; then
    return 0
  fi
  if ! compgen -G '/var/lib/apt/lists/*_Packages' >/dev/null &&
    { [ "$(id -u)" -eq 0 ] || sudo -n true 2>/dev/null; }; then
    apt_update || true
  fi
  candidate=$(apt-cache policy "$1" | sed -n 's/^ *Candidate: //p')
  [ -n "$candidate" ] && [ "$candidate" != "(none)" ]
}

# missing_packages PACKAGE...: prints those not installed, one a line.
missing_packages() {
  local package
  for package in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'ok installed'; then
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

apt_update() {
  run_as_root flock "$apt_lock" env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 update -qq
}

install_missing() {
  local missing=()
  mapfile -t missing < <(missing_packages "$@")
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing ${missing[*]}" >&2
  apt_update
  run_as_root flock "$apt_lock" env DEBIAN_FRONTEND=noninteractive \
    apt-get -o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}
