#!/usr/bin/env bash
# Peak memory of the runtime on a hostile game folder: for each case that
# kobre_hostile_game makes (huge compressed pictures, hours of silent Vorbis
# as effect, voice, music and looping, a huge script, a huge archive index),
# runs `kobre --headless` on it and takes its peak resident size (VmHWM, as
# the kernel reports it to the parent when the run ends).
#
#   bench/hostile_memory.sh [BUILD_DIR] [CASE...]     (default: build, all cases)
#
# Prints one line per case: name, VmHWM in MB, "ok" or "OVER" against the
# bound (600 MB; KOBRE_HOSTILE_BOUND_MB changes it), the exit code of the run
# and the case. Exits 1 when a case passes the bound. The folders are made in
# a temporary folder (KOBRE_BENCH_KEEP=1 keeps it).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
[ $# -gt 0 ] && shift
kobre=$build/app/kobre
maker=$build/bench/kobre_hostile_game
bound=${KOBRE_HOSTILE_BOUND_MB:-600}
for tool in "$kobre" "$maker"; do
  [ -x "$tool" ] || { echo "hostile_memory: $tool is missing (ninja -C build kobre kobre_hostile_game)" >&2; exit 2; }
done

work=$(mktemp -d)
cleanup() { rm -rf "$work"; }
trap cleanup EXIT
[ -n "${KOBRE_BENCH_KEEP:-}" ] && { trap - EXIT; echo "hostile_memory: folders in $work" >&2; }

declare -A what
while IFS=$'\t' read -r name text; do what[$name]=$text; done < <("$maker" "$work/games")
if [ $# -gt 0 ]; then cases=("$@"); else
  cases=(baseline pictures frames effect voice music music-loop effect-loop script script-200 archive pcm pcm-archive all)
fi

over=0
printf '%-12s %9s %-5s %4s  %s\n' case "VmHWM MB" bound exit what
for c in "${cases[@]}"; do
  [ -n "${what[$c]:-}" ] || { echo "hostile_memory: no case $c" >&2; exit 2; }
  game=$work/games/$c
  start=$(date +%s.%N)
  # The peak resident size of the run as its parent sees it when it ends
  # (ru_maxrss, the same figure as VmHWM): exact also for a run that ends
  # before any reading of /proc could be taken.
  read -r hwm code < <(XDG_RUNTIME_DIR=$work QT_QPA_PLATFORM=offscreen SDL_AUDIODRIVER=dummy \
    python3 -c '
import os, subprocess, sys
out, err = open(sys.argv[1], "w"), open(sys.argv[2], "w")
child = subprocess.Popen(sys.argv[3:], stdout=out, stderr=err)
_, status, usage = os.wait4(child.pid, 0)
print(usage.ru_maxrss, os.waitstatus_to_exitcode(status))
' "$work/$c.out" "$work/$c.err" \
    "$kobre" --headless --auto-ok --answer yes --max-polls 20000 "$game")
  seconds=$(awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN { print b - a }')
  mb=$((hwm / 1024))
  verdict=ok
  if [ "$mb" -gt "$bound" ]; then verdict=OVER; over=1; fi
  printf '%-12s %9d %-5s %4d  %s (%.1f s)\n' "$c" "$mb" "$verdict" "$code" "${what[$c]}" "$seconds"
  if [ -n "${KOBRE_BENCH_VERBOSE:-}" ]; then
    sed 's/^/    /' "$work/$c.out" | head -5
  fi
done
exit "$over"
