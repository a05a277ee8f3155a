#!/usr/bin/env bash
# Installs the Debian packages Korvane needs; does nothing when all are there.
#
#   scripts/install-deps.sh           to build, run and test
#   scripts/install-deps.sh --run     to build and run the program only
#   scripts/install-deps.sh --bench   to build, test and run the benchmarks
#
# Installing needs root: it runs as root, or through sudo. Without either it prints the commands to run as
# root and stops.
#
# openssh-server is installed for the tests' own sshd, which listens on 127.0.0.1 only. The system SSH service
# that the package would enable and start on every interface is kept from starting while it is installed and
# is left disabled; an openssh-server that was installed before is left as it is.
set -euo pipefail

mode=${1:-}
packages=(
  build-essential cmake ninja-build pkg-config
  zlib1g-dev libminizip-dev libssl-dev libsqlite3-dev libcurl4-openssl-dev
  qt6-base-dev fonts-dejavu-core
)
if [ "$mode" != "--run" ]; then
  packages+=(
    libgtest-dev libgmock-dev libbenchmark-dev
    locales
    sqlite3 unzip python3 python3-pyftpdlib python3-paramiko openssh-server openssl
    proj-data
    xvfb xauth openbox xdotool wmctrl x11-utils imagemagick
    poppler-utils unrtf
  )
fi
# The benchmarks also compare with lftp and pigz, measure grep's memory with GNU time, and make a slow link
# of their own with ip (iproute2).
if [ "$mode" = "--bench" ]; then
  packages+=(lftp curl time pigz iproute2)
fi

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [ "$status" = "install ok installed" ] || missing+=("$p")
done

# The number tests run under a locale whose decimal separator is a comma.
need_locale=false
if [ "$mode" != "--run" ] && ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
  need_locale=true
fi

new_sshd=false
for p in "${missing[@]}"; do
  [ "$p" = "openssh-server" ] && new_sshd=true
done

[ ${#missing[@]} -gt 0 ] || $need_locale || exit 0

if [ "$(id -u)" -eq 0 ]; then
  as_root() { "$@"; }
elif command -v sudo >/dev/null 2>&1; then
  as_root() { sudo "$@"; }
else
  {
    echo "Korvane needs what only root can install, and sudo is not available. As root, run:"
    echo
    if [ ${#missing[@]} -gt 0 ]; then
      echo "    apt-get update"
      echo "    DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends ${missing[*]}"
    fi
    if $new_sshd; then
      echo "    systemctl disable --now ssh.service ssh.socket   # the tests need sshd, not the SSH service"
    fi
    if $need_locale; then
      echo "    localedef -i de_DE -f UTF-8 de_DE.UTF-8"
    fi
    echo
    echo "then run $0 again."
  } >&2
  exit 1
fi

policy=/usr/sbin/policy-rc.d
own_policy=false
remove_policy() {
  if $own_policy; then
    as_root rm -f "$policy"
  fi
}

# Leaves the SSH service that the package enabled disabled and stopped, with systemd and without it.
disable_system_ssh() {
  if command -v systemctl >/dev/null 2>&1; then
    as_root systemctl disable ssh.service ssh.socket >/dev/null 2>&1 || true
    if [ -d /run/systemd/system ]; then
      as_root systemctl stop ssh.service ssh.socket >/dev/null 2>&1 || true
    fi
  fi
  if [ ! -d /run/systemd/system ] && [ -x /etc/init.d/ssh ]; then
    as_root update-rc.d ssh disable >/dev/null 2>&1 || true
    as_root /etc/init.d/ssh stop >/dev/null 2>&1 || true
  fi
}

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  # invoke-rc.d and deb-systemd-invoke ask policy-rc.d before they start a service; 101 refuses.
  if $new_sshd && [ ! -e "$policy" ]; then
    trap remove_policy EXIT
    own_policy=true
    as_root sh -c "printf '#!/bin/sh\nexit 101\n' > $policy && chmod 755 $policy"
  fi
  as_root apt-get update
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
  remove_policy
  own_policy=false
  if $new_sshd; then
    disable_system_ssh
  fi
fi

if $need_locale; then
  echo "Generating the de_DE.UTF-8 locale"
  as_root localedef -i de_DE -f UTF-8 de_DE.UTF-8
fi
