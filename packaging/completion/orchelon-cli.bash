# bash completion for orchelon-cli: its commands, each command's options, and scenario files
# (.scn, .yaml, .yml) where a scenario is expected.

_orchelon_cli() {
  local cur prev words cword
  _init_completion || return

  local commands="text convert check run report schema"
  if [[ $cword -eq 1 ]]; then
    COMPREPLY=($(compgen -W "$commands --help --version" -- "$cur"))
    return
  fi

  local command=${words[1]}
  case $command in
    run)
      case $prev in
        --port | --wait | --station)
          return
          ;;
        --trace)
          _filedir
          return
          ;;
        --junit)
          _filedir xml
          return
          ;;
        --report)
          _filedir html
          return
          ;;
      esac
      if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "--port --trace --junit --report --attach --json --wait --station --keep-going --version --help" -- "$cur"))
        return
      fi
      ;;
    check)
      if [[ $prev == --format ]]; then
        COMPREPLY=($(compgen -W "text json github gitlab" -- "$cur"))
        return
      fi
      if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "--format --warnings-as-errors --version --help" -- "$cur"))
        return
      fi
      ;;
    report)
      case $prev in
        -o | --output)
          _filedir html
          return
          ;;
        --junit)
          _filedir xml
          return
          ;;
      esac
      if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "-o --output --junit --version --help" -- "$cur"))
        return
      fi
      _filedir '@(jsonl|json)'
      return
      ;;
    schema)
      COMPREPLY=($(compgen -W "--help --version" -- "$cur"))
      return
      ;;
    text | convert)
      if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "--help --version" -- "$cur"))
        return
      fi
      ;;
    *)
      return
      ;;
  esac
  # convert's second argument is the file to write: any name, of either form. run also
  # takes folders of scenarios (_filedir offers folders with the files).
  _filedir '@(scn|yaml|yml)'
}
complete -F _orchelon_cli orchelon-cli
