#!/usr/bin/env bash
# Installs what is needed, builds Flashkeep and opens it next to a virtual cartridge:
# flashkeep-proxy on 127.0.0.1:6464 serving an image kept in the user's data folder
# (formatted when it is first made). Closing the window stops the virtual cartridge.
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/deps.sh build
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build build-release -j "$(nproc)" --target flashkeep flashkeep-proxy flashkeep-format

address=127.0.0.1:6464
data="${XDG_DATA_HOME:-$HOME/.local/share}/Flashkeep"
image="$data/virtual-cartridge.img"
mkdir -p "$data"
fresh=0
[ -e "$image" ] || fresh=1

log="$data/flashkeep-proxy.log"
build-release/tools/flashkeep-proxy --listen "$address" --image "$image" >"$log" 2>&1 &
proxy=$!
stop_proxy() {
    # SIGTERM lets the proxy write the image out before it ends.
    kill -TERM "$proxy" 2>/dev/null && wait "$proxy" 2>/dev/null || true
}
trap stop_proxy EXIT

for _ in $(seq 100); do
    grep -q "listening on" "$log" 2>/dev/null && break
    if ! kill -0 "$proxy" 2>/dev/null; then
        echo "The virtual cartridge did not start (is $address in use?):" >&2
        cat "$log" >&2
        exit 1
    fi
    sleep 0.1
done
grep -q "listening on" "$log" || { echo "The virtual cartridge did not answer in time." >&2; exit 1; }

if [ "$fresh" = 1 ] && ! build-release/tools/flashkeep-format "$address"; then
    # Leave no blank image behind, so that the next run formats again.
    stop_proxy
    rm -f "$image"
    exit 1
fi

echo "Virtual cartridge on $address (image: $image). In Flashkeep choose Connect Remote and press OK."
build-release/app/flashkeep
