/*
 * Sends known pixels through image files in both directions and compares the results exactly. For
 * reading, a test writes raw samples with a helper or the image library and loads them with
 * ReadImageFile; for writing, it fills an image or world, saves it and inspects the stored
 * samples. The expected values follow two rules: pixels in memory hold straight colour whatever
 * the file stores, and integer depths are rescaled with rounding to nearest. Large pictures repeat
 * this over several bands of rows, and the last tests check refusals made by ProbeImageFile.
 */
#include <gtest/gtest.h>

#include <OpenImageIO/imageio.h>
#include <cstdint>

#include "cli/CliError.h"
#include "cli/ImageFiles.h"
#include "cli/ImageLimits.h"
#include "tests/support/CliErrorOf.h"
#include "tests/support/TestFiles.h"

namespace lumivane::test {
using namespace cli;
namespace {

using standalone::Image;
using standalone::PixelDepth;

// Alpha comes first here, as in the host's pixel structs, while the raw sample lists of the files
// run red, green, blue, alpha.
void ExpectPixel(const PF_Pixel8& p, int a, int r, int g, int b, const std::string& what) {
  EXPECT_EQ(p.alpha, a) << what;
  EXPECT_EQ(p.red, r) << what;
  EXPECT_EQ(p.green, g) << what;
  EXPECT_EQ(p.blue, b) << what;
}

TEST(ReadImageFile, StraightAlphaReachesTheLayerUnchanged) {
  ScratchFolder folder;
  for (const char* name : {"straight.png", "straight.tif"}) {
    const std::string path = folder.File(name);
    WriteRawImage(path, RawImage{2, 1, 4, {200, 100, 50, 128, 90, 80, 70, 0}}, SampleType::kUint8, true);
    const Image image = ReadImageFile(path, PixelDepth::k8);
    // Premultiplying on the way in would halve the first pixel's colour and zero the second's.
    ExpectPixel(image.At<PF_Pixel8>(0, 0), 128, 200, 100, 50, name);
    ExpectPixel(image.At<PF_Pixel8>(1, 0), 0, 90, 80, 70, name);
  }
}

// Grey is copied into all three colours, and a file without alpha becomes opaque (255). With two
// channels the second is alpha, not green.
TEST(ReadImageFile, GreyAndRgbFilesAreExpanded) {
  ScratchFolder folder;
  struct Case {
    int channels;
    std::vector<float> samples;
    int a, r, g, b;
  } const cases[] = {
      {1, {77}, 255, 77, 77, 77},
      {2, {77, 128}, 128, 77, 77, 77},
      {3, {10, 20, 30}, 255, 10, 20, 30},
      {4, {10, 20, 30, 40}, 40, 10, 20, 30},
  };
  for (const Case& c : cases) {
    const std::string path = folder.File("channels" + std::to_string(c.channels) + ".png");
    WriteRawImage(path, RawImage{1, 1, c.channels, c.samples}, SampleType::kUint8, true);
    ExpectPixel(ReadImageFile(path, PixelDepth::k8).At<PF_Pixel8>(0, 0), c.a, c.r, c.g, c.b,
                std::to_string(c.channels) + " channels");
  }
}

TEST(ReadImageFile, SixteenBitFilesBecomeHostSixteenBit) {
  ScratchFolder folder;
  const std::string path = folder.File("deep.png");
  WriteRawImage(path, RawImage{1, 1, 4, {65535, 1, 32767, 65534}}, SampleType::kUint16, true);
  EXPECT_EQ(ProbeImageFile(path).natural_depth, PixelDepth::k16);
  // The file's 0..65535 maps to the host's 0..32768 with rounding: 1 is 0.500008 and becomes 1,
  // 32767 is 16383.75 and becomes 16384, and 65534 is 32767.4999 and becomes 32767, so only a full
  // 65535 reaches 32768.
  const PF_Pixel16 p = ReadImageFile(path, PixelDepth::k16).At<PF_Pixel16>(0, 0);
  EXPECT_EQ(p.red, 32768);
  EXPECT_EQ(p.green, 1);
  EXPECT_EQ(p.blue, 16384);
  EXPECT_EQ(p.alpha, 32767);
}

TEST(ReadImageFile, PremultipliedFilesAreUnpremultipliedOnTheWayIn) {
  ScratchFolder folder;
  // OpenEXR always stores premultiplied colour; a TIFF does when its alpha is marked associated.
  for (const char* name : {"associated.exr", "associated.tif"}) {
    const std::string path = folder.File(name);
    // Stored colour already multiplied by alpha; a pixel without coverage stores zero colour.
    WriteRawImage(path, RawImage{3, 1, 4, {0.25f, 0.125f, 0.5f, 0.5f, 0.0f, 0.0f, 0.0f, 0.0f, 3.0f, 1.5f, 0.0f, 2.0f}},
                  SampleType::kFloat, false);
    EXPECT_EQ(ProbeImageFile(path).natural_depth, PixelDepth::kFloat) << name;
    const Image image = ReadImageFile(path, PixelDepth::kFloat);
    // The samples are chosen so that dividing by alpha is exact in binary (0.25 / 0.5 = 0.5),
    // which is why exact comparison works.
    const PF_PixelFloat p = image.At<PF_PixelFloat>(0, 0);
    EXPECT_EQ(p.red, 0.5f) << name;
    EXPECT_EQ(p.green, 0.25f) << name;
    EXPECT_EQ(p.blue, 1.0f) << name;
    EXPECT_EQ(p.alpha, 0.5f) << name;
    // Alpha 0 must not be used as a divisor: 0 / 0 would give NaN instead of the 0 expected here.
    const PF_PixelFloat empty = image.At<PF_PixelFloat>(1, 0);
    EXPECT_EQ(empty.red, 0.0f) << name;
    EXPECT_EQ(empty.alpha, 0.0f) << name;
    const PF_PixelFloat bright = image.At<PF_PixelFloat>(2, 0);  // alpha above 1 kept, colour divided by it
    EXPECT_EQ(bright.red, 1.5f) << name;
    EXPECT_EQ(bright.green, 0.75f) << name;
    EXPECT_EQ(bright.alpha, 2.0f) << name;
    // At 8 bits: 0.5 -> 128, 0.25 -> 64 (63.75 rounded), 1.0 -> 255.
    ExpectPixel(ReadImageFile(path, PixelDepth::k8).At<PF_Pixel8>(0, 0), 128, 128, 64, 255, name);
  }
}

TEST(WriteImageFile, ExrStoresPremultipliedPngStoresStraight) {
  ScratchFolder folder;
  Image image(PixelDepth::kFloat, 2, 1);
  image.At<PF_PixelFloat>(0, 0) = PF_PixelFloat{0.5f, 0.8f, 0.2f, 1.0f};
  image.At<PF_PixelFloat>(1, 0) = PF_PixelFloat{3.5f, 0.5f, 0.25f, 0.0f};

  const std::string exr = folder.File("out.exr");
  WriteImageFile(image, exr, OutputFormat{"openexr", 32, AlphaStorage::kPremultiplied});
  const RawImage stored = ReadRawImage(exr);
  ASSERT_EQ(stored.channels, 4);
  // The structs above list alpha first, so the first pixel is red 0.8 at alpha 0.5. The second
  // shows that alpha 3.5 is not clamped to 1 before multiplying: red 0.5 is stored as 1.75.
  const std::vector<float> expected = {0.8f * 0.5f, 0.2f * 0.5f, 0.5f, 0.5f, 0.5f * 3.5f, 0.25f * 3.5f, 0.0f, 3.5f};
  EXPECT_EQ(stored.samples, expected);
  // ... and back through the reader as the straight colour.
  const PF_PixelFloat back = ReadImageFile(exr, PixelDepth::kFloat).At<PF_PixelFloat>(1, 0);
  EXPECT_EQ(back.red, 0.5f);
  EXPECT_EQ(back.alpha, 3.5f);

  Image eight(PixelDepth::k8, 1, 1);
  eight.At<PF_Pixel8>(0, 0) = PF_Pixel8{64, 200, 100, 50};
  const std::string png = folder.File("out.png");
  WriteImageFile(eight, png, OutputFormat{"png", 8, AlphaStorage::kStraight});
  const RawImage straight = ReadRawImage(png);
  EXPECT_TRUE(straight.unassociated_attribute);
  // Multiplied by alpha, red 200 would have been stored as about 50 (200 * 64 / 255).
  EXPECT_EQ(straight.samples, (std::vector<float>{200, 100, 50, 64}));
}

TEST(WriteImageFile, ChannelDepthConversions) {
  ScratchFolder folder;
  // Samples sit on both sides of the 8-bit rounding steps: 64 * 255 / 32768 is 0.498 and gives 0,
  // 65 gives 0.506 and so 1; near the top 32703 gives 254 and 32704 gives 255. The last pixel has
  // alpha 0 yet must keep its colour, since these files store it straight.
  Image sixteen(PixelDepth::k16, 3, 1);
  sixteen.At<PF_Pixel16>(0, 0) = PF_Pixel16{32768, 16384, 1, 0};
  sixteen.At<PF_Pixel16>(1, 0) = PF_Pixel16{32767, 64, 65, 32704};
  sixteen.At<PF_Pixel16>(2, 0) = PF_Pixel16{0, 32768, 32703, 8192};
  struct Case {
    const char* name;
    const char* format_name;
    int bits;
    std::vector<float> samples;
  };
  // In the 32-bit case each value is divided by 32768, a power of two, so no rounding occurs.
  const std::vector<Case> cases = {
      {"s16.png", "png", 16, {32768, 2, 0, 65535, 128, 130, 65407, 65533, 65535, 65405, 16384, 0}},
      {"s8.png", "png", 8, {128, 0, 0, 255, 0, 1, 255, 255, 255, 254, 64, 0}},
      {"s32.tif",
       "tiff",
       32,
       {0.5f, 1.0f / 32768.0f, 0.0f, 1.0f, 64.0f / 32768.0f, 65.0f / 32768.0f, 32704.0f / 32768.0f, 32767.0f / 32768.0f,
        1.0f, 32703.0f / 32768.0f, 0.25f, 0.0f}},
  };
  for (const Case& c : cases) {
    const std::string path = folder.File(c.name);
    WriteImageFile(sixteen, path, OutputFormat{c.format_name, c.bits, AlphaStorage::kStraight});
    EXPECT_EQ(ReadRawImage(path).samples, c.samples) << c.name;
  }
}

// Files and worlds of several bands of rows (a band is about a quarter of a million pixels, so a
// 4099-pixel row gives 64-row bands and 150 rows end in a short band).
constexpr int kTallWidth = 4099;
constexpr int kTallHeight = 150;

// Colour channel k of pixel (x, y), exact in float: a multiple of 1/256.
float TallColour(int x, int y, int k) { return static_cast<float>((x * 3 + y * 7 + k * 50) % 256) / 256.0f; }
// Both alphas are powers of two, so multiplying a colour by one and dividing again loses nothing.
// The products are multiples of 1/512 below 1 and fit the 11 significant bits of a half float.
float TallAlpha(int x, int y) { return (x + y) % 2 == 0 ? 1.0f : 0.5f; }
// Rows must not repeat, or a band put in the wrong place could pass. Moving d rows adds 257 * d
// modulo 65536 here and 7 * d modulo 256 in TallColour; neither is 0 for d below 256, so keep the
// height within 256 rows.
std::uint16_t TallFile16(int x, int y, int k) {
  return static_cast<std::uint16_t>((x * 31 + y * 257 + k * 1000) % 65536);
}

// The files are written straight through the image library, because the cases set tiles, a shifted
// data window and extra channels.
TEST(ReadImageFile, TallFilesAreReadBandByBandIntoEveryRow) {
  ScratchFolder folder;
  struct Case {
    const char* name;
    std::vector<std::string> channel_names;             // alpha named "A"
    bool sixteen_bit;                                   // else float, premultiplied
    int tile_width, tile_height;                        // 0: scanlines
    int origin_x, origin_y;                             // the data window's corner
    OIIO::TypeDesc float_type = OIIO::TypeDesc::FLOAT;  // of a float file's channels
  } const cases[] = {
      {"scanlines16.tif", {"R", "G", "B", "A"}, true, 0, 0, 0, 0},
      {"tiled.exr", {"R", "G", "B", "A"}, false, 64, 48, 5, -3},
      // Colour and alpha six channels apart are read one channel at a time.
      {"spread.exr", {"R", "G", "B", "X", "Y", "A"}, false, 0, 0, 0, 0},
      // Half floats, widened by the reader itself (every sample here is exact in half), in bands
      // read on several threads; as scanlines, tiles, and spread apart.
      {"half.exr", {"R", "G", "B", "A"}, false, 0, 0, 0, 0, OIIO::TypeDesc::HALF},
      {"half-tiled.exr", {"R", "G", "B", "A"}, false, 64, 48, 5, -3, OIIO::TypeDesc::HALF},
      {"half-spread.exr", {"R", "G", "B", "X", "Y", "A"}, false, 0, 0, 0, 0, OIIO::TypeDesc::HALF},
  };
  for (const Case& c : cases) {
    const int channels = static_cast<int>(c.channel_names.size());
    const int alpha_channel = channels - 1;
    OIIO::ImageSpec spec(kTallWidth, kTallHeight, channels, c.sixteen_bit ? OIIO::TypeDesc::UINT16 : c.float_type);
    spec.channelnames = c.channel_names;
    spec.alpha_channel = alpha_channel;
    // The data window and the full window move together, so the picture has no border. With a
    // corner at (5, -3), that file position must still arrive as pixel (0, 0) of the image.
    spec.x = c.origin_x;
    spec.y = c.origin_y;
    spec.full_x = c.origin_x;
    spec.full_y = c.origin_y;
    spec.tile_width = c.tile_width;
    spec.tile_height = c.tile_height;
    // Tells the library that the colour is straight; otherwise the TIFF would be marked as holding
    // associated alpha.
    if (c.sixteen_bit) spec.attribute("oiio:UnassociatedAlpha", 1);
    std::vector<std::uint16_t> words;
    std::vector<float> floats;
    for (int y = 0; y < kTallHeight; ++y) {
      for (int x = 0; x < kTallWidth; ++x) {
        for (int ch = 0; ch < channels; ++ch) {
          // The patterns know alpha as channel 3, wherever the file keeps it: in the six-channel
          // files index 5 becomes 3.
          const int k = ch == alpha_channel ? 3 : ch;
          if (c.sixteen_bit) {
            words.push_back(TallFile16(x, y, k));
          } else {
            // The extra channels hold 9, which no real sample reaches, so picking up a wrong
            // channel cannot go unnoticed.
            floats.push_back(ch == alpha_channel ? TallAlpha(x, y)
                             : ch < 3            ? TallColour(x, y, k) * TallAlpha(x, y)
                                                 : 9.0f);
          }
        }
      }
    }
    const std::string path = folder.File(c.name);
    auto writer = OIIO::ImageOutput::create(path);
    ASSERT_TRUE(writer) << c.name;
    // Float data is handed over for half files too, and the library narrows it. The file must be
    // closed before it is read back, so that everything is on disk.
    ASSERT_TRUE(writer->open(path, spec) &&
                (c.sixteen_bit ? writer->write_image(OIIO::TypeDesc::UINT16, words.data())
                               : writer->write_image(OIIO::TypeDesc::FLOAT, floats.data())) &&
                writer->close())
        << c.name << ": " << writer->geterror();

    const Image image = ReadImageFile(path, c.sixteen_bit ? PixelDepth::k16 : PixelDepth::kFloat);
    ASSERT_EQ(image.width(), kTallWidth) << c.name;
    ASSERT_EQ(image.height(), kTallHeight) << c.name;
    // Stops after three bad pixels, as one fault in a band could otherwise print hundreds of
    // thousands of failures.
    int wrong = 0;
    for (int y = 0; y < kTallHeight && wrong < 3; ++y) {
      for (int x = 0; x < kTallWidth && wrong < 3; ++x) {
        float expected[4];
        float got[4];
        if (c.sixteen_bit) {
          // Adding 32767 before the division rounds to nearest: 1000 gives 32800767 / 65535 = 500.
          // The largest sum, for 65535, is 2^31 - 1 and fits the unsigned 32-bit arithmetic.
          for (int k = 0; k < 4; ++k)
            expected[k] = static_cast<float>((std::uint32_t{TallFile16(x, y, k)} * 32768u + 32767u) / 65535u);
          const PF_Pixel16 p = image.At<PF_Pixel16>(x, y);
          got[0] = p.red, got[1] = p.green, got[2] = p.blue, got[3] = p.alpha;
        } else {
          // Straight colour is expected although the file holds it multiplied, so the reader must
          // have divided by alpha.
          for (int k = 0; k < 3; ++k) expected[k] = TallColour(x, y, k);
          expected[3] = TallAlpha(x, y);
          const PF_PixelFloat p = image.At<PF_PixelFloat>(x, y);
          got[0] = p.red, got[1] = p.green, got[2] = p.blue, got[3] = p.alpha;
        }
        for (int k = 0; k < 4; ++k) {
          if (got[k] != expected[k]) {
            ADD_FAILURE() << c.name << " pixel (" << x << ", " << y << ") channel " << k << ": " << got[k]
                          << " instead of " << expected[k];
            ++wrong;
            break;
          }
        }
      }
    }
  }
}

TEST(WriteWorldFile, TallWorldsAreWrittenBandByBand) {
  ScratchFolder folder;
  struct Case {
    const char* name;
    PixelDepth depth;
    OutputFormat format;
  } const cases[] = {
      {"tall16.png", PixelDepth::k16, OutputFormat{"png", 16, AlphaStorage::kStraight}},
      {"tall.exr", PixelDepth::kFloat, OutputFormat{"openexr", 32, AlphaStorage::kPremultiplied}},
      // Half floats, converted by the writer itself row by row (every sample here is exact in half).
      {"tall-half.exr", PixelDepth::kFloat, OutputFormat{"openexr", 16, AlphaStorage::kPremultiplied}},
  };
  for (const Case& c : cases) {
    standalone::HostWorld world(c.depth, kTallWidth, kTallHeight);
    for (int y = 0; y < kTallHeight; ++y) {
      for (int x = 0; x < kTallWidth; ++x) {
        if (c.depth == PixelDepth::k16) {
          // Host 16-bit values 0..32768 from the file pattern.
          world.At<PF_Pixel16>(x, y) = PF_Pixel16{
              static_cast<A_u_short>(TallFile16(x, y, 3) / 2), static_cast<A_u_short>(TallFile16(x, y, 0) / 2),
              static_cast<A_u_short>(TallFile16(x, y, 1) / 2), static_cast<A_u_short>(TallFile16(x, y, 2) / 2)};
        } else {
          // The world holds straight colour; multiplying by alpha for the EXR is left to the
          // writer.
          world.At<PF_PixelFloat>(x, y) =
              PF_PixelFloat{TallAlpha(x, y), TallColour(x, y, 0), TallColour(x, y, 1), TallColour(x, y, 2)};
        }
      }
    }
    const std::string path = folder.File(c.name);
    WriteWorldFile(world, path, c.format);
    // ReadRawImage delivers floats for either type, and these samples are exact in both, so the
    // values alone could not show that half was stored. The type is therefore read from the file's
    // own header.
    if (c.format.format_name == "openexr") {
      const std::unique_ptr<OIIO::ImageInput> written = OIIO::ImageInput::open(path);
      ASSERT_TRUE(written) << c.name;
      EXPECT_EQ(written->spec().format, c.format.bits == 16 ? OIIO::TypeDesc::HALF : OIIO::TypeDesc::FLOAT) << c.name;
    }
    const RawImage stored = ReadRawImage(path);
    ASSERT_EQ(stored.width, kTallWidth) << c.name;
    ASSERT_EQ(stored.height, kTallHeight) << c.name;
    ASSERT_EQ(stored.channels, 4) << c.name;
    int wrong = 0;
    for (int y = 0; y < kTallHeight && wrong < 3; ++y) {
      for (int x = 0; x < kTallWidth && wrong < 3; ++x) {
        for (int k = 0; k < 4; ++k) {
          float expected = 0.0f;
          if (c.depth == PixelDepth::k16) {
            // Repeats the halving used to fill the world, then scales back to 0..65535 with
            // rounding. A pattern value of 1000 becomes host 500 and then (500 * 65535 + 16384) /
            // 32768 = 1000.
            const std::uint32_t host = TallFile16(x, y, k) / 2u;
            expected = static_cast<float>((host * 65535u + 16384u) / 32768u);
          } else {
            expected = k == 3 ? TallAlpha(x, y) : TallColour(x, y, k) * TallAlpha(x, y);
          }
          const float got = stored.samples[(static_cast<std::size_t>(y) * kTallWidth + x) * 4 + k];
          if (got != expected) {
            ADD_FAILURE() << c.name << " pixel (" << x << ", " << y << ") channel " << k << ": " << got
                          << " instead of " << expected;
            ++wrong;
            // Leaves only the channel loop, so a pixel with several wrong channels counts once
            // towards the three.
            break;
          }
        }
      }
    }
  }
}

// The files consist of a PNG header without pixels, so the refusal has to come from the declared
// size. The first two cases break the limit on one side each; 20000 x 20000 keeps both sides legal
// but declares 400000000 pixels, above 268435456.
TEST(ProbeImageFile, RefusesDeclaredSizesBeyondTheLimits) {
  ScratchFolder folder;
  struct Case {
    std::uint32_t width, height;
  } const cases[] = {{40000, 1}, {1, 32769}, {20000, 20000}};
  for (const Case& c : cases) {
    const std::string path = folder.File("huge.png");
    WriteBytes(path, PngHeaderOnly(c.width, c.height));
    const std::string message = CliErrorOf([&] { ProbeImageFile(path); });
    EXPECT_TRUE(Contains(message, "too large (" + std::to_string(c.width) + " x " + std::to_string(c.height) + ")"))
        << message;
    // Both limits are named, whichever of them was exceeded.
    EXPECT_TRUE(Contains(message, "32768 pixels per side and 268435456 (2^28) pixels")) << message;
  }
}

// Each kind of unusable path has its own message: nothing there, a folder, or a file whose content
// is no image despite its .png name.
TEST(ProbeImageFile, MissingFoldersAndNonImagesAreNamed) {
  ScratchFolder folder;
  WriteBytes(folder.File("junk.png"), "this is not a picture");
  struct Case {
    std::string path;
    const char* message;
  } const cases[] = {
      {folder.File("absent.png"), "does not exist"},
      {folder.path().string(), "is a folder"},
      {folder.File("junk.png"), "cannot read input"},
  };
  for (const Case& c : cases) {
    const std::string message = CliErrorOf([&] { ProbeImageFile(c.path); });
    EXPECT_TRUE(Contains(message, c.message)) << c.path << ": " << message;
  }
}

}  // namespace
}  // namespace lumivane::test
