#!/usr/bin/env bash
# Installs what is missing for building and testing, builds everything and runs
# every test: unit, integration and end-to-end tests through CTest, the unit
# tests again in a Release build made with make, then a bounded fuzz run.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh test
cmake --preset default
cmake --build --preset default
ctest --preset default --parallel "$(nproc)"
# Every build type must build: one more, with the other generator, and its
# tests but the end-to-end ones, which the default build has just run.
cmake --preset release
cmake --build --preset release --parallel "$(nproc)"
ctest --preset release --parallel "$(nproc)"
./tests/fuzz/run-url-fuzz.sh
