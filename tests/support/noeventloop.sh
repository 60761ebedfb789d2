#!/usr/bin/env bash
# Fails, printing each offending line, when a file under DIR spins an event loop of its own:
# QCoreApplication::processEvents, or a local QEventLoop to wait on. The window hands device work
# to the device's jobs and hears back through signals; a nested loop would run its slots in the
# middle of its own calls.
# Usage: noeventloop.sh DIR
set -euo pipefail

dir=${1:?usage: noeventloop.sh DIR}
[ -d "$dir" ] || { echo "noeventloop: no folder $dir" >&2; exit 1; }

files=()
while IFS= read -r -d '' file; do
    grep -Iq . "$file" && files+=("$file")  # text files only
done < <(find "$dir" -type f -print0 | sort -z)
[ ${#files[@]} -gt 0 ] || { echo "noeventloop: no files under $dir" >&2; exit 1; }

# Comments are cut first, so a remark about the rule does not break it.
found=$(awk '
    FNR == 1 { inBlock = 0 }
    {
        code = ""; rest = $0
        while (rest != "") {
            if (inBlock) {
                end = index(rest, "*/")
                if (end == 0) { rest = ""; break }
                rest = substr(rest, end + 2); inBlock = 0
                continue
            }
            line = index(rest, "//"); block = index(rest, "/*")
            if (block > 0 && (line == 0 || block < line)) {
                code = code substr(rest, 1, block - 1); rest = substr(rest, block + 2); inBlock = 1
            } else if (line > 0) {
                code = code substr(rest, 1, line - 1); rest = ""
            } else {
                code = code rest; rest = ""
            }
        }
        if (code ~ /(^|[^A-Za-z0-9_])(processEvents|QEventLoop)([^A-Za-z0-9_]|$)/)
            print FILENAME ":" FNR ": " $0
    }' "${files[@]}")

if [ -n "$found" ]; then
    echo "An event loop is run under $dir (processEvents or a local QEventLoop):" >&2
    echo "$found" >&2
    exit 1
fi
echo "noeventloop: no processEvents and no local QEventLoop in ${#files[@]} files under $dir"
