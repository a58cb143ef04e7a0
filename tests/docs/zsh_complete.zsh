# Completes a line in an interactive zsh that loaded the completion from fpath,
# until its listing shows every expected word (10 s at most).
# Usage: zsh -f zsh_complete.zsh <completion directory> <line> <word>...
zmodload zsh/zpty
setopt extendedglob
local dir=$1 line=$2 all= chunk word missing
shift 2
zpty quelmo_test zsh -f -i
zpty -w quelmo_test "fpath=(${(q)dir} \$fpath); autoload -U compinit; compinit -u"
zpty -w quelmo_test "zstyle ':completion:*' list-prompt ''"
zpty -w -n quelmo_test "$line"$'\t\t'
local spaced i
for i in {1..100}; do
  while zpty -r -t quelmo_test chunk; do all+=$chunk; done
  # Terminal controls and line ends count as blanks between words.
  spaced=${all//$'\e'\[[0-9;?]#[a-zA-Z]/ }
  spaced=" ${spaced//[$'\r\n\t']/ } "
  missing=()
  for word in "$@"; do
    [[ $spaced == *" $word "* ]] || missing+=($word)
  done
  (( $#missing )) || break
  sleep 0.1
done
zpty -d quelmo_test
if (( $#missing )); then
  print -r -- "missing: $missing"
  exit 1
fi
