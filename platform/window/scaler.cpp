// The sharp scaler: the sampling tables, the filter across each source row and the blend of two
// filtered rows into a target row, as SSE2 kernels and as plain loops that give the same pixels.
//
// Fixed point: across, the two source channels are weighed in 1/16384 and the sum kept with 7
// fraction bits (at most 255 * 128, a signed 16-bit lane); down, the second row's share is
// weighed in 1/32768 and the result rounded to 8 bits. Every step rounds by far less than half
// a level, so each channel lies within one level of the exact filter, and a weight of 0 (or
// the whole) passes a source channel through unchanged: at a whole scale the blocks are exact.
#include "platform/window/scaler.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace pilework {

namespace {

constexpr std::int32_t ColumnOne = 16384;      // the whole weight across
constexpr std::int32_t RowOne = 32768;         // the whole weight down
constexpr std::int32_t FractionBits = 7;       // of the filtered channels
constexpr std::int32_t LargestSide = 1 << 24;  // keeps the tables' arithmetic far inside 64 bits
constexpr std::uint32_t Opaque = 0xFF000000u;

// Where target pixel `index` of `targetCount` samples the enlarged picture, `factor` times
// `sourceCount` pixels: its centre, (index + 1/2) * factor * sourceCount / targetCount - 1/2,
// as `enlarged` + `remainder` / `denominator`. Never below 0, as the factor makes the enlarged
// picture at least as large as the target; never past its last pixel for the same reason.
struct Sample {
  std::int64_t sourcePixel;  // the source pixel under the enlarged pixel at the centre's left
  std::int64_t remainder;
  std::int64_t denominator;
  bool straddles;  // the next enlarged pixel belongs to the next source pixel
};

Sample sample(std::int64_t index, std::int64_t targetCount, std::int64_t sourceCount) {
  const std::int64_t factor = (targetCount + sourceCount - 1) / sourceCount;
  const std::int64_t numerator = (2 * index + 1) * factor * sourceCount - targetCount;
  const std::int64_t denominator = 2 * targetCount;
  const std::int64_t enlarged = numerator / denominator;
  const std::int64_t remainder = numerator % denominator;
  return {enlarged / factor, remainder, denominator, (enlarged + 1) % factor == 0};
}

// The share of the next source pixel, in units of `one`, rounded.
std::int32_t shareOf(const Sample& at, std::int32_t one) {
  if (!at.straddles || at.remainder == 0) return 0;
  return static_cast<std::int32_t>((2 * at.remainder * one + at.denominator) /
                                   (2 * at.denominator));
}

// A filtered channel rounded to 8 bits, held to 0..255.
std::uint32_t toLevel(std::int32_t channel) {
  return static_cast<std::uint32_t>(
      std::clamp((channel + (1 << (FractionBits - 1))) >> FractionBits, 0, 255));
}

// The plain form of the blend down: upper + (lower - upper) * weight / 32768, the product's
// halving rounded down as the SSE2 multiply-high rounds it.
std::int32_t blendChannel(std::int32_t upper, std::int32_t lower, std::int32_t weight) {
  return upper + 2 * (((lower - upper) * weight) >> 16);
}

}  // namespace

bool SharpScaler::prepare(std::int32_t sourceWidth, std::int32_t sourceHeight,
                          std::int32_t targetWidth, std::int32_t targetHeight) {
  release();
  if (sourceWidth < 2 || sourceHeight < 2 || targetWidth < 1 || targetHeight < 1 ||
      sourceWidth > LargestSide || sourceHeight > LargestSide || targetWidth > LargestSide ||
      targetHeight > LargestSide) {
    return false;
  }
  width = sourceWidth;
  columns.resize(static_cast<std::size_t>(targetWidth));
  for (std::int32_t x = 0; x < targetWidth; ++x) {
    const Sample at = sample(x, targetWidth, sourceWidth);
    auto index = static_cast<std::int32_t>(at.sourcePixel);
    std::int32_t share = shareOf(at, ColumnOne);
    // The kernels always read two neighbouring pixels: the last one is read as the second.
    if (index == sourceWidth - 1) {
      index = sourceWidth - 2;
      share = ColumnOne;
    }
    columns[static_cast<std::size_t>(x)] = {
        index,
        static_cast<std::uint32_t>(share) << 16 | static_cast<std::uint32_t>(ColumnOne - share)};
  }
  rows.resize(static_cast<std::size_t>(targetHeight));
  for (std::int32_t y = 0; y < targetHeight; ++y) {
    const Sample at = sample(y, targetHeight, sourceHeight);
    auto index = static_cast<std::int32_t>(at.sourcePixel);
    std::int32_t share = shareOf(at, RowOne);
    // Rounded up to the whole: the next row alone.
    if (share == RowOne) {
      ++index;
      share = 0;
    }
    rows[static_cast<std::size_t>(y)] = {index, share};
  }
  // Two channels more than the pixels take: the SSE2 filter stores whole pairs of pixels.
  for (FilteredRow& row : cache) row.channels.resize(static_cast<std::size_t>(targetWidth) * 4 + 4);
  return true;
}

void SharpScaler::release() {
  width = 0;
  columns = std::vector<ColumnTap>();
  rows = std::vector<RowTap>();
  for (FilteredRow& row : cache) row = FilteredRow();
}

RowSpan SharpScaler::rowsShowing(std::int32_t firstSource, std::int32_t endSource) const {
  // A row's first source row never decreases down the picture, nor does its last.
  const auto lastSource = [](const RowTap& tap) { return tap.index + (tap.weight > 0 ? 1 : 0); };
  const auto top = std::partition_point(
      rows.begin(), rows.end(), [&](const RowTap& tap) { return lastSource(tap) < firstSource; });
  const auto bottom = std::partition_point(
      rows.begin(), rows.end(), [&](const RowTap& tap) { return tap.index < endSource; });
  return {static_cast<std::int32_t>(top - rows.begin()),
          static_cast<std::int32_t>(bottom - rows.begin())};
}

void SharpScaler::scaleRows(const std::uint32_t* source, std::int32_t top, std::int32_t bottom,
                            void* target, std::ptrdiff_t targetPitch) {
  // The source may have changed since the last call.
  for (FilteredRow& row : cache) row.sourceRow = -1;
  auto* out = static_cast<unsigned char*>(target);
  const std::size_t rowBytes = columns.size() * 4;
  const RowTap* previous = nullptr;
  for (std::int32_t y = top; y < bottom; ++y, out += targetPitch) {
    const RowTap& tap = rows[static_cast<std::size_t>(y)];
    // A row that shows one source row unblended, as the row above it did, is that row again.
    if (previous != nullptr && tap.weight == 0 && previous->weight == 0 &&
        tap.index == previous->index) {
      std::memcpy(out, out - targetPitch, rowBytes);
      continue;
    }
    previous = &tap;
    const std::int16_t* upper = filtered(source, tap.index);
    const std::int16_t* lower = tap.weight > 0 ? filtered(source, tap.index + 1) : upper;
    blendRows(upper, lower, tap.weight, static_cast<std::uint32_t*>(static_cast<void*>(out)));
  }
}

// Source row `sourceRow` filtered across, from the cache when one of its two rows holds it.
// Rows are asked for in order down the picture, so the one to go is the higher up.
const std::int16_t* SharpScaler::filtered(const std::uint32_t* source, std::int32_t sourceRow) {
  for (const FilteredRow& row : cache) {
    if (row.sourceRow == sourceRow) return row.channels.data();
  }
  FilteredRow& row = cache[0].sourceRow < cache[1].sourceRow ? cache[0] : cache[1];
  filterRow(source + static_cast<std::ptrdiff_t>(sourceRow) * width, row.channels.data());
  row.sourceRow = sourceRow;
  return row.channels.data();
}

void SharpScaler::filterRow(const std::uint32_t* sourceRow, std::int16_t* out) const {
  const std::size_t count = columns.size();
  std::size_t x = 0;
#if defined(__SSE2__)
  if (!plain) {
    const __m128i zero = _mm_setzero_si128();
    // The two neighbouring pixels as channel pairs (first, second), weighed and summed.
    const auto filterPixel = [&](const ColumnTap& tap) {
      const __m128i pair = _mm_loadl_epi64(
          static_cast<const __m128i*>(static_cast<const void*>(sourceRow + tap.index)));
      const __m128i interleaved = _mm_unpacklo_epi8(pair, _mm_srli_si128(pair, 4));
      const __m128i channels = _mm_unpacklo_epi8(interleaved, zero);
      const __m128i weights = _mm_set1_epi32(static_cast<int>(tap.weights));
      return _mm_srai_epi32(_mm_madd_epi16(channels, weights), FractionBits);
    };
    for (; x < count; x += 2) {
      // An odd last pixel is filtered twice; the second copy lands in the row's spare channels.
      const __m128i first = filterPixel(columns[x]);
      const __m128i second = filterPixel(columns[std::min(x + 1, count - 1)]);
      _mm_storeu_si128(static_cast<__m128i*>(static_cast<void*>(out + x * 4)),
                       _mm_packs_epi32(first, second));
    }
    return;
  }
#endif
  for (; x < count; ++x) {
    const ColumnTap& tap = columns[x];
    const std::uint32_t first = sourceRow[tap.index];
    const std::uint32_t second = sourceRow[tap.index + 1];
    const auto firstWeight = static_cast<std::int32_t>(tap.weights & 0xFFFFu);
    const auto secondWeight = static_cast<std::int32_t>(tap.weights >> 16);
    for (std::size_t channel = 0; channel < 4; ++channel) {
      const auto a = static_cast<std::int32_t>((first >> (8 * channel)) & 0xFFu);
      const auto b = static_cast<std::int32_t>((second >> (8 * channel)) & 0xFFu);
      out[x * 4 + channel] =
          static_cast<std::int16_t>((a * firstWeight + b * secondWeight) >> FractionBits);
    }
  }
}

void SharpScaler::blendRows(const std::int16_t* upper, const std::int16_t* lower,
                            std::int32_t weight, std::uint32_t* out) const {
  const std::size_t count = columns.size();
  std::size_t x = 0;
#if defined(__SSE2__)
  if (!plain) {
    const __m128i share = _mm_set1_epi16(static_cast<short>(weight));
    const __m128i half = _mm_set1_epi16(1 << (FractionBits - 1));
    const __m128i opaque = _mm_set1_epi32(static_cast<int>(Opaque));
    // Two pixels' channels: upper + 2 * ((lower - upper) * share >> 16), rounded to 8 bits.
    const auto blendTwo = [&](std::size_t at) {
      const __m128i a =
          _mm_loadu_si128(static_cast<const __m128i*>(static_cast<const void*>(upper + at * 4)));
      const __m128i b =
          _mm_loadu_si128(static_cast<const __m128i*>(static_cast<const void*>(lower + at * 4)));
      const __m128i step = _mm_mulhi_epi16(_mm_sub_epi16(b, a), share);
      const __m128i blended = _mm_add_epi16(a, _mm_add_epi16(step, step));
      return _mm_srai_epi16(_mm_add_epi16(blended, half), FractionBits);
    };
    for (; x + 4 <= count; x += 4) {
      const __m128i pixels = _mm_packus_epi16(blendTwo(x), blendTwo(x + 2));
      _mm_storeu_si128(static_cast<__m128i*>(static_cast<void*>(out + x)),
                       _mm_or_si128(pixels, opaque));
    }
  }
#endif
  for (; x < count; ++x) {
    std::uint32_t pixel = Opaque;
    for (std::size_t channel = 0; channel < 3; ++channel) {
      const std::size_t at = x * 4 + channel;
      pixel |= toLevel(blendChannel(upper[at], lower[at], weight)) << (8 * channel);
    }
    out[x] = pixel;
  }
}

}  // namespace pilework
