#!/usr/bin/env bash
# Installs what is needed, builds Flashkeep and starts it next to a virtual cartridge.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/deps.sh build
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF
cmake --build build-release -j "$(nproc)"
echo "Flashkeep is not ready to run yet." >&2
exit 1
