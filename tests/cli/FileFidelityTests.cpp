// What an input file says about itself reaches the layer and the output: channels taken by name,
// parts and layers chosen by name, data and display windows, channel type, compression, metadata,
// ICC profiles and EXIF orientation. Fixtures are made here through OpenImageIO; expected values
// follow from the fixtures' own numbers.
#include <gtest/gtest.h>

#include <OpenImageIO/imagebuf.h>
#include <OpenImageIO/imagebufalgo.h>
#include <OpenImageIO/imageio.h>
#include <array>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>
#include <zlib.h>

#include "cli/CarriedHeader.h"
#include "cli/ImageFiles.h"
#include "cli/InputLayer.h"
#include "cli/Orientation.h"
#include "tests/support/CliErrorOf.h"
#include "tests/support/TestFiles.h"

namespace lumivane::test {
using namespace cli;
namespace {

using standalone::PixelDepth;

// One image (or part) to write: its header and float samples in channel order.
struct Picture {
  OIIO::ImageSpec spec;
  std::vector<float> samples;
};

Picture Flat(int width, int height, std::vector<std::string> names, OIIO::TypeDesc type = OIIO::TypeDesc::FLOAT) {
  Picture picture{OIIO::ImageSpec(width, height, static_cast<int>(names.size()), type), {}};
  picture.spec.channelnames = std::move(names);
  picture.spec.alpha_channel = -1;
  for (int c = 0; c < picture.spec.nchannels; ++c) {
    if (picture.spec.channelnames[static_cast<std::size_t>(c)] == "A") picture.spec.alpha_channel = c;
  }
  return picture;
}

// Sample of channel c at (x, y) of a pattern whose every value tells where it came from; exact in
// half floats.
float PatternValue(int x, int y, int c) { return static_cast<float>(x * 16 + y * 4 + c) / 256.0f; }

void FillPattern(Picture& picture) {
  const OIIO::ImageSpec& spec = picture.spec;
  picture.samples.clear();
  for (int y = 0; y < spec.height; ++y) {
    for (int x = 0; x < spec.width; ++x) {
      for (int c = 0; c < spec.nchannels; ++c) {
        picture.samples.push_back(spec.channelnames[static_cast<std::size_t>(c)] == "A" ? 1.0f : PatternValue(x, y, c));
      }
    }
  }
}

// Writes the pictures as the parts of one file (one part for most formats).
void WriteParts(const std::string& path, const std::vector<Picture>& parts) {
  auto writer = OIIO::ImageOutput::create(path);
  ASSERT_TRUE(writer) << path;
  std::vector<OIIO::ImageSpec> specs;
  for (const Picture& part : parts) specs.push_back(part.spec);
  bool ok = parts.size() == 1 ? writer->open(path, specs[0])
                              : writer->open(path, static_cast<int>(specs.size()), specs.data());
  for (std::size_t i = 0; ok && i < parts.size(); ++i) {
    if (i > 0) ok = writer->open(path, specs[i], OIIO::ImageOutput::AppendSubimage);
    ok = ok && writer->write_image(OIIO::TypeDesc::FLOAT, parts[i].samples.data());
  }
  ok = ok && writer->close();
  ASSERT_TRUE(ok) << path << ": " << writer->geterror();
}

void WritePicture(const std::string& path, const Picture& picture) { WriteParts(path, {picture}); }

// The header of a file as the library reads it.
OIIO::ImageSpec HeaderOf(const std::string& path) {
  auto input = OIIO::ImageInput::open(path);
  if (!input) {
    ADD_FAILURE() << "cannot open " << path << ": " << OIIO::geterror();
    return {};
  }
  return input->spec();
}

std::array<float, 4> PixelOf(const LayerFile& file, int x, int y) {
  const PF_PixelFloat p = file.world.At<PF_PixelFloat>(x, y);
  return {p.red, p.green, p.blue, p.alpha};
}

std::string Notes(const InputLayer& layer) {
  std::string all;
  for (const std::string& note : layer.notes) all += note + "\n";
  return all;
}

// --- channels, layers and parts ---

TEST(InputLayer, ChannelsAreTakenByName) {
  ScratchFolder folder;
  struct Case {
    const char* name;
    std::vector<std::string> channels;
    std::vector<float> samples;
    std::string layer;               // --input-layer
    std::array<float, 4> expected;   // red, green, blue, alpha
    std::vector<std::string> notes;  // parts of the notes
  } const cases[] = {
      // A missing colour channel is 0, a missing alpha 1, and the gap is said.
      {"rg.exr",
       {"R", "G"},
       {0.25f, 0.5f},
       "",
       {0.25f, 0.5f, 0.0f, 1.0f},
       {"red R, green G, blue 0 (no channel), alpha 1"}},
      {"depth.exr",
       {"R", "G", "B", "A", "Z"},
       {0.125f, 0.25f, 0.5f, 1.0f, 7.0f},
       "",
       {0.125f, 0.25f, 0.5f, 1.0f},
       {"channels not used: Z"}},
      {"grey.exr", {"Y"}, {0.5f}, "", {0.5f, 0.5f, 0.5f, 1.0f}, {}},
      // EXR keeps channels sorted by name, so the position of R says nothing.
      {"named.exr",
       {"R", "G", "B", "A", "diffuse.R", "diffuse.G", "diffuse.B"},
       {0.125f, 0.25f, 0.375f, 1.0f, 0.5f, 0.625f, 0.75f},
       "",
       {0.125f, 0.25f, 0.375f, 1.0f},
       {"red R, green G, blue B, alpha A", "channels not used: diffuse.", "diffuse.R", "diffuse.G", "diffuse.B"}},
      {"diffuse.exr",
       {"diffuse.R", "diffuse.G", "diffuse.B", "diffuse.A", "specular.R", "specular.G", "specular.B"},
       {0.5f, 0.25f, 0.125f, 1.0f, 0.75f, 0.625f, 0.375f},
       "diffuse",
       {0.5f, 0.25f, 0.125f, 1.0f},
       {"layer 'diffuse', red diffuse.R, green diffuse.G, blue diffuse.B, alpha diffuse.A",
        "channels not used: specular.", "specular.R", "specular.G", "specular.B"}},
      {"specular.exr",
       {"diffuse.R", "diffuse.G", "diffuse.B", "diffuse.A", "specular.R", "specular.G", "specular.B"},
       {0.5f, 0.25f, 0.125f, 1.0f, 0.75f, 0.625f, 0.375f},
       "specular",
       {0.75f, 0.625f, 0.375f, 1.0f},
       {"layer 'specular'", "alpha 1 (no channel)"}},
  };
  for (const Case& c : cases) {
    const std::string path = folder.File(c.name);
    Picture picture = Flat(1, 1, c.channels);
    picture.samples = c.samples;
    WritePicture(path, picture);
    const InputLayer layer = ChooseInputLayer(path, c.layer);
    const LayerFile file = ReadLayer(path, layer, PixelDepth::kFloat);
    EXPECT_EQ(PixelOf(file, 0, 0), c.expected) << c.name;
    const std::string notes = Notes(layer);
    for (const std::string& part : c.notes) EXPECT_TRUE(Contains(notes, part)) << c.name << ": " << notes;
    if (c.notes.empty()) {
      EXPECT_EQ(notes, "") << c.name;
    }
  }
}

TEST(InputLayer, LayersThatCannotBeChosenAreNamed) {
  ScratchFolder folder;
  const std::string path = folder.File("layers.exr");
  Picture picture = Flat(1, 1, {"diffuse.R", "diffuse.G", "diffuse.B", "specular.R", "specular.G", "specular.B"});
  FillPattern(picture);
  WritePicture(path, picture);
  struct Case {
    std::string layer;
    std::vector<std::string> message;
  } const cases[] = {
      {"", {"no R, G, B, A or Y channel outside its layers (diffuse, specular)", "--input-layer NAME"}},
      {"beauty", {"--input-layer beauty", "no part or layer of that name", "layers: diffuse, specular"}},
  };
  for (const Case& c : cases) {
    const std::string message = CliErrorOf([&] { ChooseInputLayer(path, c.layer); });
    for (const std::string& part : c.message) EXPECT_TRUE(Contains(message, part)) << c.layer << ": " << message;
  }
}

TEST(InputLayer, PartsOfAMultiPartFileAreChosenByName) {
  ScratchFolder folder;
  const std::string path = folder.File("parts.exr");
  Picture beauty = Flat(2, 1, {"R", "G", "B", "A"});
  beauty.spec.attribute("oiio:subimagename", "beauty");
  beauty.samples = {0.5f, 0.5f, 0.5f, 1.0f, 0.25f, 0.25f, 0.25f, 1.0f};
  Picture diffuse = Flat(2, 1, {"R", "G", "B", "A"});
  diffuse.spec.attribute("oiio:subimagename", "diffuse");
  diffuse.samples = {0.125f, 0.25f, 0.375f, 1.0f, 0.625f, 0.75f, 0.875f, 1.0f};
  WriteParts(path, {beauty, diffuse});

  struct Case {
    std::string layer;
    std::array<float, 4> second_pixel;
    std::string note;
  } const cases[] = {
      {"", {0.25f, 0.25f, 0.25f, 1.0f}, "part 'beauty' (1 of 2), red R"},
      {"diffuse", {0.625f, 0.75f, 0.875f, 1.0f}, "part 'diffuse' (2 of 2), red R"},
  };
  for (const Case& c : cases) {
    const InputLayer layer = ChooseInputLayer(path, c.layer);
    EXPECT_EQ(PixelOf(ReadLayer(path, layer, PixelDepth::kFloat), 1, 0), c.second_pixel) << c.layer;
    EXPECT_TRUE(Contains(Notes(layer), c.note)) << Notes(layer);
  }
  EXPECT_TRUE(Contains(Notes(ChooseInputLayer(path)), "--input-layer NAME takes another (parts: 'beauty', 'diffuse'"));
}

// --- windows ---

TEST(LayerWindows, TheLayerIsTheDataWindowAndTheOutputKeepsBothWindows) {
  ScratchFolder folder;
  struct Case {
    const char* name;
    ImageWindows windows;
  } const cases[] = {
      {"cropped.exr", {2, 1, 3, 2, 0, 0, 8, 6}},      // a data window inside the frame
      {"overscan.exr", {-2, -1, 10, 8, 0, 0, 6, 6}},  // a data window beyond it on every side
  };
  for (const Case& c : cases) {
    const ImageWindows& w = c.windows;
    Picture picture = Flat(w.width, w.height, {"R", "G", "B", "A"});
    picture.spec.x = w.x;
    picture.spec.y = w.y;
    picture.spec.full_x = w.full_x;
    picture.spec.full_y = w.full_y;
    picture.spec.full_width = w.full_width;
    picture.spec.full_height = w.full_height;
    FillPattern(picture);
    const std::string path = folder.File(c.name);
    WritePicture(path, picture);

    const LayerFile file = ReadLayer(path, ChooseInputLayer(path), PixelDepth::kFloat);
    ASSERT_EQ(file.world.width(), w.width) << c.name;
    ASSERT_EQ(file.world.height(), w.height) << c.name;
    // The layer's first pixel is the data window's first, not a pixel of the display window.
    EXPECT_EQ(PixelOf(file, w.width - 1, 1),
              (std::array<float, 4>{PatternValue(w.width - 1, 1, 0), PatternValue(w.width - 1, 1, 1),
                                    PatternValue(w.width - 1, 1, 2), 1.0f}))
        << c.name;
    ASSERT_TRUE(file.header.windows.has_value()) << c.name;
    EXPECT_EQ(*file.header.windows, w) << c.name;

    // Through the command, at an intensity that leaves the layer as it is.
    const std::string out = folder.File(std::string("rendered-") + c.name);
    const RunResult run = RunLumivane({"render", path, "-o", out, "--set", "intensity=0", "-q"});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(WindowsOf(HeaderOf(out)), w) << c.name;
    EXPECT_EQ(ReadRawImage(out).samples, picture.samples) << c.name;
  }
}

// --- channel type, compression ---

TEST(OutputFile, KeepsTheInputsChannelTypeAndCompression) {
  ScratchFolder folder;
  struct Case {
    const char* input;
    OIIO::TypeDesc input_type;
    const char* input_compression;
    const char* output;
    std::vector<std::string> flags;
    OIIO::TypeDesc output_type;
    const char* output_compression;
  } const cases[] = {
      {"half.exr", OIIO::TypeDesc::HALF, "piz", "half-out.exr", {}, OIIO::TypeDesc::HALF, "piz"},
      {"float.exr", OIIO::TypeDesc::FLOAT, "b44", "float-out.exr", {}, OIIO::TypeDesc::FLOAT, "b44"},
      {"half2.exr", OIIO::TypeDesc::HALF, "piz", "zips.exr", {"--compression", "zips"}, OIIO::TypeDesc::HALF, "zips"},
      // Half floats hold values above 1, 16-bit integers do not: a TIFF of a half EXR is float.
      {"half3.exr", OIIO::TypeDesc::HALF, "zip", "half.tif", {}, OIIO::TypeDesc::FLOAT, nullptr},
      {"lzw.tif", OIIO::TypeDesc::UINT16, "lzw", "lzw-out.tif", {}, OIIO::TypeDesc::UINT16, "lzw"},
      {"packbits.tif", OIIO::TypeDesc::UINT8, "packbits", "packbits-out.tif", {}, OIIO::TypeDesc::UINT8, "packbits"},
  };
  for (const Case& c : cases) {
    Picture picture = Flat(4, 2, {"R", "G", "B", "A"}, c.input_type);
    picture.spec.attribute("compression", c.input_compression);
    FillPattern(picture);
    const std::string input = folder.File(c.input);
    WritePicture(input, picture);
    ASSERT_EQ(HeaderOf(input).get_string_attribute("compression"), c.input_compression) << c.input;
    const std::string output = folder.File(c.output);
    std::vector<std::string> args = {"render", input, "-o", output, "--set", "intensity=0", "-q"};
    args.insert(args.end(), c.flags.begin(), c.flags.end());
    const RunResult run = RunLumivane(args);
    ASSERT_EQ(run.exit_code, 0) << c.output << ": " << run.err;
    const OIIO::ImageSpec header = HeaderOf(output);
    EXPECT_EQ(header.format, c.output_type) << c.output;
    if (c.output_compression != nullptr) {
      EXPECT_EQ(header.get_string_attribute("compression"), c.output_compression) << c.output;
    }
  }
}

TEST(OutputFile, CompressionsTheFormatDoesNotTakeAreRefused) {
  ScratchFolder folder;
  const std::string input = folder.File("in.exr");
  Picture picture = Flat(2, 2, {"R", "G", "B", "A"});
  FillPattern(picture);
  WritePicture(input, picture);
  struct Case {
    const char* output;
    const char* compression;
    const char* message;
  } const cases[] = {
      {"out.exr", "lzw", "--compression lzw is not one openexr files take (none, rle, zips[:1-9], zip[:1-9], piz"},
      {"out.exr", "zip:12", "--compression zip:12 is not one openexr files take"},
      {"out.tif", "piz", "--compression piz is not one tiff files take (none, lzw, zip, packbits)"},
      {"out.png", "zip", "--compression zip: png files are written with their writer's own compression"},
  };
  for (const Case& c : cases) {
    const RunResult run = RunLumivane({"render", input, "-o", folder.File(c.output), "--compression", c.compression});
    EXPECT_NE(run.exit_code, 0) << c.compression;
    EXPECT_TRUE(Contains(run.err, c.message)) << run.err;
    EXPECT_FALSE(std::filesystem::exists(folder.File(c.output))) << c.output;
  }
}

// --- metadata ---

// A minimal ICC profile that its header and tag table describe as whole: an RGB display
// profile with one tag. `whole` false gives one whose tag points past its end.
std::vector<unsigned char> IccProfile(bool whole) {
  std::vector<unsigned char> icc(160, 0);
  const auto put32 = [&](std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) icc[at + static_cast<std::size_t>(i)] = static_cast<unsigned char>(v >> (24 - 8 * i));
  };
  const auto put = [&](std::size_t at, const char* tag) {
    for (int i = 0; i < 4; ++i) icc[at + static_cast<std::size_t>(i)] = static_cast<unsigned char>(tag[i]);
  };
  put32(0, static_cast<std::uint32_t>(icc.size()));
  put32(8, 0x02100000u);  // version 2.1
  put(12, "mntr");
  put(16, "RGB ");
  put(20, "XYZ ");
  put(36, "acsp");
  put32(68, 0x0000F6D6u);  // D50 illuminant
  put32(72, 0x00010000u);
  put32(76, 0x0000D32Du);
  put32(128, 1);  // one tag
  put(132, "wtpt");
  put32(136, 144);
  put32(140, whole ? 16 : 4000);
  put(144, "XYZ ");
  return icc;
}

// The profile in a PNG's iCCP chunk (name, a zero, the method byte, then the zlib stream), or
// nothing without one.
std::vector<unsigned char> PngIccProfile(const std::string& path) {
  const std::string bytes = ReadBytes(path);
  std::size_t at = 8;
  while (at + 12 <= bytes.size()) {
    const auto byte = [&](std::size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])); };
    const std::uint32_t length = byte(at) << 24 | byte(at + 1) << 16 | byte(at + 2) << 8 | byte(at + 3);
    const std::string type = bytes.substr(at + 4, 4);
    if (type == "iCCP") {
      const std::string data = bytes.substr(at + 8, length);
      const std::size_t stream = data.find('\0') + 2;
      std::vector<unsigned char> profile(1 << 16);
      uLongf size = static_cast<uLongf>(profile.size());
      const int result = uncompress(profile.data(), &size, reinterpret_cast<const Bytef*>(data.data() + stream),
                                    static_cast<uLong>(data.size() - stream));
      EXPECT_EQ(result, Z_OK) << path;
      profile.resize(size);
      return profile;
    }
    at += 12 + length;
  }
  return {};
}

TEST(OutputFile, CarriesTimecodeRateAspectColourSpaceAndProfile) {
  ScratchFolder folder;
  const std::uint32_t timecode[2] = {0x01020304u, 0};
  const int rate[2] = {24000, 1001};
  const float chromaticities[8] = {0.713f, 0.293f, 0.165f, 0.83f, 0.128f, 0.044f, 0.32168f, 0.33767f};
  const std::vector<unsigned char> icc = IccProfile(true);
  const std::vector<unsigned char> broken_icc = IccProfile(false);

  struct Case {
    const char* input;
    const char* output;
    bool with_icc;                  // a sound ICC profile in the input
    bool with_broken_icc;           // one whose tag lies outside it
    std::vector<std::string> kept;  // attributes the output must hold as the input did
  } const cases[] = {
      {"shot.exr",
       "shot-out.exr",
       false,
       false,
       {"smpte:TimeCode", "FramesPerSecond", "PixelAspectRatio", "chromaticities"}},
      {"shot.dpx", "dpx-out.exr", false, false, {"smpte:TimeCode", "PixelAspectRatio"}},
      {"photo.tif", "photo-out.tif", true, false, {"ICCProfile", "XResolution", "YResolution"}},
      // This library version writes a PNG's profile but does not read it back: see PngIccProfile.
      {"photo.jpg", "photo-out.png", true, false, {}},
      {"photo2.tif", "photo2-out.jpg", true, false, {"ICCProfile"}},
      // A broken profile is left behind: the PNG library would abort on it.
      {"broken.tif", "broken-out.png", false, true, {}},
  };
  for (const Case& c : cases) {
    const bool exr = std::filesystem::path(c.input).extension() == ".exr";
    Picture picture = Flat(4, 2, {"R", "G", "B"}, exr ? OIIO::TypeDesc::HALF : OIIO::TypeDesc::UINT8);
    if (std::filesystem::path(c.input).extension() == ".dpx") {
      picture.spec.set_format(OIIO::TypeDesc::UINT16);
      picture.spec.attribute("oiio:BitsPerSample", 10);
    }
    FillPattern(picture);
    picture.spec.attribute("smpte:TimeCode", OIIO::TypeTimeCode, timecode);
    picture.spec.attribute("FramesPerSecond", OIIO::TypeRational, rate);
    picture.spec.attribute("PixelAspectRatio", 2.0f);
    picture.spec.attribute("XResolution", 300.0f);
    picture.spec.attribute("YResolution", 150.0f);
    picture.spec.attribute("chromaticities", OIIO::TypeDesc(OIIO::TypeDesc::FLOAT, 8), chromaticities);
    if (c.with_icc) picture.spec.attribute("ICCProfile", OIIO::TypeDesc(OIIO::TypeDesc::UINT8, icc.size()), icc.data());
    if (c.with_broken_icc) {
      picture.spec.attribute("ICCProfile", OIIO::TypeDesc(OIIO::TypeDesc::UINT8, broken_icc.size()), broken_icc.data());
    }
    const std::string input = folder.File(c.input);
    WritePicture(input, picture);
    const std::string output = folder.File(c.output);
    const RunResult run = RunLumivane({"render", input, "-o", output, "--set", "intensity=0", "-q"});
    ASSERT_EQ(run.exit_code, 0) << c.output << ": " << run.err;
    const OIIO::ImageSpec in = HeaderOf(input);
    const OIIO::ImageSpec out = HeaderOf(output);
    for (const std::string& name : c.kept) {
      const OIIO::ParamValue* before = in.find_attribute(name);
      const OIIO::ParamValue* after = out.find_attribute(name);
      ASSERT_NE(before, nullptr) << c.input << " lacks " << name << " (the fixture's format holds it)";
      ASSERT_NE(after, nullptr) << c.output << " lost " << name;
      EXPECT_EQ(in.metadata_val(*before), out.metadata_val(*after)) << c.output << ": " << name;
    }
    if (c.with_broken_icc) {
      EXPECT_EQ(PngIccProfile(output), std::vector<unsigned char>{}) << c.output;
    }
    if (c.with_icc && std::filesystem::path(c.output).extension() == ".png") {
      EXPECT_EQ(PngIccProfile(output), icc) << c.output;
    }
  }
}

TEST(OutputFile, EachFrameOfASequenceCarriesItsOwnFilesHeader) {
  ScratchFolder folder;
  // Frames 1 to 3 with their own timecodes and data windows.
  for (int frame = 1; frame <= 3; ++frame) {
    Picture picture = Flat(4, 2, {"R", "G", "B", "A"}, OIIO::TypeDesc::HALF);
    picture.spec.x = frame;
    picture.spec.full_width = 8;
    picture.spec.full_height = 4;
    FillPattern(picture);
    const std::uint32_t timecode[2] = {0x01000000u + static_cast<std::uint32_t>(frame), 0};
    picture.spec.attribute("smpte:TimeCode", OIIO::TypeTimeCode, timecode);
    WritePicture(folder.File("plate." + std::to_string(frame) + ".exr"), picture);
  }
  const RunResult run = RunLumivane(
      {"render", folder.File("plate.#.exr"), "-o", folder.File("rays.#.exr"), "--set", "intensity=0", "-q"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  for (int frame = 1; frame <= 3; ++frame) {
    const OIIO::ImageSpec out = HeaderOf(folder.File("rays." + std::to_string(frame) + ".exr"));
    const OIIO::ParamValue* timecode = out.find_attribute("smpte:TimeCode");
    ASSERT_NE(timecode, nullptr) << frame;
    EXPECT_EQ(out.metadata_val(*timecode), "01:00:00:0" + std::to_string(frame));
    EXPECT_EQ(out.x, frame);
    EXPECT_EQ(out.format, OIIO::TypeDesc::HALF) << frame;
  }
}

TEST(CarriedHeader, OnlySoundRgbProfilesPass) {
  std::vector<unsigned char> grey = IccProfile(true);
  grey[16] = 'G', grey[17] = 'R', grey[18] = 'A', grey[19] = 'Y';
  std::vector<unsigned char> short_by_one = IccProfile(true);
  short_by_one.pop_back();
  struct Case {
    const char* name;
    std::vector<unsigned char> bytes;
    bool sound;
  } const cases[] = {
      {"whole", IccProfile(true), true},
      {"tag past the end", IccProfile(false), false},
      {"grey", grey, false},
      {"size field disagrees", short_by_one, false},
      {"empty", {}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsSoundRgbIccProfile(c.bytes.data(), c.bytes.size()), c.sound) << c.name;
}

TEST(OutputFile, TenBitDpxBecomesAHalfFloatExrThatKeepsEveryCode) {
  ScratchFolder folder;
  // Every tenth 10-bit code and the top one, as an RGB DPX.
  std::vector<int> codes;
  for (int code = 0; code < 1024; code += 10) codes.push_back(code);
  codes.push_back(1023);
  const int width = static_cast<int>(codes.size());
  OIIO::ImageSpec spec(width, 1, 3, OIIO::TypeDesc::UINT16);
  spec.attribute("oiio:BitsPerSample", 10);
  std::vector<std::uint16_t> words;
  for (int code : codes) {
    // 10-bit code c as a 16-bit sample: c * 65535 / 1023, rounded (the library keeps the top bits).
    const auto word = static_cast<std::uint16_t>((code * 65535 + 511) / 1023);
    words.insert(words.end(), {word, word, word});
  }
  const std::string input = folder.File("plate.dpx");
  {
    auto writer = OIIO::ImageOutput::create(input);
    ASSERT_TRUE(writer && writer->open(input, spec) && writer->write_image(OIIO::TypeDesc::UINT16, words.data()) &&
                writer->close());
  }
  ASSERT_EQ(HeaderOf(input).get_int_attribute("oiio:BitsPerSample"), 10);

  const std::string output = folder.File("plate.exr");
  const RunResult run = RunLumivane({"render", input, "-o", output, "--set", "intensity=0", "-q"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(HeaderOf(output).format, OIIO::TypeDesc::HALF);
  const RawImage stored = ReadRawImage(output);
  ASSERT_EQ(stored.width, width);
  ASSERT_EQ(stored.channels, 4);
  for (int i = 0; i < width; ++i) {
    // Each code comes back as the value nearest to code / 1023, within half a code.
    const float red = stored.samples[static_cast<std::size_t>(i) * 4];
    EXPECT_EQ(std::lround(red * 1023.0f), codes[static_cast<std::size_t>(i)])
        << "code " << codes[static_cast<std::size_t>(i)];
    EXPECT_EQ(stored.samples[static_cast<std::size_t>(i) * 4 + 3], 1.0f);
  }
}

// --- orientation ---

// A stored 3 x 2 raster of distinct pixels, tagged with `orientation`.
Picture OrientedRaster(int orientation) {
  Picture picture = Flat(3, 2, {"R", "G", "B"}, OIIO::TypeDesc::UINT8);
  for (int i = 0; i < 6; ++i) picture.samples.insert(picture.samples.end(), {i * 40 / 255.0f, 0.0f, 1.0f});
  picture.spec.attribute("Orientation", orientation);
  return picture;
}

TEST(Orientation, StoredPixelsAreTurnedUprightOnReading) {
  ScratchFolder folder;
  // Where the stored raster's corners belong upright, read off the tag's definition ("row 0 is the
  // visual right-hand side, column 0 the visual top", ...). Stored pixel i of the 3 x 2 raster is
  // at (i % 3, i / 3): corner 0 top-left, 2 top-right, 3 bottom-left. (This library version's own
  // reorientation swaps 5 and 7, so it cannot serve as the reference for those.)
  struct Case {
    int orientation;
    int width, height;  // upright
    RasterPosition first, end_of_first_row, start_of_second_row;
  } const cases[] = {
      {1, 3, 2, {0, 0}, {2, 0}, {0, 1}},  // row 0 top, column 0 left
      {2, 3, 2, {2, 0}, {0, 0}, {2, 1}},  // row 0 top, column 0 right
      {3, 3, 2, {2, 1}, {0, 1}, {2, 0}},  // row 0 bottom, column 0 right
      {4, 3, 2, {0, 1}, {2, 1}, {0, 0}},  // row 0 bottom, column 0 left
      {5, 2, 3, {0, 0}, {0, 2}, {1, 0}},  // row 0 left, column 0 top
      {6, 2, 3, {1, 0}, {1, 2}, {0, 0}},  // row 0 right, column 0 top
      {7, 2, 3, {1, 2}, {1, 0}, {0, 2}},  // row 0 right, column 0 bottom
      {8, 2, 3, {0, 2}, {0, 0}, {1, 2}},  // row 0 left, column 0 bottom
  };
  for (const Case& c : cases) {
    const std::string path = folder.File("oriented" + std::to_string(c.orientation) + ".tif");
    WritePicture(path, OrientedRaster(c.orientation));
    const InputLayer layer = ChooseInputLayer(path);
    EXPECT_EQ(layer.width, c.width) << c.orientation;
    const LayerFile file = ReadLayer(path, layer, PixelDepth::k8);
    ASSERT_EQ(file.world.width(), c.width) << c.orientation;
    ASSERT_EQ(file.world.height(), c.height) << c.orientation;
    const auto stored_index = [&](RasterPosition p) { return file.world.At<PF_Pixel8>(p.x, p.y).red / 40; };
    EXPECT_EQ(stored_index(c.first), 0) << c.orientation;
    EXPECT_EQ(stored_index(c.end_of_first_row), 2) << c.orientation;
    EXPECT_EQ(stored_index(c.start_of_second_row), 3) << c.orientation;
    // Windows belong to the stored raster: an oriented file is written as its upright picture.
    EXPECT_EQ(file.header.windows.has_value(), c.orientation == 1) << c.orientation;
  }
}

TEST(Orientation, APortraitPhotoRendersAsItsUprightPicture) {
  ScratchFolder folder;
  // A phone photo: stored 48 x 24 (landscape), tagged to be turned a quarter turn clockwise.
  Picture photo = Flat(48, 24, {"R", "G", "B"}, OIIO::TypeDesc::UINT8);
  for (int y = 0; y < 24; ++y) {
    for (int x = 0; x < 48; ++x) {
      photo.samples.insert(photo.samples.end(), {x < 16 ? 1.0f : 0.2f, y < 8 ? 0.9f : 0.1f, 0.5f});
    }
  }
  photo.spec.attribute("Orientation", 6);
  const std::string jpeg = folder.File("portrait.jpg");
  WritePicture(jpeg, photo);
  // The same pixels upright, by the library's reorientation, in a file without a tag.
  const std::string upright = folder.File("upright.png");
  ASSERT_TRUE(OIIO::ImageBufAlgo::reorient(OIIO::ImageBuf(jpeg)).write(upright));

  // "Center" is in the upright picture's pixels (24 wide, 48 tall).
  const std::vector<std::string> controls = {"--set", "center=6,40", "--set", "radius=30", "-q"};
  std::vector<std::string> from_jpeg = {"render", jpeg, "-o", folder.File("from-jpeg.png")};
  std::vector<std::string> from_upright = {"render", upright, "-o", folder.File("from-upright.png")};
  from_jpeg.insert(from_jpeg.end(), controls.begin(), controls.end());
  from_upright.insert(from_upright.end(), controls.begin(), controls.end());
  ASSERT_EQ(RunLumivane(from_jpeg).exit_code, 0);
  ASSERT_EQ(RunLumivane(from_upright).exit_code, 0);
  const OIIO::ImageSpec written = HeaderOf(folder.File("from-jpeg.png"));
  EXPECT_EQ(written.width, 24);
  EXPECT_EQ(written.height, 48);
  EXPECT_EQ(written.get_int_attribute("Orientation", 1), 1);
  EXPECT_EQ(ReadRawImage(folder.File("from-jpeg.png")).samples, ReadRawImage(folder.File("from-upright.png")).samples);
}

}  // namespace
}  // namespace lumivane::test
