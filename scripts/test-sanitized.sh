#!/usr/bin/env bash
# Builds the application and the tests of the model, the store, the screens and the shell with
# AddressSanitizer and UBSan into build-asan/, and runs those tests there. Any sanitizer report fails
# its test.
# Arguments go to cmake (e.g. -DLUMARO_SANITIZE_ALL_TESTS=ON for every test).
set -euo pipefail
cd "$(dirname "$0")/.."
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
# The tests' precompiled headers can be cached only with these (ccache's manual, "Precompiled headers").
export CCACHE_SLOPPINESS=pch_defines,time_macros
# -O1 keeps the instrumented tests near Release speed; -g1 gives reports their source lines.
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1" \
  -DLUMARO_SANITIZE=ON -DLUMARO_BUILD_BENCH=OFF -DLUMARO_FUZZ=OFF -DLUMARO_UNITY_BUILD=ON "$@" >/dev/null
cmake --build build-asan
cd build-asan
QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j"$(nproc)"
