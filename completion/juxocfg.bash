# Bash completion of juxocfg, installed as
# /usr/share/bash-completion/completions/juxocfg.             -*- shell-script -*-
#
# Completes the options; after --set and --get, "global" and the node
# numbers of the node files in the game directory, then the keywords of that
# file (KEYWORD= after --set); after --create, the first node number that has
# no file yet. The game directory is the current one, or what -C and
# --directory name, each from the one before, as juxocfg takes them.
#
# It never evaluates a word of the command line and never runs juxocfg: the
# words are unquoted here by the shell's quoting rules alone, a word with an
# expansion in it ($, `, a glob, ~user) names no known directory, and the
# node numbers come from the file names (JUXO<n>.CFG in any case, n from 1 to
# 32767 without leading zeros).

# The words juxocfg knows. A new option or keyword goes in one of these lists.
_juxocfg_commands=(--help -h --version -V --list --check --get --set --create --export
  --import)
# The options that go with a command: each beside the commands it serves.
_juxocfg_dry_run_options=(-n --dry-run)  # --set, --create, --import
_juxocfg_create_options=(--if-missing)   # --create
# The options that take a directory, as the next word or after "=" (-C also
# joined: -CDIR).
_juxocfg_directory_options=(-C --directory)
_juxocfg_node_keywords=(SystemName BBSDir DoorDir Personality InactivityTimeout LockedBPS
  PortAddress PortIRQ NoFossil)
_juxocfg_global_keywords=(PlaysPerDay Multinode)

# Splits `line` (the command line up to the cursor) into the words of its
# last command, unquoted, into _juxocfg_words; a word that only an
# expansion could give is replaced by a lone newline, which no real word of
# the line holds. The last word is the one being completed ("" after a
# blank).
_juxocfg_split() {
  local line=$1 word="" quote="" unknown=0 started=0 c i
  _juxocfg_words=()
  for ((i = 0; i < ${#line}; i++)); do
    c=${line:i:1}
    if [[ $quote != "'" && ( $c == '`' || $c == '$' && ${line:i+1:1} == [\(\{] ) ]]; then
      # A command substitution or a parameter expansion, passed over whole
      # (to its closing ` or bracket) and never run: the word is unknown.
      _juxocfg_skip_expansion "$line" "$i"
      i=$_juxocfg_end
      unknown=1
      started=1
    elif [[ $quote == "'" ]]; then
      if [[ $c == "'" ]]; then quote=""; else word+=$c; fi
    elif [[ $quote == '"' ]]; then
      if [[ $c == '"' ]]; then
        quote=""
      elif [[ $c == '\' && $((i + 1)) -lt ${#line} ]]; then
        ((i++))
        c=${line:i:1}
        [[ $c == [\$\`\"\\] ]] || word+='\'
        word+=$c
      elif [[ $c == [\$\`] ]]; then
        unknown=1
      else
        word+=$c
      fi
    elif [[ $c == '\' ]]; then
      ((i++))
      word+=${line:i:1}
      started=1
    elif [[ $c == [\'\"] ]]; then
      quote=$c
      started=1
    elif [[ $c == [[:blank:]] ]]; then
      if ((started)); then
        if ((unknown)); then _juxocfg_words+=($'\n'); else _juxocfg_words+=("$word"); fi
      fi
      word="" unknown=0 started=0
    elif [[ $c == [\;\|\&\(\)$'\n'] ]]; then
      # A new command begins.
      _juxocfg_words=()
      word="" unknown=0 started=0
    else
      # Unquoted: an expansion or a glob makes the word unknown, and so
      # does a tilde other than the home directory's alone.
      if [[ $c == [\$\`\*\?\[] ]]; then
        unknown=1
      elif [[ $c == "~" && $started == 0 ]]; then
        if [[ ${line:i+1:1} == "" || ${line:i+1:1} == "/" || ${line:i+1:1} == [[:blank:]] ]]; then
          word+=$HOME
          started=1
          continue
        fi
        unknown=1
      fi
      word+=$c
      started=1
    fi
  done
  if ((unknown)); then _juxocfg_words+=($'\n'); else _juxocfg_words+=("$word"); fi
}

# The index in $1 of the end of the expansion that begins at index $2 (a `,
# or a $ before an opening bracket), in _juxocfg_end: the closing ` or the
# bracket that closes the first, or the end of the line.
_juxocfg_skip_expansion() {
  local line=$1 i=$2 open close depth=0 c
  if [[ ${line:i:1} == '`' ]]; then
    for ((i++; i < ${#line}; i++)); do
      c=${line:i:1}
      if [[ $c == '\' ]]; then
        ((i++))
      elif [[ $c == '`' ]]; then
        break
      fi
    done
    _juxocfg_end=$i
    return
  fi
  ((i++))
  open=${line:i:1}
  [[ $open == "(" ]] && close=")" || close="}"
  for (( ; i < ${#line}; i++)); do
    c=${line:i:1}
    if [[ $c == '\' ]]; then
      ((i++))
    elif [[ $c == "'" ]]; then
      for ((i++; i < ${#line}; i++)); do [[ ${line:i:1} == "'" ]] && break; done
    elif [[ $c == '"' ]]; then
      for ((i++; i < ${#line}; i++)); do
        [[ ${line:i:1} == '\' ]] && ((i++)) && continue
        [[ ${line:i:1} == '"' ]] && break
      done
    elif [[ $c == "$open" ]]; then
      ((depth++))
    elif [[ $c == "$close" ]]; then
      ((--depth == 0)) && break
    fi
  done
  _juxocfg_end=$i
}

# The node numbers of the node files in directory $1, in order, in
# _juxocfg_nodes.
_juxocfg_list_nodes() {
  local dir=$1 path name null=0 fail=0
  local -a seen=() # indexed by node number, so that its indices come in order
  # The pattern matches nothing rather than itself, and is no error then.
  shopt -q nullglob || null=1
  shopt -q failglob && fail=1
  shopt -s nullglob
  shopt -u failglob
  for path in "$dir"/[Jj][Uu][Xx][Oo]*.[Cc][Ff][Gg]; do
    name=${path##*/}
    if [[ $name =~ ^[Jj][Uu][Xx][Oo]([1-9][0-9]{0,4})\.[Cc][Ff][Gg]$ ]] &&
      ((BASH_REMATCH[1] <= 32767)); then
      seen[BASH_REMATCH[1]]=1
    fi
  done
  ((null)) && shopt -u nullglob
  ((fail)) && shopt -s failglob
  _juxocfg_nodes=("${!seen[@]}")
}

# Adds each of the words after $1 that begins with $1 to COMPREPLY, less
# what the shell keeps of the word being completed before its own last
# word (the part before a "=", which the shell splits words at).
_juxocfg_offer() {
  local prefix=$1 keep candidate
  shift
  keep=${prefix%"${COMP_WORDS[COMP_CWORD]}"}
  for candidate; do
    [[ $candidate == "$prefix"* ]] && COMPREPLY+=("${candidate#"$keep"}")
  done
}

_juxocfg() {
  COMPREPLY=()
  _juxocfg_split "${COMP_LINE:0:COMP_POINT}"
  local count=${#_juxocfg_words[@]}
  local cur=${_juxocfg_words[count - 1]}
  [[ $cur == $'\n' ]] && return 0

  # The words before the one being completed, read as juxocfg reads them.
  local dir=. known=1 command="" ended=0 expect_dir=0 word i
  local -a operands=()
  for ((i = 1; i < count - 1; i++)); do
    word=${_juxocfg_words[i]}
    if ((expect_dir)); then
      expect_dir=0
    elif ((ended)) || [[ $word != -* || $word == - ]]; then
      operands+=("$word")
      continue
    elif [[ $word == -- ]]; then
      ended=1
      continue
    elif [[ $word == -C || $word == --directory ]]; then
      expect_dir=1
      continue
    elif [[ $word == --directory=* ]]; then
      word=${word#--directory=}
    elif [[ $word == -C?* ]]; then
      word=${word#-C}
    else
      [[ " ${_juxocfg_commands[*]} " == *" $word "* ]] && command=$word
      continue
    fi
    # A directory: from the one before, unless it is absolute.
    if [[ $word == $'\n' ]]; then
      known=0
    elif [[ $word == /* ]]; then
      dir=$word
    else
      dir=$dir/$word
    fi
  done

  if ((expect_dir)) || { ((!ended)) && [[ $cur == --directory=* || $cur == -C?* ]]; }; then
    # The shell's own completion of directory names, which quotes them.
    compopt -o dirnames 2>/dev/null
    if [[ $cur == -C?* ]]; then
      mapfile -t COMPREPLY < <(compgen -d -- "${cur#-C}" | sed 's/^/-C/')
    fi
    return 0
  fi
  if ((!ended)) && [[ $cur == -* ]]; then
    local -a options=(-C --directory= --)
    [[ -z $command ]] && options+=("${_juxocfg_commands[@]}")
    case $command in
      --set | --import) options+=("${_juxocfg_dry_run_options[@]}") ;;
      --create) options+=("${_juxocfg_dry_run_options[@]}" "${_juxocfg_create_options[@]}") ;;
    esac
    # A lone - is --set's "the pairs from standard input", after the target.
    [[ $command == --set && ${#operands[@]} == 1 ]] && options+=(-)
    _juxocfg_offer "$cur" "${options[@]}"
    # A lone --directory= takes its directory at once.
    ((${#COMPREPLY[@]} == 1)) && [[ ${COMPREPLY[0]} == *= ]] && compopt -o nospace 2>/dev/null
    return 0
  fi

  case $command in
    --set | --get | --create) ;;
    --import)
      # Its file, or - for standard input: the shell's own file names.
      ((${#operands[@]} == 0)) && compopt -o default 2>/dev/null
      return 0
      ;;
    *) return 0 ;;
  esac
  if ((${#operands[@]} == 0)); then
    _juxocfg_nodes=()
    ((known)) && _juxocfg_list_nodes "$dir"
    if [[ $command == --create ]]; then
      local next=1
      for word in "${_juxocfg_nodes[@]}"; do ((word == next)) && ((next++)); done
      ((known)) && _juxocfg_offer "$cur" "$next"
    else
      _juxocfg_offer "$cur" global "${_juxocfg_nodes[@]}"
    fi
    return 0
  fi
  [[ $command == --create || $cur == *=* ]] && return 0
  local -a keywords=("${_juxocfg_node_keywords[@]}")
  local target=${operands[0]}
  [[ ${target,,} == global ]] && keywords=("${_juxocfg_global_keywords[@]}")
  if [[ $command == --set ]]; then
    _juxocfg_offer "$cur" "${keywords[@]/%/=}"
    compopt -o nospace 2>/dev/null
  else
    _juxocfg_offer "$cur" "${keywords[@]}"
  fi
  return 0
}

complete -F _juxocfg juxocfg
