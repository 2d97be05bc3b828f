// The sharp scaler: the sampling tables, the filter across each source row and the blend of two
// filtered rows into a target row, as AVX2 and SSE2 kernels and as plain loops, all three giving
// the same pixels. Each target column is computed on its own, so any range of columns, wherever
// it starts, gets the pixels that the whole row has there.
//
// Fixed point: the second pixel's (or row's) share is weighed in 1/32768 and added to the first
// as first + (second - first) * share, the product taken as a 16-bit multiply-high; filtered
// channels keep 7 fraction bits with the half that rounds them already added (at most
// 255 * 128 + 64, a signed 16-bit lane), and the blend down drops the fraction. Every step
// rounds by far less than half a level, so each channel lies within one level of the exact
// filter, and a share of 0 passes a source channel through unchanged: at a whole scale the
// blocks are exact.
#include "platform/window/scaler.h"

#include <algorithm>
#include <cstring>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define PILEWORK_SCALER_X86 1
#include <immintrin.h>
#endif

namespace pilework {

namespace {

constexpr std::int32_t One = 32768;                     // the whole weight
constexpr std::int32_t FractionBits = 7;                // of the filtered channels
constexpr std::int16_t Half = 1 << (FractionBits - 1);  // rounds a filtered channel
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

// The plain form of a blend: first + (second - first) * share / 32768, the product's halving
// rounded down as the SSE2 multiply-high rounds it.
std::int32_t blendChannel(std::int32_t first, std::int32_t second, std::int32_t share) {
  return first + 2 * (((second - first) * share) >> 16);
}

// A target pixel's place in the source along one axis: pixel `index`, and the share of the next.
struct Tap {
  std::int32_t index;
  std::int32_t share;
};

Tap tapOf(std::int64_t position, std::int64_t targetCount, std::int64_t sourceCount) {
  const Sample at = sample(position, targetCount, sourceCount);
  auto index = static_cast<std::int32_t>(at.sourcePixel);
  std::int32_t share = shareOf(at, One);
  // Rounded up to the whole: the next pixel alone.
  if (share == One) {
    ++index;
    share = 0;
  }
  return {index, share};
}

// The tables the filter across reads.
struct ColumnTables {
  const std::int32_t* index;   // each target column's first source pixel
  const std::int16_t* shares;  // the second's share, four times a column
};

// Columns [x, end) filtered across: first + (second - first) * share, with 7 fraction bits and
// the half that rounds the blend down already added.
void filterPlain(const std::uint32_t* sourceRow, const ColumnTables& tables, std::size_t x,
                 std::size_t end, std::int16_t* out) {
  for (; x < end; ++x) {
    const auto index = static_cast<std::size_t>(tables.index[x]);
    const std::int32_t share = tables.shares[x * 4];
    const std::uint32_t first = sourceRow[index];
    // The second pixel counts only with a share, and the last column may have none to the right.
    const std::uint32_t second = share > 0 ? sourceRow[index + 1] : first;
    for (std::size_t channel = 0; channel < 4; ++channel) {
      const auto a = static_cast<std::int32_t>((first >> (8 * channel)) & 0xFFu);
      const auto b = static_cast<std::int32_t>((second >> (8 * channel)) & 0xFFu);
      out[x * 4 + channel] = static_cast<std::int16_t>(
          blendChannel((a << FractionBits) + Half, (b << FractionBits) + Half, share));
    }
  }
}

// Target pixels [x, end) of two filtered rows blended down, rounded to 8 bits, opaque.
void blendPlain(const std::int16_t* upper, const std::int16_t* lower, std::int32_t share,
                std::size_t x, std::size_t end, std::uint32_t* out) {
  for (; x < end; ++x) {
    std::uint32_t pixel = Opaque;
    for (std::size_t channel = 0; channel < 3; ++channel) {
      const std::size_t at = x * 4 + channel;
      const std::int32_t level = blendChannel(upper[at], lower[at], share) >> FractionBits;
      pixel |= static_cast<std::uint32_t>(std::clamp(level, 0, 255)) << (8 * channel);
    }
    out[x] = pixel;
  }
}

#if defined(PILEWORK_SCALER_X86)
__m128i load128(const void* at) { return _mm_loadu_si128(static_cast<const __m128i*>(at)); }

// Two target pixels' source pixel pairs, first0 second0 first1 second1.
__m128i loadPairs(const std::uint32_t* sourceRow, const std::int32_t* index) {
  const __m128i low =
      _mm_loadl_epi64(static_cast<const __m128i*>(static_cast<const void*>(sourceRow + index[0])));
  return _mm_castpd_si128(
      _mm_loadh_pd(_mm_castsi128_pd(low),
                   static_cast<const double*>(static_cast<const void*>(sourceRow + index[1]))));
}

// The filter two target pixels a step over columns [x, end), all of which have their second pixel
// in the row; returns the column where it stopped.
std::size_t filterSse2(const std::uint32_t* sourceRow, const ColumnTables& tables, std::size_t x,
                       std::size_t end, std::int16_t* out) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i half = _mm_set1_epi16(Half);
  for (; x + 2 <= end; x += 2) {
    // first0 first1 second0 second1
    const __m128i ordered =
        _mm_shuffle_epi32(loadPairs(sourceRow, tables.index + x), _MM_SHUFFLE(3, 1, 2, 0));
    const __m128i first = _mm_unpacklo_epi8(ordered, zero);
    const __m128i second = _mm_unpackhi_epi8(ordered, zero);
    const __m128i difference = _mm_slli_epi16(_mm_sub_epi16(second, first), FractionBits);
    const __m128i step = _mm_mulhi_epi16(difference, load128(tables.shares + x * 4));
    const __m128i base = _mm_or_si128(_mm_slli_epi16(first, FractionBits), half);
    const __m128i filtered = _mm_add_epi16(base, _mm_add_epi16(step, step));
    std::memcpy(out + x * 4, &filtered, sizeof filtered);
  }
  return x;
}

// The blend four target pixels a step over pixels [x, end); returns the pixel where it stopped.
// A row of no share, the most common in most pictures, is only rounded.
template <bool Blend>
std::size_t blendSse2(const std::int16_t* upper, const std::int16_t* lower, std::int32_t share,
                      std::size_t x, std::size_t end, std::uint32_t* out) {
  const __m128i weight = _mm_set1_epi16(static_cast<short>(share));
  const __m128i opaque = _mm_set1_epi32(static_cast<int>(Opaque));
  const auto blendTwo = [&](std::size_t at) {
    const auto a = load128(upper + at * 4);
    if constexpr (!Blend) return _mm_srai_epi16(a, FractionBits);
    const auto b = load128(lower + at * 4);
    const __m128i step = _mm_mulhi_epi16(_mm_sub_epi16(b, a), weight);
    return _mm_srai_epi16(_mm_add_epi16(a, _mm_add_epi16(step, step)), FractionBits);
  };
  for (; x + 4 <= end; x += 4) {
    const __m128i pixels = _mm_or_si128(_mm_packus_epi16(blendTwo(x), blendTwo(x + 2)), opaque);
    std::memcpy(out + x, &pixels, sizeof pixels);
  }
  return x;
}

// The same two in 256 bits: four target pixels a step across, eight down.
__attribute__((target("avx2"))) std::size_t filterAvx2(const std::uint32_t* sourceRow,
                                                       const ColumnTables& tables, std::size_t x,
                                                       std::size_t end, std::int16_t* out) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i half = _mm256_set1_epi16(Half);
  for (; x + 4 <= end; x += 4) {
    const __m256i pairs =
        _mm256_inserti128_si256(_mm256_castsi128_si256(loadPairs(sourceRow, tables.index + x)),
                                loadPairs(sourceRow, tables.index + x + 2), 1);
    // Each half: first first second second, of its two target pixels.
    const __m256i ordered = _mm256_shuffle_epi32(pairs, _MM_SHUFFLE(3, 1, 2, 0));
    const __m256i first = _mm256_unpacklo_epi8(ordered, zero);
    const __m256i second = _mm256_unpackhi_epi8(ordered, zero);
    const __m256i difference = _mm256_slli_epi16(_mm256_sub_epi16(second, first), FractionBits);
    const __m256i step =
        _mm256_mulhi_epi16(difference, _mm256_loadu_si256(static_cast<const __m256i*>(
                                           static_cast<const void*>(tables.shares + x * 4))));
    const __m256i base = _mm256_or_si256(_mm256_slli_epi16(first, FractionBits), half);
    const __m256i filtered = _mm256_add_epi16(base, _mm256_add_epi16(step, step));
    std::memcpy(out + x * 4, &filtered, sizeof filtered);
  }
  return x;
}

template <bool Blend>
__attribute__((target("avx2"))) std::size_t blendAvx2(const std::int16_t* upper,
                                                      const std::int16_t* lower, std::int32_t share,
                                                      std::size_t x, std::size_t end,
                                                      std::uint32_t* out) {
  const __m256i weight = _mm256_set1_epi16(static_cast<short>(share));
  const __m256i opaque = _mm256_set1_epi32(static_cast<int>(Opaque));
  for (; x + 8 <= end; x += 8) {
    __m256i blended[2];
    for (std::size_t half = 0; half < 2; ++half) {
      const __m256i a = _mm256_loadu_si256(
          static_cast<const __m256i*>(static_cast<const void*>(upper + (x + half * 4) * 4)));
      if constexpr (Blend) {
        const __m256i b = _mm256_loadu_si256(
            static_cast<const __m256i*>(static_cast<const void*>(lower + (x + half * 4) * 4)));
        const __m256i step = _mm256_mulhi_epi16(_mm256_sub_epi16(b, a), weight);
        blended[half] =
            _mm256_srai_epi16(_mm256_add_epi16(a, _mm256_add_epi16(step, step)), FractionBits);
      } else {
        blended[half] = _mm256_srai_epi16(a, FractionBits);
      }
    }
    // The pack works within each half: pixels 0 1 4 5 2 3 6 7, put back in order.
    const __m256i packed = _mm256_packus_epi16(blended[0], blended[1]);
    const __m256i pixels =
        _mm256_or_si256(_mm256_permute4x64_epi64(packed, _MM_SHUFFLE(3, 1, 2, 0)), opaque);
    std::memcpy(out + x, &pixels, sizeof pixels);
  }
  return x;
}
#endif

// The first of [0, count) at which `holds` becomes true, or count: once true, it stays true.
template <typename Condition>
std::int32_t firstWhere(std::int32_t count, Condition holds) {
  std::int32_t low = 0;
  std::int32_t high = count;
  while (low < high) {
    const std::int32_t middle = low + (high - low) / 2;
    if (holds(middle)) {
      high = middle;
    } else {
      low = middle + 1;
    }
  }
  return low;
}

}  // namespace

ScalerKernels fastestScalerKernels() {
#if defined(PILEWORK_SCALER_X86)
  // A plain check of the processor's features, no load-time resolver: it is safe under every
  // sanitizer.
  return __builtin_cpu_supports("avx2") ? ScalerKernels::Avx2 : ScalerKernels::Sse2;
#else
  return ScalerKernels::Plain;
#endif
}

bool SharpScaler::prepare(std::int32_t sourceWidth, std::int32_t sourceHeight,
                          std::int32_t targetWidth, std::int32_t targetHeight) {
  release();
  if (sourceWidth < 2 || sourceHeight < 2 || targetWidth < 0 || targetHeight < 0 ||
      sourceWidth > LargestSide || sourceHeight > LargestSide || targetWidth > LargestSide ||
      targetHeight > LargestSide) {
    return false;
  }
  width = sourceWidth;
  columns.resize(static_cast<std::size_t>(targetWidth));
  columnShares.resize(static_cast<std::size_t>(targetWidth) * 4);
  for (std::int32_t x = 0; x < targetWidth; ++x) {
    const Tap tap = tapOf(x, targetWidth, sourceWidth);
    const auto column = static_cast<std::size_t>(x);
    columns[column] = tap.index;
    std::fill_n(columnShares.begin() + static_cast<std::ptrdiff_t>(column * 4), 4,
                static_cast<std::int16_t>(tap.share));
    // The vector filter reads both pixels of every column it takes.
    if (tap.index < sourceWidth - 1) pairedColumns = column + 1;
  }
  rows.resize(static_cast<std::size_t>(targetHeight));
  for (std::int32_t y = 0; y < targetHeight; ++y) {
    const Tap tap = tapOf(y, targetHeight, sourceHeight);
    rows[static_cast<std::size_t>(y)] = {tap.index, tap.share};
  }
  for (FilteredRow& row : cache) row.channels.resize(static_cast<std::size_t>(targetWidth) * 4);
  return true;
}

void SharpScaler::release() {
  width = 0;
  columns = std::vector<std::int32_t>();
  columnShares = std::vector<std::int16_t>();
  pairedColumns = 0;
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

ColumnRange SharpScaler::columnsShowing(std::int32_t firstSource, std::int32_t endSource) const {
  // As down the rows: a column's first source pixel never decreases across the picture, nor
  // does its last.
  const auto firstSourceOf = [&](std::int32_t x) { return columns[static_cast<std::size_t>(x)]; };
  const auto lastSourceOf = [&](std::int32_t x) {
    return firstSourceOf(x) + (columnShares[static_cast<std::size_t>(x) * 4] > 0 ? 1 : 0);
  };
  return {firstWhere(targetWidth(), [&](std::int32_t x) { return lastSourceOf(x) >= firstSource; }),
          firstWhere(targetWidth(), [&](std::int32_t x) { return firstSourceOf(x) >= endSource; })};
}

void SharpScaler::scaleRows(const std::uint32_t* source, std::int32_t top, std::int32_t bottom,
                            void* target, std::ptrdiff_t targetPitch) {
  scaleRows(source, top, bottom, ColumnRange{0, targetWidth()}, target, targetPitch);
}

void SharpScaler::scaleRows(const std::uint32_t* source, std::int32_t top, std::int32_t bottom,
                            ColumnRange range, void* target, std::ptrdiff_t targetPitch) {
  if (range.left >= range.right) return;
  // The source may have changed since the last call, and the columns be others.
  for (FilteredRow& row : cache) row.sourceRow = -1;
  const auto first = static_cast<std::size_t>(range.left);
  const auto end = static_cast<std::size_t>(range.right);
  auto* out = static_cast<unsigned char*>(target);
  const std::size_t rangeOffset = first * 4;
  const std::size_t rangeBytes = (end - first) * 4;
  const RowTap* previous = nullptr;
  for (std::int32_t y = top; y < bottom; ++y, out += targetPitch) {
    const RowTap& tap = rows[static_cast<std::size_t>(y)];
    // A row that shows one source row unblended, as the row above it did, is that row again.
    if (previous != nullptr && tap.weight == 0 && previous->weight == 0 &&
        tap.index == previous->index) {
      std::memcpy(out + rangeOffset, out - targetPitch + rangeOffset, rangeBytes);
      continue;
    }
    previous = &tap;
    const std::int16_t* upper = filtered(source, tap.index, first, end);
    const std::int16_t* lower =
        tap.weight > 0 ? filtered(source, tap.index + 1, first, end) : upper;
    blendRows(upper, lower, tap.weight, first, end,
              static_cast<std::uint32_t*>(static_cast<void*>(out)));
  }
}

// Source row `sourceRow` filtered across, from the cache when one of its two rows holds it.
// Rows are asked for in order down the picture, so the one to go is the higher up.
const std::int16_t* SharpScaler::filtered(const std::uint32_t* source, std::int32_t sourceRow,
                                          std::size_t first, std::size_t end) {
  for (const FilteredRow& row : cache) {
    if (row.sourceRow == sourceRow) return row.channels.data();
  }
  FilteredRow& row = cache[0].sourceRow < cache[1].sourceRow ? cache[0] : cache[1];
  filterRow(source + static_cast<std::ptrdiff_t>(sourceRow) * width, first, end,
            row.channels.data());
  row.sourceRow = sourceRow;
  return row.channels.data();
}

void SharpScaler::filterRow(const std::uint32_t* sourceRow, std::size_t first, std::size_t end,
                            std::int16_t* out) const {
  const ColumnTables tables{columns.data(), columnShares.data()};
  std::size_t x = first;
#if defined(PILEWORK_SCALER_X86)
  // The vector loops read both pixels of each column, so they stop at the last paired one.
  const std::size_t pairedEnd = std::max(first, std::min(end, pairedColumns));
  if (kernels == ScalerKernels::Avx2) {
    x = filterAvx2(sourceRow, tables, x, pairedEnd, out);
  } else if (kernels == ScalerKernels::Sse2) {
    x = filterSse2(sourceRow, tables, x, pairedEnd, out);
  }
#endif
  filterPlain(sourceRow, tables, x, end, out);
}

void SharpScaler::blendRows(const std::int16_t* upper, const std::int16_t* lower,
                            std::int32_t weight, std::size_t first, std::size_t end,
                            std::uint32_t* out) const {
  std::size_t x = first;
#if defined(PILEWORK_SCALER_X86)
  if (kernels == ScalerKernels::Avx2) {
    x = weight > 0 ? blendAvx2<true>(upper, lower, weight, x, end, out)
                   : blendAvx2<false>(upper, lower, weight, x, end, out);
  } else if (kernels == ScalerKernels::Sse2) {
    x = weight > 0 ? blendSse2<true>(upper, lower, weight, x, end, out)
                   : blendSse2<false>(upper, lower, weight, x, end, out);
  }
#endif
  blendPlain(upper, lower, weight, x, end, out);
}

}  // namespace pilework
