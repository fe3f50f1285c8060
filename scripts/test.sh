#!/usr/bin/env bash
# Installs what is missing for building and testing, builds everything and runs
# every test: unit, integration and end-to-end tests through CTest, then a
# Release build of the application with make, then a bounded fuzz run.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh test
cmake --preset default
cmake --build --preset default
ctest --preset default --parallel "$(nproc)"
# Every build type must build: the application, its libraries and the
# administrator's helper once more, optimised for release and with the other
# generator (the tests have just run in the default build).
cmake --preset release
cmake --build --preset release --parallel "$(nproc)"
./tests/fuzz/run-url-fuzz.sh
