#!/usr/bin/env bash
# Two latencies of the game at 50 pieces while a piece is carried, measured from outside its
# own code, on a virtual X server with a window manager:
#  - input: from the moment the X server delivers a pointer movement to the game's window to the
#    moment the game's window thread, having taken that movement out of SDL, first polls or
#    sleeps again, when its pass has let go of the screen lock and the game's next poll sees the
#    movement (build/bench/libtiming_probe.so, preloaded). The movements come from a second
#    client, build/bench/pointer_driver --watch, through the test extension; each is followed by
#    a round trip, whose answer comes once the server has handled the movement and written its
#    event to the game: the delivery lies between the sending and that answer, and both figures
#    are given (from the answer is the closer one; it leaves out the answer's own way back);
#  - frame: from the game's unlock of a frame (the probe notes the main thread's pause, which
#    follows the unlock at once) to the first damage that the X server reports in the window
#    after it (the frame's rows drawn into the window), for each frame that brought damage
#    before the next frame's unlock.
# Both clocks are the machine's monotonic clock. The button is held over the first piece while
# the 50 pieces come in (button 3, which carries); then the driver carries it for the given
# seconds, moving the pointer every 10 ms.
# Usage: bench/latency.sh [build directory, default build] [seconds, default 20]
set -euo pipefail
build="$(cd "${1:-$(dirname "$0")/../build}" && pwd)"
seconds="${2:-20}"
# shellcheck source=bench/x_session.sh
source "$(dirname "$0")/x_session.sh"

startServer latency
display=$server_display
sleep 1
startGame "$display" LD_PRELOAD="$build/bench/libtiming_probe.so" \
  TIMING_PROBE_FILE="$tmp/probe.notes"
sleep 4
holdFirstPiece "$display" "$window" 3
waitForFiftyPieces
DISPLAY="$display" xdotool mouseup 3
sleep 2
DISPLAY="$display" "$build/bench/pointer_driver" "$window" 300 540 "$seconds" \
  --watch "$tmp/watch.notes"
kill "$game"
wait "$game" || true

python3 - "$tmp/probe.notes" "$tmp/watch.notes" <<'PY'
import bisect, struct, sys

def percentiles(values):
    values = sorted(values)
    if not values:
        return "no samples"
    pick = lambda q: values[min(len(values) - 1, int(q * len(values)))]
    return (f"median {pick(0.5) / 1e3:.0f} us, p99 {pick(0.99) / 1e3:.0f} us, "
            f"max {values[-1] / 1e3:.0f} us, {len(values)} samples")

with open(sys.argv[1], "rb") as f:
    data = f.read()
count = struct.unpack_from("<Q", data, 0)[0]
probe = [struct.unpack_from("<Qiiii", data, 16 + 24 * i)[:4] for i in range(count)]
taken, unlocks, puts, syncs, sdl_pushes = {}, [], [], [], []
push_began = None
waiting = []
for at, kind, x, y in probe:
    if kind == ord("m"):
        waiting.append((at, x, y))
    elif kind == ord("r"):
        for _, wx, wy in waiting:
            taken.setdefault((wx, wy), []).append(at)
        waiting = []
    elif kind == ord("u"):
        unlocks.append(at)
    elif kind == ord("x"):
        puts.append(at)
    elif kind == ord("s"):
        syncs.append(at)
    elif kind == ord("a"):
        push_began = at
    elif kind == ord("b") and push_began is not None:
        sdl_pushes.append(at - push_began)
moves, sends, damage = [], [], []
for line in open(sys.argv[2]):
    parts = line.split()
    if parts[0] == "m":
        moves.append((int(parts[1]), int(parts[2]), int(parts[3])))
    elif parts[0] == "s":
        sends.append((int(parts[1]), int(parts[2]), int(parts[3])))
    elif parts[0] == "d":
        damage.append(int(parts[1]))

# Each movement with the first pass end noted for the same spot from 5 ms before its delivery
# to 300 ms after (a spot comes again only after 800 ms).
def latencies(events):
    found = []
    for at, x, y in events:
        ends = taken.get((x, y), [])
        i = bisect.bisect_left(ends, at - 5_000_000)
        if i < len(ends) and ends[i] < at + 300_000_000:
            found.append(ends[i] - at)
    return found
frames, sent, drawn, waited = [], [], [], []
for a, b in zip(unlocks, unlocks[1:]):
    i = bisect.bisect_left(damage, a)
    if i < len(damage) and damage[i] < b:
        frames.append(damage[i] - a)
        # Where the push of the game's own shared image is seen, the two halves of the way.
        j = bisect.bisect_left(puts, a)
        if j < len(puts) and puts[j] < damage[i]:
            sent.append(puts[j] - a)
            drawn.append(damage[i] - puts[j])
            k = bisect.bisect_left(syncs, a)
            if k < len(syncs) and syncs[k] < puts[j]:
                waited.append(puts[j] - a)
print(f"input, server's answer to the pass's end: {percentiles(latencies(moves))}"
      f" ({len(moves)} movements)")
print(f"input, sending to the pass's end: {percentiles(latencies(sends))}")
print(f"frame, unlock to damage in the X server: {percentiles(frames)}"
      f" ({len(unlocks)} frames in all)")
if sent:
    print(f"  unlock to the push sent: {percentiles(sent)}")
    print(f"  push sent to damage: {percentiles(drawn)}")
    print(f"  of those, frames whose copy waited for the server first: {percentiles(waited)}")
    print(f"  waits for the server before a copy: {len(syncs)} in the whole run")
if sdl_pushes:
    print(f"pushes through SDL's own surface, call to return: {percentiles(sdl_pushes)}")
PY
