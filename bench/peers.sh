#!/usr/bin/env bash
# KOBRE beside ONScripter on the same scene, under one Xvfb, measured in the
# same minutes: an 800 x 600 background, a character with soft edges, a
# half-transparent message window and one Japanese line waiting for a click.
# Each engine is started three times, the two interleaved; every run reads
#
#   start-up   from starting the program to the background on screen, wall
#              time and the engine's CPU time until then (the wall time grows
#              with the machine's load, the CPU time much less)
#   idle       CPU of the engine and the X server while the line waits (10 s)
#   typing     the same while a long line types (3 s)
#   fade       CPU of both over the 1.5 s from the click that starts a
#              one-second cross-fade to another background
#   memory     the engine's peak resident size (VmHWM)
#
# and, once a round, the frame loop's pacing sleep alone (kobre_pacing_floor:
# no engine that keeps the game's timing can wait for less),
# and prints each row as KOBRE / ONScripter with the load average.
#
#   bench/peers.sh [BUILD_DIR]        (default: build)
#
# Needs Xvfb, xdotool and onscripter (scripts/setup --test installs them),
# and the targets kobre, kobre-mkgame, kobre-arc, kobre_first_picture and
# kobre_pacing_floor.
# The pictures of both games come from kobre-mkgame's picture writer.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
kobre=$build/app/kobre
mkgame=$build/tools/mkgame/kobre-mkgame
arc=$build/tools/arc/kobre-arc
probe=$build/bench/kobre_first_picture
floor=$build/bench/kobre_pacing_floor
rounds=${KOBRE_BENCH_ROUNDS:-3}
idle_s=${KOBRE_BENCH_SECONDS:-10}
ons=$(command -v onscripter || echo /usr/games/onscripter)
for tool in Xvfb xdotool "$ons" iconv "$kobre" "$mkgame" "$arc" "$probe" "$floor"; do
  command -v "$tool" >/dev/null || { echo "peers: $tool is missing" >&2; exit 2; }
done
font=/usr/share/fonts/truetype/fonts-japanese-gothic.ttf
[ -r "$font" ] || { echo "peers: $font is missing (fonts-ipafont-gothic)" >&2; exit 2; }

work=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
[ -n "${KOBRE_BENCH_KEEP:-}" ] && trap - EXIT

# ---- the pictures ------------------------------------------------------------
# The background's upper left is plain #3a6ea5: the start-up probe looks there.
background() {  # NAME COLOUR
  cat <<EOF
picture $1 800 600
  gradient $2 #d9b98c
  rect 0 0 300 300 #3a6ea5
  rect 0 430 800 170 #8a6242
  ellipse 600 130 90 90 #fff8e8
  ring 600 130 90 90 6 #6b4a33
end
EOF
}
# The character: a figure whose outline fades out over a few pixels. DX moves
# it (the mask of ONScripter's picture sits right of the colours); COLOUR
# overrides every colour (black for that mask).
figure() {  # DX [COLOUR]
  local dx=$1 c=${2:-}
  local skin=${c:-#f6e0d0} hair=${c:-#5a3a2a} dress=${c:-#e86f8a}
  cat <<EOF
  ellipse $((291 + dx)) 51 218 558 ${dress}30
  ellipse $((295 + dx)) 55 210 550 ${dress}60
  ellipse $((300 + dx)) 60 200 540 ${dress}
  ellipse $((325 + dx)) 70 150 170 ${hair}
  ellipse $((340 + dx)) 95 120 140 ${skin}
  round $((300 + dx)) 300 200 30 10 ${c:-#ffffff}80
EOF
}
mkdir -p "$work/kobre-src/scr" "$work/kobre-src/cg" "$work/ons-src/cg"
# The system pictures (wait cursor, icons) and the story pictures they show.
cp "$root/demo/cg/10_story.pic" "$root/demo/cg/30_screens.pic" "$work/kobre-src/cg/"
{
  # The backgrounds carry an alpha channel (all opaque) so that a cross-fade
  # can fade them.
  background bg_a.psd "#f4e6cc"
  background bg_b.psd "#9fd0f0"
  echo "picture ch.psd 800 600"
  figure 0
  echo "end"
} >"$work/kobre-src/cg/peers.pic"
{
  background bg_a.bmp "#f4e6cc"
  background bg_b.bmp "#9fd0f0"
  # ONScripter's ":a" picture: the colours on the left, on the right a mask
  # where black is opaque and white transparent.
  echo "picture ch_a.bmp 1600 600"
  figure 0
  echo "  rect 800 0 800 600 #ffffff"
  figure 800 "#000000"
  echo "end"
} >"$work/ons-src/cg/peers.pic"

# ---- the scripts -------------------------------------------------------------
wait_line="クリックを待つ短いメッセージ。"
long=""
for _ in 1 2 3 4; do long+="長い文章がゆっくりと一文字ずつ表示されていく。"; done
cat >"$work/kobre-src/scr/open.scr" <<EOF
;peers
window 0 20 440 710 150 25 20 29 4 _MsgWaku 0 0
bg bg_a FADE_NONE
sp1 ch
$wait_line
$long
bg bg_b FADE_CROSS
$wait_line
ret
EOF
QT_QPA_PLATFORM=offscreen "$mkgame" "$work/kobre-src" "$work/kobre" >/dev/null
# Text at one character every fifth frame; fades by 2 of 255 a frame (about a second).
printf '[Message]\nSpeed=0\n[Effect]\nSpeed=2\n' >"$work/kobre/KOBRE.ini"

QT_QPA_PLATFORM=offscreen "$mkgame" "$work/ons-src" "$work/ons-build" >/dev/null
mkdir -p "$work/ons"
"$arc" extract "$work/ons-build/arc.cg" "$work/ons" >/dev/null
ln -s "$font" "$work/ons/default.ttf"
# The same text speed as kobre's (about 38 ms a character at its frame rate).
{
  printf ';mode800\r\n*define\r\ncaption "peers"\r\ngame\r\n*start\r\n'
  printf 'setwindow 45,460,29,4,22,22,3,6,38,0,1,#999999,20,440,729,589\r\n'
  printf 'bg "bg_a.bmp",1\r\nlsp 1,":a;ch_a.bmp",0,0\r\nprint 1\r\n'
  printf '%s\\\r\n%s\\\r\n' "$wait_line" "$long"
  printf 'bg "bg_b.bmp",10,1000\r\n%s\\\r\nend\r\n' "$wait_line"
} | iconv -f UTF-8 -t CP932 >"$work/ons/0.txt"

# ---- measuring ---------------------------------------------------------------
# CPU time of a process in microseconds: the scheduler's nanosecond count of
# each of its threads (clock ticks are too coarse for a fraction of a percent).
cpu_us() { cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{ s += $1 } END { printf "%d", s / 1000 }'; }
# shot NAME: a screenshot into $KOBRE_BENCH_SHOTS when it is set.
shot() {
  [ -n "${KOBRE_BENCH_SHOTS:-}" ] || return 0
  mkdir -p "$KOBRE_BENCH_SHOTS"
  import -window root "$KOBRE_BENCH_SHOTS/$1.png"
}

fifo=$work/displayfd
mkfifo "$fifo"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$fifo" >/dev/null 2>&1 &
xpid=$!
pids+=("$xpid")
read -r n <"$fifo"
export DISPLAY=":$n"

# run ENGINE: one run; appends "ENGINE start startcpu idle typing fade memory
# load" to $work/rows (start in ms, idle and typing in % of a core, fade in ms
# of CPU, memory in MB).
run() {
  local engine=$1 line pid wid ms startcpu
  local -a cmd
  if [ "$engine" = kobre ]; then
    cmd=(env QT_QPA_PLATFORM=xcb SDL_AUDIODRIVER=dummy XDG_RUNTIME_DIR="$work"
      XDG_STATE_HOME="$work" "$kobre" "$work/kobre")
  else
    cmd=(env SDL_AUDIODRIVER=dummy HOME="$work" "$ons" -r "$work/ons")
  fi
  line=$("$probe" 10 100 3a6ea5 "$work/$engine.log" -- "${cmd[@]}") ||
    { echo "peers: $engine showed no picture" >&2; cat "$work/$engine.log" >&2; exit 1; }
  read -r pid wid ms startcpu <<<"$line"
  pids+=("$pid")
  # span SECONDS: CPU microseconds of the engine and the X server over that time.
  span() {
    local k0 x0
    k0=$(cpu_us "$pid")
    x0=$(cpu_us "$xpid")
    sleep "$1"
    echo $(($(cpu_us "$pid") - k0 + $(cpu_us "$xpid") - x0))
  }
  # A click in the middle of the window that shows the first background.
  click() {
    wid=$("$probe" --find 10 100 3a6ea5) || { echo "peers: $engine lost its window" >&2; exit 1; }
    xdotool mousemove --window "$wid" 400 300 click 1
  }
  sleep 3
  local idle typing fade
  idle=$(span "$idle_s")
  shot "$engine-waits"
  click
  sleep 0.5
  typing=$(span 3)
  shot "$engine-types"
  # Time for the rest of the line even on a busy machine (kobre types per
  # frame, and frames come later when the processor is shared).
  sleep 6
  click
  fade=$(span 1.5)
  shot "$engine-faded"
  local hwm
  hwm=$(awk '/^VmHWM/ {print $2}' "/proc/$pid/status")
  kill "$pid" 2>/dev/null || true
  # Gone, window and all, before the next run looks for its first picture.
  for _ in $(seq 1 100); do
    [ -e "/proc/$pid" ] || "$probe" --find 10 100 3a6ea5 >/dev/null || break
    sleep 0.05
  done
  awk -v e="$engine" -v ms="$ms" -v sc="$startcpu" -v i="$idle" -v t="$typing" -v f="$fade" -v m="$hwm" \
    -v s="$idle_s" -v load="$(cut -d' ' -f1 /proc/loadavg)" 'BEGIN {
      printf "%s %.0f %.0f %.2f %.2f %.0f %.1f %s\n", e, ms, sc, i / 1e4 / s, t / 1e4 / 3,
        f / 1e3, m / 1024, load }' >>"$work/rows"
}

for r in $(seq 1 "$rounds"); do
  "$floor" 5 >"$work/floor.$r"
  run kobre
  run onscripter
done

awk '
  { n[$1]++; k = $1 "," n[$1]; for (i = 2; i <= 8; ++i) v[k, i] = $i }
  END {
    split("start-up to first picture, wall (ms)|start-up to first picture, engine CPU (ms)|idle at the wait, engine + X (% of a core)|typing, engine + X (% of a core)|cross-fade, engine + X CPU over 1.5 s (ms)|peak memory, VmHWM (MB)", name, "|")
    for (r = 1; r <= n["kobre"]; ++r) {
      printf "run %d (load average %s / %s)\n", r, v["kobre," r, 8], v["onscripter," r, 8]
      for (i = 2; i <= 7; ++i) {
        a = v["kobre," r, i]; b = v["onscripter," r, i]
        printf "  %-46s KOBRE %8s  ONScripter %8s  KOBRE / ONScripter %5.2f\n", name[i - 1], a, b,
          (b > 0 ? a / b : 0)
      }
      if ((getline f < (work "/floor." r)) > 0) {
        split(f, p, " ")
        printf "  %-46s %s%% of a core at %s passes a second\n", "the pacing sleep alone", p[2], p[1]
      }
    }
  }' work="$work" "$work/rows"
