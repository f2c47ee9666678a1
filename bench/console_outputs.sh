#!/usr/bin/env bash
# Compares what two builds of tavrel-cli print and write, byte for byte:
# `info`, `text --page N` and `render --page N --dpi 150` to PNG of each file,
# for the pages 1, 2 and the last. A change meant to make the console faster
# must leave every answer as it was.
#   bench/console_outputs.sh OLD_CLI NEW_CLI FILE...
# Prints one line per difference and a closing count; exits 1 on any.
set -uo pipefail
old=$1 new=$2
shift 2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
same=0 differ=0
check() {  # label, then the command's arguments after the program
  local label=$1
  shift
  "$old" "$@" >"$work/old.out" 2>"$work/old.err"
  local old_rc=$?
  "$new" "$@" >"$work/new.out" 2>"$work/new.err"
  local new_rc=$?
  # The render report's elapsed milliseconds differ from run to run.
  sed -i 's/ in [0-9]* ms$//' "$work/old.err" "$work/new.err"
  if [ "$old_rc" = "$new_rc" ] && cmp -s "$work/old.out" "$work/new.out" && cmp -s "$work/old.err" "$work/new.err"; then
    same=$((same + 1))
  else
    differ=$((differ + 1))
    echo "differs: $label (exit $old_rc / $new_rc)"
  fi
}
for file in "$@"; do
  check "info $file" info "$file"
  pages=$("$old" info "$file" 2>/dev/null | sed -n 's/^  "pages": \([0-9]*\),$/\1/p')
  for page in 1 2 "${pages:-1}"; do
    check "text $file page $page" text "$file" --page "$page"
    "$old" render "$file" --page "$page" --dpi 150 --out "$work/old.png" >/dev/null 2>&1
    old_rc=$?
    "$new" render "$file" --page "$page" --dpi 150 --out "$work/new.png" >/dev/null 2>&1
    new_rc=$?
    # A page that neither build could render writes no file.
    if [ "$old_rc" = "$new_rc" ] && { [ ! -e "$work/old.png" ] && [ ! -e "$work/new.png" ] ||
      cmp -s "$work/old.png" "$work/new.png"; }; then
      same=$((same + 1))
    else
      differ=$((differ + 1))
      echo "differs: render $file page $page"
    fi
    rm -f "$work/old.png" "$work/new.png"
  done
done
echo "outputs: $same passed, $differ failed"
[ "$differ" -eq 0 ]
