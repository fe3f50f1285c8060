#!/usr/bin/env bash
# Installs what building and running need, builds the application (without the
# tests, in build-app/) and starts it. Arguments are passed on to the application.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh run
cmake --preset app
cmake --build --preset app
exec ./build-app/Murravine.app/Contents/MacOS/murravine "$@"
