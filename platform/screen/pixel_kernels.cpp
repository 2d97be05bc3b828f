// The copy that clears alpha, in the compiler's vector type, and the fill, in the processor's
// string store.
#include "platform/screen/pixel_kernels.h"

#include <algorithm>
#include <cstring>

namespace pilework {

namespace {

constexpr std::uint32_t AlphaClear = 0x00FFFFFFu;

}  // namespace

#if defined(__GNUC__) || defined(__clang__)
// Eight pixels a step in the compiler's vector type, which a plain loop does not get at -O2. The
// last step of a run of eight or more ends at its end, overlapping the step before.
// The processor's widest form is chosen at load time by an ifunc resolver, which runs before
// ThreadSanitizer's run-time has started and crashes in its instrumentation: that build keeps the
// default form only, and Windows programs, which have no ifunc, too.
#if defined(__x86_64__) && !defined(__SANITIZE_THREAD__) && !defined(_WIN32)
__attribute__((target_clones("avx2", "default")))
#endif
void copyClearingAlpha(std::uint32_t* target, const std::uint32_t* source, std::size_t count) {
  using EightPixels = std::uint32_t __attribute__((vector_size(32)));
  constexpr std::size_t Step = 8;
  if (count < Step) {
    for (std::size_t i = 0; i < count; ++i) target[i] = source[i] & AlphaClear;
    return;
  }
  const auto copyStep = [&](std::size_t i) {
    EightPixels pixels;
    std::memcpy(&pixels, source + i, sizeof pixels);
    pixels &= AlphaClear;
    std::memcpy(target + i, &pixels, sizeof pixels);
  };
  for (std::size_t i = 0; i + Step < count; i += Step) copyStep(i);
  copyStep(count - Step);
}
#else
void copyClearingAlpha(std::uint32_t* target, const std::uint32_t* source, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) target[i] = source[i] & AlphaClear;
}
#endif

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
// The processor's string store, which memset also uses for large sizes, fills whole cache lines
// without reading them first; a loop of vector stores reads each line before writing it and
// takes about twice as long for the whole frame buffer.
void fillPixels(std::uint32_t* target, std::size_t count, std::uint32_t colour) {
  asm volatile("rep stosl" : "+D"(target), "+c"(count) : "a"(colour) : "memory");
}
#else
void fillPixels(std::uint32_t* target, std::size_t count, std::uint32_t colour) {
  std::fill_n(target, count, colour);
}
#endif

}  // namespace pilework
