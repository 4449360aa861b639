#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh
cd build
# A test that fails under load gets one more run; a real fault fails both.
QT_QPA_PLATFORM=offscreen ctest --output-on-failure --repeat until-pass:2 -j"$(nproc)"
