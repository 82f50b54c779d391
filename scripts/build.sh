#!/usr/bin/env bash
# Configures and builds everything into build/ (or $KSN_BUILD_DIR).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${KSN_BUILD_DIR:-build}
# Paths inside the checkout reach ccache relative to it, so every clone and worktree shares one cache.
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$PWD}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j"$(nproc)"
