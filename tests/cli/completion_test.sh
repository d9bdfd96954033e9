#!/usr/bin/env bash
# quillane-batch's completion in a real interactive bash with bash-completion,
# typed with Tab in a terminal (tmux): what the line becomes.
#   tests/cli/completion_test.sh cli/quillane-batch.bash
set -uo pipefail
completion=$(realpath "$1")
work=$(mktemp -d)
socket="$work/tmux"
trap 'tmux -S "$socket" kill-server 2>/dev/null; rm -rf "$work"' EXIT
mkdir "$work/site" "$work/home"
touch "$work/site/a b.html" "$work/site/c.html"
cat >"$work/rc" <<RC
PS1='$ '
source /usr/share/bash-completion/bash_completion
source '$completion'
cd '$work/site'
RC
HOME="$work/home" tmux -S "$socket" -f /dev/null new-session -d -x 200 -y 20 \
  "bash --noprofile --rcfile '$work/rc' -i"
passed=0 failed=0

# The last line of the screen, once it ends as expected or after 3 s.
screen_line() {
  local want=$1 line
  for _ in $(seq 30); do
    line=$(tmux -S "$socket" capture-pane -p | grep -v '^$' | tail -n 1)
    [[ $line == "$want" ]] && break
    sleep 0.1
  done
  printf '%s' "$line"
}

# Types `typed`, a Tab and a "|"; the line must then read `want` and the
# "|" (which shows whether a blank followed).
expect_line() {
  local typed=$1 want="$2|" got
  tmux -S "$socket" send-keys -l "$typed"
  tmux -S "$socket" send-keys Tab
  tmux -S "$socket" send-keys -l '|'
  got=$(screen_line "\$ $want")
  if [[ $got == "\$ $want" ]]; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    echo "FAILED: '$typed' + Tab gave '$got', not '\$ $want'" >&2
  fi
  tmux -S "$socket" send-keys C-u
  screen_line '$' >/dev/null
}

screen_line '$' >/dev/null
expect_line 'quillane-batch --colo' 'quillane-batch --color'
expect_line 'quillane-batch --color=al' 'quillane-batch --color=always '
expect_line 'quillane-batch --fl' 'quillane-batch --flush='
expect_line 'quillane-batch --flush=f' 'quillane-batch --flush=file-system '
expect_line 'quillane-batch --gro' 'quillane-batch --group-size '
expect_line 'quillane-batch --exc' 'quillane-batch --exclude '
expect_line 'quillane-batch --exclude a' 'quillane-batch --exclude a'
expect_line 'quillane-batch --no-d' 'quillane-batch --no-default-excludes '
expect_line 'quillane-batch --yea' 'quillane-batch --years'
expect_line 'quillane-batch --years=' "quillane-batch --years=$(date +%Y) "
expect_line 'quillane-batch --years 2' "quillane-batch --years $(date +%Y) "
expect_line 'quillane-batch --years a' 'quillane-batch --years a\ b.html '
expect_line 'quillane-batch a' 'quillane-batch a\ b.html '
expect_line 'quillane-batch --color a' 'quillane-batch --color a\ b.html '
expect_line 'quillane-batch --files-from a' 'quillane-batch --files-from a\ b.html '
echo "completion: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
