# Starting flashkeep-proxy from a shell script; sourced by scripts/run.sh and tests/app/smoke.sh.
#
#   start_proxy PROGRAM LOG ARG...
#       Starts PROGRAM ARG... in the background, its output in LOG, and waits for its
#       "flashkeep-proxy listening on HOST:PORT" line. Sets PROXY_PID and PROXY_PORT (the port it
#       really listens on, which matters with port 0). Returns 1, with the log on standard error,
#       when the proxy ends or stays silent instead.
#   stop_proxy
#       Stops it with SIGTERM, which lets it write its image out, and waits for it.

PROXY_PID=""
PROXY_PORT=""

start_proxy() {
    local program=$1 log=$2
    shift 2
    "$program" "$@" >"$log" 2>&1 &
    PROXY_PID=$!
    PROXY_PORT=""
    for _ in $(seq 200); do
        PROXY_PORT=$(sed -n 's/^flashkeep-proxy listening on .*:\([0-9][0-9]*\)$/\1/p' "$log" | head -n 1)
        [ -n "$PROXY_PORT" ] && return 0
        kill -0 "$PROXY_PID" 2>/dev/null || break
        sleep 0.1
    done
    if kill -0 "$PROXY_PID" 2>/dev/null; then
        echo "$(basename "$program") did not report its port in time:" >&2
    else
        echo "$(basename "$program") did not start:" >&2
    fi
    sed 's/^/  /' "$log" >&2
    stop_proxy
    return 1
}

stop_proxy() {
    [ -n "$PROXY_PID" ] || return 0
    kill -TERM "$PROXY_PID" 2>/dev/null && wait "$PROXY_PID" 2>/dev/null || true
    PROXY_PID=""
}
