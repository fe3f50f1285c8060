#!/usr/bin/env bash
# Configures the "fuzz" preset (clang-19, libFuzzer with ASan and UBSan),
# builds the URL fuzz target and runs it for a bounded time on its seed
# corpus through CTest.
#
#   tests/fuzz/run-url-fuzz.sh
#
# URL_FUZZ_SECONDS (default 60) bounds the run; URL_FUZZ_BUILD_DIR (default
# the preset's build-fuzz) picks the build directory.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
seconds="${URL_FUZZ_SECONDS:-60}"
build_dir="${URL_FUZZ_BUILD_DIR:-$root/build-fuzz}"

if ! command -v clang++-19 >/dev/null; then
  echo "run-url-fuzz: clang++-19 not found (scripts/install-deps.sh installs it)" >&2
  exit 1
fi

cd "$root"
cmake --preset fuzz -B "$build_dir" -DURL_FUZZ_SECONDS="$seconds" >/dev/null
cmake --build "$build_dir" --target url_fuzz -j3
ctest --test-dir "$build_dir" -R '^url_fuzz_bounded$' --output-on-failure
