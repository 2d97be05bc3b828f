// The game's random numbers: a Mersenne twister (MT19937) that starts from the same state in
// every run, so every run spawns the same pieces at the same places.
//
// Only the game thread draws; the generator takes no lock.
#pragma once

namespace pilework {

// Any argument other than 0 gives the next number of the sequence, a double of at least 0 and
// at most 1 - 2^-32; 0 gives the last result again (0 before the first draw) and changes nothing.
// The first draw seeds the generator with 0. The game draws twice per spawn, always with 1.0.
double drawRandom(float argument);

// Back to the unseeded state of program start (tests).
void resetRandom();

}  // namespace pilework
