// The lumivane command against hostile files and paths: empty, truncated, corrupt and mislabelled
// images, headers that declare absurd sizes, inputs that do not exist or are no files (devices,
// pipes), outputs that cannot be written. Each must end with a message naming the problem and a non-zero exit, leave no
// output file behind and leave an existing output exactly as it was. Images of one to four channels render.
#include <gtest/gtest.h>

#include <OpenImageIO/imageio.h>
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "tests/support/TestFiles.h"

namespace lumivane::test {
namespace {

namespace fs = std::filesystem;

void PutLittle16(std::string& out, std::uint16_t v) {
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>(v >> 8));
}
void PutLittle32(std::string& out, std::uint32_t v) {
  for (int shift = 0; shift <= 24; shift += 8) out.push_back(static_cast<char>((v >> shift) & 0xFF));
}

// A little-endian baseline TIFF header declaring a width x height grey image, with one tiny strip.
std::string TiffHeaderOnly(std::uint32_t width, std::uint32_t height) {
  std::string tiff = {'I', 'I', 42, 0};
  PutLittle32(tiff, 8);
  struct Entry {
    std::uint16_t tag, type;
    std::uint32_t value;
  };
  constexpr std::uint16_t kShort = 3, kLong = 4;
  const std::uint32_t strip_offset = 8 + 2 + 9 * 12 + 4;
  const Entry entries[] = {
      {256, kLong, width},        {257, kLong, height}, {258, kShort, 8},     {259, kShort, 1}, {262, kShort, 1},
      {273, kLong, strip_offset}, {277, kShort, 1},     {278, kLong, height}, {279, kLong, 16},
  };
  PutLittle16(tiff, static_cast<std::uint16_t>(std::size(entries)));
  for (const Entry& e : entries) {
    PutLittle16(tiff, e.tag);
    PutLittle16(tiff, e.type);
    PutLittle32(tiff, 1);
    if (e.type == kShort) {
      PutLittle16(tiff, static_cast<std::uint16_t>(e.value));
      PutLittle16(tiff, 0);
    } else {
      PutLittle32(tiff, e.value);
    }
  }
  PutLittle32(tiff, 0);  // no further directory
  tiff.append(16, '\x80');
  return tiff;
}

// A small image with a gradient in every channel, written through OpenImageIO.
void WriteImage(const fs::path& path, int channels, OIIO::TypeDesc type = OIIO::TypeDesc::UINT8) {
  constexpr int kWidth = 9, kHeight = 7;
  std::vector<float> pixels(static_cast<std::size_t>(kWidth * kHeight * channels));
  for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<float>(i % 11) / 10.0f;
  auto out = OIIO::ImageOutput::create(path.string());
  ASSERT_TRUE(out) << OIIO::geterror();
  ASSERT_TRUE(out->open(path.string(), OIIO::ImageSpec(kWidth, kHeight, channels, type))) << out->geterror();
  ASSERT_TRUE(out->write_image(OIIO::TypeDesc::FLOAT, pixels.data())) << out->geterror();
  ASSERT_TRUE(out->close());
}

class HostileFilesTest : public ::testing::Test {
 protected:
  void SetUp() override { WriteImage(dir() / "good.png", 4); }

  // Temporary files of an abandoned write would start with the output's name.
  void ExpectNoFileStartingWith(const std::string& prefix) {
    for (const std::string& name : folder_.Entries()) {
      EXPECT_NE(name.rfind(prefix, 0), 0u) << "left behind: " << name;
    }
  }

  const fs::path& dir() const { return folder_.path(); }

  ScratchFolder folder_;
};

constexpr int kExitBadInput = 3;

struct BadInput {
  const char* what;
  const char* file_name;
  void (*make)(const fs::path& path, const fs::path& good_png);  // null: the file does not exist
  const char* message_part;  // a word the message must hold, besides the file's name
};

const BadInput kBadInputs[] = {
    {"zero bytes", "empty.png", [](const fs::path& p, const fs::path&) { WriteBytes(p, ""); }, "cannot read"},
    {"truncated PNG", "truncated.png",
     [](const fs::path& p, const fs::path& good) {
       std::string bytes = ReadBytes(good);
       bytes.resize(bytes.size() / 2);
       WriteBytes(p, bytes);
     },
     "'"},
    {"corrupt PNG data", "corrupt.png",
     [](const fs::path& p, const fs::path& good) {
       std::string bytes = ReadBytes(good);
       for (std::size_t i = 40; i + 12 < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 97) & 0xFF);
       WriteBytes(p, bytes);
     },
     "'"},
    {"text named .png", "notes.png",
     [](const fs::path& p, const fs::path&) { WriteBytes(p, "these are not pixels\n"); }, "cannot read"},
    {"PNG declaring 100000 x 100000", "huge.png",
     [](const fs::path& p, const fs::path&) { WriteBytes(p, PngHeaderOnly(100000, 100000)); }, "too large"},
    {"TIFF declaring 100000 x 100000", "huge.tif",
     [](const fs::path& p, const fs::path&) { WriteBytes(p, TiffHeaderOnly(100000, 100000)); }, "too large"},
    {"PNG declaring 1 x 40000", "tall.png",
     [](const fs::path& p, const fs::path&) { WriteBytes(p, PngHeaderOnly(1, 40000)); }, "too large"},
    {"missing file", "missing.png", nullptr, "does not exist"},
    {"a folder", "folder.png", [](const fs::path& p, const fs::path&) { fs::create_directory(p); }, "folder"},
    // Read without end, were they opened.
    {"/dev/zero behind a link", "zero.png",
     [](const fs::path& p, const fs::path&) { fs::create_symlink("/dev/zero", p); },
     "is a character device, not an image file"},
    {"/dev/urandom behind a link", "noise.exr",
     [](const fs::path& p, const fs::path&) { fs::create_symlink("/dev/urandom", p); }, "is a character device"},
    {"a FIFO nobody writes", "pipe.png", [](const fs::path& p, const fs::path&) { mkfifo(p.c_str(), 0644); },
     "is a pipe (FIFO), not an image file"},
    // Crashed the library's parallel strip reader.
    {"truncated zip TIFF", "cut.tif",
     [](const fs::path& p, const fs::path&) {
       ASSERT_EQ(RunLumivane({"render", "-o", p.string(), "--downsample", "4", "-q"}).exit_code, 0);
       std::string bytes = ReadBytes(p.string());
       bytes.resize(5000);  // inside the first of nine strips
       WriteBytes(p, bytes);
     },
     "cannot read the pixels"},
};

TEST_F(HostileFilesTest, BadInputFailsClearlyAndWritesNothing) {
  const std::string existing = {'k', 'e', 'e', 'p', 0, 1, 2, 3, '\xFF'};
  for (const BadInput& c : kBadInputs) {
    SCOPED_TRACE(c.what);
    const fs::path input = dir() / c.file_name;
    if (c.make != nullptr) c.make(input, dir() / "good.png");

    // No output file before: none after.
    const fs::path fresh = dir() / "fresh.png";
    RunResult result = RunLumivane({"render", input.string(), "-o", fresh.string(), "-q"});
    EXPECT_EQ(result.exit_code, kExitBadInput) << result.err;
    EXPECT_NE(result.err.find(c.file_name), std::string::npos) << result.err;
    EXPECT_NE(result.err.find(c.message_part), std::string::npos) << result.err;
    // One message, in the command's words: no raw lines of the image library before it.
    EXPECT_EQ(result.err.rfind("lumivane: error: ", 0), 0u) << result.err;
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
    EXPECT_FALSE(fs::exists(fresh));

    // An output file before: the same bytes after, and no temporary file left beside it.
    const fs::path kept = dir() / "kept.png";
    WriteBytes(kept, existing);
    result = RunLumivane({"render", input.string(), "-o", kept.string(), "-q"});
    EXPECT_EQ(result.exit_code, kExitBadInput);
    EXPECT_EQ(ReadBytes(kept), existing);
    fs::remove(kept);
    ExpectNoFileStartingWith("kept");
    ExpectNoFileStartingWith("fresh");
  }
}

struct BadOutput {
  const char* what;
  const char* relative_path;  // under the test's folder
  const char* message_part;
};

const BadOutput kBadOutputs[] = {
    {"folder does not exist", "no-such-folder/out.png", "does not exist"},
    {"output is a folder", "a-folder", "folder"},
    {"parent is a file", "plain.txt/out.png", "not a folder"},
    {"no extension", "out", "extension"},
    {"unknown extension", "out.qqq", "qqq"},
};

TEST_F(HostileFilesTest, OutputThatCannotBeWrittenFailsClearly) {
  fs::create_directory(dir() / "a-folder");
  WriteBytes(dir() / "plain.txt", "x");
  for (const BadOutput& c : kBadOutputs) {
    SCOPED_TRACE(c.what);
    const fs::path output = dir() / c.relative_path;
    const RunResult result = RunLumivane({"render", (dir() / "good.png").string(), "-o", output.string(), "-q"});
    EXPECT_NE(result.exit_code, 0);
    EXPECT_NE(result.err.find(c.message_part), std::string::npos) << result.err;
    EXPECT_TRUE(!fs::exists(output) || fs::is_directory(output)) << "an output appeared";
  }
  EXPECT_EQ(ReadBytes(dir() / "plain.txt"), "x");
}

TEST_F(HostileFilesTest, BadValueLeavesAnExistingOutputAlone) {
  const std::string existing = "old";
  const std::vector<std::vector<std::string>> bad_flags = {
      {"--set", "intensity=lots"}, {"--set", "radius=-5"},
      {"--set", "shape@1=square"}, {"--frames", "9-2"},
      {"--shutter-angle", "nan"},  {"--depth", "32", "--set", "color=1e300,0,0"},  // beyond the float range
  };
  const fs::path kept = dir() / "kept.png";
  for (const auto& flags : bad_flags) {
    std::string shown;
    for (const std::string& flag : flags) shown += " " + flag;
    SCOPED_TRACE(shown);
    WriteBytes(kept, existing);
    std::vector<std::string> args = {"render", (dir() / "good.png").string(), "-o", kept.string(), "-q"};
    args.insert(args.end(), flags.begin(), flags.end());
    const RunResult result = RunLumivane(args);
    EXPECT_NE(result.exit_code, 0);
    EXPECT_FALSE(result.err.empty());
    EXPECT_EQ(ReadBytes(kept), existing);
  }
}

struct GoodInput {
  const char* file_name;
  int channels;
  OIIO::TypeDesc type;
};

TEST_F(HostileFilesTest, ImagesOfOneToFourChannelsRender) {
  const GoodInput inputs[] = {
      {"grey.png", 1, OIIO::TypeDesc::UINT8},    {"grey-alpha.png", 2, OIIO::TypeDesc::UINT8},
      {"rgb.png", 3, OIIO::TypeDesc::UINT8},     {"rgba.png", 4, OIIO::TypeDesc::UINT8},
      {"grey16.tif", 1, OIIO::TypeDesc::UINT16}, {"rgb-float.tif", 3, OIIO::TypeDesc::FLOAT},
  };
  for (const GoodInput& c : inputs) {
    SCOPED_TRACE(c.file_name);
    const fs::path input = dir() / c.file_name;
    WriteImage(input, c.channels, c.type);
    const fs::path output = dir() / (std::string("out-") + c.file_name);
    const RunResult result = RunLumivane({"render", input.string(), "-o", output.string(), "-q"});
    ASSERT_EQ(result.exit_code, 0) << result.err;
    auto written = OIIO::ImageInput::open(output.string());
    ASSERT_TRUE(written) << OIIO::geterror();
    EXPECT_EQ(written->spec().width, 9);
    EXPECT_EQ(written->spec().height, 7);
  }
}

}  // namespace
}  // namespace lumivane::test
