#!/usr/bin/env bash
# Configures and builds everything into build/ (Ninja, ccache).
set -euo pipefail
cd "$(dirname "$0")/.."
# Let a fresh clone in another folder reuse the compiler cache of earlier builds.
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
# The tests' precompiled headers can be cached only with these (ccache's manual, "Precompiled headers").
export CCACHE_SLOPPINESS=pch_defines,time_macros
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE="${LUMARO_BUILD_TYPE:-Release}" "$@" >/dev/null
cmake --build build
