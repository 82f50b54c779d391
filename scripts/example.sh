#!/usr/bin/env bash
# Runs the example analysis (a three-span continuous girder) after bringing the build in
# build/ (or $KSN_BUILD_DIR) up to date; an up-to-date build costs only a no-op ninja run.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${KSN_BUILD_DIR:-build}
KSN_BUILD_DIR="$build" scripts/build.sh
PYTHONPATH="$build/python" /usr/bin/python3 examples/girder.py
