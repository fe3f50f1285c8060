#!/usr/bin/env bash
# Installs the Debian packages that Murravine needs.
#
#   scripts/install-deps.sh run    what building and running the application needs
#   scripts/install-deps.sh test   that, and the tools the tests use (the default)
#
# Idempotent: packages already present are left alone, and apt is only touched when
# something is missing.
set -euo pipefail

# Building and running the application.
run_packages=(
  # build
  build-essential cmake pkg-config ninja-build
  # platform backend: windows, web view, menus, message boxes, opener
  libgtk-3-dev libwebkit2gtk-4.1-dev
  # JSON, IDNA, signatures, HTTPS, archives, brotli
  nlohmann-json3-dev zlib1g-dev libicu-dev libsodium-dev libcurl4-openssl-dev libarchive-dev libbrotli-dev
  # run time: the update check trusts the system's certificate authorities, and the update
  # install asks for administrator rights through pkexec
  ca-certificates pkexec
)

# The tests, on top of the above.
test_packages=(
  # unit tests and benchmarks
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  # the bounded fuzz run (tests/fuzz)
  clang-19 libclang-rt-19-dev
  # test peers and helpers: signatures, the test CA, the HTTPS stand-ins, the differential
  # URL test, the desktop entry check
  minisign openssl python3 nodejs desktop-file-utils
  # the sources from which the unpack test compiles a Latin-1 locale of its own
  locales
  # GTK tests and end-to-end tests: a virtual display, a session bus, private namespaces,
  # X helpers, screenshots, the system opener (gio)
  xvfb xauth dbus dbus-x11 libx11-dev x11-utils xdotool imagemagick iproute2 util-linux mount
  libglib2.0-bin
)

purpose="${1:-test}"
case "$purpose" in
  run) packages=("${run_packages[@]}") ;;
  test) packages=("${run_packages[@]}" "${test_packages[@]}") ;;
  *)
    echo "usage: $0 [run|test]" >&2
    exit 2
    ;;
esac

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
sudo is not installed either. Run this script as root once (for example: su -c '$0 $purpose'),
or install the packages above with apt-get as root, then run the command again.
MSG
  exit 1
fi

export DEBIAN_FRONTEND=noninteractive
"${SUDO[@]}" apt-get update
"${SUDO[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
