#!/usr/bin/env bash
# Installs what is needed, builds Flashkeep and opens it next to a virtual cartridge:
# flashkeep-proxy on 127.0.0.1:6464 serving an image kept in the user's data folder
# (formatted when it is first made), the window connected to it. Closing the window stops the
# virtual cartridge.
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

. scripts/proxy.sh
trap stop_proxy EXIT
if ! start_proxy build-release/tools/flashkeep-proxy "$data/flashkeep-proxy.log" --listen "$address" --image "$image"; then
    echo "The virtual cartridge did not come up (is $address in use?)." >&2
    # A blank image made on the way would pass for a formatted one next time.
    [ "$fresh" = 1 ] && rm -f "$image"
    exit 1
fi

if [ "$fresh" = 1 ] && ! build-release/tools/flashkeep-format "$address"; then
    # Leave no blank image behind, so that the next run formats again.
    stop_proxy
    rm -f "$image"
    exit 1
fi

echo "Virtual cartridge on $address (image: $image)."
build-release/app/flashkeep --remote "$address"
