# bash completion for flashkeep-cli: global options, commands and each command's options.
# Local files are completed where the command takes them; paths on the cartridge are not, as
# that would reach the cartridge on every Tab.

_flashkeep_cli()
{
    local cur=${COMP_WORDS[COMP_CWORD]}
    local prev=
    ((COMP_CWORD > 0)) && prev=${COMP_WORDS[COMP_CWORD - 1]}
    local globals="--usb --remote --image --timeout --quiet --json --yes --version --help"
    local commands="info ls df put get sync mkdir rm mv format check backup restore reboot bootloader rominfo journal help"
    COMPREPLY=()

    # "--convert=" arrives as three words when "=" breaks words (bash's default), as one otherwise.
    if [[ $cur == --convert=* ]]; then
        local IFS=$'\n'
        COMPREPLY=($(compgen -P --convert= -W $'auto\nalways\nnever' -- "${cur#--convert=}"))
        return
    fi
    if ((COMP_CWORD >= 2)) && [[ ${COMP_WORDS[COMP_CWORD - 2]} == --convert && $prev == = ]]; then
        COMPREPLY=($(compgen -W "auto always never" -- "$cur"))
        return
    fi
    if [[ $cur == = && $prev == --convert ]]; then
        COMPREPLY=(auto always never)
        return
    fi

    # The command is the first word after the global options and their values.
    local i command= command_at=0
    for ((i = 1; i < COMP_CWORD; i++)); do
        case ${COMP_WORDS[i]} in
            --remote | --image | --timeout) ((i++)) ;;
            -*) ;;
            *)
                command=${COMP_WORDS[i]}
                command_at=$i
                break
                ;;
        esac
    done

    if [[ -z $command ]]; then
        case $prev in
            --image)
                compopt -o filenames 2>/dev/null
                COMPREPLY=($(compgen -f -- "$cur"))
                return
                ;;
            --remote | --timeout) return ;;
        esac
        if [[ $cur == -* ]]; then
            COMPREPLY=($(compgen -W "$globals" -- "$cur"))
        else
            COMPREPLY=($(compgen -W "$commands" -- "$cur"))
        fi
        return
    fi

    local options= local_files=
    case $command in
        ls) options="-l -R --rom" ;;
        df) options="-h" ;;
        put) options="-r --convert= --no-verify --force" local_files=yes ;;
        get) options="-r --force" local_files=last ;;
        sync) options="--delete --checksum --dry-run --convert=" local_files=first ;;
        mkdir) options="-p" ;;
        rm) options="-r" ;;
        format) options="--size" ;;
        check) options="--repair --salvage" ;;
        restore) options="--firmware" local_files=yes ;;
        backup) local_files=yes ;;
        journal) options="--discard" ;;
        # Cartridge paths, or with --local files here.
        rominfo) options="--local --md5" local_files=yes ;;
        help)
            ((COMP_CWORD == command_at + 1)) && COMPREPLY=($(compgen -W "$commands" -- "$cur"))
            return
            ;;
    esac
    [[ $command == format && $prev == --size ]] && return
    if [[ $command == check && $prev == --salvage ]]; then
        compopt -o filenames 2>/dev/null
        COMPREPLY=($(compgen -d -- "$cur"))
        return
    fi

    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "$options" -- "$cur"))
        [[ ${COMPREPLY[0]-} == *= ]] && compopt -o nospace 2>/dev/null
        return
    fi
    # sync takes one local folder, then a path on the cartridge: only its first argument (options
    # and "--convert = VALUE" aside) is offered, from the local folders.
    if [[ $local_files == first ]]; then
        local arguments=0
        for ((i = command_at + 1; i < COMP_CWORD; i++)); do
            case ${COMP_WORDS[i]} in
                -* | =) ;;
                *) [[ ${COMP_WORDS[i - 1]} == = ]] || arguments=$((arguments + 1)) ;;
            esac
        done
        if ((arguments == 0)); then
            compopt -o filenames 2>/dev/null
            COMPREPLY=($(compgen -d -- "$cur"))
        fi
        return
    fi
    # put takes local sources and one path on the cartridge; get the other way round, so only
    # its arguments after the first are offered as local files.
    if [[ $local_files == yes ]] || { [[ $local_files == last ]] && ((COMP_CWORD > command_at + 1)); }; then
        compopt -o filenames 2>/dev/null
        COMPREPLY=($(compgen -f -- "$cur"))
    fi
}

complete -F _flashkeep_cli flashkeep-cli
