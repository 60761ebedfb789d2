#!/usr/bin/env bash
# The installed tree and the Debian package, checked the way the desktop, the system and a user
# meet them.
#
# Usage: checks.sh CHECK BUILD_DIR WORK_DIR [cli]
#   tree        installs BUILD_DIR into WORK_DIR/destdir with the prefix /usr and compares the
#               files with expected-files.txt; the checks below read that tree
#   desktop metainfo icons udev systemd manpages completion catalogues licence
#   package     makes the Debian package with CPack and reads it back with dpkg-deb
# "cli" says that the tree builds flashkeep-cli, "mount" (the 5th argument) flashkeep-mount. Exit status 77 means skipped: a tool is missing.
set -euo pipefail

check=$1
build=$(cd "$2" && pwd)
mkdir -p "$3"
work=$(cd "$3" && pwd)
cli=${4:-}
mount=${5:-}
here=$(cd "$(dirname "$0")" && pwd)
source_dir=$(cd "$here/../.." && pwd)
id=org.orlenta.Flashkeep
# The licence LICENSE holds, by its SPDX name (AppStream) and its Debian short name.
spdx_licence=GPL-3.0-or-later
debian_licence=GPL-3+
prefix=/usr
root=$work/destdir
usr=$root$prefix

fail() {
    echo "FAIL: $*" >&2
    exit 1
}
skip() {
    echo "SKIP: $*"
    exit 77
}
need() {
    command -v "$1" >/dev/null 2>&1 || skip "$1 is missing (Debian package $2; scripts/deps.sh test installs it)"
}
scratch() {
    mktemp -d "$work/$check.XXXXXX"
}

# The files of an installed tree, relative to its root; the command-line program's only when
# this tree builds it.
expected_files() {
    sed -e '/^#/d' -e '/^$/d' "$here/expected-files.txt" | while read -r path tag; do
        if [[ ($tag == cli && -z $cli) || ($tag == mount && -z $mount) ]]; then
            continue
        fi
        echo "$path"
    done | sort
}

# A program from the installed tree with the session's language set to LANG (and LANGUAGE).
run_in_language() {
    local lang=$1 language=$2
    shift 2
    env -u LC_ALL -u LC_MESSAGES -u LANGUAGE LANG="$lang" ${language:+LANGUAGE=$language} "$@"
}

# The USB ids the program opens, as four lower-case hex digits each.
usb_id() {
    sed -n "s/.*$1 = 0x\([0-9A-Fa-f]\{4\}\);.*/\1/p" "$source_dir/protocol/cartridgeprotocol.h" | tr 'A-F' 'a-f'
}

check_tree() {
    rm -rf "$root"
    # Installed under another prefix than the build was configured with, as CPack does.
    if ! DESTDIR=$root cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1; then
        cat "$work/install.log"
        fail "cmake --install failed"
    fi
    local installed
    installed=$(cd "$root" && find . \( -type f -o -type l \) | sed 's#^\./##' | sort)
    diff -u <(expected_files) <(echo "$installed") ||
        fail "the installed files differ from expected-files.txt (- expected, + installed)"
    local unit=$usr/lib/systemd/system/flashkeep-proxy@.service
    grep -qx "ExecStart=$prefix/bin/flashkeep-proxy --usb --listen %I" "$unit" ||
        fail "the unit does not start the installed proxy: $(grep ExecStart "$unit")"
}

check_desktop() {
    need desktop-file-validate desktop-file-utils
    local desktop=$usr/share/applications/$id.desktop out
    # It exits 0 on hints too; a clean entry gives no output.
    out=$(desktop-file-validate "$desktop" 2>&1) || fail "desktop-file-validate: $out"
    [[ -z $out ]] || fail "desktop-file-validate: $out"
    local icon program
    icon=$(sed -n 's/^Icon=//p' "$desktop")
    program=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$desktop")
    [[ $icon == "$id" ]] || fail "Icon=$icon is not the application id $id"
    [[ -f $usr/share/icons/hicolor/scalable/apps/$icon.svg ]] || fail "no installed icon named $icon"
    [[ -x $usr/bin/$program ]] || fail "Exec names $program, which is not installed"
}

check_metainfo() {
    need appstreamcli appstream
    local metainfo=$usr/share/metainfo/$id.metainfo.xml
    appstreamcli validate --no-net --strict "$metainfo" || fail "appstreamcli validate found problems"
    grep -q "<id>$id</id>" "$metainfo" || fail "the component id is not $id"
    grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo" ||
        fail "the launchable is not the installed desktop entry"
    local version
    version=$("$usr/bin/flashkeep-format" --version | awk '{print $2}')
    grep -q "<release version=\"$version\"" "$metainfo" || fail "no release entry for version $version"
    local provided installed
    provided=$(sed -n 's#.*<binary>\(.*\)</binary>.*#\1#p' "$metainfo" | sort)
    installed=$(ls "$usr/bin" | sort)
    [[ $provided == "$installed" ]] || fail "provides lists [$provided], installed are [$installed]"
    local vendor product
    vendor=$(usb_id USB_VENDOR_ID)
    product=$(usb_id USB_PRODUCT_ID)
    grep -q "<modalias>usb:v${vendor^^}p${product^^}d\*</modalias>" "$metainfo" ||
        fail "no modalias for the cartridge's USB ids $vendor:$product"
    grep -q "<project_license>$spdx_licence</project_license>" "$metainfo" ||
        fail "the project licence is not $spdx_licence: $(grep project_license "$metainfo")"
}

check_icons() {
    need file file
    local png size seen
    local -i count=0
    for png in "$usr"/share/icons/hicolor/*x*/apps/$id.png; do
        size=$(basename "$(dirname "$(dirname "$png")")")
        seen=$(file -b "$png")
        [[ $seen == "PNG image data, ${size/x/ x }, "* ]] || fail "$png: $seen"
        count+=1
    done
    ((count > 0)) || fail "no PNG icons installed"
}

check_udev() {
    local rule=$usr/lib/udev/rules.d/70-flashkeep.rules
    # 73-seat-late.rules turns the uaccess tag into access for the user; a rule after it is too late.
    local order
    order=$(basename "$rule" | cut -d- -f1)
    ((10#$order < 73)) || fail "$(basename "$rule") sorts after 73-seat-late.rules"
    if command -v udevadm >/dev/null 2>&1 && udevadm verify --help >/dev/null 2>&1; then
        udevadm verify "$rule" || fail "udevadm verify found problems"
    else
        echo "udevadm verify is not available here (it came with udev 253): parsing the rule instead"
    fi

    # Each rule: comma-separated KEY[{attribute}] OPERATOR "value"; matches with == and !=,
    # assignments with =, +=, -= and :=.
    local vendor product line rest key attribute op value
    vendor=$(usb_id USB_VENDOR_ID)
    product=$(usb_id USB_PRODUCT_ID)
    local token='^[[:space:]]*([A-Z_]+)(\{([A-Za-z0-9_]+)\})?[[:space:]]*(==|!=|\+=|-=|:=|=)[[:space:]]*"([^"]*)"[[:space:]]*(,|$)'
    local -i rules=0 matching=0
    while IFS= read -r line; do
        [[ $line =~ ^[[:space:]]*(#|$) ]] && continue
        rules+=1
        local -A seen=()
        rest=$line
        while [[ -n ${rest//[[:space:]]/} ]]; do
            [[ $rest =~ $token ]] || fail "cannot parse the rule from: $rest"
            key=${BASH_REMATCH[1]} attribute=${BASH_REMATCH[3]} op=${BASH_REMATCH[4]} value=${BASH_REMATCH[5]}
            rest=${rest:${#BASH_REMATCH[0]}}
            case $key in
                ACTION | SUBSYSTEM | SUBSYSTEMS | KERNEL | KERNELS | DRIVER | DRIVERS | DEVPATH | ATTRS)
                    [[ $op == == || $op == != ]] || fail "$key can only be matched, not assigned with $op" ;;
                MODE | GROUP | OWNER)
                    [[ $op == = || $op == := ]] || fail "$key can only be assigned, not with $op" ;;
                ATTR | ENV | TAG | RUN) ;;
                *) fail "unknown key $key" ;;
            esac
            case $key in
                ATTR | ATTRS | ENV) [[ -n $attribute ]] || fail "$key needs {name}" ;;
                *) [[ -z $attribute ]] || fail "$key takes no {name}" ;;
            esac
            [[ $key == MODE && ! $value =~ ^0[0-7]{3}$ ]] && fail "MODE $value is not an octal mode"
            seen["$key${attribute:+{$attribute\}}$op$value"]=1
        done
        if [[ -n ${seen['SUBSYSTEM==usb']:-} && -n ${seen["ATTR{idVendor}==$vendor"]:-} &&
              -n ${seen["ATTR{idProduct}==$product"]:-} ]]; then
            matching+=1
            [[ -n ${seen['TAG+=uaccess']:-} ]] || fail "the rule for $vendor:$product does not add the uaccess tag"
        fi
        unset seen
    done <"$rule"
    ((rules > 0)) || fail "the rule file holds no rule"
    ((matching == 1)) || fail "$matching rules match the USB device $vendor:$product, not one"
}

check_systemd() {
    need systemd-analyze systemd
    local dir unit=$usr/lib/systemd/system/flashkeep-proxy@.service
    dir=$(scratch)
    # A trivial unit first: if even that cannot be verified, the tool is unusable here.
    printf '[Unit]\nDescription=probe\n[Service]\nExecStart=/bin/true\n' >"$dir/probe.service"
    local out
    if ! out=$(cd "$dir" && systemd-analyze --man=no verify ./probe.service 2>&1) || [[ -n $out ]]; then
        skip "systemd-analyze verify does not work here, even on a trivial unit: $out"
    fi
    # verify wants the program to exist: point ExecStart at the proxy in the installed tree.
    sed "s#^ExecStart=$prefix/#ExecStart=$usr/#" "$unit" >"$dir/flashkeep-proxy@.service"
    out=$(cd "$dir" && systemd-analyze --man=no verify ./flashkeep-proxy@.service 2>&1) ||
        fail "systemd-analyze verify: $out"
    [[ -z $out ]] || fail "systemd-analyze verify: $out"
    # The exposure score, 0 (locked down) to 10; --threshold is in tenths.
    if grep -q -- --offline <<<"$(systemd-analyze security --help 2>/dev/null)"; then
        out=$(cd "$dir" && systemd-analyze security --offline=yes --man=no --threshold=20 \
                  ./flashkeep-proxy@.service 2>&1) ||
            fail "the service is exposed more than 2.0: $(echo "$out" | tail -1)"
        echo "$out" | tail -1
    else
        echo "systemd-analyze security --offline is not available here: exposure not scored"
    fi
}

# Long options a text names, one per line: "--name" in --help, "\-\-name" in a man page.
options_in_help() { grep -o -- '--[a-z][a-z-]*' | sort -u; }
options_in_man() { grep -o -- '\\-\\-[a-z]\([a-z]\|\\-\)*' | sed 's/\\-/-/g' | sort -u; }
# The options a man page documents: the first line of each item in the sections named (OPTIONS,
# or OPTIONS and COMMANDS for the options of each command).
documented_options() {
    awk -v sections="$2" '/^\.SH/ { inside = index(" " sections " ", " " $2 " ") > 0 }
                          inside && previous == ".TP" { print } { previous = $1 }' "$1" |
        options_in_man
}

check_manpages() {
    need groff groff-base
    local page out
    for page in "$build"/dist/man/*.1; do
        out=$(groff -man -ww -z "$page" 2>&1)
        [[ -z $out ]] || fail "$(basename "$page"): $out"
    done

    local programs=(flashkeep flashkeep-proxy flashkeep-format)
    [[ -n $cli ]] && programs+=(flashkeep-cli)
    [[ -n $mount ]] && programs+=(flashkeep-mount)
    local program help status
    for program in "${programs[@]}"; do
        page=$usr/share/man/man1/$program.1
        status=0
        help=$(LC_ALL=C timeout 10 "$usr/bin/$program" --help 2>&1) || status=$?
        if [[ $program == flashkeep && $status == 124 ]]; then
            # The window opened instead of answering.
            echo "flashkeep does not answer --help yet: its man page is not compared with it"
            continue
        fi
        ((status == 0)) || fail "$program --help ended with $status: $help"
        local missing extra
        missing=$(comm -23 <(options_in_help <<<"$help") <(documented_options "$page" "OPTIONS COMMANDS"))
        [[ -z $missing ]] || fail "$program.1 does not document" $missing "which $program --help lists"
        extra=$(comm -13 <(options_in_help <<<"$help") <(documented_options "$page" OPTIONS))
        [[ -z $extra ]] || fail "$program.1 documents" $extra "which $program --help does not list"
    done
}

check_completion() {
    local dir
    dir=$(scratch)
    mkdir "$dir/cards"
    touch "$dir/cart.img" "$dir/other.bin"
    cd "$dir"
    # shellcheck source=/dev/null
    source "$source_dir/dist/linux/flashkeep-cli.bash"
    local registration function
    registration=$(complete -p flashkeep-cli) || fail "the completion does not register flashkeep-cli"
    function=$(sed -n 's/.* -F \([^ ]*\) .*/\1/p' <<<"$registration")

    # What Tab offers for the words typed so far; the last word is the one being completed. "="
    # is a word of its own, as bash splits it by default.
    local words expected got
    local -a typed
    while IFS='|' read -r words expected; do
        [[ -z $words ]] && continue
        eval "typed=($words)"
        COMP_WORDS=("${typed[@]}")
        COMP_CWORD=$((${#typed[@]} - 1))
        COMP_LINE=$words
        COMP_POINT=${#COMP_LINE}
        COMPREPLY=()
        # As in an interactive shell: no -e or -u.
        set +eu
        "$function" flashkeep-cli "${typed[-1]}" "${typed[-2]}"
        set -eu
        got=$(printf '%s\n' "${COMPREPLY[@]}" | sed '/^$/d' | sort | tr '\n' ' ' | sed 's/ $//')
        [[ $got == "$expected" ]] || fail "after [$words] expected [$expected], got [$got]"
    done <<'EOF'
flashkeep-cli ""|backup bootloader check df format get help info journal ls mkdir mv put reboot restore rm rominfo sync
flashkeep-cli --|--help --image --json --quiet --remote --timeout --usb --version --yes
flashkeep-cli --re|--remote
flashkeep-cli --remote host:6464 r|reboot restore rm rominfo
flashkeep-cli --json --yes --timeout 5 f|format
flashkeep-cli --remote ""|
flashkeep-cli --timeout ""|
flashkeep-cli --image ca|cards cart.img
flashkeep-cli --usb ls -|--rom -R -l
flashkeep-cli ls c|
flashkeep-cli df -|-h
flashkeep-cli put -|--convert= --force --no-verify -r
flashkeep-cli put --convert = ""|always auto never
flashkeep-cli put --convert = al|always
flashkeep-cli put --convert=n|--convert=never
flashkeep-cli put -r c|cards cart.img
flashkeep-cli get -|--force -r
flashkeep-cli get c|
flashkeep-cli get /roms/a.z64 c|cards cart.img
flashkeep-cli sync -|--checksum --convert= --delete --dry-run
flashkeep-cli sync --delete c|cards
flashkeep-cli sync --convert = never c|cards
flashkeep-cli sync cards c|
flashkeep-cli mkdir -|-p
flashkeep-cli rm -|-r
flashkeep-cli mv /a ""|
flashkeep-cli format --|--size
flashkeep-cli format --size ""|
flashkeep-cli check --|--repair --salvage
flashkeep-cli check --repair --salvage c|cards
flashkeep-cli backup o|other.bin
flashkeep-cli journal --|--discard
flashkeep-cli rominfo --|--local --md5
flashkeep-cli restore --|--firmware
flashkeep-cli restore --firmware c|cards cart.img
flashkeep-cli help re|reboot restore
flashkeep-cli help put ""|
EOF

    # Everything offered exists in the real program: the options before the command and the
    # commands in its --help, each command's options in its "help COMMAND".
    if [[ -n $cli ]]; then
        local program=$usr/bin/flashkeep-cli help command_help command option
        offered() {
            COMP_WORDS=("$@")
            COMP_CWORD=$(($# - 1))
            COMPREPLY=()
            set +eu
            "$function" flashkeep-cli "${COMP_WORDS[-1]}" "${COMP_WORDS[-2]}"
            set -eu
            printf '%s\n' "${COMPREPLY[@]%=}"
        }
        help=$(LC_ALL=C "$program" --help 2>&1) || fail "flashkeep-cli --help failed: $help"
        for option in $(offered flashkeep-cli --); do
            grep -qe "$option\b" <<<"$help" || fail "the completion offers $option, which flashkeep-cli --help does not list"
        done
        for command in $(offered flashkeep-cli ""); do
            grep -qw -- "$command" <<<"$help" || fail "the completion offers $command, which flashkeep-cli --help does not list"
            command_help=$(LC_ALL=C "$program" help "$command" 2>&1) ||
                fail "flashkeep-cli help $command failed: $command_help"
            for option in $(offered flashkeep-cli "$command" -); do
                grep -qe "$option\b" <<<"$command_help" ||
                    fail "the completion offers $command $option, which flashkeep-cli help $command does not list"
            done
        done
    fi
}

check_catalogues() {
    local dir out
    dir=$(scratch)
    # No catalogue in the working directory, which the programs search too.
    cd "$dir"
    local format=$usr/bin/flashkeep-format
    out=$(run_in_language de_DE.UTF-8 de "$format" --help)
    grep -qF "  --help     Diesen Text anzeigen." <<<"$out" || fail "no German from the installed tree: $out"
    out=$(run_in_language C "" "$format" --help)
    grep -qF "  --help     Show this text." <<<"$out" || fail "no English with LANG=C: $out"

    # A moved tree finds its catalogues beside it, and they are what it found.
    cp -a "$usr" "$dir/moved"
    out=$(run_in_language fr_FR.UTF-8 "" "$dir/moved/bin/flashkeep-format" --help)
    grep -qF "  --help     Afficher ce texte." <<<"$out" || fail "no French from the moved tree: $out"
    rm -r "$dir/moved/share/flashkeep/translations"
    out=$(run_in_language de_DE.UTF-8 de "$dir/moved/bin/flashkeep-format" --help)
    grep -qF "  --help     Show this text." <<<"$out" || fail "German without the installed catalogues: $out"

    if [[ -n $cli ]]; then
        local version
        version=$("$format" --version | awk '{print $2}')
        out=$(run_in_language de_DE.UTF-8 de "$usr/bin/flashkeep-cli" --version 2>&1) ||
            fail "the installed flashkeep-cli --version failed: $out"
        grep -qF "$version" <<<"$out" || fail "flashkeep-cli --version: $out"
        out=$(run_in_language de_DE.UTF-8 de "$usr/bin/flashkeep-cli" --help 2>&1) ||
            fail "the installed flashkeep-cli --help failed: $out"
        grep -qF "Das Modul und sein Volume anzeigen." <<<"$out" || fail "no German from the installed flashkeep-cli: $out"
    fi
}

# Problems of a Debian copyright file in the machine-readable format (copyright-format 1.0), one
# a line, as lintian reports them; nothing when it is well formed. Every Files paragraph needs
# Copyright and License, and a licence named without its text needs a paragraph of its own that
# holds the text.
copyright_problems() {
    awk '
        function close_paragraph() {
            if (!lines) return
            if (paragraph == 1) {
                if (field["Format"] != "https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/")
                    print "the header has no Format of copyright-format 1.0: " field["Format"]
            } else if ("Files" in field) {
                if (!("Copyright" in field)) print "Files " field["Files"] " has no Copyright"
                if (!("License" in field)) print "Files " field["Files"] " has no License"
                else if (!text["License"]) used[field["License"]] = 1
                if (field["Files"] == "*") everything = 1
            } else if ("License" in field) {
                if (text["License"]) written[field["License"]] = 1
                else print "the License paragraph " field["License"] " holds no text"
            } else {
                print "paragraph " paragraph " is neither Files nor License"
            }
            delete field; delete text; lines = 0; last = ""
        }
        /^[ \t]*$/ { close_paragraph(); next }
        {
            if (!lines) paragraph++
            lines++
        }
        /^[ \t]/ {
            if (last == "") print "line " NR " continues no field"
            else text[last] = 1
            next
        }
        /^[A-Za-z0-9-]+:/ {
            last = substr($0, 1, index($0, ":") - 1)
            value = substr($0, index($0, ":") + 1)
            sub(/^[ \t]+/, "", value); sub(/[ \t]+$/, "", value)
            if (last in field) print "field " last " twice in paragraph " paragraph
            field[last] = value
            next
        }
        { print "line " NR " is not a field: " $0; last = "" }
        END {
            close_paragraph()
            if (!everything) print "no Files: * paragraph"
            for (name in used) if (!(name in written)) print "the licence " name " has no paragraph with its text"
        }' "$1"
}

check_licence() {
    local copyright=$usr/share/doc/flashkeep/copyright problems
    problems=$(copyright_problems "$copyright")
    [[ -z $problems ]] || fail "$copyright: $problems"
    grep -qx "License: $debian_licence" "$copyright" || fail "$copyright does not name the licence $debian_licence"
    # The text the copyright file points at is the one LICENSE holds.
    local common=/usr/share/common-licenses/GPL-3
    grep -qF "\"$common\"" "$copyright" || fail "$copyright does not point at $common"
    if [[ -f $common ]]; then
        cmp -s "$source_dir/LICENSE" "$common" || fail "LICENSE is not the text of $common"
    else
        echo "$common is not here: LICENSE not compared with it"
    fi
    # The parser finds what it must: a copy without the header's Format and the licence's text.
    local dir
    dir=$(scratch)
    awk 'BEGIN { RS = ""; ORS = "\n\n" } !/^License:/' "$copyright" | sed '/^Format:/d' >"$dir/broken"
    problems=$(copyright_problems "$dir/broken")
    grep -q "Format" <<<"$problems" && grep -q "has no paragraph with its text" <<<"$problems" ||
        fail "the copyright check passes a broken file: [$problems]"
}

check_package() {
    need dpkg-deb dpkg
    need dpkg-shlibdeps dpkg-dev
    local dir=$work/package
    rm -rf "$dir"
    mkdir -p "$dir"
    if ! (cd "$build" && cpack -G DEB -B "$dir") >"$dir/cpack.log" 2>&1; then
        cat "$dir/cpack.log"
        fail "cpack -G DEB failed"
    fi
    local version arch deb
    version=$("$build/tools/flashkeep-format" --version | awk '{print $2}')
    arch=$(dpkg --print-architecture)
    deb=$dir/flashkeep_${version}_${arch}.deb
    [[ -f $deb ]] || fail "no $(basename "$deb"); made: $(cd "$dir" && ls ./*.deb 2>/dev/null)"

    local files
    files=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $6 }' | sed 's#^\./##' | sort)
    diff -u <(expected_files) <(echo "$files") ||
        fail "the package's files differ from expected-files.txt (- expected, + packaged)"

    dpkg-deb -I "$deb"
    [[ $(dpkg-deb -f "$deb" Package) == flashkeep ]] || fail "the package is not named flashkeep"
    [[ $(dpkg-deb -f "$deb" Version) == "$version" ]] || fail "the package's version is not $version"
    [[ $(dpkg-deb -f "$deb" Section) == utils ]] || fail "the package has no section utils"
    [[ -n $(dpkg-deb -f "$deb" Maintainer) ]] || fail "the package has no maintainer"
    local depends dependency
    depends=$(dpkg-deb -f "$deb" Depends)
    for dependency in libc6 libqt6core6 libqt6gui6 libqt6widgets6 libqt6network6 libusb-1.0-0 libqt6svg6 qt6-qpa-plugins libxcb1; do
        [[ ", $depends," =~ ,\ $dependency[\ ,] ]] || fail "Depends lacks $dependency: $depends"
    done

    local control=$dir/control
    mkdir -p "$control"
    dpkg-deb -e "$deb" "$control"
    [[ -x $control/postinst ]] || fail "no executable postinst"
    sh -n "$control/postinst" || fail "postinst is not valid sh"
    grep -q 'udevadm trigger' "$control/postinst" || fail "postinst does not apply the udev rule"
    # Run where udev is not: the package still installs in a chroot or a container.
    (PATH=/nonexistent /bin/sh "$control/postinst" configure) || fail "postinst fails without udevadm"

    # The packaged licence is the installed one, in the machine-readable format.
    dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/share/doc/flashkeep/copyright >"$dir/copyright"
    local problems
    problems=$(copyright_problems "$dir/copyright")
    [[ -z $problems ]] || fail "the packaged copyright file: $problems"

    # Read whole before it is searched: grep -q leaving early would end tar with SIGPIPE, which
    # pipefail reports as a failure of the check.
    local unit
    unit=$(dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/lib/systemd/system/flashkeep-proxy@.service)
    grep -qx 'ExecStart=/usr/bin/flashkeep-proxy --usb --listen %I' <<<"$unit" ||
        fail "the packaged unit does not start /usr/bin/flashkeep-proxy: $(grep ExecStart <<<"$unit")"

    # The dependencies are packages apt knows and can satisfy here, without installing anything.
    if command -v apt-get >/dev/null 2>&1; then
        apt-get install -s -q --no-install-recommends "$deb" >"$dir/apt.log" 2>&1 || {
            cat "$dir/apt.log"
            fail "apt cannot install the package here"
        }
        grep -q '^Inst flashkeep ' "$dir/apt.log" || {
            cat "$dir/apt.log"
            fail "apt would not install the package"
        }
    fi
}

case $check in
    tree | desktop | metainfo | icons | udev | systemd | manpages | completion | catalogues | licence | package)
        "check_$check" ;;
    *) fail "unknown check $check" ;;
esac
echo "ok: $check"
