#!/usr/bin/env bash
# Fuzzes the ROMFS engine for a bounded time.
# Usage: tests/fuzz/run.sh <fuzz-build-dir> <seconds>
# Starts from the seed corpus kept next to this script (copied, so the seeds stay as they are)
# and fails on any crash, leak, timeout or undefined behaviour.
set -euo pipefail
if [ $# -ne 2 ]; then
    echo "usage: $0 <fuzz-build-dir> <seconds>" >&2
    exit 2
fi
build=$(cd "$1" && pwd)
seconds=$2
here=$(cd "$(dirname "$0")" && pwd)
fuzzer="$build/tests/fuzz/romfs_fuzz"
[ -x "$fuzzer" ] || { echo "no fuzzer at $fuzzer" >&2; exit 1; }

work="$build/fuzz-run"
rm -rf "$work"
mkdir -p "$work/corpus" "$work/artifacts"
cp "$here"/corpus/* "$work/corpus/"

# libFuzzer exits non-zero on a crash, a leak, a timeout or (with the flags below) UB;
# the sanitizers abort on the first report.
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
"$fuzzer" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 -max_len=16384 \
          -print_final_stats=1 -artifact_prefix="$work/artifacts/" "$work/corpus" \
          > "$work/log" 2>&1 || {
    tail -n 60 "$work/log" >&2
    echo "fuzzing found a failure; reproducer in $work/artifacts/" >&2
    exit 1
}
grep -E "^stat::number_of_executed_units|^Done" "$work/log" || true
echo "fuzzing finished clean after $seconds s"
