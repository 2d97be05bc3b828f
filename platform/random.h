// The game's random numbers: a Mersenne twister that starts from the same state in every run.
#pragma once

namespace pilework {

// Any argument other than 0 gives the next number of the sequence, a double of at least 0 and
// below 1; 0 gives the last result again (0 before the first draw). The first draw seeds the
// generator with 0.
double drawRandom(float argument);

// Back to the unseeded state of program start (tests).
void resetRandom();

}  // namespace pilework
