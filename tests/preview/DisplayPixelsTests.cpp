// The frame as the page draws it: RGBA bytes from the host's ARGB pixels at each depth, and the
// mean of each pixel box (colour weighted by alpha) when the frame is sent smaller than rendered.
// Expected bytes worked by hand.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "cli/preview/DisplayPixels.h"

namespace lumivane::test {
using namespace cli::preview;
namespace {

using standalone::HostWorld;
using standalone::PixelDepth;

std::vector<int> Bytes(const std::string& pixels) {
  std::vector<int> bytes;
  for (const char c : pixels) bytes.push_back(static_cast<std::uint8_t>(c));
  return bytes;
}

// 3 x 3 pixels at 1/2: a full box, a box one pixel wide, one pixel high, and a lone corner.
TEST(DisplayPixels, EachBoxBecomesTheRoundedMeanOfItsPixels) {
  HostWorld world(PixelDepth::k8, 3, 3);
  const A_u_char red[3][3] = {{10, 11, 200}, {12, 14, 201}, {7, 8, 9}};
  for (A_long y = 0; y < 3; ++y) {
    for (A_long x = 0; x < 3; ++x) world.At<PF_Pixel8>(x, y) = PF_Pixel8{255, red[y][x], 0, static_cast<A_u_char>(x)};
  }
  world.At<PF_Pixel8>(0, 0).alpha = 0;
  // Red: (10+11+12+14)/4 = 11.75 -> 12; (200+201)/2 = 200.5 -> 201; (7+8)/2 = 7.5 -> 8; 9.
  // Blue is the column: (0+1)/2 = 0.5 -> 1; 2; 0.5 -> 1; 2. Alpha: (0+3*255)/4 = 191.25 -> 191.
  EXPECT_EQ(Bytes(DisplayPixels(world, 0.0, {1, 2})),
            (std::vector<int>{12, 0, 1, 191, 201, 0, 2, 255, 8, 0, 1, 255, 9, 0, 2, 255}));
}

// The world's colour is straight: in a box, each pixel's colour counts by its alpha, so the colour
// kept in a transparent pixel does not tint its neighbours, and a box with no coverage is black.
TEST(DisplayPixels, BoxColourIsWeightedByAlpha) {
  HostWorld world(PixelDepth::k8, 4, 2);
  for (A_long y = 0; y < 2; ++y) {
    world.At<PF_Pixel8>(0, y) = PF_Pixel8{255, 240, 120, 60};  // opaque orange
    world.At<PF_Pixel8>(1, y) = PF_Pixel8{0, 255, 255, 255};   // transparent, white kept
    world.At<PF_Pixel8>(2, y) = PF_Pixel8{0, 255, 255, 255};
    world.At<PF_Pixel8>(3, y) = PF_Pixel8{0, 10, 20, 30};
  }
  world.At<PF_Pixel8>(0, 1).alpha = 85;  // a third as much orange in the lower row
  // Left box: alpha (255 + 85) / 4 = 85; colour (240 x 255 + 240 x 85) / 340 = 240, and so on.
  // The plain mean would give (240 x 2 + 255 x 2) / 4 = 247.5 for red. Right box: no coverage.
  EXPECT_EQ(Bytes(DisplayPixels(world, 0.0, {1, 2})), (std::vector<int>{240, 120, 60, 85, 0, 0, 0, 0}));
}

// At 2/3 (3 x 1 pixels to 2 x 1) the boxes start at floor(i x 3 / 2): columns 0 and 1 to 2.
TEST(DisplayPixels, ScalesBetweenHalfAndWholeTakeBoxesOfOneOrTwoPixels) {
  HostWorld world(PixelDepth::k8, 3, 1);
  world.At<PF_Pixel8>(0, 0) = PF_Pixel8{255, 10, 20, 30};
  world.At<PF_Pixel8>(1, 0) = PF_Pixel8{255, 100, 0, 0};
  world.At<PF_Pixel8>(2, 0) = PF_Pixel8{255, 201, 0, 0};
  // Red: 10 alone; (100 + 201) / 2 = 150.5 -> 151.
  EXPECT_EQ(Bytes(DisplayPixels(world, 0.0, {2, 3})), (std::vector<int>{10, 20, 30, 255, 151, 0, 0, 255}));
}

TEST(DisplayPixels, WholeScaleKeepsEveryPixelInRgbaOrder) {
  HostWorld world(PixelDepth::k8, 2, 1);
  world.At<PF_Pixel8>(0, 0) = PF_Pixel8{1, 2, 3, 4};
  world.At<PF_Pixel8>(1, 0) = PF_Pixel8{5, 6, 7, 8};
  EXPECT_EQ(Bytes(DisplayPixels(world, 0.0)), (std::vector<int>{2, 3, 4, 1, 6, 7, 8, 5}));
}

// 16-bit: the mean at 16 bits, then 0..32768 to 0..255 rounded.
TEST(DisplayPixels, SixteenBitBoxesAreAveragedBeforeTheyBecomeEightBits) {
  HostWorld world(PixelDepth::k16, 2, 1);
  world.At<PF_Pixel16>(0, 0) = PF_Pixel16{32768, 32768, 0, 1};
  world.At<PF_Pixel16>(1, 0) = PF_Pixel16{32768, 0, 0, 2};
  // Red 16384 -> 16384 * 255 / 32768 = 127.5 -> 128; blue (1+2)/2 = 1.5 -> 2 -> 0.016 -> 0.
  EXPECT_EQ(Bytes(DisplayPixels(world, 0.0, {1, 2})), (std::vector<int>{128, 0, 0, 255}));
}

// Float: the mean, then the exposure on the colour (never on alpha), clamped and rounded.
TEST(DisplayPixels, FloatBoxesTakeTheExposureAfterTheMean) {
  HostWorld world(PixelDepth::kFloat, 2, 1);
  world.At<PF_PixelFloat>(0, 0) = PF_PixelFloat{0.5f, 0.25f, 0.5f, 2.0f};
  world.At<PF_PixelFloat>(1, 0) = PF_PixelFloat{0.5f, 0.5f, 0.0f, 2.0f};
  // Channels become c x 255 + 0.5, truncated. One stop doubles: red 0.375 -> 0.75 -> 191.75 -> 191;
  // green 0.25 -> 0.5 -> 128; blue 4 -> 255; alpha stays 0.5 -> 128.
  EXPECT_EQ(Bytes(DisplayPixels(world, 1.0, {1, 2})), (std::vector<int>{191, 128, 255, 128}));
  // At no exposure: red 96.125 -> 96; green 64.25 -> 64; blue 2 -> 255.
  EXPECT_EQ(Bytes(DisplayPixels(world, 0.0, {1, 2})), (std::vector<int>{96, 64, 255, 128}));
}

}  // namespace
}  // namespace lumivane::test
