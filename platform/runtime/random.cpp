// MT19937 with its usual regeneration and tempering, seeded by a linear congruential fill of
// the 624 state words rather than the generator's usual seeding.
//
// std::mt19937 cannot portably be handed a state of our own (its text form carries an
// implementation-defined position), so the twister is written out here; it is short.
#include "platform/runtime/random.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace pilework {

namespace {

constexpr std::size_t StateSize = 624;
constexpr std::size_t ShiftSize = 397;
constexpr std::uint32_t MatrixA = 0x9908B0DFu;
constexpr std::uint32_t UpperMask = 0x80000000u;
constexpr std::uint32_t LowerMask = 0x7FFFFFFFu;
constexpr double WordScale = 1.0 / 4294967296.0;  // 2^-32

struct RandomGenerator {
  std::array<std::uint32_t, StateSize> words{};  // s[0] to s[623]
  std::size_t next = StateSize;                  // next word to hand out; StateSize: used up
  double lastResult = 0.0;                       // what argument 0 gives back
  bool seeded = false;                           // false until the first draw
};

RandomGenerator generator;

// Fills the block from s[0] with a linear congruential sequence. Nothing but the first draw
// seeds the generator, always with 0, so s[0] is 0 in every run.
void seed(std::uint32_t first) {
  generator.words[0] = first;
  for (std::size_t i = 1; i < StateSize; ++i) {
    generator.words[i] = generator.words[i - 1] * 1664525u + 1013904223u;
  }
  generator.next = StateSize;
  generator.seeded = true;
}

// Replaces the whole block in place; words from i + 1 on are still the old ones, those before i
// already the new ones.
void regenerate() {
  auto& s = generator.words;
  for (std::size_t i = 0; i < StateSize; ++i) {
    const std::uint32_t y = (s[i] & UpperMask) | (s[(i + 1) % StateSize] & LowerMask);
    s[i] = s[(i + ShiftSize) % StateSize] ^ (y >> 1) ^ ((y & 1u) != 0 ? MatrixA : 0u);
  }
  generator.next = 0;
}

std::uint32_t temper(std::uint32_t y) {
  y ^= y >> 11;
  y ^= (y << 7) & 0x9D2C5680u;
  y ^= (y << 15) & 0xEFC60000u;
  y ^= y >> 18;
  return y;
}

}  // namespace

double drawRandom(float argument) {
  if (!generator.seeded) seed(0);
  if (argument == 0.0f) return generator.lastResult;
  if (generator.next == StateSize) regenerate();
  const std::uint32_t word = temper(generator.words[generator.next]);
  ++generator.next;
  generator.lastResult = static_cast<double>(word) * WordScale;
  return generator.lastResult;
}

void resetRandom() { generator = RandomGenerator{}; }

}  // namespace pilework
