# shellcheck shell=bash
# Sourced by bench/x_session.sh, so by every whole-game script of bench/: the figures they
# compute from what they read in /proc and in the sleep counters, and the one way they print
# their medians.

# $1 / $2 to three places; "inf" when $2 is 0 (a yardstick that did not run).
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {if (b != 0) printf "%.3f", a / b; else print "inf"}'; }

# Nanoseconds $1 as percent of a core over $2 seconds.
percentOver() { awk -v ns="$1" -v s="$2" 'BEGIN {printf "%.2f", ns / (s * 1e7)}'; }

# Nanoseconds $1 as percent of a core over the round of `seconds` (set by the sourcing script).
# shellcheck disable=SC2154
percent() { percentOver "$1" "$seconds"; }

# Count $1 a second over $2 seconds.
perSecondOver() { awk -v n="$1" -v s="$2" 'BEGIN {printf "%.2f", n / s}'; }

# Seconds from $EPOCHREALTIME $1 to now: a round's measured interval, since the readings take a
# while of their own beside the seconds slept.
secondsSince() { awk -v a="$1" -v b="$EPOCHREALTIME" 'BEGIN {print b - a}'; }

# Frames so far of the game whose sleep counter is file $1 (the main thread's pauses, one a
# frame, counted by build/bench/libsleep_counter.so).
frames() { od -An -t u8 "$1" | tr -d ' '; }

# The median of the figures $@.
median() {
  printf '%s\n' "$@" | sort -g |
    awk '{v[NR] = $1} END {if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2}'
}

# One line of a summary: label $1 and what follows it, the figures in one column.
show() { printf '  %-40s %s\n' "$1:" "${*:2}"; }
