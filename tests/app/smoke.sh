#!/usr/bin/env bash
# Smoke test of the real program in a real X server: a virtual cartridge behind flashkeep-proxy,
# Flashkeep driven from the keyboard (Connect Remote, two New Folders, both view modes, Quit),
# and a screenshot of each view mode left in OUTDIR as a build artefact.
# Usage: smoke.sh FLASHKEEP PROXY FORMAT OUTDIR   (with DISPLAY set)
set -euo pipefail

flashkeep=$1 proxy=$2 format=$3 out=$4

# Runs inside the X server the test harness starts (xvfb-run).
mkdir -p "$out"
rm -f "$out"/*.png

. "$(dirname "$0")/../../scripts/proxy.sh"

work=$(mktemp -d)
app_pid=""
cleanup() {
    [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
    stop_proxy
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "smoke: $*" >&2
    [ -f "$work/proxy.log" ] && sed 's/^/proxy: /' "$work/proxy.log" >&2
    [ -f "$work/app.log" ] && sed 's/^/flashkeep: /' "$work/app.log" >&2
    exit 1
}

# The virtual cartridge on a free port, with a fresh volume.
start_proxy "$proxy" "$work/proxy.log" --listen 127.0.0.1:0 --image "$work/flash.img" --size 4M \
    || fail "the proxy did not start"
port=$PROXY_PORT
"$format" "127.0.0.1:$port" >/dev/null || fail "cannot format the virtual cartridge"

# The address prompt offers the last address, which a settings file of this run provides.
export XDG_CONFIG_HOME="$work/config"
mkdir -p "$XDG_CONFIG_HOME/Orlenta"
printf '[General]\nlastRemoteAddress=127.0.0.1:%s\n' "$port" >"$XDG_CONFIG_HOME/Orlenta/Flashkeep.conf"
export QT_QPA_PLATFORM=xcb
export ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=0"

"$flashkeep" >"$work/app.log" 2>&1 &
app_pid=$!

# wait_window NAME: the id of the visible window whose title is exactly NAME.
wait_window() {
    local id=""
    for _ in $(seq 150); do
        id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1 || true)
        [ -n "$id" ] && { echo "$id"; return 0; }
        kill -0 "$app_pid" 2>/dev/null || return 1
        sleep 0.1
    done
    return 1
}
# wait_gone NAME: until no visible window has that title.
wait_gone() {
    for _ in $(seq 150); do
        xdotool search --onlyvisible --name "^$1\$" >/dev/null 2>&1 || return 0
        sleep 0.1
    done
    return 1
}
# keys WINDOW KEY...: focus the window, then type.
keys() {
    local window=$1
    shift
    xdotool windowfocus --sync "$window" 2>/dev/null || xdotool windowfocus "$window"
    sleep 0.2
    for key in "$@"; do
        xdotool key --clearmodifiers "$key"
        sleep 0.25
    done
}

main=$(wait_window Flashkeep) || fail "the window did not open"
xdotool windowsize "$main" 900 600
sleep 0.5

# File > Connect Remote, then OK on the prefilled address.
keys "$main" alt+f Down Return
prompt=$(wait_window "Remote Address") || fail "no address prompt"
keys "$prompt" Return
wait_gone "Remote Address" || fail "the address prompt stayed open"
sleep 0.5
xdotool search --onlyvisible --name '^Error$' >/dev/null 2>&1 && fail "connecting showed an error"
grep -q "connected" "$work/proxy.log" || fail "the proxy saw no client"

# Edit > New Folder, twice.
for name in games saves; do
    # The menu opens on Refresh; Download is skipped while nothing is selected.
    keys "$main" alt+e Down Down Down Return
    dialog=$(wait_window "New Folder") || fail "no New Folder prompt"
    xdotool windowfocus --sync "$dialog" 2>/dev/null || true
    xdotool type --delay 50 "$name"
    keys "$dialog" Return
    wait_gone "New Folder" || fail "the New Folder prompt stayed open"
done
sleep 0.5
xdotool search --onlyvisible --name '^Error$' >/dev/null 2>&1 && fail "making folders showed an error"

import -window root "$out/list-view.png"
# View > Icon View.
keys "$main" alt+v Return
sleep 0.5
import -window root "$out/icon-view.png"
# View > List View again, then Quit.
keys "$main" alt+v Down Return
keys "$main" ctrl+q
for _ in $(seq 100); do
    kill -0 "$app_pid" 2>/dev/null || break
    sleep 0.1
done
kill -0 "$app_pid" 2>/dev/null && fail "Quit did not end the program"
wait "$app_pid" || fail "the program ended with a failure"
app_pid=""

for shot in list-view icon-view; do
    [ -s "$out/$shot.png" ] || fail "no screenshot $shot.png"
done
cmp -s "$out/list-view.png" "$out/icon-view.png" && fail "both view modes look the same"
echo "smoke: screenshots in $out"
