#!/usr/bin/env bash
# Installs every Debian package Korvane needs to build, run and test; does nothing when all are there.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  locales
  zlib1g-dev libminizip-dev libssl-dev libsqlite3-dev libcurl4-openssl-dev
  sqlite3 unzip python3 python3-pyftpdlib openssh-server
  proj-data
  qt6-base-dev fonts-dejavu-core xvfb xauth
  poppler-utils unrtf
)
# The benchmarks also compare with lftp, and measure grep's memory with GNU time.
if [ "${1:-}" = "--bench" ]; then
  packages+=(lftp curl time)
fi

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [ "$status" = "install ok installed" ] || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  as_root apt-get update
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
fi

# The number tests run under a locale whose decimal separator is a comma.
if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
  echo "Generating the de_DE.UTF-8 locale"
  as_root localedef -i de_DE -f UTF-8 de_DE.UTF-8
fi
