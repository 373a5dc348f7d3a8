// The host's transfer modes and fill: hand-worked pixels per mode and depth, and the clipping.
#include <gtest/gtest.h>

#include "standalone/HostCommand.h"
#include "standalone/compositing/Compositing.h"
#include "standalone/world/HostWorld.h"
#include "tests/support/PixelCompare.h"

namespace lumivane::test {
using namespace standalone;
namespace {

PF_CompositeMode Mode(PF_TransferMode xfer, A_u_char opacity = 255, A_u_short opacity_su = 32768,
                      bool rgb_only = false) {
  PF_CompositeMode m{};
  m.xfer = xfer;
  m.rand_seed = 0x7FFF;
  m.opacity = opacity;
  m.rgb_only = rgb_only;
  m.opacitySu = opacity_su;
  return m;
}

// One source pixel onto one destination pixel.
template <class Pixel>
Pixel TransferOne(const Pixel& src, const Pixel& dst, const PF_CompositeMode& mode,
                  PF_ModeFlags flags = PF_MF_Alpha_STRAIGHT) {
  constexpr PixelDepth depth = sizeof(Pixel) == 4   ? PixelDepth::k8
                               : sizeof(Pixel) == 8 ? PixelDepth::k16
                                                    : PixelDepth::kFloat;
  HostWorld s(depth, 1, 1);
  HostWorld d(depth, 1, 1);
  s.At<Pixel>(0, 0) = src;
  d.At<Pixel>(0, 0) = dst;
  const PF_Rect rect{0, 0, 1, 1};
  EXPECT_EQ(
      TransferRect(nullptr, PF_Quality_HI, flags, PF_Field_FRAME, &rect, s.world(), &mode, nullptr, 0, 0, d.world()),
      PF_Err_NONE);
  return d.At<Pixel>(0, 0);
}

// Integer channels exactly; float channels as EXPECT_FLOAT_EQ does, since the expected values are
// worked in decimals.
template <class Pixel>
void ExpectPixel(const Pixel& got, const Pixel& want) {
  EXPECT_EQ(got, want);
}
void ExpectPixel(const PF_PixelFloat& got, const PF_PixelFloat& want) {
  EXPECT_FLOAT_EQ(got.alpha, want.alpha);
  EXPECT_FLOAT_EQ(got.red, want.red);
  EXPECT_FLOAT_EQ(got.green, want.green);
  EXPECT_FLOAT_EQ(got.blue, want.blue);
}

struct Case8 {
  const char* name;
  PF_CompositeMode mode;
  PF_ModeFlags flags;
  PF_Pixel8 src, dst, want;
};

// Worked by hand from the blending rules, channels as c / 255, results v * 255 rounded half up.
const Case8 kCases8[] = {
    // Opaque Add: the sum, limited to full scale.
    {"AddOpaque",
     Mode(PF_Xfer_ADD),
     PF_MF_Alpha_STRAIGHT,
     {255, 100, 200, 0},
     {255, 100, 100, 255},
     {255, 200, 255, 255}},
    // Half-transparent white added onto opaque black: 128/255 of white, alpha limited to 255.
    {"AddHalfAlpha",
     Mode(PF_Xfer_ADD),
     PF_MF_Alpha_STRAIGHT,
     {128, 255, 255, 255},
     {255, 0, 0, 0},
     {255, 128, 128, 128}},
    // Opaque over a 100/255 backdrop: 100 + 50 * 100/255 = 119.61 -> 120; alpha min(1, 1 + 0.39).
    {"AddOntoTranslucent",
     Mode(PF_Xfer_ADD),
     PF_MF_Alpha_STRAIGHT,
     {255, 100, 0, 0},
     {100, 50, 0, 0},
     {255, 120, 0, 0}},
    // rgb_only keeps the destination's alpha, the colour is the same as above.
    {"AddRgbOnly",
     Mode(PF_Xfer_ADD, 255, 32768, true),
     PF_MF_Alpha_STRAIGHT,
     {255, 100, 0, 0},
     {100, 50, 0, 0},
     {100, 120, 0, 0}},
    // Opaque Lighten: the larger channel.
    {"LightenOpaque",
     Mode(PF_Xfer_LIGHTEN),
     PF_MF_Alpha_STRAIGHT,
     {255, 100, 200, 50},
     {255, 150, 100, 50},
     {255, 150, 200, 50}},
    // Opacity 51 (0.2) over opaque: red 0.2 * max(0, 1) = 0.2 -> 51; green 0.2 * 1 + 0.8 * 1 -> 255.
    {"LightenOpacity",
     Mode(PF_Xfer_LIGHTEN, 51),
     PF_MF_Alpha_STRAIGHT,
     {255, 255, 0, 0},
     {255, 0, 255, 0},
     {255, 51, 255, 0}},
    // Opaque Screen of 128 with 128: 1 - (127/255)^2 = 0.75196 -> 191.75 -> 192.
    {"ScreenOpaque",
     Mode(PF_Xfer_SCREEN),
     PF_MF_Alpha_STRAIGHT,
     {255, 128, 0, 255},
     {255, 128, 255, 255},
     {255, 192, 255, 255}},
    // A transparent backdrop takes the source as it is.
    {"ScreenOntoTransparent",
     Mode(PF_Xfer_SCREEN),
     PF_MF_Alpha_STRAIGHT,
     {100, 200, 10, 0},
     {0, 0, 0, 0},
     {100, 200, 10, 0}},
    // Premultiplied: red 64 at alpha 128 is straight 0.5, so Lighten over opaque black gives
    // 0.50196 * 0.5 = 0.25098 -> 64 (read as straight it would be 32).
    {"LightenPremultiplied",
     Mode(PF_Xfer_LIGHTEN),
     PF_MF_Alpha_PREMUL,
     {128, 64, 0, 0},
     {255, 0, 0, 0},
     {255, 64, 0, 0}},
    {"LightenStraightSameBytes",
     Mode(PF_Xfer_LIGHTEN),
     PF_MF_Alpha_STRAIGHT,
     {128, 64, 0, 0},
     {255, 0, 0, 0},
     {255, 32, 0, 0}},
    // 8-bit worlds take the 8-bit opacity, not opacitySu: 128/255 of white.
    {"EightBitUsesOpacity",
     Mode(PF_Xfer_ADD, 128, 0),
     PF_MF_Alpha_STRAIGHT,
     {255, 255, 0, 0},
     {255, 0, 0, 0},
     {255, 128, 0, 0}},
    {"Copy", Mode(PF_Xfer_COPY), PF_MF_Alpha_STRAIGHT, {7, 8, 9, 10}, {255, 1, 2, 3}, {7, 8, 9, 10}},
    {"None", Mode(PF_Xfer_NONE), PF_MF_Alpha_STRAIGHT, {7, 8, 9, 10}, {255, 1, 2, 3}, {255, 1, 2, 3}},
};

class TransferRect8 : public ::testing::TestWithParam<Case8> {};
TEST_P(TransferRect8, MatchesHandWorkedPixel) {
  const Case8& c = GetParam();
  ExpectPixel(TransferOne(c.src, c.dst, c.mode, c.flags), c.want);
}
INSTANTIATE_TEST_SUITE_P(Modes, TransferRect8, ::testing::ValuesIn(kCases8),
                         [](const auto& info) { return std::string(info.param.name); });

struct Case16 {
  const char* name;
  PF_CompositeMode mode;
  PF_Pixel16 src, dst, want;
};

// Half alphas are exact at 16 bits (16384 / 32768).
const Case16 kCases16[] = {
    // Screen, as = ab = 0.5, cs = 1, cb = 0.5: B = 1; co = 0.25 + 0.25 + 0.125 = 0.625, ao = 0.75;
    // 0.625 / 0.75 * 32768 = 27306.67 -> 27307.
    {"ScreenHalfAlphas", Mode(PF_Xfer_SCREEN), {16384, 32768, 0, 0}, {16384, 16384, 0, 0}, {24576, 27307, 0, 0}},
    // Lighten, cs = 0.25, cb = 0.75: co = 0.0625 + 0.1875 + 0.1875 = 0.4375; / 0.75 -> 19114.67 -> 19115.
    {"LightenHalfAlphas", Mode(PF_Xfer_LIGHTEN), {16384, 8192, 0, 0}, {16384, 24576, 0, 0}, {24576, 19115, 0, 0}},
    // Add: co = min(1, 0.5 + 0.25) = 0.75, ao = min(1, 1) = 1.
    {"AddHalfAlphas", Mode(PF_Xfer_ADD), {16384, 32768, 0, 0}, {16384, 16384, 0, 0}, {32768, 24576, 0, 0}},
    // 16-bit worlds take opacitySu (0.5), not opacity: white at half onto opaque black.
    {"SixteenBitUsesOpacitySu",
     Mode(PF_Xfer_ADD, 255, 16384),
     {32768, 32768, 0, 0},
     {32768, 0, 0, 0},
     {32768, 16384, 0, 0}},
};

class TransferRect16 : public ::testing::TestWithParam<Case16> {};
TEST_P(TransferRect16, MatchesHandWorkedPixel) {
  const Case16& c = GetParam();
  ExpectPixel(TransferOne(c.src, c.dst, c.mode), c.want);
}
INSTANTIATE_TEST_SUITE_P(Modes, TransferRect16, ::testing::ValuesIn(kCases16),
                         [](const auto& info) { return std::string(info.param.name); });

struct CaseFloat {
  const char* name;
  PF_CompositeMode mode;
  PF_PixelFloat src, dst, want;
};

const CaseFloat kCasesFloat[] = {
    {"ScreenHalfAlphas", Mode(PF_Xfer_SCREEN), {0.5f, 1.0f, 0, 0}, {0.5f, 0.5f, 0, 0}, {0.75f, 0.625f / 0.75f, 0, 0}},
    {"LightenHalfAlphas",
     Mode(PF_Xfer_LIGHTEN),
     {0.5f, 0.25f, 0, 0},
     {0.5f, 0.75f, 0, 0},
     {0.75f, 0.4375f / 0.75f, 0, 0}},
    {"AddHalfAlphas", Mode(PF_Xfer_ADD), {0.5f, 1.0f, 0, 0}, {0.5f, 0.5f, 0, 0}, {1.0f, 0.75f, 0, 0}},
    // Float worlds take opacity / 255 (51 -> 0.2), not opacitySu.
    {"FloatUsesOpacity", Mode(PF_Xfer_ADD, 51, 32768), {1.0f, 1.0f, 0, 0}, {1.0f, 0, 0, 0}, {1.0f, 0.2f, 0, 0}},
    // Float channels above full scale (light sources, glows) survive every mode.
    // Add sums without a limit; only the alpha is limited: 0.75 + 0.5 = 1.25, and 4 over nothing is 4.
    {"AddSumsPastOne", Mode(PF_Xfer_ADD), {1.0f, 0.75f, 0, 0}, {1.0f, 0.5f, 0, 0}, {1.0f, 1.25f, 0, 0}},
    {"AddAboveOneOntoNothing", Mode(PF_Xfer_ADD), {1.0f, 4.0f, 3.0f, 2.0f}, {0, 0, 0, 0}, {1.0f, 4.0f, 3.0f, 2.0f}},
    // as = ab = 0.5: co = 4 * 0.5 + 2 * 0.5 = 3, ao = min(1, 1) = 1.
    {"AddHalfAlphasAboveOne", Mode(PF_Xfer_ADD), {0.5f, 4.0f, 0, 0}, {0.5f, 2.0f, 0, 0}, {1.0f, 3.0f, 0, 0}},
    // Alphas above 1 (brightened rays) are still limited to 1: 4 * 1 + 0.5 * 2 = 5.
    {"AddLimitsOnlyAlpha", Mode(PF_Xfer_ADD), {1.0f, 4.0f, 0, 0}, {2.0f, 0.5f, 0, 0}, {1.0f, 5.0f, 0, 0}},
    // Lighten keeps the larger channel above 1 too.
    {"LightenAboveOne", Mode(PF_Xfer_LIGHTEN), {1.0f, 4.0f, 0.25f, 0}, {1.0f, 0.5f, 3.0f, 0}, {1.0f, 4.0f, 3.0f, 0}},
    // Screen takes the larger value where either is above 1 (cb + cs - cb * cs would give
    // 2 + 0.5 - 1 = 1.5, and 4 + 4 - 16 = -8: a light source turned into a hole).
    {"ScreenAboveOne", Mode(PF_Xfer_SCREEN), {1.0f, 2.0f, 0, 0}, {1.0f, 0.5f, 0, 0}, {1.0f, 2.0f, 0, 0}},
    {"ScreenBackdropAboveOne",
     Mode(PF_Xfer_SCREEN),
     {1.0f, 0.5f, 4.0f, 0.5f},
     {1.0f, 3.0f, 4.0f, 0.5f},
     {1.0f, 3.0f, 4.0f, 0.75f}},
    // as = ab = 0.5, cs = 4, cb = 0.5: co = 0.25 * 4 + 0.25 * 4 + 0.25 * 0.5 = 2.125, ao = 0.75.
    {"ScreenHalfAlphasAboveOne",
     Mode(PF_Xfer_SCREEN),
     {0.5f, 4.0f, 0, 0},
     {0.5f, 0.5f, 0, 0},
     {0.75f, 2.125f / 0.75f, 0, 0}},
};

class TransferRectFloat : public ::testing::TestWithParam<CaseFloat> {};
TEST_P(TransferRectFloat, MatchesHandWorkedPixel) {
  const CaseFloat& c = GetParam();
  ExpectPixel(TransferOne(c.src, c.dst, c.mode), c.want);
}
INSTANTIATE_TEST_SUITE_P(Modes, TransferRectFloat, ::testing::ValuesIn(kCasesFloat),
                         [](const auto& info) { return std::string(info.param.name); });

// Source pixels are numbered by position; the destination starts at 0xEE everywhere.
struct ClipCase {
  const char* name;
  PF_Rect src_rect;
  bool whole_source;  // pass no rectangle
  A_long dest_x, dest_y;
  // Each destination pixel of a 3 x 3 world: the source pixel's number, or -1 for untouched.
  int want[3][3];
};

const ClipCase kClipCases[] = {
    // Rectangle reaching outside the 4 x 3 source, placed at a negative position: shift (+1, +2).
    {"OutsideBoth", {-2, -1, 10, 10}, false, -1, 1, {{-1, -1, -1}, {-1, -1, -1}, {-1, 0, 1}}},
    // Whole source at (1, 0): shift (+1, 0), clipped on the right.
    {"WholeSource", {}, true, 1, 0, {{-1, 0, 1}, {-1, 10, 11}, {-1, 20, 21}}},
    // An inner rectangle moved up and left: source (2..4, 1..3) to (0, 0).
    {"InnerRect", {2, 1, 4, 3}, false, 0, 0, {{12, 13, -1}, {22, 23, -1}, {-1, -1, -1}}},
    // Entirely off the destination.
    {"OffDestination", {0, 0, 4, 3}, false, 3, 0, {{-1, -1, -1}, {-1, -1, -1}, {-1, -1, -1}}},
    {"EmptyRect", {2, 2, 2, 3}, false, 0, 0, {{-1, -1, -1}, {-1, -1, -1}, {-1, -1, -1}}},
};

class TransferRectClip : public ::testing::TestWithParam<ClipCase> {};
TEST_P(TransferRectClip, CopiesOnlyTheOverlap) {
  const ClipCase& c = GetParam();
  HostWorld src(PixelDepth::k8, 4, 3);
  HostWorld dst(PixelDepth::k8, 3, 3);
  for (A_long y = 0; y < 3; ++y)
    for (A_long x = 0; x < 4; ++x) src.At<PF_Pixel8>(x, y) = PF_Pixel8{255, static_cast<A_u_char>(y * 10 + x), 0, 0};
  for (A_long y = 0; y < 3; ++y)
    for (A_long x = 0; x < 3; ++x) dst.At<PF_Pixel8>(x, y) = PF_Pixel8{0xEE, 0xEE, 0xEE, 0xEE};
  const PF_CompositeMode mode = Mode(PF_Xfer_COPY);
  ASSERT_EQ(
      TransferRect(nullptr, PF_Quality_HI, PF_MF_Alpha_STRAIGHT, PF_Field_FRAME, c.whole_source ? nullptr : &c.src_rect,
                   src.world(), &mode, nullptr, c.dest_x, c.dest_y, dst.world()),
      PF_Err_NONE);
  for (A_long y = 0; y < 3; ++y) {
    for (A_long x = 0; x < 3; ++x) {
      const PF_Pixel8 got = dst.At<PF_Pixel8>(x, y);
      if (c.want[y][x] < 0) {
        EXPECT_EQ(got.red, 0xEE) << "untouched at " << x << "," << y;
      } else {
        EXPECT_EQ(got.red, c.want[y][x]) << "at " << x << "," << y;
        EXPECT_EQ(got.alpha, 255);
      }
    }
  }
}
INSTANTIATE_TEST_SUITE_P(Clipping, TransferRectClip, ::testing::ValuesIn(kClipCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TransferRectErrors, RefusesMismatchedDepthsAndUnknownModes) {
  HostWorld src8(PixelDepth::k8, 2, 2);
  HostWorld dst16(PixelDepth::k16, 2, 2);
  HostWorld dst8(PixelDepth::k8, 2, 2);
  const PF_CompositeMode add = Mode(PF_Xfer_ADD);
  const PF_CompositeMode multiply = Mode(PF_Xfer_MULTIPLY);
  EXPECT_EQ(TransferRect(nullptr, PF_Quality_HI, PF_MF_Alpha_STRAIGHT, PF_Field_FRAME, nullptr, src8.world(), &add,
                         nullptr, 0, 0, dst16.world()),
            PF_Err_BAD_CALLBACK_PARAM);
  EXPECT_EQ(TransferRect(nullptr, PF_Quality_HI, PF_MF_Alpha_STRAIGHT, PF_Field_FRAME, nullptr, src8.world(), &multiply,
                         nullptr, 0, 0, dst8.world()),
            PF_Err_BAD_CALLBACK_PARAM);
}

TEST(TransferRectFaults, InjectedFailureLeavesTheDestination) {
  HostSettings settings;
  settings.faults.Set(HostCallback::kTransferRect, FaultPlan{1, false, PF_Err_INTERRUPT_CANCEL});
  HostCommand command;
  command.settings = &settings;
  HostWorld src(PixelDepth::k8, 1, 1);
  HostWorld dst(PixelDepth::k8, 1, 1);
  src.At<PF_Pixel8>(0, 0) = PF_Pixel8{255, 255, 255, 255};
  const PF_CompositeMode add = Mode(PF_Xfer_ADD);
  EXPECT_EQ(TransferRect(&command, PF_Quality_HI, PF_MF_Alpha_STRAIGHT, PF_Field_FRAME, nullptr, src.world(), &add,
                         nullptr, 0, 0, dst.world()),
            PF_Err_INTERRUPT_CANCEL);
  EXPECT_EQ(dst.At<PF_Pixel8>(0, 0).red, 0);
  // The plan fails the first call only.
  EXPECT_EQ(TransferRect(&command, PF_Quality_HI, PF_MF_Alpha_STRAIGHT, PF_Field_FRAME, nullptr, src.world(), &add,
                         nullptr, 0, 0, dst.world()),
            PF_Err_NONE);
  EXPECT_EQ(dst.At<PF_Pixel8>(0, 0).red, 255);
}

// Fill: no colour and no rectangle clears everything; a colour goes into the clipped rectangle.
TEST(Fill, WithoutColourAndRectClearsTheWholeWorld) {
  HostWorld world(PixelDepth::kFloat, 3, 2);
  for (A_long y = 0; y < 2; ++y)
    for (A_long x = 0; x < 3; ++x) world.At<PF_PixelFloat>(x, y) = PF_PixelFloat{1, 2, 3, 4};
  ASSERT_EQ(Fill(nullptr, nullptr, nullptr, world.world()), PF_Err_NONE);
  for (A_long y = 0; y < 2; ++y) {
    for (A_long x = 0; x < 3; ++x) {
      const PF_PixelFloat p = world.At<PF_PixelFloat>(x, y);
      EXPECT_EQ(p.alpha, 0.0f);
      EXPECT_EQ(p.red, 0.0f);
      EXPECT_EQ(p.green, 0.0f);
      EXPECT_EQ(p.blue, 0.0f);
    }
  }
}

TEST(Fill, ColourGoesIntoTheClippedRectangleAtEachDepth) {
  const PF_Pixel8 colour{255, 1, 128, 0};
  const PF_Rect rect{-1, -1, 2, 2};  // clipped to columns and rows 0..1 of a 3 x 3 world
  HostWorld w8(PixelDepth::k8, 3, 3);
  HostWorld w16(PixelDepth::k16, 3, 3);
  HostWorld wf(PixelDepth::kFloat, 3, 3);
  ASSERT_EQ(Fill(nullptr, &colour, &rect, w8.world()), PF_Err_NONE);
  ASSERT_EQ(Fill(nullptr, &colour, &rect, w16.world()), PF_Err_NONE);
  ASSERT_EQ(Fill(nullptr, &colour, &rect, wf.world()), PF_Err_NONE);
  for (A_long y = 0; y < 3; ++y) {
    for (A_long x = 0; x < 3; ++x) {
      const bool inside = x < 2 && y < 2;
      ExpectPixel(w8.At<PF_Pixel8>(x, y), inside ? colour : PF_Pixel8{0, 0, 0, 0});
      // (c * 32768 + 128) / 255: 1 -> 129, 128 -> 16448, 255 -> 32768.
      ExpectPixel(w16.At<PF_Pixel16>(x, y), inside ? PF_Pixel16{32768, 129, 16448, 0} : PF_Pixel16{0, 0, 0, 0});
      ExpectPixel(wf.At<PF_PixelFloat>(x, y),
                  inside ? PF_PixelFloat{1.0f, 1.0f / 255.0f, 128.0f / 255.0f, 0} : PF_PixelFloat{0, 0, 0, 0});
    }
  }
}

}  // namespace
}  // namespace lumivane::test
