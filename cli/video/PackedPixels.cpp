/*
 * Moves pixels between the host's worlds and FFmpeg's packed frames. An 8-bit world already has
 * ARGB's byte order, so FrameOverWorld lends its memory without a copy. WorldFromPacked fills the
 * deeper worlds, while PackedFromWorld writes out a world of any depth and reports transparency on
 * the way. Both want equal sizes and split the picture into blocks of rows, each block writing
 * only its own rows.
 */
#include "cli/video/PackedPixels.h"

#include <atomic>
#include <cstdint>
#include <stdexcept>

#include "cli/ChannelConversion.h"
#include "standalone/parallel/ParallelFor.h"

namespace lumivane::cli::video {
namespace {

using standalone::HostWorld;
using standalone::PixelDepth;

// The conversion loops take their bounds from the world alone, so a smaller frame would be indexed
// past its end.
void CheckSameSize(const AVFrame& packed, const HostWorld& world) {
  if (packed.width != world.width() || packed.height != world.height()) {
    throw std::invalid_argument("packed frame and world differ in size");
  }
}

// linesize counts bytes, padding included, so the offset is added before the cast to 16-bit
// values. Widening y first keeps the product out of int range limits.
std::uint16_t* Rgba64Row(const AVFrame& packed, int y) {
  return reinterpret_cast<std::uint16_t*>(packed.data[0] + static_cast<std::ptrdiff_t>(y) * packed.linesize[0]);
}

// Colour laid over black at full scale `max`: c * a / max, rounded.
constexpr std::uint32_t OverBlack(std::uint32_t colour, std::uint32_t alpha, std::uint32_t max) {
  // With max 255, colour 200 and alpha 128 this is (25600 + 127) / 255 = 100. At 16 bits the
  // largest sum, 65535 * 65535 + 32767, still fits in 32 unsigned bits.
  return (colour * alpha + max / 2) / max;
}

}  // namespace

// The frame borrows the world's pixels, so the world must outlive the frame and every reference
// taken from it.
FramePtr FrameOverWorld(const HostWorld& world, bool writable) {
  if (world.depth() != PixelDepth::k8) throw std::invalid_argument("only 8-bit worlds are ARGB in memory");
  const PF_EffectWorld& pixels = *world.world();
  FramePtr frame = NewFrame();
  frame->format = AV_PIX_FMT_ARGB;
  frame->width = world.width();
  frame->height = world.height();
  frame->data[0] = static_cast<std::uint8_t*>(pixels.data);
  frame->linesize[0] = static_cast<int>(pixels.rowbytes);
  // A reference that frees nothing: libswscale takes references to its frames, and one made of a
  // frame without a buffer would copy the picture.
  const std::size_t bytes = static_cast<std::size_t>(pixels.rowbytes) * static_cast<std::size_t>(world.height());
  // The read-only flag makes FFmpeg treat the buffer as not writable, so av_frame_make_writable
  // would copy the picture rather than change the world.
  frame->buf[0] = av_buffer_create(
      frame->data[0], bytes, [](void*, std::uint8_t*) {}, nullptr, writable ? 0 : AV_BUFFER_FLAG_READONLY);
  if (frame->buf[0] == nullptr) throw std::bad_alloc();
  return frame;
}

bool IsOpaque8(const HostWorld& world) {
  if (world.depth() != PixelDepth::k8) throw std::invalid_argument("IsOpaque8 takes 8-bit worlds");
  for (A_long y = 0; y < world.height(); ++y) {
    const PF_Pixel8* row = world.Row<PF_Pixel8>(y);
    // The whole row's alphas and-ed together (a loop the compiler vectorises), checked per row.
    std::uint8_t all = 255;
    // 255 has every bit set, so any lower alpha clears a bit that no later pixel can set again:
    // 255 & 254 stays 254 or less.
    for (A_long x = 0; x < world.width(); ++x) all &= row[x].alpha;
    if (all != 255) return false;
  }
  return true;
}

// 16-bit and float worlds share RGBA64, which is in the machine's own byte order, so its rows can
// be read and written as plain 16-bit integers.
AVPixelFormat PackedFormatFor(PixelDepth depth) {
  return depth == PixelDepth::k8 ? AV_PIX_FMT_ARGB : AV_PIX_FMT_RGBA64;
}

void WorldFromPacked(const AVFrame& packed, HostWorld& world) {
  CheckSameSize(packed, world);
  if (world.depth() == PixelDepth::k8) throw std::invalid_argument("8-bit worlds take ARGB frames directly");
  // The frame's depth need not match the world's: an ARGB frame may fill a 16-bit or a float
  // world.
  const bool eight = packed.format == AV_PIX_FMT_ARGB;
  if (!eight && packed.format != AV_PIX_FMT_RGBA64)
    throw std::invalid_argument("packed frame is neither ARGB nor RGBA64");
  // Rows on every core: at 2160p a frame is 8 million pixels, each converted on its own.
  standalone::ParallelFor(0, world.height(), 0, [&](std::int64_t first_row, std::int64_t end_row) {
    for (A_long y = static_cast<A_long>(first_row); y < end_row; ++y) {
      const std::uint8_t* in8 = packed.data[0] + static_cast<std::ptrdiff_t>(y) * packed.linesize[0];
      // Both row pointers are formed, but only the one that fits the frame's format is read.
      const std::uint16_t* in16 = Rgba64Row(packed, y);
      for (A_long x = 0; x < world.width(); ++x) {
        // Channels in the order alpha, red, green, blue.
        std::uint16_t file[4];
        if (eight) {
          for (int c = 0; c < 4; ++c) file[c] = File16From8(in8[4 * x + c]);
        } else {
          // RGBA64 keeps alpha last, so index 3 moves to the front; ARGB above is in the right
          // order already.
          file[0] = in16[4 * x + 3], file[1] = in16[4 * x], file[2] = in16[4 * x + 1], file[3] = in16[4 * x + 2];
        }
        if (world.depth() == PixelDepth::k16) {
          world.Row<PF_Pixel16>(y)[x] = PF_Pixel16{HostFromFile16(file[0]), HostFromFile16(file[1]),
                                                   HostFromFile16(file[2]), HostFromFile16(file[3])};
        } else if (eight) {
          // 8-bit input reaches float straight from its bytes, not by way of the 16-bit values in
          // file.
          world.Row<PF_PixelFloat>(y)[x] = PF_PixelFloat{FloatFrom8(in8[4 * x]), FloatFrom8(in8[4 * x + 1]),
                                                         FloatFrom8(in8[4 * x + 2]), FloatFrom8(in8[4 * x + 3])};
        } else {
          world.Row<PF_PixelFloat>(y)[x] = PF_PixelFloat{FloatFromFile16(file[0]), FloatFromFile16(file[1]),
                                                         FloatFromFile16(file[2]), FloatFromFile16(file[3])};
        }
      }
    }
  });
}

// The layout written follows the world's depth and not packed.format, so the frame must have the
// format PackedFormatFor gives for that depth. The result is true when at least one pixel is not
// fully opaque.
bool PackedFromWorld(const HostWorld& world, AVFrame& packed, bool over_black) {
  CheckSameSize(packed, world);
  std::atomic<bool> any_transparent{false};
  standalone::ParallelFor(0, world.height(), 0, [&](std::int64_t first_row, std::int64_t end_row) {
    // Each block gathers its own flag and touches the shared one at most once, so threads do not
    // contend for it at every pixel.
    bool transparent = false;
    for (A_long y = static_cast<A_long>(first_row); y < end_row; ++y) {
      if (world.depth() == PixelDepth::k8) {
        const PF_Pixel8* in = world.Row<PF_Pixel8>(y);
        std::uint8_t* out = packed.data[0] + static_cast<std::ptrdiff_t>(y) * packed.linesize[0];
        for (A_long x = 0; x < world.width(); ++x, out += 4) {
          const PF_Pixel8 p = in[x];
          // Taken from the world's alpha, so the caller learns of transparency even when
          // over_black writes 255.
          transparent |= p.alpha != 255;
          if (over_black) {
            out[0] = 255;
            out[1] = static_cast<std::uint8_t>(OverBlack(p.red, p.alpha, 255));
            out[2] = static_cast<std::uint8_t>(OverBlack(p.green, p.alpha, 255));
            out[3] = static_cast<std::uint8_t>(OverBlack(p.blue, p.alpha, 255));
          } else {
            out[0] = p.alpha;
            out[1] = p.red;
            out[2] = p.green;
            out[3] = p.blue;
          }
        }
        continue;
      }
      std::uint16_t* out = Rgba64Row(packed, y);
      for (A_long x = 0; x < world.width(); ++x, out += 4) {
        std::uint32_t a, r, g, b;
        if (world.depth() == PixelDepth::k16) {
          const PF_Pixel16 p = world.Row<PF_Pixel16>(y)[x];
          a = FileFromHost16(p.alpha), r = FileFromHost16(p.red), g = FileFromHost16(p.green),
          b = FileFromHost16(p.blue);
        } else {
          const PF_PixelFloat p = world.Row<PF_PixelFloat>(y)[x];
          a = IntegerFromFloat(p.alpha, kFile16Max), r = IntegerFromFloat(p.red, kFile16Max);
          g = IntegerFromFloat(p.green, kFile16Max), b = IntegerFromFloat(p.blue, kFile16Max);
        }
        // Tested after the conversion, so what counts is alpha at the file's 16-bit scale, and
        // before over_black replaces it.
        transparent |= a != kFile16Max;
        if (over_black) {
          // Alpha becomes full only after all three colours have been multiplied by the original
          // one; set earlier, it would leave them unchanged.
          r = OverBlack(r, a, kFile16Max), g = OverBlack(g, a, kFile16Max), b = OverBlack(b, a, kFile16Max);
          a = kFile16Max;
        }
        out[0] = static_cast<std::uint16_t>(r);
        out[1] = static_cast<std::uint16_t>(g);
        out[2] = static_cast<std::uint16_t>(b);
        out[3] = static_cast<std::uint16_t>(a);
      }
    }
    // Relaxed order is enough: blocks only ever store true, and no other data is published through
    // the flag.
    if (transparent) any_transparent.store(true, std::memory_order_relaxed);
  });
  return any_transparent.load();
}

}  // namespace lumivane::cli::video
