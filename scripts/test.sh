#!/usr/bin/env bash
# Builds, then runs every test: the C++ tests through ctest, the Python tests through pytest.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh
build=${KSN_BUILD_DIR:-build}
ctest --test-dir "$build" --output-on-failure -j"$(nproc)"
if [ -d ksn-py/tests ]; then
  KSN_BUILD_DIR="$PWD/$build" /usr/bin/python3 -m pytest -q ksn-py/tests
fi
