# shellcheck shell=bash
# shellcheck disable=SC2034,SC2154 # the names it sets are for the scripts that source it, and it
# takes root, tmp, build and the servers from bench/x_session.sh and those scripts
# Sourced by the Wayland scripts of bench/ after bench/x_session.sh: a weston of its own for each
# program, nested in a virtual X server of its own (with its window manager), programs started on
# it, the game's field found in weston's output window, and the pointer brought to the game
# through that window. The game sees only the Wayland socket, never the X display.
# Input reaches a client of nested weston through its output window: the first pointer motion
# over the window gives weston the pointer and the second is one that the client under it sees;
# weston gives the client its focus on the first press, which can come after the press itself,
# and the game forgets buttons held through a switch of windows, so the first press only focuses.
# Everything a weston is known by is kept under its name: weston_pids, weston_servers (its X
# server's pid), weston_displays, weston_outputs (its output window), weston_scales and
# weston_fields (the top-left corner of the game's field in the output, once found).
declare -A weston_pids=() weston_servers=() weston_displays=() weston_outputs=() weston_scales=()
declare -A weston_fields=()
settle=0.3 # seconds for a pointer event to reach the game through weston and be polled

# Starts weston $1 at output scale $2 (default 1) in an X server of its own, its output window
# 1024 x 768 units, its socket in $tmp/$1.runtime.
startWeston() {
  local name="$1" scale="${2:-1}" output=""
  startServer "$name" "$((1280 * scale))x$((1024 * scale))"
  weston_servers[$name]=$server_pid
  weston_displays[$name]=$server_display
  weston_scales[$name]=$scale
  mkdir -m 700 "$tmp/$name.runtime"
  DISPLAY="$server_display" XDG_RUNTIME_DIR="$tmp/$name.runtime" weston \
    --backend=x11-backend.so --use-pixman --socket=bench --no-config --width=1024 --height=768 \
    --scale="$scale" >"$tmp/$name.weston.log" 2>&1 &
  weston_pids[$name]=$!
  started+=("$!")
  # Up to 30 s: a loaded machine takes that long to start a weston now and then.
  for _ in $(seq 300); do
    # xdotool finds weston's output window by its class, not by its name.
    output=$(DISPLAY="$server_display" xdotool search --onlyvisible --class '^Weston Compositor$' \
      2>/dev/null | head -n 1 || true)
    [[ -n "$output" && -S "$tmp/$name.runtime/bench" ]] && break
    sleep 0.1
  done
  if [[ -z "$output" || ! -S "$tmp/$name.runtime/bench" ]]; then
    echo "weston did not start:" >&2
    tail -n 5 "$tmp/$name.weston.log" >&2
    exit 1
  fi
  weston_outputs[$name]=$output
  # weston draws its pointer where the X pointer is in its output: keep it in a corner.
  DISPLAY="$server_display" xdotool mousemove --window "$output" $((1015 * scale)) 60
}

# Runs program $2... on weston $1 in the background, from assets/, with the environment
# settings in WESTON_ENV (an array, say LD_PRELOAD=...); sets pid.
onWeston() {
  local name="$1"
  shift
  (cd "$root/assets" && exec env -u DISPLAY XDG_RUNTIME_DIR="$tmp/$name.runtime" \
    WAYLAND_DISPLAY=bench "${WESTON_ENV[@]}" "$@" 2>/dev/null) &
  pid=$!
  started+=("$pid")
}
WESTON_ENV=()

# Dumps weston $1's output window into file $2.
dumpOutput() { DISPLAY="${weston_displays[$1]}" xwd -silent -id "${weston_outputs[$1]}" >"$2"; }

# Waits for the game's field in weston $1's output while its top rows are still empty, and
# notes where it lies.
findField() {
  local name="$1" field=""
  for _ in $(seq 100); do
    # Until the window manager has placed weston's output window, it cannot be read.
    if ! dumpOutput "$name" "$tmp/$name.xwd" 2>/dev/null; then
      sleep 0.2
      continue
    fi
    field=$(python3 "$root/bench/xwd_field.py" find "${weston_scales[$name]}" "$tmp/$name.xwd")
    [[ -n "$field" ]] && break
    sleep 0.2
  done
  [[ -n "$field" ]] || { echo "the game's field did not show on weston $1" >&2; exit 1; }
  weston_fields[$name]=$field
}

# Prints output window position of field position ($2, $3) on weston $1.
outputPoint() {
  local x y
  read -r x y <<<"${weston_fields[$1]}"
  echo $((x + $2 * weston_scales[$1])) $((y + $3 * weston_scales[$1]))
}

# Prints the output window position of the first piece, at (300, 540) of the game's field, which
# it has reached by 4 s in.
firstPieceOutputPoint() { outputPoint "$1" 300 540; }

# Moves the pointer over weston $1's output window to its position ($2, $3), twice, so that the
# client under it sees the motion.
pointAt() {
  local display="${weston_displays[$1]}" output="${weston_outputs[$1]}"
  DISPLAY="$display" xdotool mousemove --window "$output" $(($2 - 1)) "$3"
  sleep "$settle"
  DISPLAY="$display" xdotool mousemove --window "$output" "$2" "$3"
  sleep "$settle"
}

# Holds button 3 over the first piece of the game on weston $1, so that the game cannot be won:
# a click first for the focus, then the press that holds.
holdFirstPieceOnWeston() {
  local x y display="${weston_displays[$1]}"
  read -r x y < <(firstPieceOutputPoint "$1")
  pointAt "$1" "$x" "$y"
  DISPLAY="$display" xdotool click 3
  sleep "$settle"
  DISPLAY="$display" xdotool mousedown 3
}

# Lets go of the button held on weston $1.
letGoOnWeston() { DISPLAY="${weston_displays[$1]}" xdotool mouseup 3; }

# Digest of the game's field as weston $1 shows it now, or of the rectangle of it ($2, $3) to
# ($2 + $4, $3 + $5) in the field's units; by default down to 10 rows above the first piece's
# point, since weston draws its pointer below and right of where it points, and the pointer over
# the field must not be taken for a change of the field.
fieldDigest() {
  local x y scale=${weston_scales[$1]}
  read -r x y <<<"${weston_fields[$1]}"
  dumpOutput "$1" "$tmp/$1.xwd"
  python3 "$root/bench/xwd_field.py" digest $((x + ${2:-0} * scale)) $((y + ${3:-0} * scale)) \
    $((${4:-800} * scale)) $((${5:-530} * scale)) "$tmp/$1.xwd"
}

# Starts build/bench/pointer_driver on weston $1 for $2 seconds: it presses button 3 over the
# first piece, carries it in 20 movements into the topmost room of the field where it shows
# whole all the way it then goes back and forth (firstPieceRoom), and carries it there. Among the
# other pieces the first one is drawn under them all and would hardly show. Sets carrier (the
# driver's pid) and carried (the rectangle of the field above the pointer that the piece covers,
# for checkGame).
startCarry() {
  local x y u v to_u to_v from_x from_y to_x to_y
  read -r x y <<<"${weston_fields[$1]}"
  dumpOutput "$1" "$tmp/$1.xwd"
  read -r u v to_u to_v < <(firstPieceRoom "$x" "$y" "${weston_scales[$1]}" "$tmp/$1.xwd")
  if [[ -z "${to_v:-}" ]]; then echo "no room to carry a piece on weston $1" >&2; exit 1; fi
  read -r from_x from_y < <(firstPieceOutputPoint "$1")
  read -r to_x to_y < <(outputPoint "$1" "$to_u" "$to_v")
  pointAt "$1" "$from_x" "$from_y"
  DISPLAY="${weston_displays[$1]}" "$build/bench/pointer_driver" "${weston_outputs[$1]}" \
    "$to_x" "$to_y" "$2" --from "$from_x" "$from_y" &
  carrier=$!
  started+=("$carrier")
  carried="$((u + 4)) $((v + 4)) 144 43"
}

# Waits until the game of counter $1 has made frame $2 (10 200: the 50th piece spawns by frame
# 10 000 and has come to rest 200 frames later), or at most $3 seconds.
waitForFrame() {
  local until=$((SECONDS + $3))
  while (($(frames "$1") < $2)); do
    ((SECONDS < until)) || { echo "the game did not reach frame $2 in $3 s" >&2; exit 1; }
    sleep 1
  done
}

# Waits, at most $2 seconds, until the game's field on weston $1 has stood still for 2 s.
waitForStillField() { waitForStill "the field on weston $1" "$2" fieldDigest "$1"; }

# Checks, once, that the game of counter $1 on weston $2 still plays frames (a won game only tests
# for its key every 50 ms, 20 times a second) and that its field, or the rectangle $4 of it (as
# fieldDigest takes it, blank-separated), does ("changes") or does not ("still") change within
# 0.35 s: the carried piece follows the pointer, and the idle field stands.
checkGame() {
  local f0 f1 d0 d1 start rate state
  start=$EPOCHREALTIME
  f0=$(frames "$1")
  # shellcheck disable=SC2086 # the rectangle's four numbers
  d0=$(fieldDigest "$2" ${4:-})
  sleep 0.35
  # shellcheck disable=SC2086
  d1=$(fieldDigest "$2" ${4:-})
  sleep 0.65
  f1=$(frames "$1")
  rate=$(perSecondOver $((f1 - f0)) "$(secondsSince "$start")")
  if [[ "$d0" == "$d1" ]]; then state=still; else state=changes; fi
  echo "the game on weston $2: $rate frames a second, its field $state"
  if awk -v r="$rate" 'BEGIN {exit !(r < 50)}'; then
    echo "the game on weston $2 is not playing" >&2
    exit 1
  fi
  if [[ "$state" != "$3" ]]; then echo "the field on weston $2 should be $3" >&2; exit 1; fi
}

# Nanoseconds that the first thread of process $1 other than its main thread has run, and its
# wake-ups (voluntary context switches) so far: the game's window thread, which the main thread
# starts before anything else, and which starts the graphics driver's threads. Task ids grow with
# each new thread.
firstThread() {
  local t
  t=$(find /proc/"$1"/task -mindepth 1 -maxdepth 1 -printf '%f\n' | sort -n | grep -vx "$1" |
    head -n 1)
  echo "$(cut -d' ' -f1 "/proc/$1/task/$t/schedstat")" \
    "$(awk '$1 == "voluntary_ctxt_switches:" {print $2}' "/proc/$1/task/$t/status")"
}

# Wake-ups so far of all threads of process $1.
allWakeUps() {
  cat /proc/"$1"/task/*/status | awk '$1 == "voluntary_ctxt_switches:" {n += $2} END {print n}'
}
