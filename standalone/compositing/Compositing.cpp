#include "standalone/compositing/Compositing.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <type_traits>

#include "standalone/HostCommand.h"
#include "standalone/compositing/Blend.h"
#include "standalone/compositing/WorldPixels.h"
#include "standalone/parallel/ParallelFor.h"
#include "standalone/world/Rects.h"

namespace lumivane::standalone {
namespace {

// A channel as ChannelTraits::ToNormal gives it. For 8-bit channels the 256 quotients are worked
// out once per transfer, with the same division, instead of eight divisions per pixel.
template <class Pixel>
struct NormalChannels {
  float operator()(typename ChannelTraits<Pixel>::channel c) const { return ChannelTraits<Pixel>::ToNormal(c); }
};
template <>
struct NormalChannels<PF_Pixel8> {
  std::array<float, 256> quotients;
  NormalChannels() {
    for (unsigned c = 0; c < quotients.size(); ++c)
      quotients[c] = ChannelTraits<PF_Pixel8>::ToNormal(static_cast<A_u_char>(c));
  }
  float operator()(A_u_char c) const { return quotients[c]; }
};

// Float channels may pass full scale; integer channels end at it.
template <class Pixel>
constexpr ChannelRange kRangeOf =
    std::is_floating_point_v<typename ChannelTraits<Pixel>::channel> ? ChannelRange::kUnbounded
                                                                     : ChannelRange::kFullScale;

template <class Pixel>
NormalPixel ToNormal(const Pixel& p, bool premultiplied, const NormalChannels<Pixel>& normal) {
  const float a = normal(p.alpha);
  NormalPixel n{a, normal(p.red), normal(p.green), normal(p.blue)};
  if (premultiplied) {
    n.red = blend::UnpremultiplyOrZero(n.red, a);
    n.green = blend::UnpremultiplyOrZero(n.green, a);
    n.blue = blend::UnpremultiplyOrZero(n.blue, a);
  }
  return n;
}

template <class Pixel>
Pixel FromNormal(const NormalPixel& n, bool premultiplied) {
  using T = ChannelTraits<Pixel>;
  if (!premultiplied)
    return Pixel{T::FromNormal(n.alpha), T::FromNormal(n.red), T::FromNormal(n.green), T::FromNormal(n.blue)};
  const float r = n.red * n.alpha;
  const float g = n.green * n.alpha;
  const float b = n.blue * n.alpha;
  return Pixel{T::FromNormal(n.alpha), T::FromNormal(r), T::FromNormal(g), T::FromNormal(b)};
}

// Rows in parallel when source and destination are different buffers; a transfer within one world
// runs in row order, as it always has. The mode is a compile-time value in the loop, so each mode's
// loop holds only its own arithmetic.
template <class Pixel>
void TransferPixels(const PF_EffectWorld& src, Span src_x, Span src_y, std::int64_t shift_x, std::int64_t shift_y,
                    const PF_CompositeMode& mode, bool premultiplied, PF_EffectWorld& dst, int threads) {
  const float opacity = ChannelTraits<Pixel>::Opacity(mode);
  const bool rgb_only = mode.rgb_only != 0;
  const NormalChannels<Pixel> normal;
  WithTransferMode(mode.xfer, [&]<PF_TransferMode kMode>() {
    const auto rows = [&](std::int64_t first_row, std::int64_t end_row) {
      for (std::int64_t y = first_row; y < end_row; ++y) {
        const Pixel* from = PixelRow<const Pixel>(src, y);
        Pixel* to = PixelRow<Pixel>(dst, y + shift_y);
        for (std::int64_t x = src_x.begin; x < src_x.end; ++x) {
          const NormalPixel s = ToNormal(from[x], premultiplied, normal);
          const NormalPixel b = ToNormal(to[x + shift_x], premultiplied, normal);
          to[x + shift_x] =
              FromNormal<Pixel>(BlendPixelIn<kMode, kRangeOf<Pixel>>(s, b, opacity, rgb_only), premultiplied);
        }
      }
    };
    ParallelFor(src_y.begin, src_y.end, src.data == dst.data ? 1 : threads, rows);
  });
}

template <class Pixel>
void FillPixels(PF_EffectWorld& world, Span xs, Span ys, const Pixel& value) {
  for (std::int64_t y = ys.begin; y < ys.end; ++y) {
    Pixel* row = PixelRow<Pixel>(world, y);
    std::fill(row + xs.begin, row + xs.end, value);
  }
}

}  // namespace

PF_Err TransferRect(PF_ProgPtr effect_ref, PF_Quality, PF_ModeFlags m_flags, PF_Field, const PF_Rect* src_rect,
                    const PF_EffectWorld* src_world, const PF_CompositeMode* comp_mode, const PF_MaskWorld* mask_world0,
                    A_long dest_x, A_long dest_y, PF_EffectWorld* dst_world) {
  PF_Err fault = PF_Err_NONE;
  if (InjectedFault(effect_ref, HostCallback::kTransferRect, &fault)) return fault;
  if (src_world == nullptr || dst_world == nullptr || comp_mode == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
  // Masks are not offered by this host; quality and field do not change the arithmetic.
  if (mask_world0 != nullptr || !IsSupportedTransferMode(comp_mode->xfer)) return PF_Err_BAD_CALLBACK_PARAM;
  const PixelDepth depth = DepthOf(*src_world);
  if (depth != DepthOf(*dst_world)) return PF_Err_BAD_CALLBACK_PARAM;
  if (comp_mode->xfer == PF_Xfer_NONE) return PF_Err_NONE;
  if (src_world->data == nullptr || dst_world->data == nullptr) return PF_Err_NONE;

  const PF_Rect whole{0, 0, src_world->width, src_world->height};
  const PF_Rect& rect = src_rect != nullptr ? *src_rect : whole;
  // Destination position of the rectangle's top-left corner; all sums in 64 bits.
  const std::int64_t shift_x = static_cast<std::int64_t>(dest_x) - rect.left;
  const std::int64_t shift_y = static_cast<std::int64_t>(dest_y) - rect.top;
  Span xs = Intersect(Span{rect.left, rect.right}, Span{0, src_world->width});
  Span ys = Intersect(Span{rect.top, rect.bottom}, Span{0, src_world->height});
  xs = Intersect(xs, Span{-shift_x, dst_world->width - shift_x});
  ys = Intersect(ys, Span{-shift_y, dst_world->height - shift_y});
  if (xs.empty() || ys.empty()) return PF_Err_NONE;
  // Both worlds are read: stale rows of a reused frame read as the zeros they stand for.
  ClearStaleRows(*src_world, ys.begin, ys.end, StaleRows::Zeroing::kStreaming);
  ClearStaleRows(*dst_world, ys.begin + shift_y, ys.end + shift_y, StaleRows::Zeroing::kStreaming);

  const bool premultiplied = m_flags != PF_MF_Alpha_STRAIGHT;
  WithPixelType(depth, [&]<class Pixel>() {
    TransferPixels<Pixel>(*src_world, xs, ys, shift_x, shift_y, *comp_mode, premultiplied, *dst_world,
                          ThreadsOf(effect_ref));
  });
  return PF_Err_NONE;
}

PF_Err Fill(PF_ProgPtr effect_ref, const PF_Pixel* color, const PF_Rect* dst_rect, PF_EffectWorld* world) {
  PF_Err fault = PF_Err_NONE;
  if (InjectedFault(effect_ref, HostCallback::kFill, &fault)) return fault;
  if (world == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
  if (world->data == nullptr) return PF_Err_NONE;
  Span xs{0, world->width};
  Span ys{0, world->height};
  if (dst_rect != nullptr) {
    xs = Intersect(xs, Span{dst_rect->left, dst_rect->right});
    ys = Intersect(ys, Span{dst_rect->top, dst_rect->bottom});
  }
  if (xs.empty() || ys.empty()) return PF_Err_NONE;
  // The rows are zeroed whole first: the fill may cover only part of each.
  ClearStaleRows(*world, ys.begin, ys.end, StaleRows::Zeroing::kStreaming);
  const PF_Pixel8 value = color != nullptr ? *color : PF_Pixel8{0, 0, 0, 0};
  WithPixelType(DepthOf(*world),
                [&]<class Pixel>() { FillPixels<Pixel>(*world, xs, ys, ChannelTraits<Pixel>::FromColor8(value)); });
  return PF_Err_NONE;
}

}  // namespace lumivane::standalone
