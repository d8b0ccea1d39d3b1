#!/usr/bin/env bash
# The tools' bash completion as a user meets it: installed into a prefix,
# found by bash-completion's own loader under each command's name, and asked
# to complete a few half-typed command lines.
#
#   bash-completion.sh BUILD_DIR CMAKE
set -uo pipefail
build=$1 cmake=$2
loader=/usr/share/bash-completion/bash_completion
[ -r "$loader" ] || { echo "FAIL: $loader is missing (scripts/bootstrap installs bash-completion)"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
if ! "$cmake" --install "$build" --prefix "$work/usr" >"$work/install.log" 2>&1; then
  cat "$work/install.log"
  echo "FAIL: cmake --install failed"
  exit 1
fi

# Runs in a fresh interactive-like bash: the loader finds each command's
# completion in XDG_DATA_DIRS on first use, as it does in a user's shell.
cat >"$work/cases.bash" <<'CASES'
source "$LOADER"
failures=0 checks=0
# complete_line LINE: COMPREPLY for the last word of LINE (words split at
# blanks; a LINE ending in a blank completes an empty word).
complete_line() {
  local line=$1
  read -r -a COMP_WORDS <<<"$line"
  [[ $line == *" " ]] && COMP_WORDS+=("")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMP_LINE=$line
  COMP_POINT=${#line}
  local command=${COMP_WORDS[0]}
  complete -p "$command" >/dev/null 2>&1 || __load_completion "$command"
  local registered
  registered=$(complete -p "$command" 2>/dev/null) || { echo "<no completion for $command>"; return; }
  local function=${registered#*-F }
  function=${function%% *}
  COMPREPLY=()
  "$function" "$command" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD-1]}"
  printf '%s\n' "${COMPREPLY[@]}" | sort | tr '\n' ' ' | sed 's/ $//'
}
expect() {
  checks=$((checks + 1))
  local got
  got=$(complete_line "$1")
  if [ "$got" != "$2" ]; then
    echo "FAIL: \"$1\" completes to \"$got\", not \"$2\""
    failures=$((failures + 1))
  fi
}
expect "velmora-echo --pr" "--probe"
expect "velmora-echo --probe " "auto icmp tcp:443 tcp:80"
expect "velmora-echo -c 3 --q" "--quiet"
expect "velmora-echo -W " ""
expect "velmora-echo -c 3 localhost localh" "localhost"
expect "velmora-history " "--db --help --version export path stats tail"
expect "velmora-history path --format " "json text"
expect "velmora-history export --f" "--format"
expect "velmora-history export --format j" "json"
expect "velmora-history tail --" "--target"
expect "velmora-imgtool re" "render"
expect "velmora-imgtool render in.png out.png --mi" "--mirror"
expect "velmora-imgtool info --no-z" "--no-zlib"
expect "velmora-reg e" "export"
expect "velmora-reg add HK" 'HKCU\\SOFTWARE\\Kestrune\\Velmora'
expect "velmora-reg add HKCU\\\\SOFTWARE\\\\Kestrune\\\\Velmora /v Probe" 'Probe Probe\ Gateway'
expect "velmora-reg add HKCU\\\\SOFTWARE\\\\Kestrune\\\\Velmora /v Red /t REG_D" "REG_DWORD REG_DWORD_BIG_ENDIAN"
expect "velmora-agent --met" "--method --metric-names"
expect "velmora-agent --method " "auto icmp tcp:443 tcp:80"
expect "velmora-agent --metric-names s" "smokeping"
expect "velmora-path --re" "--report"
expect "velmora-path -c " ""
expect "velmora --v" "--version"
echo "$checks completions, $failures wrong"
[ "$failures" -eq 0 ]
CASES
# A link per tool, so the loader finds the one file under every name.
for tool in velmora-echo velmora-history velmora-imgtool velmora-reg velmora-design velmora-path; do
  [ "$(readlink "$work/usr/share/bash-completion/completions/$tool")" = velmora ] ||
    { echo "FAIL: completions/$tool is not a link to completions/velmora"; exit 1; }
done
env -i PATH=/usr/bin:/bin HOME="$work" XDG_DATA_DIRS="$work/usr/share" LOADER="$loader" \
  BASH_COMPLETION_USER_DIR="$work/none" bash --norc --noprofile "$work/cases.bash"
