# bash completion for flashkeep-mount: its options, local image files and the mount point.

_flashkeep_mount()
{
    local cur=${COMP_WORDS[COMP_CWORD]}
    local prev=
    ((COMP_CWORD > 0)) && prev=${COMP_WORDS[COMP_CWORD - 1]}
    COMPREPLY=()
    case $prev in
        --image)
            COMPREPLY=($(compgen -f -- "$cur"))
            return
            ;;
        --remote|--timeout|-o)
            return
            ;;
    esac
    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "--usb --remote --image --timeout -f -o --help --version" -- "$cur"))
        return
    fi
    COMPREPLY=($(compgen -d -- "$cur"))
}
complete -o filenames -F _flashkeep_mount flashkeep-mount
