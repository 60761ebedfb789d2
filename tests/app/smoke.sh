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

# The waits below poll a condition every tenth of a second, for at most 15 seconds, and give up
# at once when the program has ended or shows an error box.
# until_true CMD...: until CMD succeeds.
until_true() {
    for _ in $(seq 150); do
        "$@" && return 0
        kill -0 "$app_pid" 2>/dev/null || { echo "smoke: the program has ended" >&2; return 1; }
        if xdotool search --onlyvisible --name '^Error$' >/dev/null 2>&1; then
            echo "smoke: an error box is on show" >&2
            return 1
        fi
        sleep 0.1
    done
    return 1
}
# visible NAME: the id of the visible window whose title is exactly NAME.
visible() { xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1 | grep .; }
not_visible() { ! xdotool search --onlyvisible --name "^$1\$" >/dev/null 2>&1; }
wait_window() { until_true visible "$1"; }
wait_gone() { until_true not_visible "$1"; }
# shown: the windows of the program on show, one id a line (an open menu is one of them).
shown() { xdotool search --onlyvisible --pid "$app_pid" 2>/dev/null | sort || true; }
# opened BEFORE: prints the windows shown now that were not in BEFORE; fails when there are none.
opened() { comm -13 <(echo "$1") <(shown) | grep .; }
# closed IDS: none of those windows is on show any more.
closed() { ! comm -12 <(echo "$1") <(shown) | grep -q .; }
focused() { [ "$(xdotool getwindowfocus 2>/dev/null)" = "$1" ]; }
sized() {
    local WIDTH="" HEIGHT=""
    eval "$(xdotool getwindowgeometry --shell "$1" 2>/dev/null | grep -E '^(WIDTH|HEIGHT)=')"
    [ "$WIDTH" = "$2" ] && [ "$HEIGHT" = "$3" ]
}
# pixels WINDOW: a digest of what the window shows.
pixels() { import -silent -window "$1" -depth 8 rgba:- 2>/dev/null | md5sum; }
# settled WINDOW NOT: the window's picture differs from the digest NOT and held still between two
# looks, so what a step changed is drawn.
last_look=""
settled() {
    local look
    look=$(pixels "$1")
    [ "$look" != "$2" ] && [ "$look" = "$last_look" ] && return 0
    last_look=$look
    return 1
}
wait_settled() { last_look=""; until_true settled "$1" "$2"; }
# press WINDOW KEY: focus the window, then press the key.
press() {
    xdotool windowfocus "$1" 2>/dev/null || true
    until_true focused "$1" || fail "window $1 did not take the focus"
    xdotool key --clearmodifiers "$2"
}
# menu WINDOW ALT+LETTER KEY...: open a menu of the window, go through it, and wait for it to close.
menu() {
    local window=$1 opener=$2 before popup
    shift 2
    before=$(shown)
    press "$window" "$opener"
    until_true opened "$before" >/dev/null || fail "the menu of $opener did not open"
    popup=$(opened "$before")
    xdotool key --clearmodifiers "$@"
    until_true closed "$popup" || fail "the menu of $opener stayed open"
}
# in_image TEXT: the virtual cartridge's flash holds TEXT (it writes every change as it happens).
in_image() { grep -qaF "$1" "$work/flash.img"; }

main=$(wait_window Flashkeep) || fail "the window did not open"
xdotool windowsize "$main" 900 600
until_true sized "$main" 900 600 || fail "the window was not resized"
disconnected=$(pixels "$main")

# File > Connect Remote, then OK on the prefilled address.
menu "$main" alt+f Down Return
prompt=$(wait_window "Remote Address") || fail "no address prompt"
press "$prompt" Return
wait_gone "Remote Address" || fail "the address prompt stayed open"
until_true grep -q "connected" "$work/proxy.log" || fail "the proxy saw no client"
# Connected: the listing and the status bar have changed the window.
wait_settled "$main" "$disconnected" || fail "the window did not show the connected cartridge"

# Edit > New Folder, twice.
for name in games saves; do
    before=$(pixels "$main")
    # The menu opens on Refresh; Download is skipped while nothing is selected.
    menu "$main" alt+e Down Down Down Return
    dialog=$(wait_window "New Folder") || fail "no New Folder prompt"
    xdotool windowfocus "$dialog" 2>/dev/null || true
    until_true focused "$dialog" || fail "the New Folder prompt did not take the focus"
    xdotool type --delay 50 "$name"
    press "$dialog" Return
    wait_gone "New Folder" || fail "the New Folder prompt stayed open"
    until_true in_image "$name" || fail "folder $name did not reach the cartridge"
    wait_settled "$main" "$before" || fail "folder $name was not listed"
done
xdotool search --onlyvisible --name '^Error$' >/dev/null 2>&1 && fail "making folders showed an error"

import -window root "$out/list-view.png"
# View > Icon View.
before=$(pixels "$main")
menu "$main" alt+v Return
wait_settled "$main" "$before" || fail "Icon View changed nothing"
import -window root "$out/icon-view.png"
# View > List View again, then Quit.
menu "$main" alt+v Down Return
press "$main" ctrl+q
ended() { ! kill -0 "$app_pid" 2>/dev/null; }
for _ in $(seq 100); do
    ended && break
    sleep 0.1
done
ended || fail "Quit did not end the program"
wait "$app_pid" || fail "the program ended with a failure"
app_pid=""

for shot in list-view icon-view; do
    [ -s "$out/$shot.png" ] || fail "no screenshot $shot.png"
done
cmp -s "$out/list-view.png" "$out/icon-view.png" && fail "both view modes look the same"
echo "smoke: screenshots in $out"
