# bash completion for quillane-batch (uses bash-completion's helpers, which
# split an option from its value after "=" and quote names with blanks)
_quillane_batch() {
  local cur prev words cword split
  _init_completion -s || return
  case $prev in
    --find | --replace | --mask | --exclude | --group-size) return ;;
    --files-from) _filedir ; return ;;
    --scan | --journal | --undo) _filedir -d ; return ;;
    --flush) COMPREPLY=($(compgen -W 'each-file file-system' -- "$cur")) ; return ;;
    --color)
      # Its value only after "=": "--color always" would take a page "always".
      if $split; then
        COMPREPLY=($(compgen -W 'auto always never' -- "$cur"))
        return
      fi
      ;;
    --years)
      # This year, after "=" or as a next argument of digits; else a page.
      if $split || [[ $cur == [0-9]* ]]; then
        COMPREPLY=($(compgen -W "$(date +%Y)" -- "$cur"))
        return
      fi
      ;;
  esac
  $split && return
  if [[ $cur == -* ]]; then
    COMPREPLY=($(compgen -W '--find --replace --years --years= --files-from --null -0 --scan --mask --exclude --no-default-excludes --dry-run --diff --report --json --color --color= --journal --undo --group-size --progress --flush= --keep-going --every-form --keep-line-ends --help --version --' -- "$cur"))
    [[ ${#COMPREPLY[@]} -eq 1 && $COMPREPLY == *= ]] && compopt -o nospace
    return
  fi
  _filedir
}
complete -F _quillane_batch quillane-batch
