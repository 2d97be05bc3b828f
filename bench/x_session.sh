# shellcheck shell=bash
# Sourced by the whole-game scripts of bench/ once they have set `build`: virtual X servers with
# a window manager each, the game started on one and brought to its 50 pieces, the processes'
# run times from /proc; the figures and medians come from bench/measure.sh. Everything started here ends when the script exits, the
# latest first, so that no program outlives its X server.
#
# Two runs on one machine stay apart: scratch files go to a folder of their own under TMPDIR (/tmp
# when unset), and with BENCH_DISPLAY_BASE=N the X servers take the first free display numbers
# from N up (say 100 for one run and 200 for another) rather than the lowest free ones.
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# shellcheck source=bench/measure.sh
source "$root/bench/measure.sh"
tmp="$(mktemp -d "${TMPDIR:-/tmp}/pilework-bench.XXXXXX")"
started=()
cleanUp() {
  local i
  for ((i = ${#started[@]} - 1; i >= 0; i--)); do kill "${started[i]}" 2>/dev/null || true; done
  rm -rf "$tmp"
}
trap cleanUp EXIT

# Starts a virtual X server of size $2 (default 1280x1024) on a free display and a window manager
# on it; $1 names it. Sets server_pid and server_display. Xvfb writes the number it took; from
# BENCH_DISPLAY_BASE on, a number another server holds ends that try, and the next one is tried.
next_display="${BENCH_DISPLAY_BASE:-}"
startServer() {
  local tries=1 try number=()
  [[ -n "$next_display" ]] && tries=100
  for ((try = 0; try < tries; try++)); do
    if [[ -n "$next_display" ]]; then
      number=(":$next_display")
      next_display=$((next_display + 1))
    fi
    Xvfb "${number[@]}" -displayfd 3 -screen 0 "${2:-1280x1024}x24" -nolisten tcp \
      3>"$tmp/$1" >/dev/null 2>&1 &
    server_pid=$!
    for _ in $(seq 100); do
      [[ -s "$tmp/$1" ]] && break
      kill -0 "$server_pid" 2>/dev/null || break
      sleep 0.1
    done
    [[ -s "$tmp/$1" ]] && break
    kill "$server_pid" 2>/dev/null || true
  done
  [[ -s "$tmp/$1" ]] || { echo "Xvfb did not start" >&2; exit 1; }
  started+=("$server_pid")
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

# Prints "X Y SCALE": where window $2 on display $1 shows the game's 800 x 600 field (its
# top-left corner) and at what scale, also when scaled to fit a full screen.
fieldPlace() {
  local width height
  read -r width height < <(DISPLAY="$1" xdotool getwindowgeometry "$2" |
    awk '$1 == "Geometry:" {split($2, g, "x"); print g[1], g[2]}')
  awk -v w="$width" -v h="$height" 'BEGIN {
    s = w / 800 < h / 600 ? w / 800 : h / 600
    printf "%d %d %s\n", (w - 800 * s) / 2, (h - 600 * s) / 2, s}'
}

# Prints the window position of field position ($3, $4) in window $2 on display $1.
fieldPoint() {
  local x y scale
  read -r x y scale < <(fieldPlace "$1" "$2")
  awk -v x="$x" -v y="$y" -v s="$scale" -v u="$3" -v v="$4" \
    'BEGIN {printf "%d %d\n", x + u * s, y + v * s}'
}

# Prints where the first piece lies on display $1, at (300, 540) of the game's field, wherever
# window $2 shows that field.
firstPiecePoint() { fieldPoint "$1" "$2" 300 540; }

# Waits, at most $2 seconds, until the digest that command $3... prints has stayed the same for
# 2 s; $1 names what is waited for in the failure. Pieces can still move for some seconds after
# a held piece is let go at 50 pieces.
waitForStill() {
  local what="$1" until=$((SECONDS + $2)) last="" now same=0
  shift 2
  while ((same < 2)); do
    ((SECONDS < until)) || { echo "$what did not stand still" >&2; exit 1; }
    now=$("$@")
    if [[ "$now" == "$last" ]]; then same=$((same + 1)); else same=0; fi
    last=$now
    sleep 1
  done
}

# Digest of window $2 on display $1 as it shows now.
windowDigest() { DISPLAY="$1" xwd -silent -id "$2" | sha256sum; }

# Waits, at most $3 seconds, until the game in window $2 on display $1 stands still.
waitForStillWindow() { waitForStill "the game on $1" "$3" windowDigest "$1" "$2"; }

# Prints "U V X Y" for the first piece (a bottom-right quarter, of the size the game's table of
# pictures gives it, taken 37, 53 into it by a press at its point, firstPiecePoint) in the field
# whose top-left corner lies at ($1, $2) of dump $4 at scale $3: the corner of the topmost room where it shows whole all the way
# build/bench/pointer_driver then goes back and forth (40 columns and one row, with 4 units
# around), and the field position to carry the pointer to for that. Prints nothing when there is
# no such room.
firstPieceRoom() {
  local u v width height
  read -r width height < <(python3 "$root/bench/xwd_field.py" piece BottomRight)
  read -r u v < <(python3 "$root/bench/xwd_field.py" free "$1" "$2" "$3" \
    $((4 + 40 + width + 4)) $((4 + height + 1 + 4)) "$4")
  [[ -n "${v:-}" ]] && echo "$u $v $((u + 4 + 20 + 37)) $((v + 4 + 53))"
}

# Starts build/bench/pointer_driver on display $1 for $3 seconds: it picks up the first piece of
# the game in window $2, brings it into open room of the field (firstPieceRoom) and carries it
# there, so that every movement shows it whole in a new place; carried where it lies, under
# others, it would change few pixels. Sets driver.
carryIntoRoom() {
  local x y scale to_u to_v from_x from_y to_x to_y
  read -r x y scale < <(fieldPlace "$1" "$2")
  DISPLAY="$1" xwd -silent -id "$2" >"$tmp/carry.xwd"
  read -r _ _ to_u to_v < <(firstPieceRoom "$x" "$y" "$scale" "$tmp/carry.xwd")
  if [[ -z "${to_v:-}" ]]; then echo "no room to carry a piece on $1" >&2; exit 1; fi
  read -r from_x from_y < <(firstPiecePoint "$1" "$2")
  read -r to_x to_y < <(fieldPoint "$1" "$2" "$to_u" "$to_v")
  # shellcheck disable=SC2154 # build is set by the sourcing script
  DISPLAY="$1" "$build/bench/pointer_driver" "$2" "$to_x" "$to_y" "$3" --from "$from_x" "$from_y" &
  driver=$!
  started+=("$driver")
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
