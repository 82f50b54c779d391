#!/usr/bin/env bash
# Builds, then runs every test: the C++ tests through ctest, the Python tests through pytest, one
# process per test file, as many at a time as the machine has cores.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh
build=${KSN_BUILD_DIR:-build}
ctest --test-dir "$build" --output-on-failure -j"$(nproc)"
if [ -d ksn-py/tests ]; then
  KSN_BUILD_DIR="$PWD/$build" /usr/bin/python3 scripts/pytest_files.py --jobs "$(nproc)" ksn-py/tests
fi
