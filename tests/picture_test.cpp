// The player's picture, from file bytes to the four pieces: the cut of a picture of known colours
// (the fitted picture inside the outline, the key outside), the averaging of shrinking and the
// blending of enlarging, the key colour kept out of the pieces, the game's own BMP reader on the
// cut's files, one table each for the formats, the EXIF orientations and the headers, and the
// count of free huge pages that decides whether the decoded picture asks for them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "picture/cache.h"
#include "picture/cut.h"
#include "picture/decode.h"
#include "picture/fit.h"
#include "picture/header.h"
#include "picture/large_pages.h"
#include "platform/screen/bmp.h"
#include "platform/screen/image.h"
#include "tests/picture_encoders.h"
#include "tests/picture_fixtures.h"

namespace pilework {
namespace {

using fixtures::Pixels;

// A decoded picture straight from pixels, without a decoder.
SourcePicture sourceOf(const Pixels& p) {
  SourcePicture source;
  source.width = static_cast<std::uint32_t>(p.width);
  source.height = static_cast<std::uint32_t>(p.height);
  source.readRow = [&p](std::uint32_t y, std::uint32_t first, std::uint32_t last, float* out) {
    for (std::uint32_t x = first; x < last; ++x, out += 3) {
      const std::uint32_t c = p.at(static_cast<int>(x), static_cast<int>(y));
      out[0] = static_cast<float>((c >> 16) & 0xFFU);
      out[1] = static_cast<float>((c >> 8) & 0xFFU);
      out[2] = static_cast<float>(c & 0xFFU);
    }
  };
  return source;
}

std::uint32_t rgbOf(const Rgb& p) {
  return (std::uint32_t{p.r} << 16) | (std::uint32_t{p.g} << 8) | p.b;
}

Rgb canvasRgb(const Canvas& canvas, int x, int y) {
  return toRgb(canvas[static_cast<std::size_t>(y * CanvasWidth + x)]);
}

TEST(PictureCut, PiecesShowTheFittedPictureInsideTheOutlineAndTheKeyOutside) {
  // Exactly the canvas's size, so the fit changes nothing; no pixel is magenta.
  const Pixels picture = fixtures::paint(CanvasWidth, CanvasHeight, [](int x, int y) {
    return static_cast<std::uint32_t>((x << 16) | (y & 0xFF) << 8 |
                                      (0x40 + ((x * 7 + y * 3) & 0x7F)));
  });
  const std::array<PiecePicture, KindCount> pieces = cutPieces(fitToCanvas(sourceOf(picture), 1));
  int insideCount = 0;
  for (std::size_t kind = 0; kind < pieces.size(); ++kind) {
    const PieceRect& rect = PieceRects[kind];
    const PiecePicture& piece = pieces[kind];
    ASSERT_EQ(piece.width, pieceImageFile(static_cast<PieceKind>(kind)).width);
    ASSERT_EQ(piece.height, pieceImageFile(static_cast<PieceKind>(kind)).height);
    for (int y = 0; y < rect.height; ++y) {
      for (int x = 0; x < rect.width; ++x) {
        const int cx = rect.left + x;
        const int cy = rect.top + y;
        const Rgb got = piece.pixels[static_cast<std::size_t>(y * rect.width + x)];
        const double inside = -outline(cx + 0.5, cy + 0.5);
        const std::uint32_t want = picture.at(cx, cy);
        SCOPED_TRACE(std::string(rect.file) + " at (" + std::to_string(x) + ", " +
                     std::to_string(y) + ")");
        if (inside <= 0.0) {
          ASSERT_EQ(got, Key);
          continue;
        }
        ++insideCount;
        const bool onEdge = x == 0 || y == 0 || x == rect.width - 1 || y == rect.height - 1;
        if (inside > 1.8 && !onEdge) {
          ASSERT_EQ(rgbOf(got), want);
          continue;
        }
        // The darker line: every channel between 58 % and 100 % of the picture's.
        for (const int shift : {16, 8, 0}) {
          const auto channel = static_cast<double>((rgbOf(got) >> shift) & 0xFFU);
          const auto original = static_cast<double>((want >> shift) & 0xFFU);
          ASSERT_LE(channel, original);
          ASSERT_GE(channel, std::floor(0.58 * original));
        }
      }
    }
  }
  // The outline keeps most of each rectangle.
  EXPECT_GT(insideCount, 40000);
}

TEST(PictureCut, NoPixelInsideTheOutlineIsTheKeyColour) {
  const Pixels magenta = fixtures::paint(500, 500, [](int, int) { return 0xFF00FFU; });
  const std::array<PiecePicture, KindCount> pieces = cutPieces(fitToCanvas(sourceOf(magenta), 1));
  for (std::size_t kind = 0; kind < pieces.size(); ++kind) {
    const PieceRect& rect = PieceRects[kind];
    for (int y = 0; y < rect.height; ++y) {
      for (int x = 0; x < rect.width; ++x) {
        const Rgb got = pieces[kind].pixels[static_cast<std::size_t>(y * rect.width + x)];
        const bool inside = outline(rect.left + x + 0.5, rect.top + y + 0.5) < 0.0;
        ASSERT_EQ(got == Key, !inside) << rect.file << " at (" << x << ", " << y << ")";
      }
    }
  }
  // Deep inside, the nearest colour that is not the key.
  EXPECT_EQ(rgbOf(pieces[TopLeft].pixels[60 * 118 + 60]), 0xFF00FEU);
}

TEST(PictureFit, ShrinkingAveragesEveryPixelSoStripesComeOutEvenGrey) {
  struct Case {
    const char* name;
    std::uint32_t (*colour)(int, int);
  };
  const Case cases[] = {
      {"columns", [](int x, int) { return x % 2 == 0 ? 0U : 0xFFFFFFU; }},
      {"rows", [](int, int y) { return y % 2 == 0 ? 0U : 0xFFFFFFU; }},
      {"checks", [](int x, int y) { return (x + y) % 2 == 0 ? 0U : 0xFFFFFFU; }},
  };
  // A photo's size in an optimised build; a third of it each way in the slower debug and
  // sanitizer builds, where the fit of 24 million pixels three times takes a minute and more.
#if defined(NDEBUG)
  constexpr int Width = 6001, Height = 4001;
#else
  constexpr int Width = 2001, Height = 1335;
#endif
  // The fit covers the canvas: an output pixel covers 1 / scale source pixels each way, so it
  // takes in one half-covered stripe more of one colour than of the other at most, and lies
  // within half a stripe's share of grey (0.034 for the photo's size). Nearest sampling would
  // give black or white.
  const double scale = std::max(double{CanvasWidth} / Width, double{CanvasHeight} / Height);
  const double tolerance = scale / 2 + 0.0005;
  for (const Case& c : cases) {
    const Pixels stripes = fixtures::paint(Width, Height, c.colour);
    const Canvas canvas = fitToCanvas(sourceOf(stripes), 1);
    for (std::size_t i = 0; i < canvas.size(); ++i) {
      for (const double v : {canvas[i].r, canvas[i].g, canvas[i].b}) {
        ASSERT_NEAR(v, 0.5, tolerance) << c.name << " at canvas pixel " << i;
      }
    }
  }
}

TEST(PictureFit, EnlargingBlendsNeighboursAndCoversTheCanvas) {
  // Two pixels, black and white: the canvas is a smooth ramp between them in every row.
  const Pixels pair = fixtures::paint(2, 1, [](int x, int) { return x == 0 ? 0U : 0xFFFFFFU; });
  const Canvas canvas = fitToCanvas(sourceOf(pair), 1);
  for (int y = 0; y < CanvasHeight; ++y) {
    for (int x = 1; x < CanvasWidth; ++x) {
      const Colour& left = canvas[static_cast<std::size_t>(y * CanvasWidth + x - 1)];
      const Colour& here = canvas[static_cast<std::size_t>(y * CanvasWidth + x)];
      ASSERT_GT(here.r, left.r) << "row " << y << " column " << x;
      ASSERT_EQ(here.r, canvas[static_cast<std::size_t>(x)].r) << "row " << y;
    }
  }
  EXPECT_NEAR(canvas[CanvasWidth / 2].g, 0.5, 0.01);
  // One pixel fills the whole canvas.
  const Pixels dot = fixtures::paint(1, 1, [](int, int) { return 0x336699U; });
  for (const Colour& c : fitToCanvas(sourceOf(dot), 1)) {
    ASSERT_EQ(rgbOf(toRgb(c)), 0x336699U);
  }
}

TEST(PictureFit, APhotoSizedPictureFitsToTheSameBitsOnEveryPath) {
  // A picture this large is scaled on several threads, each taking a band of the canvas's rows,
  // with the widest instructions the processor has. Neither may change a bit: the hashes are of
  // the canvases of one thread and the baseline instructions, every channel's double, for the
  // packed rows of a JPEG and the float rows of every other decode, upright and on its side.
  constexpr int Width = 2401;
  constexpr int Height = 1801;
  const Pixels picture = fixtures::paint(Width, Height, [](int x, int y) {
    const auto h =
        static_cast<std::uint32_t>(x) * 2654435761U ^ static_cast<std::uint32_t>(y) * 2246822519U;
    return (h ^ (h >> 15)) & 0xFFFFFFU;
  });
  std::vector<std::uint8_t> packed;
  for (const std::uint32_t c : picture.rgb) {
    for (const int shift : {16, 8, 0}) packed.push_back(static_cast<std::uint8_t>(c >> shift));
  }
  const struct {
    const char* name;
    int orientation;
    bool packedRows;
    const char* hash;
  } cases[] = {
      {"packed rows, upright", 1, true, "ae29112784dcde01f5e90529bfd860c7"},
      {"float rows, on its side", 6, false, "e77fe9e6cd25333652cf58ef12c04ea6"},
  };
  for (const auto& c : cases) {
    SourcePicture source = sourceOf(picture);
    if (c.packedRows) {
      source.packedRow = [&packed](std::uint32_t y) {
        return packed.data() + std::size_t{y} * std::size_t{Width} * 3U;
      };
    }
    const Canvas canvas = fitToCanvas(source, c.orientation);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(canvas.data());
    EXPECT_EQ(pictureHash({bytes, canvas.size() * sizeof(Colour)}), c.hash) << c.name;
  }
}

TEST(PictureCut, TheGamesBmpReaderLoadsThePiecesToExactlyTheirPixels) {
  const Pixels picture = fixtures::paint(700, 500, [](int x, int y) {
    return static_cast<std::uint32_t>(x * 37 ^ y * 91) & 0xFFFFFFU;
  });
  const std::array<PiecePicture, KindCount> pieces = cutPieces(fitToCanvas(sourceOf(picture), 1));
  for (std::size_t kind = 0; kind < pieces.size(); ++kind) {
    const PiecePicture& piece = pieces[kind];
    Image image(static_cast<std::uint32_t>(piece.width), static_cast<std::uint32_t>(piece.height),
                0xFF000000U);
    const std::vector<std::uint8_t> file = pieceBmp(piece);
    ASSERT_EQ(decodeBmp(file, image), 0) << PieceRects[kind].file;
    for (int y = 0; y < piece.height; ++y) {
      for (int x = 0; x < piece.width; ++x) {
        ASSERT_EQ(image.pixel(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y)),
                  0xFF000000U | rgbOf(piece.pixels[static_cast<std::size_t>(y * piece.width + x)]))
            << PieceRects[kind].file << " at (" << x << ", " << y << ")";
      }
    }
  }
}

// The test picture of the format and orientation tables: 60 x 40, four quadrants of their own
// colour, so every flip and quarter turn puts another colour in the canvas's top-left quadrant.
constexpr std::uint32_t TopLeftColour = 0xD02020;
constexpr std::uint32_t TopRightColour = 0x20C040;
constexpr std::uint32_t BottomLeftColour = 0x2040D0;
constexpr std::uint32_t BottomRightColour = 0xE0D040;

Pixels quadrants(int width, int height, std::uint32_t tl, std::uint32_t tr, std::uint32_t bl,
                 std::uint32_t br) {
  return fixtures::paint(width, height, [=](int x, int y) {
    const bool right = x >= width / 2;
    return y < height / 2 ? (right ? tr : tl) : (right ? br : bl);
  });
}

Canvas canvasOf(const std::vector<std::uint8_t>& bytes, PictureHeader& header) {
  header = readPictureHeader(bytes);
  if (header.status != HeaderStatus::Found) return {};
  const std::unique_ptr<DecodedPicture> decoded = decodePicture(bytes, header);
  if (!decoded) return {};
  return fitToCanvas(decoded->source(), header.orientation);
}

// The canvas shows the upright quadrants, each within `tolerance` in every channel at its
// middle.
void expectUprightQuadrants(const Canvas& canvas, int tolerance) {
  ASSERT_EQ(canvas.size(), static_cast<std::size_t>(CanvasWidth * CanvasHeight));
  const struct {
    int x;
    int y;
    std::uint32_t colour;
  } probes[] = {{61, 67, TopLeftColour},
                {183, 67, TopRightColour},
                {61, 201, BottomLeftColour},
                {183, 201, BottomRightColour}};
  for (const auto& probe : probes) {
    const std::uint32_t got = rgbOf(canvasRgb(canvas, probe.x, probe.y));
    for (const int shift : {16, 8, 0}) {
      EXPECT_NEAR(static_cast<int>((got >> shift) & 0xFFU),
                  static_cast<int>((probe.colour >> shift) & 0xFFU), tolerance)
          << "at canvas (" << probe.x << ", " << probe.y << "): " << std::hex << got;
    }
  }
}

std::vector<std::uint8_t> fileBytes(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

TEST(PictureFormats, EachFormatDecodesToTheSameQuadrants) {
  const Pixels upright =
      quadrants(60, 40, TopLeftColour, TopRightColour, BottomLeftColour, BottomRightColour);
  const struct {
    PictureFormat format;
    std::vector<std::uint8_t> bytes;
    int tolerance;
  } cases[] = {
      {PictureFormat::Png, fixtures::png(upright), 0},
      {PictureFormat::Jpeg, fixtures::jpeg(upright), 8},
      {PictureFormat::Bmp, fixtures::bmp(upright), 0},
      {PictureFormat::Gif, fixtures::gif(upright), 0},
      {PictureFormat::Tga, fixtures::tga(upright), 0},
      {PictureFormat::Tga, fixtures::tga(upright, true), 0},
      {PictureFormat::Tiff, fixtures::tiff(upright), 0},
      {PictureFormat::WebP, fileBytes(PILEWORK_TEST_FIXTURES "/quadrants.webp"), 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(formatName(c.format));
    ASSERT_FALSE(c.bytes.empty());
    PictureHeader header;
    const Canvas canvas = canvasOf(c.bytes, header);
    EXPECT_EQ(header.status, HeaderStatus::Found);
    EXPECT_EQ(header.format, c.format);
    EXPECT_EQ(header.width, 60U);
    EXPECT_EQ(header.height, 40U);
    expectUprightQuadrants(canvas, c.tolerance);
  }
}

TEST(PictureFormats, TheSamePhotoGivesTheSamePiecesInEveryForm) {
  // A smooth photo whose opacity falls from left to right: the forms with an alpha channel hold
  // it straight, the others hold the photo laid over black, and every one must give the PNG's
  // pieces within 3 in every channel. Alpha multiplied in twice, or ink read as light, would not.
  const Pixels photo = fixtures::paint(600, 500, [](int x, int y) {
    return static_cast<std::uint32_t>((x * 255 / 600) << 16 | (y * 255 / 500) << 8 |
                                      (0x30 + (x + y) * 160 / 1100));
  });
  Pixels seeThrough = photo;
  for (int y = 0; y < photo.height; ++y) {
    for (int x = 0; x < photo.width; ++x) {
      seeThrough.alpha.push_back(static_cast<std::uint8_t>(255 - x * 191 / 600));
    }
  }
  const Pixels opaque = fixtures::overBlack(seeThrough);
  const struct {
    const char* name;
    std::vector<std::uint8_t> bytes;
  } cases[] = {
      {"PNG with alpha", fixtures::png(seeThrough)},
      {"RGB JPEG", fixtures::jpeg(opaque)},
      {"CMYK JPEG", fixtures::inkJpeg(opaque, false)},
      {"YCCK JPEG", fixtures::inkJpeg(opaque, true)},
      {"RGBA TIFF", fixtures::tiff(seeThrough)},
      {"WebP with alpha", fixtures::webp(seeThrough)},
      {"BMP", fixtures::bmp(opaque)},
  };
  std::array<PiecePicture, KindCount> expected;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PictureHeader header;
    const Canvas canvas = canvasOf(c.bytes, header);
    ASSERT_EQ(header.status, HeaderStatus::Found);
    ASSERT_FALSE(canvas.empty());
    const std::array<PiecePicture, KindCount> pieces = cutPieces(canvas);
    if (&c == &cases[0]) {
      expected = pieces;
      continue;
    }
    for (std::size_t kind = 0; kind < pieces.size(); ++kind) {
      const std::vector<Rgb>& got = pieces[kind].pixels;
      for (std::size_t i = 0; i < got.size(); ++i) {
        const Rgb want = expected[kind].pixels[i];
        const int off = std::max({std::abs(got[i].r - want.r), std::abs(got[i].g - want.g),
                                  std::abs(got[i].b - want.b)});
        ASSERT_LE(off, 3) << PieceRects[kind].file << " pixel " << i << ": " << std::hex
                          << rgbOf(got[i]) << " against " << rgbOf(want);
      }
    }
  }
}

TEST(PictureFormats, APhotoSizedSurfaceDecodesToItsPixelsTimeAfterTime) {
  // A decoded picture of 8 MiB or more lies in memory mapped for it alone, which is given back
  // when the picture goes: each decode of this one (2048 x 1536 RGB, 9 MiB) takes such a block,
  // and every pixel must read back as it was painted, the second time as the first.
  const Pixels picture = fixtures::paint(2048, 1536, [](int x, int y) {
    return static_cast<std::uint32_t>(x * 131 ^ y * 197 ^ (x + y) << 9) & 0xFFFFFFU;
  });
  const std::vector<std::uint8_t> bytes = fixtures::png(picture);
  for (int decode = 0; decode < 2; ++decode) {
    const std::unique_ptr<DecodedPicture> decoded = decodePicture(bytes, readPictureHeader(bytes));
    ASSERT_NE(decoded, nullptr);
    const SourcePicture& source = decoded->source();
    ASSERT_EQ(source.width, 2048U);
    ASSERT_EQ(source.height, 1536U);
    std::vector<float> row(2048 * 3);
    int wrong = 0;
    for (std::uint32_t y = 0; y < source.height; ++y) {
      source.readRow(y, 0, source.width, row.data());
      for (std::uint32_t x = 0; x < source.width; ++x) {
        const std::uint32_t c = picture.at(static_cast<int>(x), static_cast<int>(y));
        const float* p = row.data() + std::size_t{x} * 3U;
        wrong += p[0] != static_cast<float>((c >> 16) & 0xFFU) ||
                 p[1] != static_cast<float>((c >> 8) & 0xFFU) ||
                 p[2] != static_cast<float>(c & 0xFFU);
      }
    }
    EXPECT_EQ(wrong, 0) << "pixels read back wrong in decode " << decode;
  }
}

TEST(PictureLargePages, FreeHugePagesAreCountedFromTheBuddyAllocatorsTable) {
  // Blocks of order 9 hold one huge page, of order 10 two; the smaller ones none.
  const char* const table =
      "Node 0, zone      DMA      0      0      0      0      0      0      0      0      1      1"
      "      3 \n"
      "Node 0, zone    DMA32    124    136    160    144     89     61     42     36     28     28"
      "    719 \n"
      "Node 1, zone   Normal 249106 258764 213713 182061   4363   1897   1074    440    105      0"
      "      0 \n";
  EXPECT_EQ(freeHugePages(table), (1U + 2 * 3) + (28U + 2 * 719));
  EXPECT_EQ(freeHugePages(""), 0U);
  EXPECT_EQ(freeHugePages("no zones here\n"), 0U);
}

TEST(PictureFormats, TheExifOrientationTurnsAJpegUpright) {
  // For each orientation, the quadrants as the camera stored them: which upright quadrant each
  // stored quadrant (top-left, top-right, bottom-left, bottom-right) holds, and whether the
  // stored picture lies on its side (40 x 60).
  const std::uint32_t TL = TopLeftColour, TR = TopRightColour, BL = BottomLeftColour,
                      BR = BottomRightColour;
  const struct {
    int orientation;
    std::uint32_t stored[4];
    bool sideways;
  } cases[] = {
      {1, {TL, TR, BL, BR}, false},  // upright
      {2, {TR, TL, BR, BL}, false},  // mirrored left to right
      {3, {BR, BL, TR, TL}, false},  // half a turn
      {4, {BL, BR, TL, TR}, false},  // mirrored top to bottom
      {5, {TL, BL, TR, BR}, true},   // mirrored along the main diagonal
      {6, {TR, BR, TL, BL}, true},   // to be turned a quarter clockwise
      {7, {BR, TR, BL, TL}, true},   // mirrored along the other diagonal
      {8, {BL, TL, BR, TR}, true},   // to be turned a quarter anticlockwise
  };
  for (const auto& c : cases) {
    for (const bool bigEndian : {false, true}) {
      SCOPED_TRACE("orientation " + std::to_string(c.orientation) + (bigEndian ? " MM" : " II"));
      const Pixels stored = quadrants(c.sideways ? 40 : 60, c.sideways ? 60 : 40, c.stored[0],
                                      c.stored[1], c.stored[2], c.stored[3]);
      PictureHeader header;
      const Canvas canvas =
          canvasOf(fixtures::jpegWithOrientation(stored, c.orientation, bigEndian), header);
      EXPECT_EQ(header.orientation, c.orientation);
      expectUprightQuadrants(canvas, 8);
    }
  }
}

TEST(PictureHeader, SizesAndReasonsComeFromTheHeaderAlone) {
  const std::vector<std::uint8_t> png = fixtures::png(quadrants(60, 40, 1, 2, 3, 4));
  std::vector<std::uint8_t> huge = png;
  // IHDR's width and height, 30000 each; the pixel data is left as it is.
  for (const std::size_t at : {16U, 20U}) {
    huge[at] = 0;
    huge[at + 1] = 0;
    huge[at + 2] = 0x75;
    huge[at + 3] = 0x30;
  }
  const std::vector<std::uint8_t> jpeg = fixtures::jpeg(quadrants(60, 40, 1, 2, 3, 4));
  const std::vector<std::uint8_t> jpegCut(jpeg.begin(), jpeg.end() - 10);
  const std::vector<std::uint8_t> pngCut(png.begin(), png.begin() + 20);
  const std::vector<std::uint8_t> text = {'h',  'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd',
                                          '\n', 'a', 'n', 'd', ' ', 'm', 'o', 'r', 'e', '\n'};
  std::vector<std::uint8_t> long1 = png;
  for (const std::size_t at : {16U, 20U}) {
    const std::uint32_t side = at == 16 ? 1U : 134217728U;
    for (std::size_t i = 0; i < 4; ++i)
      long1[at + i] = static_cast<std::uint8_t>(side >> (24 - 8 * i));
  }
  // Headers whose pixels the file cannot hold: no decoder gets to allocate them.
  std::vector<std::uint8_t> lyingTga = {0, 0, 2, 0,    0,    0, 0, 0,  0,
                                        0, 0, 0, 0xFF, 0xFF, 0, 8, 24, 0x20};
  lyingTga.resize(118);
  std::vector<std::uint8_t> lyingBmp = {'B', 'M'};
  for (const std::uint32_t v : {54U, 0U, 54U, 40U, 16384U, 8192U}) fixtures::putLe32(lyingBmp, v);
  fixtures::putLe16(lyingBmp, 1);
  fixtures::putLe16(lyingBmp, 24);
  lyingBmp.resize(54);
  const Pixels small = quadrants(60, 40, 1, 2, 3, 4);
  const std::vector<std::uint8_t> rle = fixtures::tga(small, true);
  const std::vector<std::uint8_t> rleCut(rle.begin(), rle.end() - 40);
  const std::vector<std::uint8_t> gif = fixtures::gif(small);
  const std::vector<std::uint8_t> gifCut(gif.begin(),
                                         gif.begin() + static_cast<long>(gif.size() / 2));
  // Whole files whose headers claim more pixels than their data could ever code.
  std::vector<std::uint8_t> jpegClaiming = jpeg;
  for (std::size_t at = 2; at + 9 < jpegClaiming.size(); ++at) {
    if (jpegClaiming[at] == 0xFF && jpegClaiming[at + 1] == 0xC0) {
      for (const std::size_t side : {at + 5, at + 7}) {
        jpegClaiming[side] = 8000 >> 8;
        jpegClaiming[side + 1] = 8000 & 0xFF;
      }
      break;
    }
  }
  // The same frame header marked lossless, and with 12-bit samples.
  std::vector<std::uint8_t> lossless = jpeg;
  std::vector<std::uint8_t> twelveBits = jpeg;
  for (std::size_t at = 2; at + 4 < jpeg.size(); ++at) {
    if (jpeg[at] == 0xFF && jpeg[at + 1] == 0xC0) {
      lossless[at + 1] = 0xC3;
      twelveBits[at + 4] = 12;
      break;
    }
  }
  std::vector<std::uint8_t> gifClaiming = gif;
  const std::size_t descriptor = 13 + 12;  // after the header and a colour table of 4
  gifClaiming[descriptor + 5] = 60000 & 0xFF;
  gifClaiming[descriptor + 6] = 60000 >> 8;
  gifClaiming[descriptor + 7] = 2000 & 0xFF;
  gifClaiming[descriptor + 8] = 2000 >> 8;
  // A VP8X chunk with its animation flag, of 60 x 40.
  std::vector<std::uint8_t> animated = {'R',  'I', 'F', 'F', 22,  0,   0,  0,  'W', 'E',
                                        'B',  'P', 'V', 'P', '8', 'X', 10, 0,  0,   0,
                                        0x02, 0,   0,   0,   59,  0,   0,  39, 0,   0};
  // A directory of ImageWidth, ImageLength and SampleFormat 3, floating point.
  std::vector<std::uint8_t> floating = {'I', 'I', 42, 0, 8, 0, 0, 0, 3, 0};
  for (const std::uint32_t tag : {256U, 257U, 339U}) {
    fixtures::putLe16(floating, tag);
    fixtures::putLe16(floating, 3);
    fixtures::putLe32(floating, 1);
    fixtures::putLe32(floating, tag == 339 ? 3 : 16);
  }
  fixtures::putLe32(floating, 0);
  const struct {
    const char* name;
    const std::vector<std::uint8_t>& bytes;
    HeaderStatus status;
    std::uint32_t width;
    std::uint32_t height;
  } cases[] = {
      {"png", png, HeaderStatus::Found, 60, 40},
      {"png claiming 30000 x 30000", huge, HeaderStatus::TooLarge, 30000, 30000},
      {"png header cut short", pngCut, HeaderStatus::Damaged, 0, 0},
      {"jpeg", jpeg, HeaderStatus::Found, 60, 40},
      {"jpeg without its end", jpegCut, HeaderStatus::CutShort, 60, 40},
      {"text", text, HeaderStatus::Unknown, 0, 0},
      {"png of 1 x 134217728", long1, HeaderStatus::TooLarge, 1, 134217728},
      {"tga claiming 65535 x 2048 in 118 bytes", lyingTga, HeaderStatus::CutShort, 65535, 2048},
      {"bmp claiming 16384 x 8192 in 54 bytes", lyingBmp, HeaderStatus::CutShort, 16384, 8192},
      {"run-length tga without its last packets", rleCut, HeaderStatus::CutShort, 60, 40},
      {"run-length tga", rle, HeaderStatus::Found, 60, 40},
      {"gif cut in its data", gifCut, HeaderStatus::CutShort, 60, 40},
      {"jpeg claiming 8000 x 8000", jpegClaiming, HeaderStatus::CutShort, 8000, 8000},
      {"gif claiming 60000 x 2000", gifClaiming, HeaderStatus::CutShort, 60000, 2000},
      {"animated webp", animated, HeaderStatus::Unsupported, 0, 0},
      {"tiff of floating-point samples", floating, HeaderStatus::Unsupported, 0, 0},
      {"lossless jpeg", lossless, HeaderStatus::Unsupported, 0, 0},
      {"jpeg of 12-bit samples", twelveBits, HeaderStatus::Unsupported, 0, 0},
  };
  for (const auto& c : cases) {
    const PictureHeader header = readPictureHeader(c.bytes);
    EXPECT_EQ(header.status, c.status) << c.name;
    EXPECT_EQ(header.width, c.width) << c.name;
    EXPECT_EQ(header.height, c.height) << c.name;
  }
}

}  // namespace
}  // namespace pilework
