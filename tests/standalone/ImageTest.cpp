/*
 * Moves pixels between a tightly packed Image and a HostWorld with padded rows, and checks that
 * depth, size, origin and pixels survive at all three depths. RoundTrip marks a few pixels in an
 * image, goes through WorldFromImage and ImageFromWorld, and compares the result with the start.
 * The other tests pin down what this relies on: a zeroed start, checked access, and an equality
 * that covers depth and size as well as pixels.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "standalone/image/Image.h"
#include "tests/support/PixelCompare.h"

namespace lumivane::test {
using namespace standalone;
namespace {

TEST(Image, StartsTransparentBlackAndChecksAccess) {
  Image image(PixelDepth::k16, 3, 2);
  EXPECT_EQ(image.At<PF_Pixel16>(2, 1), (PF_Pixel16{0, 0, 0, 0}));
  image.At<PF_Pixel16>(2, 1) = {32768, 1, 2, 3};
  // Pixels are packed row by row: (2, 1) in a width of 3 is 1 * 3 + 2 = 5.
  EXPECT_EQ(image.Pixels<PF_Pixel16>()[5], (PF_Pixel16{32768, 1, 2, 3}));
  EXPECT_THROW(image.At<PF_Pixel16>(3, 0), std::out_of_range);
  EXPECT_THROW(image.At<PF_Pixel16>(0, -1), std::out_of_range);
  EXPECT_THROW(image.At<PF_Pixel8>(0, 0), std::invalid_argument);
  EXPECT_THROW(image.Pixels<PF_PixelFloat>(), std::invalid_argument);
  EXPECT_THROW(Image(PixelDepth::k8, -1, 2), std::invalid_argument);
}

// Row padding of the world must neither leak into the image nor shift its rows.
template <class Pixel>
void RoundTrip(PixelDepth depth, Pixel a, Pixel b) {
  Image image(depth, 5, 3);
  image.At<Pixel>(0, 0) = a;
  image.At<Pixel>(4, 2) = b;
  image.At<Pixel>(1, 1) = b;
  const HostWorld world = WorldFromImage(image, -7, 11);
  EXPECT_EQ(world.depth(), depth);
  EXPECT_EQ(world.width(), 5);
  EXPECT_EQ(world.height(), 3);
  EXPECT_EQ(world.world()->origin_x, -7);
  EXPECT_EQ(world.world()->origin_y, 11);
  EXPECT_EQ(world.At<Pixel>(0, 0), a);
  EXPECT_EQ(world.At<Pixel>(4, 2), b);
  EXPECT_EQ(world.At<Pixel>(1, 1), b);
  EXPECT_EQ(world.At<Pixel>(2, 1), Pixel{});
  EXPECT_TRUE(ImageFromWorld(world) == image);
}

TEST(Image, RoundTripThroughAWorld) {
  RoundTrip<PF_Pixel8>(PixelDepth::k8, {255, 1, 2, 3}, {4, 5, 6, 7});
  RoundTrip<PF_Pixel16>(PixelDepth::k16, {32768, 1, 2, 3}, {4, 5, 6, 32767});
  RoundTrip<PF_PixelFloat>(PixelDepth::kFloat, {1.0f, 0.1f, 2.5f, -0.0f}, {0.25f, 3.0f, 0.0f, 1e-30f});
}

TEST(Image, EmptyImages) {
  // A size with one zero side keeps its other side through the round trip, so 0 x 4 does not turn
  // into 0 x 0.
  for (auto [w, h] : {std::pair{0, 0}, std::pair{0, 4}, std::pair{3, 0}}) {
    const Image image(PixelDepth::kFloat, w, h);
    EXPECT_TRUE(image.empty());
    const HostWorld world = WorldFromImage(image);
    EXPECT_EQ(world.width(), w);
    EXPECT_EQ(world.height(), h);
    EXPECT_TRUE(ImageFromWorld(world) == image);
  }
}

TEST(Image, EqualityComparesDepthSizeAndPixels) {
  Image a(PixelDepth::k8, 2, 2), b(PixelDepth::k8, 2, 2);
  EXPECT_TRUE(a == b);
  b.At<PF_Pixel8>(1, 1).blue = 1;
  EXPECT_FALSE(a == b);
  // 4 x 1 holds as many zero pixels as 2 x 2, so only the size tells them apart.
  EXPECT_FALSE(a == Image(PixelDepth::k8, 4, 1));
  EXPECT_FALSE(a == Image(PixelDepth::k16, 2, 2));
}

}  // namespace
}  // namespace lumivane::test
