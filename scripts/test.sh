#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test; then the tests of the model, the store, the
# screens and the shell once more under AddressSanitizer and UBSan.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
# A cold build in unity batches takes a fraction of the time (see LUMARO_UNITY_BUILD in CMakeLists.txt).
scripts/build.sh -DLUMARO_UNITY_BUILD=ON
(cd build && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j"$(nproc)")
scripts/test-sanitized.sh
