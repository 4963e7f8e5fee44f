# Shared helpers for the set-up scripts. Source it; it defines functions only.
# Messages go to standard error so that a script's standard output stays machine-readable.

varundo_log() {
  printf '%s: %s\n' "${0##*/}" "$*" >&2
}

varundo_die() {
  printf '%s: error: %s\n' "${0##*/}" "$*" >&2
  exit 1
}

varundo_package_installed() {
  [ "$(dpkg-query -W -f='${Status}' "$1" 2>/dev/null)" = "install ok installed" ]
}

# Installs the Debian packages given that are not installed yet. The package lists are
# refreshed once per script run, and only when something has to be installed.
varundo_apt_install() {
  local missing=() pkg
  for pkg in "$@"; do
    varundo_package_installed "$pkg" || missing+=("$pkg")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -ne 0 ]; then
    varundo_die "missing Debian packages: ${missing[*]} (install them as root: apt-get install ${missing[*]})"
  fi
  command -v apt-get >/dev/null || varundo_die "missing packages ${missing[*]} and no apt-get to install them"
  if [ -z "${VARUNDO_APT_UPDATED:-}" ]; then
    varundo_log "refreshing the package lists"
    apt-get update >&2 || varundo_die "apt-get update failed"
    VARUNDO_APT_UPDATED=1
  fi
  varundo_log "installing ${missing[*]}"
  DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}" >&2 ||
    varundo_die "could not install ${missing[*]}"
}
