// Sharp scaling of the picture to any size.
//
// Each target pixel is what the picture gives when it is first enlarged by the smallest whole
// factor at least as large as the scale, every pixel a square block, and that enlarged picture is
// then reduced to the target size with bilinear filtering. Every picture pixel thus covers the
// same area, within one target pixel, wherever it falls, and only the target pixels that straddle
// the edge between two picture pixels blend them; at a whole scale the result is exactly the
// blocks that nearest-pixel scaling gives. Each axis has its own factor.
//
// The work is one separable pass straight from the source, in fixed point: a source row is
// filtered across into a row of 16-bit channels, and two such rows are blended into each target
// row; no enlarged picture is ever made. Only the target rows and columns that a band of changed
// source pixels shows are computed again. Pure code: no window system is involved.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace pilework {

// Target rows [top, bottom); empty when top >= bottom.
struct RowSpan {
  std::int32_t top = 0;
  std::int32_t bottom = 0;
};

// Target columns [left, right); empty when left >= right.
struct ColumnRange {
  std::int32_t left = 0;
  std::int32_t right = 0;
};

// The loops that do the work, which all give the same pixels: AVX2 or SSE2 on x86-64, or plain.
enum class ScalerKernels { Plain, Sse2, Avx2 };

// The fastest kernels that this processor runs.
ScalerKernels fastestScalerKernels();

class SharpScaler {
 public:
  explicit SharpScaler(ScalerKernels chosen = fastestScalerKernels()) : kernels(chosen) {}

  // Prepares scaling a source of sourceWidth x sourceHeight pixels (both at least 2) to
  // targetWidth x targetHeight (either may be 0: nothing to show); false for sizes outside that
  // or beyond 2^24.
  bool prepare(std::int32_t sourceWidth, std::int32_t sourceHeight, std::int32_t targetWidth,
               std::int32_t targetHeight);

  // Lets go of the tables and the row buffers.
  void release();

  // The target rows whose pixels depend on source rows [firstSource, endSource): the band and,
  // through the filter, its neighbour rows on either side.
  RowSpan rowsShowing(std::int32_t firstSource, std::int32_t endSource) const;

  // The same across: the target columns whose pixels depend on source columns
  // [firstSource, endSource), their filtered neighbours included.
  ColumnRange columnsShowing(std::int32_t firstSource, std::int32_t endSource) const;

  // Writes target rows [top, bottom) of the scaled `source` (rows of sourceWidth pixels, XRGB:
  // blue in the low byte, the top byte unused). `target` is where target row `top` begins, rows
  // `targetPitch` bytes apart; each target pixel is XRGB with the top byte 0xFF, so a surface
  // with alpha gets it opaque.
  void scaleRows(const std::uint32_t* source, std::int32_t top, std::int32_t bottom, void* target,
                 std::ptrdiff_t targetPitch);

  // The same for target columns `columns` of those rows alone (within [0, targetWidth())): each
  // pixel is the one that scaling the whole rows gives, and the target's other columns are left
  // as they are. `target` is still where target row `top` begins, at column 0.
  void scaleRows(const std::uint32_t* source, std::int32_t top, std::int32_t bottom,
                 ColumnRange columns, void* target, std::ptrdiff_t targetPitch);

  std::int32_t targetWidth() const { return static_cast<std::int32_t>(columns.size()); }
  std::int32_t targetHeight() const { return static_cast<std::int32_t>(rows.size()); }

 private:
  // A target row: source row `index` weighed 32768 - weight and, when weight > 0, row index + 1.
  struct RowTap {
    std::int32_t index;
    std::int32_t weight;
  };
  // One source row filtered across: four 16-bit channels a target pixel, 7 fraction bits and
  // the rounding half.
  struct FilteredRow {
    std::int32_t sourceRow = -1;  // -1: not filled in this call
    std::vector<std::int16_t> channels;
  };

  // Each works on target columns [first, end) alone, at their places in the whole row.
  const std::int16_t* filtered(const std::uint32_t* source, std::int32_t sourceRow,
                               std::size_t first, std::size_t end);
  void filterRow(const std::uint32_t* sourceRow, std::size_t first, std::size_t end,
                 std::int16_t* out) const;
  void blendRows(const std::int16_t* upper, const std::int16_t* lower, std::int32_t weight,
                 std::size_t first, std::size_t end, std::uint32_t* out) const;

  // Unused where only the plain loops exist (the browser build).
  [[maybe_unused]] ScalerKernels kernels;
  std::int32_t width = 0;  // source width in pixels
  // For each target column: source pixel index, weighed 32768 - share, and index + 1, weighed
  // share (the second only when share > 0), the share four times over, once a channel.
  std::vector<std::int32_t> columns;
  std::vector<std::int16_t> columnShares;
  std::size_t pairedColumns = 0;  // the leading columns whose index + 1 lies in the row
  std::vector<RowTap> rows;
  FilteredRow cache[2];  // the last two source rows filtered, in the columns of this call
};

}  // namespace pilework
