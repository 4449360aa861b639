#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test; then the tests of the store, the screens
# and the shell once more under AddressSanitizer and UBSan.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh
(cd build && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j"$(nproc)")
scripts/test-sanitized.sh
