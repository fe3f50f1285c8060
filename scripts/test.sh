#!/usr/bin/env bash
# Installs what is missing for building and testing, builds everything and runs
# every test: unit, integration and end-to-end tests through CTest, then a
# bounded fuzz run.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh test
cmake --preset default
cmake --build --preset default
ctest --preset default --parallel "$(nproc)"
./tests/fuzz/run-url-fuzz.sh
