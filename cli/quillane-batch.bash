# bash completion for quillane-batch
_quillane_batch() {
  local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}
  case $prev in
    --find | --replace | --mask | --group-size) return ;;
    --files-from) COMPREPLY=($(compgen -f -- "$cur")) ; return ;;
    --scan | --journal | --undo) COMPREPLY=($(compgen -d -- "$cur")) ; return ;;
    --color) COMPREPLY=($(compgen -W 'auto always never' -- "$cur")) ; return ;;
    --flush) COMPREPLY=($(compgen -W 'each-file file-system' -- "$cur")) ; return ;;
  esac
  if [[ $cur == -* ]]; then
    COMPREPLY=($(compgen -W '--find --replace --files-from --null -0 --scan --mask --dry-run --diff --report --json --color= --journal --undo --group-size --progress --flush= --every-form --keep-line-ends --help --version --' -- "$cur"))
  else
    COMPREPLY=($(compgen -f -- "$cur"))
  fi
}
complete -o filenames -F _quillane_batch quillane-batch
