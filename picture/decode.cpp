// The decoder glue. SDL2_image hands back a surface in the format the file suggested: 24-bit RGB
// for JPEG, 32-bit with alpha for most PNG and WebP, 8-bit with a palette (palette alpha, or one
// key index) for GIF and palette PNG. The common ones are read in place; anything else is
// converted once to 32-bit ARGB, which SDL does with the colour key and palette alpha taken into
// account. Every pixel is laid over black on the way out, once: straight alpha is multiplied in,
// while TIFF comes from libtiff's RGBA reader already multiplied. A JPEG of ink (CMYK or YCCK)
// comes as the decoder's CMYK bytes, which are turned into light here, each colour's share the
// paper that neither its ink nor the black covers.
#include "picture/decode.h"

#include <SDL.h>
#include <SDL_image.h>

#include <cstdint>
#include <memory>
#include <utility>

#include "picture/decode_stream.h"
#include "picture/quiet_errors.h"
#include "picture/sdl_memory.h"

namespace pilework {

namespace {

struct SurfaceFree {
  void operator()(SDL_Surface* surface) const { SDL_FreeSurface(surface); }
};
using SurfacePtr = std::unique_ptr<SDL_Surface, SurfaceFree>;

const char* sdlType(PictureFormat format) {
  switch (format) {
    case PictureFormat::Png:
      return "PNG";
    case PictureFormat::Jpeg:
      return "JPG";
    case PictureFormat::WebP:
      return "WEBP";
    case PictureFormat::Gif:
      return "GIF";
    case PictureFormat::Bmp:
      return "BMP";
    case PictureFormat::Tiff:
      return "TIF";
    case PictureFormat::Tga:
      return "TGA";
  }
  return "";
}

// Where the red, green and blue bytes of a pixel lie, and whether there is an alpha byte.
struct Layout {
  int bytesPerPixel = 0;
  int red = 0;
  int green = 0;
  int blue = 0;
  int alpha = -1;  // -1: opaque, or already laid over black
  // Whether every byte stands for 255 less its value: ink rather than light.
  bool complement = false;
};

// The byte offsets within a pixel of the 24- and 32-bit formats with 8 bits a channel and no
// colour key, or bytesPerPixel 0 for the rest. SDL stores 32-bit pixels as native-endian words
// and the 24-bit ones as bytes in the order their names give.
Layout layoutOf(SDL_Surface* surface) {
  Layout layout;
  if (SDL_HasColorKey(surface)) return layout;
  switch (surface->format->format) {
    case SDL_PIXELFORMAT_RGB24:
      return {3, 0, 1, 2, -1};
    case SDL_PIXELFORMAT_BGR24:
      return {3, 2, 1, 0, -1};
    default:
      break;
  }
  const SDL_PixelFormat* f = surface->format;
  if (f->BytesPerPixel != 4 || f->palette != nullptr || f->Rloss != 0 || f->Gloss != 0 ||
      f->Bloss != 0 || (f->Amask != 0 && f->Aloss != 0)) {
    return layout;
  }
  // The byte of a native-endian word that holds the bits from `shift` up.
  const auto byteAt = [](int shift) {
    return SDL_BYTEORDER == SDL_LIL_ENDIAN ? shift / 8 : 3 - shift / 8;
  };
  layout.bytesPerPixel = 4;
  layout.red = byteAt(f->Rshift);
  layout.green = byteAt(f->Gshift);
  layout.blue = byteAt(f->Bshift);
  layout.alpha = f->Amask != 0 ? byteAt(f->Ashift) : -1;
  return layout;
}

class SurfacePicture final : public DecodedPicture {
 public:
  SurfacePicture(SurfacePtr surface, Layout layout)
      : surface_(std::move(surface)), layout_(layout) {
    source_.width = static_cast<std::uint32_t>(surface_->w);
    source_.height = static_cast<std::uint32_t>(surface_->h);
    source_.readRow = [this](std::uint32_t y, std::uint32_t first, std::uint32_t last, float* out) {
      readRow(y, first, last, out);
    };
    if (layout_.bytesPerPixel == 3 && layout_.red == 0 && layout_.green == 1 && layout_.blue == 2) {
      source_.packedRow = [this](std::uint32_t y) {
        return static_cast<const std::uint8_t*>(surface_->pixels) +
               static_cast<std::size_t>(y) * static_cast<std::size_t>(surface_->pitch);
      };
    }
  }
  const SourcePicture& source() const override { return source_; }

 private:
  void readRow(std::uint32_t y, std::uint32_t first, std::uint32_t last, float* out) const {
    const auto* row = static_cast<const std::uint8_t*>(surface_->pixels) +
                      static_cast<std::size_t>(y) * static_cast<std::size_t>(surface_->pitch);
    const auto step = static_cast<std::size_t>(layout_.bytesPerPixel);
    const std::uint8_t* p = row + first * step;
    const auto r = static_cast<std::size_t>(layout_.red);
    const auto g = static_cast<std::size_t>(layout_.green);
    const auto b = static_cast<std::size_t>(layout_.blue);
    if (layout_.complement) {
      // Each ink leaves its share of the paper, and the black ink its share of that.
      const auto k = static_cast<std::size_t>(layout_.alpha);
      for (std::uint32_t x = first; x < last; ++x, p += step, out += 3) {
        const float paper = static_cast<float>(255 - p[k]) / 255.0F;
        out[0] = static_cast<float>(255 - p[r]) * paper;
        out[1] = static_cast<float>(255 - p[g]) * paper;
        out[2] = static_cast<float>(255 - p[b]) * paper;
      }
      return;
    }
    if (layout_.alpha < 0) {
      for (std::uint32_t x = first; x < last; ++x, p += step, out += 3) {
        out[0] = p[r];
        out[1] = p[g];
        out[2] = p[b];
      }
      return;
    }
    const auto a = static_cast<std::size_t>(layout_.alpha);
    for (std::uint32_t x = first; x < last; ++x, p += step, out += 3) {
      const float opacity = static_cast<float>(p[a]) / 255.0F;
      out[0] = p[r] * opacity;
      out[1] = p[g] * opacity;
      out[2] = p[b] * opacity;
    }
  }

  SurfacePtr surface_;
  Layout layout_;
  SourcePicture source_;
};

}  // namespace

std::unique_ptr<DecodedPicture> decodeStream(SDL_RWops* stream, const PictureHeader& header) {
  useLargePagesForSdl();
  if (stream == nullptr) return nullptr;
  SurfacePtr surface;
  {
    // Some decoders print their own complaints (libpng's "libpng error: ..."); the tool's one
    // line is the only message a player sees.
    const QuietStandardError quiet;
    surface.reset(IMG_LoadTyped_RW(stream, 1, sdlType(header.format)));
  }
  if (!surface || surface->w <= 0 || surface->h <= 0 ||
      static_cast<std::uint64_t>(surface->w) * static_cast<std::uint64_t>(surface->h) >
          MaxPicturePixels) {
    return nullptr;
  }
  Layout layout;
  if (header.format == PictureFormat::Jpeg && header.colours != JpegColours::Rgb &&
      surface->format->BytesPerPixel == 4 && surface->format->palette == nullptr) {
    // The decoder's CMYK bytes in their order, whatever SDL calls the surface's format. A decoder
    // that turns ink into light itself (stb_image's, on Windows) gives RGB, read as any other.
    layout = {4, 0, 1, 2, 3, header.colours == JpegColours::Ink};
  } else {
    layout = layoutOf(surface.get());
    if (layout.bytesPerPixel == 0) {
      surface.reset(SDL_ConvertSurfaceFormat(surface.get(), SDL_PIXELFORMAT_ARGB8888, 0));
      if (!surface) return nullptr;
      layout = layoutOf(surface.get());
    }
    if (header.format == PictureFormat::Tiff) layout.alpha = -1;
  }
  // Software surfaces from the decoders need no lock; a surface that asks for one keeps it for
  // as long as the picture is read.
  if (SDL_MUSTLOCK(surface.get()) && SDL_LockSurface(surface.get()) != 0) return nullptr;
  return std::make_unique<SurfacePicture>(std::move(surface), layout);
}

std::unique_ptr<DecodedPicture> decodePicture(std::span<const std::uint8_t> bytes,
                                              const PictureHeader& header) {
  if (bytes.size() > INT32_MAX) return nullptr;
  return decodeStream(SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size())), header);
}

}  // namespace pilework
