#!/usr/bin/env bash
# Installs every Debian package the project needs. Quiet and quick when all are
# present; refreshes the package lists first only when something is missing.
set -euo pipefail

PKGS=(
  build-essential cmake ninja-build ccache pkg-config git
  qt6-base-dev qt6-base-dev-tools libqt6sql6-psql libqt6sql6-sqlite libgl-dev
  nlohmann-json3-dev
  postgresql-15 postgresql-client-15 libpq-dev
  libcurl4-openssl-dev libssl-dev libxlsxwriter-dev libminizip-dev libsqlite3-dev zlib1g-dev
  googletest libgtest-dev libgmock-dev libbenchmark-dev lld
  libcpp-httplib-dev python3-aiosmtpd python3-pyftpdlib openssl
  fonts-dejavu-core
  libreoffice-calc-nogui libreoffice-writer-nogui python3-openpyxl python3-docx
  valgrind
)

# One dpkg-query call for the lot: a package it does not know is reported on
# stderr and left out of its list, so it counts as missing as well.
installed=$(dpkg-query -W -f='${Package} ${db:Status-Status}\n' "${PKGS[@]}" 2>/dev/null || true)
missing=()
for p in "${PKGS[@]}"; do
  if ! grep -qx "$p installed" <<<"$installed" && ! grep -qx "${p}:[a-z0-9]* installed" <<<"$installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
