#!/usr/bin/env bash
# The arrows between the folders, as the CMake files draw them: the tree is configured afresh
# (without the tests, as a release or a package is) with a graph of every target's links, and
# each rule below is checked against what each target reaches, directly or through others.
#
# Usage: arrows.sh SOURCE_DIR WORK_DIR GENERATOR
set -euo pipefail

source_dir=$1
mkdir -p "$2"
work=$(cd "$2" && pwd)
generator=$3

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

rm -rf "$work/build"
if ! cmake -S "$source_dir" -B "$work/build" -G "$generator" -DBUILD_TESTING=OFF \
        --graphviz="$work/graph.dot" >"$work/configure.log" 2>&1; then
    cat "$work/configure.log"
    fail "configuring the tree failed"
fi

# Each link, "from to", from the comments CMake writes beside the edges.
declare -A links=()
while read -r from to; do
    links[$from]+=" $to"
done < <(sed -n 's#.*// \([^ ]*\) -> \([^ ]*\)$#\1 \2#p' "$work/graph.dot")
((${#links[@]} > 0)) || fail "no links read from $work/graph.dot"
declare -A targets=()
while read -r target; do
    targets[$target]=1
done < <(sed -n 's#.*\[ label = "\([^"]*\)".*#\1#p' "$work/graph.dot")

# Every target TARGET reaches, one a line.
reached() {
    local -A seen=()
    local -a todo=("$1")
    local target next
    while ((${#todo[@]} > 0)); do
        target=${todo[-1]}
        unset 'todo[-1]'
        for next in ${links[$target]:-}; do
            [[ -n ${seen[$next]:-} ]] && continue
            seen[$next]=1
            todo+=("$next")
        done
    done
    printf '%s\n' "${!seen[@]}" | sort
}

# TARGET reaches none of the targets the extended regular expression FORBIDDEN matches.
reaches_none() {
    local target=$1 forbidden=$2 why=$3 found
    [[ -n ${targets[$target]:-} ]] || fail "$target is not in the graph"
    found=$(reached "$target" | grep -E "^($forbidden)$" || true)
    [[ -z $found ]] || fail "$target reaches" $found "($why)"
}

# TARGET reaches each of NEEDED: the graph is read right, so the rules above it mean something.
reaches() {
    local target=$1 needed
    shift
    for needed in "$@"; do
        reached "$target" | grep -qx -- "$needed" || fail "$target does not reach $needed"
    done
}

shipped=(flashkeep flashkeep-proxy flashkeep-format flashkeep-cli)
[[ -n ${targets[flashkeep-mount]:-} ]] && shipped+=(flashkeep-mount)

reaches flashkeep-cli cartridgetarget device sim romfs translationloader Qt6::Core
reaches flashkeep-proxy proxyprogram proxyserver sim device

for program in "${shipped[@]}"; do
    reaches_none "$program" 'testsupport_.*' "test machinery is never shipped"
done
# Only flashkeep-proxy is the proxy program; the others take the virtual cartridge's defaults
# from sim/.
for program in "${shipped[@]}"; do
    [[ $program == flashkeep-proxy ]] && continue
    reaches_none "$program" 'proxyprogram|proxyserver' "the proxy's program body is the proxy's"
done
# The bottom of the house: no Qt library (its code generators run for every target), and
# nothing above it.
for library in romfs net rom sim; do
    reaches_none "$library" 'Qt6::(Core|Gui|Widgets|Network|Svg)|device|app|translationloader|proxyprogram|proxyserver|cartridgetarget' \
        "$library builds on plain C++ and the folders below it"
done
reaches_none sim 'net|rom' "the virtual cartridge builds on protocol and romfs"
reaches_none device 'app|translationloader|proxyprogram|proxyserver|cartridgetarget|sim' \
    "the device layer builds on protocol, romfs, net and rom"
reaches_none translationloader 'device|app|romfs|sim|net|rom' "the catalogue lookup needs Qt Core only"
reaches_none app 'proxyprogram|proxyserver|cartridgetarget|sim' "the window reaches the cartridge through device/"
echo "ok: the arrows point down"
