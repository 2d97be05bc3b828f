// The BMP reader: every accepted form and every reason for rejection as one table of tiny files
// built field by field, the placement of files larger and smaller than the image, files cut short,
// and the results of the file path.
#include "platform/screen/bmp.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "picture/bmp_file.h"
#include "platform/runtime/runtime.h"
#include "platform/screen/frame_buffer.h"
#include "platform/screen/image.h"
#include "platform/screen/screen.h"

namespace pilework {
namespace {

// Opaque like a decoded pixel, so a key-coloured pixel of a file and one the reader never wrote
// compare equal.
constexpr std::uint32_t Key = 0xFF000000u | KeyColour;  // the fill of a new image
constexpr std::uint32_t Black = 0xFF000000u;

// The file size of `file` when complete.
std::size_t fullSize(const BmpFile& file) { return file.bytes().size(); }

// A colour table of `entries` entries that begins with `first` and is black after.
std::vector<std::uint32_t> tableOf(std::size_t entries, std::vector<std::uint32_t> first) {
  // Pads with 0, a black entry; a list longer than `entries` would be cut instead.
  first.resize(entries, 0);
  return first;
}

// Filling with the key before a decode makes each pixel that the reader left alone recognisable
// afterwards.
Image keyImage(std::uint32_t width, std::uint32_t height) { return Image(width, height, Key); }

// Every pixel of the image, top row first.
std::vector<std::uint32_t> pixelsOf(const Image& image) {
  // Rows are joined without gaps, so pixel (x, y) lies at index y * width + x. The tables'
  // expected lists and the failure message of DecodeTable count on that order.
  std::vector<std::uint32_t> pixels;
  for (std::uint32_t row = 0; row < image.height; ++row) {
    const auto rowPixels = image.rowPixels(row);
    pixels.insert(pixels.end(), rowPixels.begin(), rowPixels.end());
  }
  return pixels;
}

// The string's own characters only; no terminating zero goes into the file.
std::vector<std::uint8_t> textBytes(const std::string& text) { return {text.begin(), text.end()}; }

// Palette colours and the image pixels they give.
constexpr std::uint32_t C0 = 0x102030, C1 = 0xA0B0C0, C2 = 0x405060;
// Table entries carry no alpha. The reader has to add the opaque top byte, so 0x102030 becomes
// 0xFF102030.
constexpr std::uint32_t P0 = 0xFF000000u | C0, P1 = 0xFF000000u | C1, P2 = 0xFF000000u | C2;

// One file decoded into a 4 x 2 key-coloured image. The files are 2 x 2 unless a case says
// otherwise, so the right two columns must stay key-coloured.
struct DecodeCase {
  // Also the test's name in GoogleTest, so it must be unique in its table and hold only letters,
  // digits and underscores.
  const char* name;
  std::vector<std::uint8_t> file;
  // 0 when the whole picture was read, 3 when the file was rejected or ended early.
  std::int32_t result;
  // Eight values. After a file cut short they show the rows that were complete, so a result of 3
  // does not imply an untouched image.
  std::vector<std::uint32_t> pixels;  // the image afterwards, top row first
};

// GoogleTest finds this by argument lookup and prints the case's name; otherwise a failure would
// dump the raw bytes of the struct.
void PrintTo(const DecodeCase& c, std::ostream* out) { *out << c.name; }

// Round brackets matter: they make eight copies of Key, where braces would make a list of the two
// values 8 and Key.
const std::vector<std::uint32_t> Untouched(8, Key);

// The default file's pixels in the 4 x 2 image.
const std::vector<std::uint32_t> Plain24Pixels = {0xFF112233, 0xFF445566, Key, Key,
                                                  0xFF778899, 0xFFAABBCC, Key, Key};

// The bytes of the default file after `change`.
template <typename Change>
std::vector<std::uint8_t> bmp(Change change) {
  // Starts from a 2 x 2 file of 24 bits, stored bottom row first, that is valid as it stands. A
  // case therefore changes only the fields it is about, and a rejection can be put down to them.
  BmpFile file;
  change(file);
  return file.bytes();
}

std::vector<DecodeCase> decodeCases() {
  // A negative height says that the top row is stored first. The rows are swapped to match, so the
  // picture is the default one and must decode to Plain24Pixels.
  const auto topDown = [](BmpFile& f) {
    f.height = -2;
    f.rows = {{0x112233, 0x445566}, {0x778899, 0xAABBCC}};
  };
  return {
      // Colour tables: 3-byte entries after a core header, 4-byte entries otherwise.
      {"OneBitInfoHeader",
       bmp([](BmpFile& f) {
         // Below 16 bits a row is given as packed bytes, and the highest bit is the leftmost
         // pixel. The first row is the bottom one: 0b10 gives P1, P0 there, and 0b01 in the second
         // row gives P0, P1 on top.
         f.bitCount = 1;
         f.palette = {C0, C1};
         f.rows = {{0b1000'0000}, {0b0100'0000}};
       }),
       0,
       {P0, P1, Key, Key, P1, P0, Key, Key}},
      {"OneBitCoreHeader",
       bmp([](BmpFile& f) {
         f.headerSize = 12;
         f.bitCount = 1;
         f.palette = {C0, C1};
         f.rows = {{0b1000'0000}, {0b0100'0000}};
       }),
       0,
       {P0, P1, Key, Key, P1, P0, Key, Key}},
      {"FourBitInfoHeaderWithColoursUsed",
       bmp([](BmpFile& f) {
         // The high half of a byte is the left pixel: 0x12 gives P1, P2 in the bottom row and 0x20
         // gives P2, P0 in the top one.
         f.bitCount = 4;
         // The table then has three entries instead of 16, and the pixel data follows directly
         // after them.
         f.coloursUsed = 3;
         f.palette = {C0, C1, C2};
         f.rows = {{0x12}, {0x20}};
       }),
       0,
       {P2, P0, Key, Key, P1, P2, Key, Key}},
      {"FourBitCoreHeader",
       bmp([](BmpFile& f) {
         f.headerSize = 12;
         f.bitCount = 4;
         // A core header has no field for the number of colours, so the table must be there in
         // full: 16 entries for 4 bits, 256 for 8.
         f.palette = tableOf(16, {C0, C1, C2});
         f.rows = {{0x12}, {0x20}};
       }),
       0,
       {P2, P0, Key, Key, P1, P2, Key, Key}},
      {"EightBitInfoHeaderWithColoursUsed",
       bmp([](BmpFile& f) {
         f.bitCount = 8;
         f.coloursUsed = 3;
         f.palette = {C0, C1, C2};
         // One byte a pixel: the bottom row 2, 0 gives P2, P0 and the top row 1, 2 gives P1, P2.
         f.rows = {{0x02, 0x00}, {0x01, 0x02}};
       }),
       0,
       {P1, P2, Key, Key, P2, P0, Key, Key}},
      {"EightBitCoreHeader",
       bmp([](BmpFile& f) {
         f.headerSize = 12;
         f.bitCount = 8;
         f.palette = tableOf(256, {C0, C1, C2});
         f.rows = {{0x02, 0x00}, {0x01, 0x02}};
       }),
       0,
       {P1, P2, Key, Key, P2, P0, Key, Key}},
      {"EightBitIndexBeyondTableIsBlack",
       bmp([](BmpFile& f) {
         f.bitCount = 8;
         // With two entries, indices 5 and 0xFF point past the table. They must give black,
         // neither a rejection nor bytes of the pixel data taken for colours.
         f.coloursUsed = 2;
         f.palette = {C0, C1};
         f.rows = {{0x05, 0x01}, {0x00, 0xFF}};
       }),
       0,
       {P0, Black, Key, Key, Black, P1, Key, Key}},
      {"EightBitColoursUsedAbove256ReadsOnly256",
       bmp([](BmpFile& f) {
         f.bitCount = 8;
         // Taken at its word this count would need 400,000 bytes of table. An 8-bit index reaches
         // no more than 256 entries, so the reader stops there and the file is accepted.
         f.coloursUsed = 100000;
         f.palette = tableOf(256, {C0, C1});
         f.rows = {{0x00, 0x01}, {0x01, 0x00}};
       }),
       0,
       {P1, P0, Key, Key, P0, P1, Key, Key}},

      // Masked channels: 5-bit 31, 16 and 1 give 255, 132 and 8; the top bit of 5-5-5 is unused.
      {"SixteenBitDefaultMasks",
       bmp([](BmpFile& f) {
         f.bitCount = 16;
         // 0x4210 holds 16 in each of the three channels and 0x0421 holds 1 in each. 0x8000 sets
         // nothing but the unused bit, so it must come out as opaque black.
         f.rows = {{0x0421, 0x8000}, {0x7C00, 0x4210}};
       }),
       0,
       {0xFFFF0000, 0xFF848484, Key, Key, 0xFF080808, Black, Key, Key}},
      // 6-bit green 32 gives 130.
      {"SixteenBitMasks565",
       bmp([](BmpFile& f) {
         f.bitCount = 16;
         // Compression 3 means that the channels are given by masks, in the order red, green,
         // blue. With the 40-byte header they stand between the header and the pixel data.
         f.compression = 3;
         f.masks = {0xF800, 0x07E0, 0x001F};
         f.rows = {{0xF800, 0x001F}, {0xFFFF, 0x0400}};
       }),
       0,
       {0xFFFFFFFF, 0xFF008200, Key, Key, 0xFFFF0000, 0xFF0000FF, Key, Key}},
      {"TwentyFourBit", bmp([](BmpFile&) {}), 0, Plain24Pixels},
      {"TwentyFourBitTopDown", bmp(topDown), 0, Plain24Pixels},
      {"TwentyFourBitKeepsNearKeyColours",
       bmp([](BmpFile& f) {
         // 0xFF00FF in a file is the key itself. 0xFF00FE, one step of blue away, must keep its
         // own value and stay visible.
         f.rows = {{0xFF00FF, 0xFF00FE}, {0xFF00FF, 0x000000}};
       }),
       0,
       {Key, Black, Key, Key, Key, 0xFFFF00FE, Key, Key}},
      {"ThirtyTwoBitIgnoresFourthByte", bmp([](BmpFile& f) {
         f.bitCount = 32;
         // The fourth bytes are 0x00, 0xFF, 0x80 and 0x01; without an alpha mask none of them may
         // reach the image.
         f.rows = {{0x00778899, 0xFFAABBCC}, {0x80112233, 0x01445566}};
       }),
       0, Plain24Pixels},
      {"ThirtyTwoBitAlphaMaskInHeader",
       bmp([](BmpFile& f) {
         f.headerSize = 108;
         f.bitCount = 32;
         f.compression = 3;
         // The same rows as in the case before, but now with an alpha mask, so the fourth byte
         // becomes the pixel's alpha: 0x80112233 stays as it is, and 0x00778899 stays fully
         // transparent.
         f.masks = {0xFF0000, 0xFF00, 0xFF, 0xFF000000};
         f.rows = {{0x00778899, 0xFFAABBCC}, {0x80112233, 0x01445566}};
       }),
       0,
       {0x80112233, 0x01445566, Key, Key, 0x00778899, 0xFFAABBCC, Key, Key}},
      {"ThirtyTwoBitZeroAlphaMaskIsOpaque", bmp([](BmpFile& f) {
         f.headerSize = 124;
         f.bitCount = 32;
         f.compression = 3;
         // An alpha mask of 0 means that the file has no alpha. Reading it as alpha 0 would make
         // the whole picture transparent.
         f.masks = {0xFF0000, 0xFF00, 0xFF, 0};
         f.rows = {{0x00778899, 0xFFAABBCC}, {0x80112233, 0x01445566}};
       }),
       0, Plain24Pixels},
      {"ThirtyTwoBitMasksAfterHeader", bmp([](BmpFile& f) {
         f.bitCount = 32;
         f.compression = 3;
         // Red and blue have changed places against the usual order, so the result shows that the
         // masks are really used: 0x00998877 has 0x77 under the red mask and gives 0x778899.
         f.masks = {0xFF, 0xFF00, 0xFF0000};
         f.rows = {{0x00998877, 0x00CCBBAA}, {0x00332211, 0x00665544}};
       }),
       0, Plain24Pixels},
      // A header too short to hold all three masks has them after it, as a 40-byte one does.
      {"ThirtyTwoBitMasksAfterFortyEightByteHeader", bmp([](BmpFile& f) {
         // Three masks of 4 bytes after the first 40 bytes would end at 52, beyond this header.
         f.headerSize = 48;
         f.bitCount = 32;
         f.compression = 3;
         f.masks = {0xFF, 0xFF00, 0xFF0000};
         f.rows = {{0x00998877, 0x00CCBBAA}, {0x00332211, 0x00665544}};
       }),
       0, Plain24Pixels},
      // 52 bytes hold the three masks but not alpha, so the fourth byte stays unused.
      {"ThirtyTwoBitMasksInFiftyTwoByteHeader", bmp([](BmpFile& f) {
         f.headerSize = 52;
         f.bitCount = 32;
         f.compression = 3;
         f.masks = {0xFF, 0xFF00, 0xFF0000};
         f.rows = {{0x80998877, 0xFFCCBBAA}, {0x01332211, 0x00665544}};
       }),
       0, Plain24Pixels},
      {"ThirtyTwoBitAlphaMaskInFiftySixByteHeader",
       bmp([](BmpFile& f) {
         // 52 bytes up to the end of the blue mask and 4 more for alpha: just enough for the
         // header to hold all four.
         f.headerSize = 56;
         f.bitCount = 32;
         f.compression = 3;
         f.masks = {0xFF, 0xFF00, 0xFF0000, 0xFF000000};
         f.rows = {{0x00998877, 0xFFCCBBAA}, {0x80332211, 0x01665544}};
       }),
       0,
       {0x80112233, 0x01445566, Key, Key, 0x00778899, 0xFFAABBCC, Key, Key}},
      // Red 10 bits wide, green with a gap (bits 8-11 and 16-19), blue without a mask.
      {"ThirtyTwoBitWideGappedAndEmptyMasks",
       bmp([](BmpFile& f) {
         f.bitCount = 32;
         f.compression = 3;
         // A channel counts from its lowest to its highest mask bit, gap included, and keeps the
         // top eight bits. Green in 0x3FFF0F00 is 0xF0F, 12 bits wide, and gives 0xF0. Red in
         // 0x00100000 is 1 of 10 bits and gives 0, as does blue, which has no mask.
         f.masks = {0x3FF00000, 0x000F0F00, 0};
         f.rows = {{0x000000FF, 0x000F0000}, {0x3FFF0F00, 0x00100000}};
       }),
       0,
       {0xFFFFF000, Black, Key, Key, Black, 0xFF00F000, Key, Key}},

      // Header forms and the data offset.
      {"SixteenByteHeaderWithoutCompressionField", bmp([](BmpFile& f) { f.headerSize = 16; }), 0,
       Plain24Pixels},
      {"PlanesZero", bmp([](BmpFile& f) { f.planes = 0; }), 0, Plain24Pixels},
      {"GapBeforePixelData", bmp([](BmpFile& f) { f.gap = 10; }), 0, Plain24Pixels},

      // Rejected before any pixel is touched.
      {"EmptyFile", {}, 3, Untouched},
      {"TextFile", textBytes("This is a text file, not a picture.\n"), 3, Untouched},
      {"NotBM", bmp([](BmpFile& f) { f.magic = "MB"; }), 3, Untouched},
      {"FileEndsInHeader", bmp([](BmpFile& f) { f.cutTo = 30; }), 3, Untouched},
      {"HeaderSizeBetweenCoreAndInfo", bmp([](BmpFile& f) { f.headerSize = 14; }), 3, Untouched},
      {"HeaderLargerThanFile", bmp([](BmpFile& f) {
         f.headerSize = 4000;
         // 200 bytes would be plenty for an ordinary header, so what gets the file rejected is the
         // claim of 4000.
         f.cutTo = 200;
       }),
       3, Untouched},
      {"TwoPlanes", bmp([](BmpFile& f) { f.planes = 2; }), 3, Untouched},
      {"WidthZero", bmp([](BmpFile& f) { f.width = 0; }), 3, Untouched},
      {"WidthNegative", bmp([](BmpFile& f) { f.width = -2; }), 3, Untouched},
      {"HeightZero", bmp([](BmpFile& f) { f.height = 0; }), 3, Untouched},
      {"RunLength8", bmp([](BmpFile& f) {
         f.bitCount = 8;
         f.compression = 1;
         // The table is complete, so the run-length compression is left as the reason for the
         // rejection.
         f.palette = tableOf(256, {});
       }),
       3, Untouched},
      {"RunLength4", bmp([](BmpFile& f) {
         f.bitCount = 4;
         f.compression = 2;
         f.palette = tableOf(16, {});
       }),
       3, Untouched},
      {"BitCountZero", bmp([](BmpFile& f) { f.bitCount = 0; }), 3, Untouched},
      {"BitCountTwo", bmp([](BmpFile& f) { f.bitCount = 2; }), 3, Untouched},
      {"BitCountAbove32", bmp([](BmpFile& f) { f.bitCount = 64; }), 3, Untouched},
      {"DataOffsetZero", bmp([](BmpFile& f) { f.dataOffset = 0; }), 3, Untouched},
      {"MasksMissing", bmp([](BmpFile& f) {
         f.compression = 3;
         f.cutTo = 14 + 40 + 8;
       }),
       3, Untouched},
      {"ColourTableMissing", bmp([](BmpFile& f) {
         f.bitCount = 8;
         // An 8-bit file that states no number of colours needs 256 entries of 4 bytes, 1024 bytes
         // in all. This one has two entries and a few bytes of pixels.
         f.palette = {C0, C1};
         f.rows = {{0, 1}, {1, 0}};
       }),
       3, Untouched},

      // Pixel data that ends early: the rows read until then stay.
      {"CutInLastRowKeepsBottomRow",
       bmp([](BmpFile& f) { f.cutTo = fullSize(f) - 1; }),
       3,
       {Key, Key, Key, Key, 0xFF778899, 0xFFAABBCC, Key, Key}},
      {"TopDownCutKeepsTopRow",
       bmp([&](BmpFile& f) {
         topDown(f);
         // A row takes 6 bytes of pixels and 2 of padding. Five bytes less leave 3 bytes of the
         // second row, one whole pixel, yet the row must stay key-coloured: rows are shown whole
         // or not at all.
         f.cutTo = fullSize(f) - 5;
       }),
       3,
       {0xFF112233, 0xFF445566, Key, Key, Key, Key, Key, Key}},
      {"DataOffsetPastEnd", bmp([](BmpFile& f) { f.dataOffset = 4000; }), 3, Untouched},
      // Claims far beyond the file: nothing to read, and nothing allocated for them.
      {"HugeHeight", bmp([](BmpFile& f) { f.height = 2'000'000'000; }), 3, Untouched},
      {"HugeWidth", bmp([](BmpFile& f) { f.width = std::numeric_limits<std::int32_t>::max(); }), 3,
       Untouched},
      {"LargestNegativeHeightReadsItsFirstRows", bmp([&](BmpFile& f) {
         topDown(f);
         // This height has no positive counterpart in 32 bits, so negating it as it is would
         // overflow. The two stored rows fill the image completely, but the result is still 3,
         // because the file claims 2,147,483,648 rows.
         f.height = std::numeric_limits<std::int32_t>::min();
       }),
       3, Plain24Pixels},
  };
}

class DecodeTable : public testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeTable, ResultAndPixels) {
  const DecodeCase& c = GetParam();
  // Wider than the files but just as high: columns 2 and 3 show whether a row is written past the
  // file's width.
  Image image = keyImage(4, 2);
  EXPECT_EQ(decodeBmp(c.file, image), c.result);
  // The image keeps its own size whatever the file claims, even for the huge widths and heights in
  // the table.
  EXPECT_EQ(image.width, 4u);
  EXPECT_EQ(image.height, 2u);
  const std::vector<std::uint32_t> pixels = pixelsOf(image);
  // An assertion that ends the test, because the loop below reads both lists by the same index.
  ASSERT_EQ(pixels.size(), c.pixels.size());
  for (std::size_t i = 0; i < c.pixels.size(); ++i) {
    // 4 is the image's width. The coordinates are written before std::hex, which stays in force
    // for the rest of the message.
    EXPECT_EQ(pixels[i], c.pixels[i]) << "pixel x " << i % 4 << ", y " << i / 4 << std::hex
                                      << ": 0x" << pixels[i] << " instead of 0x" << c.pixels[i];
  }
}

INSTANTIATE_TEST_SUITE_P(Bmp, DecodeTable, testing::ValuesIn(decodeCases()),
                         [](const auto& test) { return std::string(test.param.name); });

// A 24-bit file whose every pixel names its own place, decoded into the 122 x 133 image of the
// bottom-left piece; optionally cut short after some of its stored rows.
struct PlacementCase {
  const char* name;
  std::int32_t fileWidth;
  // Always positive here; the test makes it negative for a file stored top row first.
  std::int32_t fileHeight;
  bool topDown;
  // Fewer than fileHeight makes a file cut exactly between two rows, and the result is then 3.
  std::int32_t rowsStored;  // rows the file holds, in the order stored
  std::int32_t result;
};

void PrintTo(const PlacementCase& c, std::ostream* out) { *out << c.name; }

constexpr std::uint32_t ImageWidth = 122;
constexpr std::uint32_t ImageHeight = 133;

// Red is x, green is y and blue the low byte of their sum: (100, 50) gives 0x643296. Both
// coordinates must stay below 256. The largest x here is 129, so red never reaches the key's 0xFF
// and no pixel of a file passes for an unwritten one.
std::uint32_t placeColour(std::int32_t x, std::int32_t y) {
  return static_cast<std::uint32_t>((x << 16) | (y << 8) | ((x + y) & 0xFF));
}

class Placement : public testing::TestWithParam<PlacementCase> {};

TEST_P(Placement, TopLeftOnTopLeftAndTheRestKeyed) {
  const PlacementCase& c = GetParam();
  BmpFile file;
  file.width = c.fileWidth;
  file.height = c.topDown ? -c.fileHeight : c.fileHeight;
  // The default file brings two rows of its own, which would otherwise come before these.
  file.rows.clear();
  for (std::int32_t stored = 0; stored < c.fileHeight; ++stored) {
    // The place in the picture of the row stored at this position: in a bottom-up file of 140 rows
    // the first one stored is y = 139.
    const std::int32_t y = c.topDown ? stored : c.fileHeight - 1 - stored;
    auto& row = file.rows.emplace_back();
    for (std::int32_t x = 0; x < c.fileWidth; ++x) row.push_back(placeColour(x, y));
  }
  // Rows are padded to a multiple of 4 bytes: 130 pixels take 390 bytes and fill 392, while 100
  // pixels take exactly 300.
  const std::size_t rowSize = (static_cast<std::size_t>(c.fileWidth) * 3 + 3) / 4 * 4;
  // 54 is the 14-byte file header and the 40-byte info header. Five rows of 392 bytes end at 2014;
  // when all rows are stored, nothing is cut off.
  file.cutTo = 54 + rowSize * static_cast<std::size_t>(c.rowsStored);

  Image image = keyImage(ImageWidth, ImageHeight);
  EXPECT_EQ(decodeBmp(file.bytes(), image), c.result);
  ASSERT_EQ(image.width, ImageWidth);
  ASSERT_EQ(image.height, ImageHeight);

  for (std::int32_t y = 0; y < static_cast<std::int32_t>(ImageHeight); ++y) {
    // The same mapping turned round: where in the file the image's row y was stored.
    const std::int32_t stored = c.topDown ? y : c.fileHeight - 1 - y;
    // Both conditions are needed. Below a bottom-up file `stored` is negative and would pass the
    // second one alone. With 30 of 100 rows stored bottom-up, 99 - y < 30 leaves rows 70 to 99.
    // With 5 of 140, even the image's last row, 132, would be the eighth stored, so nothing is
    // shown.
    const bool rowRead = y < c.fileHeight && stored < c.rowsStored;
    for (std::int32_t x = 0; x < static_cast<std::int32_t>(ImageWidth); ++x) {
      const std::uint32_t expected =
          rowRead && x < c.fileWidth ? 0xFF000000u | placeColour(x, y) : Key;
      const std::uint32_t pixel =
          image.pixel(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y));
      // Compared by hand so that the first wrong pixel ends the test; a misplaced picture would
      // otherwise report thousands.
      if (pixel != expected) {
        FAIL() << "pixel x " << x << ", y " << y << std::hex << ": 0x" << pixel << " instead of 0x"
               << expected;
      }
    }
    // The runs must agree with the pixels: a row that was read is one opaque run from the left
    // edge, and a row still key-coloured has none.
    const auto runs = image.opaqueRuns(static_cast<std::uint32_t>(y));
    // Ends the test on a mismatch, since runs[0] below must exist.
    ASSERT_EQ(runs.size(), rowRead ? 1u : 0u) << "opaque runs of row " << y;
    if (rowRead) {
      EXPECT_EQ(runs[0].begin, 0u) << "opaque run of row " << y;
      // The end is one past the last opaque pixel: 100 for the narrow files, and 122, the image's
      // width, for those of 130.
      EXPECT_EQ(runs[0].end, std::min(static_cast<std::uint32_t>(c.fileWidth), ImageWidth))
          << "opaque run of row " << y;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Bmp, Placement,
    testing::Values(PlacementCase{"LargerFileShowsItsTopLeft", 130, 140, false, 140, 0},
                    PlacementCase{"LargerTopDownFileShowsItsTopLeft", 130, 140, true, 140, 0},
                    PlacementCase{"SmallerFileLeavesRightAndBottomKeyed", 100, 100, false, 100, 0},
                    PlacementCase{"BottomUpFileCutShortKeepsBottomRows", 100, 100, false, 30, 3},
                    PlacementCase{"TopDownFileCutShortKeepsTopRows", 100, 100, true, 30, 3},
                    // Only rows below the image were stored; still a file that ends early.
                    PlacementCase{"CutInCroppedRows", 130, 140, false, 5, 3}),
    [](const auto& test) { return std::string(test.param.name); });

// loadImageFile on real files, named relative to the working directory, with an open screen.
class LoadImageFile : public testing::Test {
 protected:
  void SetUp() override {
    const auto* test = testing::UnitTest::GetInstance()->current_test_info();
    // A directory named after the test keeps tests that run at the same time in separate processes
    // out of each other's files.
    std::string name = std::string("bmp_") + test->test_suite_name() + "_" + test->name();
    for (char& ch : name) {
      // Parameterised tests have slashes in both names, which would turn the one directory into
      // several nested ones.
      if (ch == '/') ch = '_';
    }
    dir_ = std::filesystem::path(testing::TempDir()) / name;
    // Clears what an interrupted earlier run may have left, so that the case of the missing file
    // really finds none.
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_ / "pieces");
    // Has to be read before the change below, as TearDown returns to it.
    previousDir_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_);
    // loadImageFile refuses to work without an open frame buffer, as the last test shows.
    openFrameBuffer();
    // No call here returns -1, so a test that finds its result in currentErrorCode knows that the
    // call put it there.
    currentErrorCode = -1;
  }

  void TearDown() override {
    // In the illegal-call test the frame buffer is closed already, and this is a second close.
    closeFrameBuffer();
    // Left before it is removed, because Windows does not delete a directory that is a process's
    // current one.
    std::filesystem::current_path(previousDir_);
    std::filesystem::remove_all(dir_);
  }

  static void write(const char* name, const std::vector<std::uint8_t>& bytes) {
    // Binary, or Windows would write each byte 0x0A as two bytes and spoil the picture. The stream
    // closes on return, so the file is complete before it is loaded.
    std::ofstream out(name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
  }

 private:
  std::filesystem::path dir_;
  std::filesystem::path previousDir_;
};

struct FileCase {
  const char* name;
  // An existing file without bytes is a different case from no file: it gives 3, while a missing
  // one gives 2.
  std::optional<std::vector<std::uint8_t>> contents;  // none: the file does not exist
  std::int32_t result;
  std::vector<std::uint32_t> pixels;  // the 4 x 2 image afterwards
};

void PrintTo(const FileCase& c, std::ostream* out) { *out << c.name; }

// Adds the parameter in a class of its own, so that LoadImageFile itself stays usable for the
// TEST_F below, which has none.
class LoadImageFileTable : public LoadImageFile, public testing::WithParamInterface<FileCase> {};

TEST_P(LoadImageFileTable, ResultRecordedAndPixels) {
  const FileCase& c = GetParam();
  if (c.contents) write("pieces/bl.bmp", *c.contents);
  Image image = keyImage(4, 2);
  EXPECT_EQ(loadImageFile("pieces/bl.bmp", &image), c.result);
  // Success is recorded too: a whole picture must replace the -1 of SetUp with 0.
  EXPECT_EQ(currentErrorCode, c.result);
  EXPECT_EQ(pixelsOf(image), c.pixels);
  EXPECT_EQ(image.width, 4u);
  EXPECT_EQ(image.height, 2u);
}

std::vector<FileCase> fileCases() {
  return {
      {"WholePicture", BmpFile{}.bytes(), 0, Plain24Pixels},
      {"Missing", std::nullopt, 2, Untouched},
      {"Empty", std::vector<std::uint8_t>{}, 3, Untouched},
      {"Text", textBytes("bl.bmp\nnot a picture\n"), 3, Untouched},
      {"CutShortKeepsBottomRow",
       bmp([](BmpFile& f) { f.cutTo = fullSize(f) - 1; }),
       3,
       {Key, Key, Key, Key, 0xFF778899, 0xFFAABBCC, Key, Key}},
  };
}

INSTANTIATE_TEST_SUITE_P(Bmp, LoadImageFileTable, testing::ValuesIn(fileCases()),
                         [](const auto& test) { return std::string(test.param.name); });

TEST_F(LoadImageFile, WithoutScreenOrImageIsAnIllegalCall) {
  // A whole, valid picture, so the result 1 can come only from the missing image or the closed
  // screen, not from the file.
  write("bl.bmp", BmpFile{}.bytes());
  EXPECT_EQ(loadImageFile("bl.bmp", nullptr), 1);
  EXPECT_EQ(currentErrorCode, 1);

  closeFrameBuffer();
  Image image = keyImage(4, 2);
  // Set back, because the 1 left by the first call would satisfy the check even if the second
  // recorded nothing.
  currentErrorCode = -1;
  EXPECT_EQ(loadImageFile("bl.bmp", &image), 1);
  EXPECT_EQ(currentErrorCode, 1);
  // The refusal comes before any pixel is written, although the file could have been read.
  EXPECT_EQ(pixelsOf(image), Untouched);
}

}  // namespace
}  // namespace pilework
