// The lumivane command writing to a disk that fills up: a tiny tmpfs, mounted by the test (as
// root; skipped where mounting is impossible), nearly filled before each write. Every output
// format must fail with exit status 4 and a message naming the user's output, leave no temporary
// file behind and leave an existing output exactly as it was.
#include <gtest/gtest.h>

#include <OpenImageIO/imageio.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <sys/mount.h>
#include <unistd.h>
#include <vector>

#include "tests/support/TestFiles.h"

namespace lumivane::test {
namespace {

namespace fs = std::filesystem;

constexpr int kExitFailedWrite = 4;
constexpr const char* kDiskSize = "size=64k";    // 16 pages
constexpr std::size_t kFillerBytes = 14 * 4096;  // leaves one page once the existing output takes one
const std::string kExisting = "the good file from before";

// A 96 x 64 layer of noise: small to render, yet no format packs it into the page left free.
std::string WriteNoiseLayer(const ScratchFolder& folder) {
  RawImage noise{96, 64, 4, {}, true};
  std::mt19937 random(20);
  for (int i = 0; i < noise.width * noise.height * noise.channels; ++i) {
    noise.samples.push_back(static_cast<float>(random() % 256));
  }
  const std::string path = folder.File("noise.png");
  WriteRawImage(path, noise, SampleType::kUint8, true);
  return path;
}

class FullDiskTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "lumivane-full-disk-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) FAIL() << "mkdtemp: " << std::strerror(errno);
    disk_ = pattern;
    if (mount("tmpfs", disk_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, kDiskSize) != 0) {
      const int error = errno;
      fs::remove(disk_);
      disk_.clear();
      GTEST_SKIP() << "cannot mount a tmpfs to fill (needs root and mount rights): " << std::strerror(error);
    }
    mounted_ = true;
    layer_ = WriteNoiseLayer(layer_folder_);
  }

  void TearDown() override {
    if (mounted_) umount2(disk_.c_str(), MNT_DETACH);
    if (!disk_.empty()) fs::remove(disk_);
  }

  // Empties the disk, puts an existing output and a filler on it.
  void PrepareNearlyFull(const std::string& existing_name) {
    for (const auto& entry : fs::directory_iterator(disk_)) fs::remove_all(entry.path());
    WriteBytes((disk_ / existing_name).string(), kExisting);
    WriteBytes((disk_ / "filler").string(), std::string(kFillerBytes, 'f'));
  }

  std::vector<std::string> Entries() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(disk_)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  fs::path disk_;
  bool mounted_ = false;
  ScratchFolder layer_folder_;  // on an ordinary disk
  std::string layer_;
};

TEST_F(FullDiskTest, EveryFormatFailsAndKeepsTheExistingFile) {
  // With room, the command writes to this disk.
  const std::string small = (disk_ / "small.png").string();
  const RunResult fits = RunLumivane({"render", layer_, "-o", small, "--quiet"});
  ASSERT_EQ(fits.exit_code, 0) << fits.err;

  // Every format OpenImageIO writes, but HEIF: its writer reads past the end of the caller's
  // rows (found by the address sanitizer), a fault of the library's to mend there.
  for (const char* extension : {"png", "jpg", "tif", "exr", "dpx", "bmp", "tga", "webp", "jp2", "gif", "sgi", "rla",
                                "fits", "hdr", "ppm", "ico"}) {
    SCOPED_TRACE(extension);
    const std::string name = std::string("out.") + extension;
    PrepareNearlyFull(name);
    const std::vector<std::string> before = Entries();
    const std::string output = (disk_ / name).string();
    const RunResult run = RunLumivane({"render", layer_, "-o", output, "--quiet"});
    EXPECT_EQ(run.exit_code, kExitFailedWrite) << run.err;
    EXPECT_NE(run.err.find("cannot write '" + output + "'"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find(".lumivane-"), std::string::npos) << "names a temporary file: " << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << "one message: " << run.err;
    EXPECT_EQ(Entries(), before) << "a temporary file was left behind";
    EXPECT_EQ(ReadBytes(output), kExisting);
  }
}

TEST_F(FullDiskTest, ASequenceStopsAtTheFirstFrameThatDoesNotFit) {
  PrepareNearlyFull("f.1.png");
  const std::vector<std::string> before = Entries();
  const RunResult run =
      RunLumivane({"render", layer_, "-o", (disk_ / "f.#.png").string(), "--frames", "1-3", "--quiet"});
  EXPECT_EQ(run.exit_code, kExitFailedWrite) << run.err;
  EXPECT_NE(run.err.find("f.1.png"), std::string::npos) << run.err;
  EXPECT_EQ(Entries(), before) << "no empty frames, no temporary files";
  EXPECT_EQ(ReadBytes((disk_ / "f.1.png").string()), kExisting);
}

}  // namespace
}  // namespace lumivane::test
