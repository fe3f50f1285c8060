#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing Murravine need.
# Idempotent: packages already present are left alone, and apt is only touched when
# something is missing.
set -euo pipefail

packages=(
  # build
  build-essential cmake pkg-config ninja-build
  # platform backend: windows, web view, menus, message boxes, opener
  libgtk-3-dev libwebkit2gtk-4.1-dev
  # JSON, IDNA, signatures, HTTPS, archives, brotli
  nlohmann-json3-dev zlib1g-dev libicu-dev libsodium-dev libcurl4-openssl-dev libarchive-dev libbrotli-dev
  # tests and benchmarks
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  clang-19 libclang-rt-19-dev
  # end-to-end and integration test tools
  xvfb xauth dbus dbus-x11 minisign openssl ca-certificates nodejs imagemagick iproute2 util-linux
  desktop-file-utils python3 xdotool x11-utils
  # run time: the update install asks for administrator rights through it
  pkexec
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing missing Debian packages: ${missing[*]}" >&2
if [ "$(id -u)" -eq 0 ]; then
  SUDO=()
elif command -v sudo >/dev/null 2>&1; then
  SUDO=(sudo)
else
  cat >&2 <<MSG
These Debian packages are missing and this script is not running as root:
  ${missing[*]}
sudo is not installed either. Run this script as root once (for example: su -c '$0'),
or install the packages above with apt-get as root, then run the command again.
MSG
  exit 1
fi

export DEBIAN_FRONTEND=noninteractive
"${SUDO[@]}" apt-get update
"${SUDO[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
