#!/usr/bin/env bash
# Compares what two builds of tavrel-cli print and write, byte for byte:
# `info`, `text --page N` and `render --page N --dpi 150` to PNG of each file,
# for the pages 1, 2 and the last, and, where libfaketime's `faketime` is
# installed, the full rewrite `edit --full` with the clock set (a rewrite
# stamps the time it was made). A change meant to make the console faster
# must leave every answer as it was.
#   bench/console_outputs.sh OLD_CLI NEW_CLI FILE...
# Prints one line per difference and a closing count; exits 1 on any.
set -uo pipefail
old=$1 new=$2
shift 2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
same=0 differ=0
clock=()
if command -v faketime >/dev/null; then clock=(faketime "2026-01-01 00:00:00"); fi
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
  if [ -n "${clock[*]}" ]; then
    # A rewrite that crosses a second of the set clock stamps the next one:
    # a pair that differs is made again, up to three times.
    matched=0
    for try in 1 2 3; do
      rm -f "$work/old.pdf" "$work/new.pdf"
      "${clock[@]}" "$old" edit "$file" --out "$work/old.pdf" --full >/dev/null 2>&1
      old_rc=$?
      "${clock[@]}" "$new" edit "$file" --out "$work/new.pdf" --full >/dev/null 2>&1
      new_rc=$?
      if [ "$old_rc" = "$new_rc" ] && { [ ! -e "$work/old.pdf" ] && [ ! -e "$work/new.pdf" ] ||
        cmp -s "$work/old.pdf" "$work/new.pdf"; }; then
        matched=1
        break
      fi
    done
    if [ "$matched" = 1 ]; then
      same=$((same + 1))
    else
      differ=$((differ + 1))
      echo "differs: edit --full $file (exit $old_rc / $new_rc)"
    fi
    rm -f "$work/old.pdf" "$work/new.pdf"
  fi
done
[ -n "${clock[*]}" ] || echo "faketime is not installed: the rewrites were not compared"
echo "outputs: $same passed, $differ failed"
[ "$differ" -eq 0 ]
