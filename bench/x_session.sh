# shellcheck shell=bash
# Sourced by the whole-game scripts of bench/ once they have set `build`: virtual X servers with
# a window manager each, the game started on one and brought to its 50 pieces, the processes'
# run times from /proc, and medians. Everything started here ends when the script exits, the
# latest first, so that no program outlives its X server.
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
tmp="$(mktemp -d)"
started=()
cleanUp() {
  local i
  for ((i = ${#started[@]} - 1; i >= 0; i--)); do kill "${started[i]}" 2>/dev/null || true; done
  rm -rf "$tmp"
}
trap cleanUp EXIT

# Starts a virtual X server of size $2 (default 1280x1024) on a free display and a window manager
# on it; $1 names it. Sets server_pid and server_display.
startServer() {
  Xvfb -displayfd 3 -screen 0 "${2:-1280x1024}x24" -nolisten tcp 3>"$tmp/$1" >/dev/null 2>&1 &
  server_pid=$!
  started+=("$server_pid")
  for _ in $(seq 100); do [[ -s "$tmp/$1" ]] && break; sleep 0.1; done
  [[ -s "$tmp/$1" ]] || { echo "Xvfb did not start" >&2; exit 1; }
  server_display=":$(head -n 1 "$tmp/$1")"
  DISPLAY="$server_display" openbox >/dev/null 2>&1 &
  started+=($!)
}

# Starts the game on display $1, with the environment settings that follow; sets game (its
# pid, also that of its main thread) and window.
startGame() {
  local display="$1"
  shift
  # shellcheck disable=SC2154 # build is set by the sourcing script
  (cd "$root/assets" && exec env DISPLAY="$display" "$@" "$build/pilework") &
  game=$!
  started+=("$game")
  # shellcheck disable=SC2034 # window is for the sourcing script
  window=$(DISPLAY="$display" xdotool search --sync --name '^pilework$' | head -n 1)
}

# Prints where the first piece lies on display $1, at (300, 540) of the game's 800 x 600
# picture, wherever window $2 shows that picture (also scaled in full screen).
firstPiecePoint() {
  local width height
  read -r width height < <(DISPLAY="$1" xdotool getwindowgeometry "$2" |
    awk '$1 == "Geometry:" {split($2, g, "x"); print g[1], g[2]}')
  awk -v w="$width" -v h="$height" 'BEGIN {
    s = w / 800 < h / 600 ? w / 800 : h / 600
    printf "%d %d\n", (w - 800 * s) / 2 + 300 * s, (h - 600 * s) / 2 + 540 * s}'
}

# Holds a button (the left one, or button $3) on display $1 over the first piece in window $2,
# so that the game cannot be won.
holdFirstPiece() {
  local x y
  read -r x y < <(firstPiecePoint "$1" "$2")
  DISPLAY="$1" xdotool mousemove --window "$2" "$x" "$y" mousedown "${3:-1}"
}

# The game spawns its 50th piece by frame 10 000, about 105 s after it started.
waitForFiftyPieces() { sleep 112; }

# Nanoseconds that all threads of process $1 have run.
runTime() {
  local total=0 t
  for t in /proc/"$1"/task/*; do total=$((total + $(cut -d' ' -f1 "$t/schedstat"))); done
  echo "$total"
}

# Nanoseconds that the main thread of process $1 has run.
mainRunTime() { cut -d' ' -f1 /proc/"$1"/task/"$1"/schedstat; }

# Nanoseconds that process $1 (an X server, a Wine server) has spent in user and system time,
# from /proc/PID/stat in clock ticks. The fields are counted after the parenthesised command
# name, which could hold blanks.
ticks_per_second="$(getconf CLK_TCK)"
cpuTime() {
  local ticks
  ticks=$(sed 's/^.*) //' /proc/"$1"/stat | awk '{print $12 + $13}')
  echo $((ticks * 1000000000 / ticks_per_second))
}

# $1 / $2 to three places; "inf" when $2 is 0.
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {if (b > 0) printf "%.3f", a / b; else print "inf"}'; }

# Nanoseconds $1 as percent of a core over the round of `seconds` (set by the sourcing script).
# shellcheck disable=SC2154
percent() { awk -v ns="$1" -v s="$seconds" 'BEGIN {printf "%.2f", ns / (s * 1e7)}'; }

median() {
  printf '%s\n' "$@" | sort -g |
    awk '{v[NR] = $1} END {if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2}'
}
