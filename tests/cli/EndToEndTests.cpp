// The built lumivane executable on small real files.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "generated/Version.h"
#include "tests/support/CliErrorOf.h"
#include "tests/support/RayReference.h"
#include "tests/support/TestFiles.h"

namespace lumivane::test {
using namespace cli;
namespace {

// The sample formulas, the reference geometry and the pixel indexing all use this size. The centre
// 20,15 in the timing tests is the middle of a 40 by 30 layer.
constexpr int kWidth = 40;
constexpr int kHeight = 30;

// --- the reference (tests/support/RayReference.h) at draft quality, and the command's flags ---

// Panel values of the reference renders (Transfer Mode none, Allow Brightening off).
RayControls ReferenceControls(bool square) {
  // Each number here must survive being printed by ControlFlags and parsed into fixed point
  // without loss. 17.5 and 12.25 do, as their fractions are sums of powers of two.
  RayControls c;
  c.radius = 400;
  c.softness = 30;
  c.intensity = 150;
  c.center_x = 17.5;
  c.center_y = 12.25;
  c.direction = 30;
  c.square = square;
  return c;
}

// The command's flags for the same controls, so that the render and its reference cannot part.
std::vector<std::string> ControlFlags(const RayControls& c) {
  // A default stream prints six significant digits, enough for 12.25 or 400. A control value that
  // needs more digits would reach the command rounded, and the render would no longer match a
  // reference computed from the full value.
  const auto number = [](double v) {
    std::ostringstream text;
    text << v;
    return text.str();
  };
  // Transfer mode and brightening are fixed text because ReferenceControls sets no field for them,
  // yet the reference holds only with these two settings. The other controls come from c.
  return {"--quality",
          "draft",
          "--quiet",
          "--set",
          "transfer-mode=none",
          "--set",
          "allow-brightening=off",
          "--set",
          "radius=" + number(c.radius),
          "--set",
          "warp-softness=" + number(c.softness),
          "--set",
          "intensity=" + number(c.intensity),
          "--set",
          "center=" + number(c.center_x) + "," + number(c.center_y),
          "--set",
          "direction=" + number(c.direction),
          "--set",
          std::string("shape=") + (c.square ? "square" : "round")};
}

// A layer in host units: alpha, red, green, blue per pixel (floats hold integer values for 8/16-bit).
using Layer = std::vector<std::array<float, 4>>;

// Expected output pixels in host units (alpha then colour), for a render depth's maximum.
Layer ExpectedRays(const Layer& layer, const RayControls& controls, int depth) {
  // Works backwards from the output: for each output pixel the lookup names one source pixel and a
  // factor f. The source alpha times f and the intensity becomes the new alpha, and the source
  // colour is carried over unchanged.
  const RayGeometry g = RayGeometryOf(controls, kWidth, kHeight);
  Layer out(layer.size());
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const RayLookup l = RayLookupOf(g, x, y);
      std::array<float, 4> s{0, 0, 0, 0};
      // A lookup outside the layer keeps the zeros set above, so it yields transparent black and
      // never indexes past the layer's ends.
      if (l.px >= 0 && l.px < kWidth && l.py >= 0 && l.py < kHeight) s = layer[l.py * kWidth + l.px];
      // The two multiplications stay in this order, since the results are compared exactly and
      // float products can differ in the last bit when regrouped.
      const float weighted = s[0] * l.f;
      const float a = weighted * g.intensity;
      float alpha = a;
      if (depth != 32) {
        // Full scale at 16 bits is 32768 in host units, not 65535. A depth of 32 skips this block,
        // so float alpha may exceed 1.
        const float max = depth == 8 ? 255.0f : 32768.0f;
        // Fractions are cut off, not rounded: 254.9 becomes 254. Writing the test as !(a > 0) also
        // sends NaN to 0, which a <= 0 would let through.
        alpha = !(a > 0) ? 0.0f : a >= max ? max : std::trunc(a);
      }
      out[y * kWidth + x] = {alpha, s[1], s[2], s[3]};
    }
  }
  return out;
}

// --- the files of the round trips ---

std::int64_t Rounded(std::int64_t num, std::int64_t den) { return (2 * num + den) / (2 * den); }

// Straight file samples R, G, B, A of the test layer, with varied alpha (some 0, some full).
RawImage TestLayerFile(SampleType type) {
  // Samples are interleaved R, G, B, A, row by row. Integer types hold whole numbers at the file's
  // own scale, 0 to 255 or 0 to 65535, and floats hold the values themselves.
  RawImage image{kWidth, kHeight, 4, {}};
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      if (type == SampleType::kUint8) {
        // The added 512 keeps the blue sum positive before the remainder is taken: at x = 0, y =
        // 29 it is 255 - 319 + 512 = 448. Without it the remainder could be negative, which no
        // 8-bit sample can hold.
        image.samples.insert(image.samples.end(), {float((x * 7 + y * 13) % 256), float((x * x + 3 * y) % 256),
                                                   float((255 + x * 5 - y * 11 + 512) % 256),
                                                   float((x + y) % 5 == 0   ? 0
                                                         : (x + y) % 5 == 1 ? 255
                                                                            : (x * 53 + y * 29) % 256)});
      } else if (type == SampleType::kUint16) {
        image.samples.insert(image.samples.end(), {float((x * 1237 + y * 7919) % 65536),
                                                   float((x * x * 97 + y) % 65536), float((x * 3001 + y * 17) % 65536),
                                                   float((x + y) % 4 == 0 ? 65535 : (x * 4099 + y * 577) % 65536)});
      } else {
        // Powers of two for alpha keep premultiplied storage exact.
        static const float kAlphas[] = {0.0f, 0.25f, 0.5f, 1.0f, 2.0f};
        // Colours are multiples of 1/64 or 1/32, so their products with these alphas are exact in
        // float. Green reaches 95/64 and alpha reaches 2, which covers values above 1.
        image.samples.insert(image.samples.end(), {float((x * 5 + y) % 64) / 64.0f, float((x + 3 * y) % 96) / 64.0f,
                                                   float((x * y) % 32) / 32.0f, kAlphas[(x * 3 + y) % 5]});
      }
    }
  }
  return image;
}

// The layer the host sees for the file at the render depth. Premultiplied storage keeps no colour
// where alpha is 0.
Layer HostLayer(const RawImage& file, SampleType type, int depth, bool premultiplied) {
  Layer layer;
  for (std::size_t i = 0; i < file.samples.size(); i += 4) {
    // Files store alpha last and the host stores it first, so the samples are reordered here;
    // ExpectedFileSamples turns them back.
    std::array<float, 4> argb{file.samples[i + 3], file.samples[i], file.samples[i + 1], file.samples[i + 2]};
    // Multiplying by an alpha of 0 has already erased the colour in the file, so the reference
    // must not expect the original colour to return.
    if (premultiplied && argb[0] == 0.0f) argb = {0, 0, 0, 0};
    for (float& v : argb) {
      const auto n = static_cast<std::int64_t>(v);
      // Rescales so that 255 becomes 32768, rounding to nearest: 128 * 32768 / 255 is 16448.25,
      // giving 16448. At depth 8 the samples stay as they are, and float samples match neither
      // condition.
      if (type == SampleType::kUint8 && depth == 16) v = float(Rounded(n * 32768, 255));
      // This does not look at the depth, so the reference is right for 16-bit files only when they
      // are rendered at 16 bits. Each kUint16 row of the table therefore asks for depth 16.
      if (type == SampleType::kUint16) v = float(Rounded(n * 32768, 65535));
    }
    layer.push_back(argb);
  }
  return layer;
}

// Stores the layer file: straight samples, or premultiplied for OpenEXR.
void WriteLayerFile(const std::string& path, RawImage file, SampleType type) {
  // The image is taken by value, so multiplying the colours by alpha here leaves the caller's
  // straight samples intact. The test still needs those to compute the expected layer.
  const bool exr = std::filesystem::path(path).extension() == ".exr";
  if (exr) {
    for (std::size_t i = 0; i < file.samples.size(); i += 4) {
      for (int k = 0; k < 3; ++k) file.samples[i + k] = file.samples[i + k] * file.samples[i + 3];
    }
  }
  WriteRawImage(path, file, type, !exr);
}

// The output file's samples R, G, B, A that the expected host pixels become.
std::vector<float> ExpectedFileSamples(const Layer& rays, int depth, int bits, bool exr) {
  std::vector<float> samples;
  for (const auto& p : rays) {
    const std::array<float, 4> rgba{p[1], p[2], p[3], p[0]};
    for (int k = 0; k < 4; ++k) {
      float v = rgba[k];
      // Goes from the host's 0 to 32768 back to the file's 0 to 65535. Halves round up: 16384
      // gives 32767.5, which becomes 32768.
      if (depth == 16 && bits == 16) v = float(Rounded(std::int64_t(v) * 65535, 32768));
      // OpenEXR output holds colour multiplied by the rendered alpha, including alpha above 1.
      // Alpha itself, at k = 3, is left alone.
      if (exr && k < 3) v = rgba[k] * rgba[3];
      samples.push_back(v);
    }
  }
  return samples;
}

// One row of the round-trip table. The name becomes part of the test's name, so GoogleTest needs
// it to be unique and made of letters, digits and underscores.
struct RoundTrip {
  const char* name;
  SampleType input_type;
  const char* input;
  const char* output;
  // When empty, no --depth flag is passed and the command must pick the depth from the input;
  // depth then states what it is expected to pick.
  std::optional<int> depth_flag;
  int depth;  // the render depth (from the flag or the input)
  int bits;   // the output file's channel depth (the render depth by default)
  bool square;
};

class RenderRoundTrip : public ::testing::TestWithParam<RoundTrip> {};

// The same samples take two paths: written to a file and rendered by the executable, or converted
// by HostLayer, ExpectedRays and ExpectedFileSamples. Both end as file samples and must be equal,
// with no tolerance even for floats.
TEST_P(RenderRoundTrip, DraftRenderMatchesTheReferencePixelForPixel) {
  const RoundTrip& c = GetParam();
  ScratchFolder folder;
  const RawImage file = TestLayerFile(c.input_type);
  const std::string input = folder.File(c.input);
  const std::string output = folder.File(c.output);
  WriteLayerFile(input, file, c.input_type);

  const RayControls controls = ReferenceControls(c.square);
  std::vector<std::string> args = {"render", input, "-o", output};
  if (c.depth_flag) args.insert(args.end(), {"--depth", std::to_string(*c.depth_flag)});
  for (const std::string& flag : ControlFlags(controls)) args.push_back(flag);
  const RunResult run = RunLumivane(args);
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.err, "");

  const RawImage written = ReadRawImage(output);
  // These three must stop the test on failure, because the loop below indexes written.samples by
  // the length of expected, which is 40 * 30 * 4 = 4800 values.
  ASSERT_EQ(written.width, kWidth);
  ASSERT_EQ(written.height, kHeight);
  ASSERT_EQ(written.channels, 4);
  const bool exr_input = std::filesystem::path(c.input).extension() == ".exr";
  const Layer rays = ExpectedRays(HostLayer(file, c.input_type, c.depth, exr_input), controls, c.depth);
  const std::vector<float> expected =
      ExpectedFileSamples(rays, c.depth, c.bits, std::filesystem::path(c.output).extension() == ".exr");
  int mismatches = 0;
  // Stops after ten mismatches, so a render that is wrong everywhere does not flood the log with
  // thousands of lines.
  for (std::size_t i = 0; i < expected.size() && mismatches < 10; ++i) {
    if (written.samples[i] != expected[i]) {
      ++mismatches;
      // Turns the flat index back into a position: 1234 is in pixel 308, at x = 308 % 40 = 28 and
      // y = 308 / 40 = 7, channel 2, which is blue.
      ADD_FAILURE() << "pixel " << (i / 4) % kWidth << "," << (i / 4) / kWidth << " channel " << i % 4 << ": wrote "
                    << written.samples[i] << ", expected " << expected[i];
    }
  }
}

// The input's extension decides whether HostLayer treats the samples as premultiplied, and the
// output's extension decides it for the result. The last row crosses the two: premultiplied
// OpenEXR in, straight TIFF out.
INSTANTIATE_TEST_SUITE_P(
    DepthsAndFileTypes, RenderRoundTrip,
    ::testing::Values(RoundTrip{"png8_round", SampleType::kUint8, "in.png", "out.png", std::nullopt, 8, 8, false},
                      RoundTrip{"tif8_square", SampleType::kUint8, "in.tif", "out.tif", std::nullopt, 8, 8, true},
                      RoundTrip{"png8_as16_square", SampleType::kUint8, "in.png", "out.png", 16, 16, 16, true},
                      RoundTrip{"png16_round", SampleType::kUint16, "in.png", "out.png", 16, 16, 16, false},
                      RoundTrip{"tif16_square", SampleType::kUint16, "in.tif", "out.tif", 16, 16, 16, true},
                      RoundTrip{"exr_square", SampleType::kFloat, "in.exr", "out.exr", std::nullopt, 32, 32, true},
                      RoundTrip{"exr_round", SampleType::kFloat, "in.exr", "out.exr", std::nullopt, 32, 32, false},
                      RoundTrip{"tif32_round", SampleType::kFloat, "in.tif", "out.tif", std::nullopt, 32, 32, false},
                      RoundTrip{"exr_to_tif32_square", SampleType::kFloat, "in.exr", "out.tif", std::nullopt, 32, 32,
                                true}),
    [](const ::testing::TestParamInfo<RoundTrip>& info) { return std::string(info.param.name); });

// --- time: keyframes and motion blur ---

class Timing : public ::testing::Test {
 protected:
  void SetUp() override {
    input_ = folder_.File("layer.png");
    WriteLayerFile(input_, TestLayerFile(SampleType::kUint8), SampleType::kUint8);
  }
  // Passes no --quality, unlike ControlFlags. These tests compare renders with each other and not
  // with the draft reference, so both sides only need to share the same settings.
  RunResult Run(const std::string& output, const std::vector<std::string>& extra) {
    std::vector<std::string> args = {"render", input_,      "-o", output, "--quiet", "--set", "transfer-mode=none",
                                     "--set",  "radius=400"};
    args.insert(args.end(), extra.begin(), extra.end());
    return RunLumivane(args);
  }
  // Returns the samples, or an empty vector after a failed run. It uses EXPECT because
  // GoogleTest's ASSERT macros work only in functions returning void. The counter gives each
  // render its own file, so one test can hold several results.
  std::vector<float> Render(const std::vector<std::string>& extra) {
    const std::string output = folder_.File("out" + std::to_string(count_++) + ".png");
    const RunResult run = Run(output, extra);
    EXPECT_EQ(run.exit_code, 0) << run.err;
    return run.exit_code == 0 ? ReadRawImage(output).samples : std::vector<float>{};
  }
  ScratchFolder folder_;
  std::string input_;
  int count_ = 0;
};

// At 0.5 s the centre is halfway between the keyframes: (-460 + 500) / 2 = 20 and (-345 + 375) / 2
// = 15. The fixed centre renders must therefore match it exactly.
TEST_F(Timing, KeyframesInterpolateAndMotionBlurChangesTheResult) {
  // 960 by 720 pixels a second: 20 by 15 pixels during a half-open shutter at 24 frames a second.
  const std::vector<std::string> moving = {"--set", "center@0=-460,-345", "--set", "center@1=500,375", "--time", "0.5"};
  std::vector<std::string> still_blurred = {"--set", "center=20,15", "--time", "0.5", "--shutter-angle", "180"};
  std::vector<std::string> moving_blurred = moving;
  moving_blurred.insert(moving_blurred.end(), {"--shutter-angle", "180"});
  std::vector<std::string> fixed = {"--set", "center=20,15", "--time", "0.5"};

  const std::vector<float> at_half = Render(moving);
  const std::vector<float> fixed_centre = Render(fixed);
  const std::vector<float> blurred = Render(moving_blurred);
  const std::vector<float> still = Render(still_blurred);
  // Failed renders come back empty, and two empty vectors would compare equal, so this has to hold
  // before the comparisons mean anything.
  ASSERT_FALSE(at_half.empty());
  EXPECT_EQ(at_half, fixed_centre) << "halfway between the keyframes the centre is 20,15";
  EXPECT_NE(blurred, at_half) << "a moving centre under an open shutter blurs";
  EXPECT_EQ(still, fixed_centre) << "nothing moves: the open shutter changes nothing";
}

// The three # signs become a frame number padded to three digits. Frame 1 lies midway between 8,6
// and 32,24, which is 20,15, so it must equal a still render with that centre.
TEST_F(Timing, FramesOfARangeFollowTheKeyframes) {
  const std::string pattern = folder_.File("seq.###.png");
  const RunResult run =
      Run(pattern, {"--frames", "0-2", "--fps", "2", "--set", "center@0=8,6", "--set", "center@1=32,24"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  const std::vector<float> frame0 = ReadRawImage(folder_.File("seq.000.png")).samples;
  const std::vector<float> frame1 = ReadRawImage(folder_.File("seq.001.png")).samples;
  const std::vector<float> frame2 = ReadRawImage(folder_.File("seq.002.png")).samples;
  // At 2 frames per second frame 1 is at 0.5 s, frame 2 at 1 s.
  EXPECT_EQ(frame1, Render({"--set", "center=20,15"}));
  EXPECT_EQ(frame2, Render({"--set", "center=32,24"}));
  // Fails if the keyframes were ignored and each frame came out alike.
  EXPECT_NE(frame0, frame2);
}

// --- errors: a message naming the problem, a non-zero exit, nothing written or overwritten ---

struct ErrorCase {
  const char* name;
  std::vector<std::string> args;  // "{dir}" stands for the scratch folder, "{in}" for a good input
  const char* message;
  // Also names the file that the second pass creates beforehand; with nullptr that pass is
  // skipped.
  const char* output;  // the file that must not appear or change; nullptr: none can exist
  int exit_code;       // 2 bad arguments, 3 bad input, 4 failed write (README, "Exit codes")
};

class RenderErrors : public ::testing::TestWithParam<ErrorCase> {};

// Replaces the first occurrence of each marker, so an argument may hold each one once. Text
// without a marker passes through unchanged.
std::string Expand(std::string arg, const ScratchFolder& folder) {
  for (const auto& [key, value] : {std::pair<std::string, std::string>{"{in}", folder.File("in.png")},
                                   std::pair<std::string, std::string>{"{dir}", folder.path().string()}}) {
    const std::size_t at = arg.find(key);
    if (at != std::string::npos) arg.replace(at, key.size(), value);
  }
  return arg;
}

// Runs each case twice, first with no output file and then with one already in place. A refused
// render must neither create a file nor touch the old one, and the folder is made anew for each
// pass.
TEST_P(RenderErrors, NameTheProblemAndLeaveFilesAlone) {
  const ErrorCase& c = GetParam();
  for (const bool existing : {false, true}) {
    if (existing && c.output == nullptr) continue;
    ScratchFolder folder;
    WriteLayerFile(folder.File("in.png"), TestLayerFile(SampleType::kUint8), SampleType::kUint8);
    WriteBytes(folder.File("junk.png"), "not a picture at all");
    // Only a header that declares 40000 by 2 pixels, with no picture data. The huge_input case
    // expects the size to be named, so the refusal must come from the header.
    WriteBytes(folder.File("huge.png"), PngHeaderOnly(40000, 2));
    const std::string guarded = c.output ? folder.File(c.output) : std::string();
    if (existing) WriteBytes(guarded, "the good file from before");
    // Taken after the inputs and the guarded file are written and before the command runs, so any
    // difference later comes from the command.
    const std::vector<std::string> before = folder.Entries();

    std::vector<std::string> args;
    for (const std::string& arg : c.args) args.push_back(Expand(arg, folder));
    const RunResult run = RunLumivane(args);
    EXPECT_EQ(run.exit_code, c.exit_code) << c.name << ": " << run.err;
    EXPECT_TRUE(Contains(run.err, c.message)) << c.name << ": " << run.err;
    EXPECT_EQ(folder.Entries(), before) << c.name << (existing ? " (existing output)" : "");
    if (existing) {
      // An overwritten file keeps its name, so its contents are compared as well as the folder's
      // entries.
      EXPECT_EQ(ReadBytes(guarded), "the good file from before") << c.name;
    }
  }
}

// Some rows also show how names and times are matched: warp_softness and Intensity find their
// controls despite the underscore and the capital, and radius and Radius count as one. center@24f
// and center@1 collide at 1 s because, with no --fps given, 24 frames make a second. The range
// 10-2 guards f.02.png, the file for frame 2 under a two-digit pattern.
INSTANTIATE_TEST_SUITE_P(
    Cases, RenderErrors,
    ::testing::Values(
        ErrorCase{
            "missing_input", {"render", "{dir}/absent.png", "-o", "{dir}/out.png"}, "does not exist", "out.png", 3},
        ErrorCase{
            "unreadable_input", {"render", "{dir}/junk.png", "-o", "{dir}/out.png"}, "cannot read input", "out.png", 3},
        ErrorCase{
            "huge_input", {"render", "{dir}/huge.png", "-o", "{dir}/out.png"}, "too large (40000 x 2)", "out.png", 3},
        ErrorCase{"unknown_control",
                  {"render", "{in}", "-o", "{dir}/out.png", "--set", "sparkle=3"},
                  "unknown control 'sparkle'",
                  "out.png",
                  2},
        ErrorCase{"out_of_range",
                  {"render", "{in}", "-o", "{dir}/out.png", "--set", "warp_softness=401"},
                  "Warp Softness: 401 is outside the valid range 0 to 400",
                  "out.png",
                  2},
        ErrorCase{"malformed_number",
                  {"render", "{in}", "-o", "{dir}/out.png", "--set", "Intensity=12abc"},
                  "malformed number '12abc' for Intensity",
                  "out.png",
                  2},
        ErrorCase{"malformed_colour",
                  {"render", "{in}", "-o", "{dir}/out.png", "--set", "color=#12345"},
                  "malformed colour '#12345'",
                  "out.png",
                  2},
        ErrorCase{"float_colour_beyond_one_at_8_bits",
                  {"render", "{in}", "-o", "{dir}/out.png", "--set", "color=1.5,0.5,0"},
                  "the float colour channel 1.5 is outside the range 0.0 to 1.0",
                  "out.png",
                  2},
        ErrorCase{"control_given_twice",
                  {"render", "{in}", "-o", "{dir}/out.png", "--set", "radius=5", "--set", "Radius=6"},
                  "Radius is given twice (radius=5 and Radius=6)",
                  "out.png",
                  2},
        ErrorCase{"two_settings_after_one_set",
                  {"render", "{in}", "-o", "{dir}/out.png", "--set", "radius=60", "intensity=50"},
                  "'intensity=50' is not an input image but looks like a control setting: --set takes one "
                  "NAME=VALUE per flag",
                  "out.png",
                  2},
        ErrorCase{"two_settings_after_one_set_without_input",
                  {"render", "-o", "{dir}/out.png", "--set", "radius=60", "intensity=50"},
                  "(--set intensity=50)",
                  "out.png",
                  2},
        ErrorCase{"two_inputs",
                  {"render", "{in}", "{dir}/junk.png", "-o", "{dir}/out.png"},
                  "one input image at most, not 2",
                  "out.png",
                  2},
        ErrorCase{"keyframes_at_one_frame",
                  {"render", "{in}", "-o", "{dir}/out.png", "--set", "center@24f=1,2", "--set", "center@1=3,4"},
                  "Center has two keyframes at 1 s",
                  "out.png",
                  2},
        ErrorCase{"fractional_keyframe_frame",
                  {"render", "{in}", "-o", "{dir}/out.png", "--set", "center@10.5f=1,2"},
                  "malformed whole number '10.5' for the keyframe's frame number",
                  "out.png",
                  2},
        ErrorCase{"keyframed_shape",
                  {"render", "{in}", "-o", "{dir}/out.png", "--set", "shape@1=square"},
                  "Shape cannot vary in time",
                  "out.png",
                  2},
        ErrorCase{"keyframed_colour_source",
                  {"render", "{in}", "-o", "{dir}/out.png", "--set", "color-from-source@0=off"},
                  "Color from Source cannot vary in time",
                  "out.png",
                  2},
        ErrorCase{"value_and_keyframes",
                  {"render", "{in}", "-o", "{dir}/out.png", "--set", "radius=5", "--set", "radius@1=6"},
                  "Radius is given both a fixed value and keyframes",
                  "out.png",
                  2},
        ErrorCase{"bad_frame_range",
                  {"render", "{in}", "-o", "{dir}/f.##.png", "--frames", "10-2"},
                  "the first frame comes after the last",
                  "f.02.png",
                  2},
        ErrorCase{"frames_without_pattern",
                  {"render", "{in}", "-o", "{dir}/out.png", "--frames", "1-3"},
                  "--frames needs a frame pattern",
                  "out.png",
                  2},
        ErrorCase{"missing_folder", {"render", "{in}", "-o", "{dir}/nowhere/out.png"}, "does not exist", nullptr, 4},
        ErrorCase{"output_is_folder", {"render", "{in}", "-o", "{dir}"}, "is a folder", nullptr, 4},
        ErrorCase{"unknown_extension", {"render", "{in}", "-o", "{dir}/out.xyz"}, "no image format", "out.xyz", 2},
        ErrorCase{"bits_the_format_lacks",
                  {"render", "{in}", "-o", "{dir}/out.png", "--bits", "32"},
                  "png files hold 8 or 16-bit channels, not 32",
                  "out.png",
                  2},
        ErrorCase{"bad_pixel_aspect",
                  {"render", "{in}", "-o", "{dir}/out.png", "--pixel-aspect", "0/1"},
                  "bad --pixel-aspect '0/1'",
                  "out.png",
                  2},
        ErrorCase{"shutter_too_wide",
                  {"render", "{in}", "-o", "{dir}/out.png", "--shutter-angle", "800"},
                  "--shutter-angle 800 is outside the range 0 to 720",
                  "out.png",
                  2},
        ErrorCase{"malformed_time",
                  {"render", "{in}", "-o", "{dir}/out.png", "--time", "soon"},
                  "malformed number 'soon' for --time",
                  "out.png",
                  2},
        ErrorCase{"bad_depth", {"render", "{in}", "-o", "{dir}/out.png", "--depth", "12"}, "--depth", "out.png", 2},
        ErrorCase{"unknown_flag", {"render", "{in}", "-o", "{dir}/out.png", "--sparkle"}, "--sparkle", "out.png", 2},
        ErrorCase{"no_output", {"render", "{in}"}, "--output is required", nullptr, 2},
        ErrorCase{"no_command", {}, "A subcommand is required", nullptr, 2},
        ErrorCase{"threads_out_of_range",
                  {"render", "{in}", "-o", "{dir}/out.png", "--threads", "0"},
                  "--threads",
                  "out.png",
                  2}),
    [](const ::testing::TestParamInfo<ErrorCase>& info) { return std::string(info.param.name); });

// --- the other commands ---

TEST(OtherCommands, ParamsListsTheRegisteredControls) {
  const RunResult run = RunLumivane({"params"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  // Each fragment may appear anywhere in the listing, so this proves that the text is present but
  // not which control it belongs to.
  for (const char* part : {"Intensity", "0 to 10000 (slider 0 to 200)", "100", "warp-softness", "0 to 400",
                           "round | square", "none | add | lighten | screen", "color-from-source",
                           "(cannot vary in time)", "#FFFFFF", "Direction", "Center"}) {
    EXPECT_TRUE(Contains(run.out, part)) << part << " in\n" << run.out;
  }
}

TEST(OtherCommands, AboutShowsLineBreaks) {
  const RunResult run = RunLumivane({"about"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_FALSE(Contains(run.out, "\r"));
  // The newlines on both sides require the sentence to stand on a line of its own, so carriage
  // returns must become line breaks and not merely vanish.
  EXPECT_TRUE(Contains(run.out, "\nSimulate Lumivane warped from layer pixels.\n")) << run.out;
  EXPECT_TRUE(Contains(run.out, "Lumivane, v1.9")) << run.out;
}

TEST(OtherCommands, HelpAndVersion) {
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"--help"}, {"render", "--help"}, {"params", "--help"}, {"about", "--help"}}) {
    const RunResult run = RunLumivane(args);
    EXPECT_EQ(run.exit_code, 0) << args.front();
    EXPECT_TRUE(Contains(run.out, "Usage")) << run.out;
    EXPECT_TRUE(
        Contains(run.out, "Exit codes: 0 success, 1 internal error, 2 bad arguments, 3 bad input file, 4 failed write"))
        << run.out;
  }
  // The whole output is compared, including the final newline, so any extra text printed with the
  // version fails the test.
  const RunResult version = RunLumivane({"--version"});
  EXPECT_EQ(version.exit_code, 0);
  // The version of project() in CMakeLists.txt, through the generated header.
  EXPECT_EQ(version.out, std::string("lumivane ") + build_version::kText + "\n");
  EXPECT_NE(RunLumivane({}).exit_code, 0);
  EXPECT_NE(RunLumivane({"render"}).exit_code, 0) << "the output is required";
}

// With no input the layer is the built-in card. The expected 480 by 270 is 1920 by 1080 divided by
// 4, and the centre is given in full-size pixels: 960,540 falls on 240,135 of the output.
TEST(OtherCommands, TheTestCardIsTheLayerWithoutAnInput) {
  ScratchFolder folder;
  const std::string output = folder.File("card.png");
  const RunResult run = RunLumivane({"render", "-o", output, "--downsample", "4", "--quiet", "--set", "center=960,540",
                                     "--set", "transfer-mode=none"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  const RawImage card = ReadRawImage(output);
  EXPECT_EQ(card.width, 480);
  EXPECT_EQ(card.height, 270);
  EXPECT_EQ(card.channels, 4);
  // The middle of the card is its opaque white core, and rays from it reach the middle pixel.
  const std::size_t middle = (std::size_t(135) * 480 + 240) * 4;
  // The index is row 135, column 240, times four channels, and + 3 selects alpha. Only a value
  // above 0 is required, so the test does not depend on the exact brightness.
  EXPECT_GT(card.samples[middle + 3], 0.0f);
}

}  // namespace
}  // namespace lumivane::test
