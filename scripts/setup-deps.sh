#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need. Idempotent and quiet.
set -euo pipefail
pkgs=(g++ cmake ninja-build ccache pkg-config
      libeigen3-dev libsuitesparse-dev libopenblas0-serial libyaml-dev
      libgtest-dev python3-dev python3-pytest python3-jsonschema python3-meshio)
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo=sudo
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
