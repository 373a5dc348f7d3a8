// The video reader on clips made by the ffmpeg program: frames in presentation order and exact
// where the codec is lossless, exact frame rates, the colour matrix and range, more than 8 bits,
// alpha, and a clear message for each kind of bad file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <sched.h>
#include <set>

#include "VideoFixtures.h"
#include "cli/ChannelConversion.h"
#include "cli/video/VideoReader.h"
#include "tests/support/CliErrorOf.h"

namespace lumivane::test {
using namespace cli;
using namespace cli::video;
namespace {

using standalone::HostWorld;
using standalone::PixelDepth;

std::string EncodeClip(const ScratchFolder& folder, const std::string& name, const std::vector<std::string>& args,
                       const std::string& rate = "24") {
  return EncodeRaw(folder, name, ClipRgba(), "rgba", kClipWidth, kClipHeight, rate, args);
}

HostWorld ReadWorld(VideoReader& reader, std::int64_t frame, PixelDepth depth = PixelDepth::k8) {
  HostWorld world(depth, reader.info().width, reader.info().height);
  reader.ReadFrame(frame, world);
  return world;
}

// The largest difference of any channel between a decoded 8-bit world and frame `frame` of the
// raw RGBA clip; `with_alpha` false compares colour only.
int MaxDifference(const HostWorld& world, const std::vector<std::uint8_t>& rgba, int frame, bool with_alpha) {
  int worst = 0;
  const std::uint8_t* raw = rgba.data() + static_cast<std::size_t>(frame) * kClipWidth * kClipHeight * 4;
  for (int y = 0; y < kClipHeight; ++y) {
    for (int x = 0; x < kClipWidth; ++x, raw += 4) {
      const PF_Pixel8 p = world.At<PF_Pixel8>(x, y);
      worst = std::max({worst, std::abs(p.red - raw[0]), std::abs(p.green - raw[1]), std::abs(p.blue - raw[2])});
      if (with_alpha) worst = std::max(worst, std::abs(p.alpha - raw[3]));
    }
  }
  return worst;
}

TEST(VideoReaderTest, LosslessRgbaFramesDecodeExactlyInAnyOrder) {
  SKIP_WITHOUT_FFMPEG_PROGRAMS();
  ScratchFolder folder;
  const std::string clip = EncodeClip(folder, "clip.mkv", {"-c:v", "ffv1", "-pix_fmt", "bgra"});
  const std::vector<std::uint8_t> rgba = ClipRgba();
  VideoReader reader(clip);
  EXPECT_EQ(reader.info().width, kClipWidth);
  EXPECT_EQ(reader.info().height, kClipHeight);
  EXPECT_EQ(reader.info().frame_count, kClipFrames);
  EXPECT_TRUE(reader.info().has_alpha);
  EXPECT_EQ(reader.info().natural_depth, PixelDepth::k8);
  for (int frame : {0, 1, 2, 11, 5, 6, 3, 3, 10}) {
    EXPECT_EQ(MaxDifference(ReadWorld(reader, frame), rgba, frame, true), 0) << "frame " << frame;
  }
  // A 16-bit world gets the same samples at 16 bits, in the host's 0..32768 scale.
  const HostWorld deep = ReadWorld(reader, 4, PixelDepth::k16);
  const std::uint8_t* raw = rgba.data() + std::size_t{4} * kClipWidth * kClipHeight * 4;
  for (int x = 0; x < kClipWidth; ++x, raw += 4) {
    const PF_Pixel16 p = deep.At<PF_Pixel16>(x, 0);
    EXPECT_EQ(p.red, HostFromFile16(File16From8(raw[0])));
    EXPECT_EQ(p.alpha, HostFromFile16(File16From8(raw[3])));
  }
  EXPECT_TRUE(Contains(CliErrorOf([&] { ReadWorld(reader, kClipFrames); }), "has no frame 12"));
}

// H.264 with B-frames: frames come out in presentation order and a frame reached by seeking
// equals the same frame decoded from the start.
TEST(VideoReaderTest, CompressedFramesComeInPresentationOrderAndSeekingFindsTheSameFrame) {
  SKIP_WITHOUT_FFMPEG_PROGRAMS();
  ScratchFolder folder;
  const std::string clip = EncodeClip(
      folder, "clip.mp4",
      {"-c:v", "libx264", "-qp", "0", "-bf", "3", "-g", "4", "-vf",
       "scale=out_color_matrix=bt709:out_range=full,format=yuv444p", "-colorspace", "bt709", "-color_range", "pc"});
  const std::vector<std::uint8_t> rgba = ClipRgba();
  VideoReader seeking(clip);
  VideoReader sequential(clip);
  std::vector<HostWorld> from_start;
  for (int frame = 0; frame < kClipFrames; ++frame) from_start.push_back(ReadWorld(sequential, frame));
  for (int frame : {9, 2, 7, 7, 0, 11, 5}) {
    const HostWorld sought = ReadWorld(seeking, frame);
    int differences = 0;
    for (int y = 0; y < kClipHeight; ++y) {
      for (int x = 0; x < kClipWidth; ++x) {
        const PF_Pixel8 a = sought.At<PF_Pixel8>(x, y), b = from_start[frame].At<PF_Pixel8>(x, y);
        differences += a.alpha != b.alpha || a.red != b.red || a.green != b.green || a.blue != b.blue;
      }
    }
    EXPECT_EQ(differences, 0) << "frame " << frame;
  }
  for (int frame = 0; frame < kClipFrames; ++frame) {
    const int own = MaxDifference(from_start[frame], rgba, frame, false);
    EXPECT_LE(own, 3) << "frame " << frame;
    if (frame > 0) {
      EXPECT_LT(own, MaxDifference(from_start[frame], rgba, frame - 1, false)) << "frame " << frame;
    }
    EXPECT_EQ(from_start[frame].At<PF_Pixel8>(0, 0).alpha, 255) << "no alpha in H.264: opaque";
  }
}

TEST(VideoReaderTest, FrameRatesStayExact) {
  SKIP_WITHOUT_FFMPEG_PROGRAMS();
  struct Case {
    const char* rate;
    int num, den;
    const char* name;
    std::vector<std::string> args;
  };
  const std::vector<Case> cases{
      {"24000/1001", 24000, 1001, "a.mp4", {"-c:v", "libx264", "-pix_fmt", "yuv420p"}},
      {"30000/1001", 30000, 1001, "b.mp4", {"-c:v", "libx264", "-pix_fmt", "yuv420p"}},
      {"24000/1001", 24000, 1001, "c.mkv", {"-c:v", "ffv1"}},
      {"30000/1001", 30000, 1001, "d.mkv", {"-c:v", "ffv1"}},
      {"30000/1001", 30000, 1001, "e.mov", {"-c:v", "prores_ks"}},
      {"25", 25, 1, "f.webm", {"-c:v", "libvpx-vp9", "-deadline", "realtime"}},
  };
  for (const Case& c : cases) {
    ScratchFolder folder;
    VideoReader reader(EncodeClip(folder, c.name, c.args, c.rate));
    EXPECT_EQ(reader.info().frame_rate.num, c.num) << c.name;
    EXPECT_EQ(reader.info().frame_rate.den, c.den) << c.name;
    EXPECT_EQ(reader.info().frame_count, kClipFrames) << c.name;
  }
}

TEST(VideoReaderTest, PixelAspectAndTimecodeComeFromTheFile) {
  SKIP_WITHOUT_FFMPEG_PROGRAMS();
  ScratchFolder folder;
  VideoReader reader(
      EncodeClip(folder, "clip.mov", {"-c:v", "prores_ks", "-vf", "setsar=10/11", "-timecode", "01:02:03:04"}));
  EXPECT_EQ(reader.info().pixel_aspect.num, 10);
  EXPECT_EQ(reader.info().pixel_aspect.den, 11);
  EXPECT_EQ(reader.info().timecode, "01:02:03:04");
}

// One colour, coded as YUV by the textbook formulas (not by FFmpeg), decodes back to itself with
// the matrix and range the file is tagged with, or the default for its size when untagged.
TEST(VideoReaderTest, YuvDecodesWithTheTaggedOrDefaultMatrixAndRange) {
  SKIP_WITHOUT_FFMPEG_PROGRAMS();
  struct Case {
    const char* name;
    double kr, kb;  // the matrix the samples are coded with
    bool full;
    int width, height;
    std::vector<std::string> tags;
  };
  const std::vector<Case> cases{
      {"bt601 tagged", 0.299, 0.114, false, 64, 36, {"-colorspace", "smpte170m", "-color_range", "tv"}},
      {"bt709 tagged", 0.2126, 0.0722, false, 64, 36, {"-colorspace", "bt709", "-color_range", "tv"}},
      {"bt709 full range", 0.2126, 0.0722, true, 64, 36, {"-colorspace", "bt709", "-color_range", "pc"}},
      {"bt2020 tagged", 0.2627, 0.0593, false, 64, 36, {"-colorspace", "bt2020nc", "-color_range", "tv"}},
      {"untagged SD is bt601", 0.299, 0.114, false, 64, 36, {}},
      {"untagged HD is bt709", 0.2126, 0.0722, false, 1280, 720, {}},
  };
  const double r = 200 / 255.0, g = 60 / 255.0, b = 30 / 255.0;
  for (const Case& c : cases) {
    const double y = c.kr * r + (1 - c.kr - c.kb) * g + c.kb * b;
    const double cb = (b - y) / (2 * (1 - c.kb));
    const double cr = (r - y) / (2 * (1 - c.kr));
    const auto code = [](double v) { return static_cast<std::uint8_t>(std::lround(v)); };
    const std::uint8_t yuv[3] = {code(c.full ? 255 * y : 16 + 219 * y), code(128 + (c.full ? 255 : 224) * cb),
                                 code(128 + (c.full ? 255 : 224) * cr)};
    const std::size_t plane = static_cast<std::size_t>(c.width) * c.height;
    std::vector<std::uint8_t> planes(plane * 3);
    for (int p = 0; p < 3; ++p) std::fill_n(planes.begin() + static_cast<std::ptrdiff_t>(p * plane), plane, yuv[p]);
    ScratchFolder folder;
    std::vector<std::string> args{"-c:v", "ffv1"};
    args.insert(args.end(), c.tags.begin(), c.tags.end());
    VideoReader reader(EncodeRaw(folder, "colour.mkv", planes, "yuv444p", c.width, c.height, "24", args));
    const PF_Pixel8 p = ReadWorld(reader, 0).At<PF_Pixel8>(c.width / 2, c.height / 2);
    EXPECT_NEAR(p.red, 200, 2) << c.name;
    EXPECT_NEAR(p.green, 60, 2) << c.name;
    EXPECT_NEAR(p.blue, 30, 2) << c.name;
    EXPECT_EQ(p.alpha, 255) << c.name;
  }
}

// A smooth 16-bit grey ramp through 10-bit ProRes keeps far more than 256 levels at 16 bits.
TEST(VideoReaderTest, TenBitProResKeepsMoreThanEightBits) {
  SKIP_WITHOUT_FFMPEG_PROGRAMS();
  constexpr int kWidth = 1024;
  constexpr int kHeight = 16;
  std::vector<std::uint8_t> ramp;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const int v = x * 65535 / (kWidth - 1);
      for (int c = 0; c < 3; ++c) {
        ramp.push_back(static_cast<std::uint8_t>(v & 0xff));
        ramp.push_back(static_cast<std::uint8_t>(v >> 8));
      }
    }
  }
  ScratchFolder folder;
  VideoReader reader(EncodeRaw(folder, "ramp.mov", ramp, "rgb48le", kWidth, kHeight, "24",
                               {"-c:v", "prores_ks", "-profile:v", "hq", "-pix_fmt", "yuv422p10le"}));
  EXPECT_EQ(reader.info().bits_per_channel, 10);
  EXPECT_EQ(reader.info().natural_depth, PixelDepth::k16);
  const HostWorld world = ReadWorld(reader, 0, PixelDepth::k16);
  std::set<int> levels;
  int previous = -1;
  int falls = 0;
  for (int x = 0; x < kWidth; ++x) {
    const int grey = world.At<PF_Pixel16>(x, kHeight / 2).green;
    levels.insert(grey);
    falls += grey < previous - 8;  // coding noise of a few 16-bit steps aside, the ramp rises
    previous = grey;
  }
  EXPECT_GT(levels.size(), 600u);
  EXPECT_EQ(falls, 0);
}

TEST(VideoReaderTest, AlphaReachesTheWorldFromProRes4444AndQtrle) {
  SKIP_WITHOUT_FFMPEG_PROGRAMS();
  struct Case {
    const char* name;
    std::vector<std::string> args;
    int alpha_tolerance, colour_tolerance;
  };
  const std::vector<Case> cases{
      {"prores4444.mov", {"-c:v", "prores_ks", "-profile:v", "4444", "-pix_fmt", "yuva444p10le"}, 1, 3},
      {"qtrle.mov", {"-c:v", "qtrle", "-pix_fmt", "argb"}, 0, 0},
  };
  const std::vector<std::uint8_t> rgba = ClipRgba();
  for (const Case& c : cases) {
    ScratchFolder folder;
    VideoReader reader(EncodeClip(folder, c.name, c.args));
    EXPECT_TRUE(reader.info().has_alpha) << c.name;
    for (int frame : {0, 6}) {
      const HostWorld world = ReadWorld(reader, frame);
      EXPECT_LE(MaxDifference(world, rgba, frame, false), c.colour_tolerance) << c.name;
      int alpha_error = 0;
      const std::uint8_t* raw = rgba.data() + static_cast<std::size_t>(frame) * kClipWidth * kClipHeight * 4;
      for (int i = 0; i < kClipWidth * kClipHeight; ++i) {
        alpha_error =
            std::max(alpha_error, std::abs(world.At<PF_Pixel8>(i % kClipWidth, i / kClipWidth).alpha - raw[i * 4 + 3]));
      }
      EXPECT_LE(alpha_error, c.alpha_tolerance) << c.name << " frame " << frame;
    }
  }
}

TEST(VideoReaderTest, BadFilesAreRefusedWithTheirReason) {
  SKIP_WITHOUT_FFMPEG_PROGRAMS();
  ScratchFolder folder;
  const std::string tone = folder.File("tone.wav");
  RunFfmpeg({"-f", "lavfi", "-i", "sine=frequency=440:duration=0.2", tone});

  // Half of a file whose index comes last: the index is missing.
  const std::string whole_mp4 = EncodeClip(folder, "whole.mp4", {"-c:v", "libx264"});
  const std::string mp4_bytes = ReadBytes(whole_mp4);
  const std::string cut_mp4 = folder.File("cut.mp4");
  WriteBytes(cut_mp4, mp4_bytes.substr(0, mp4_bytes.size() / 2));

  // A file whose index comes first, cut in the middle of the pictures.
  const std::string whole_mov = EncodeClip(folder, "whole.mov", {"-c:v", "prores_ks", "-movflags", "+faststart"});
  const std::string mov_bytes = ReadBytes(whole_mov);
  const std::string cut_mov = folder.File("cut.mov");
  WriteBytes(cut_mov, mov_bytes.substr(0, mov_bytes.size() / 2));

  // Frames from the seventh on shifted by 20 ms: off the 24 fps grid.
  const std::string vfr = EncodeClip(folder, "vfr.mkv",
                                     {"-c:v", "ffv1", "-vf", "settb=1/1000,setpts=PTS+gte(N\\,6)*20", "-fps_mode",
                                      "passthrough", "-enc_time_base:v", "1/1000"});

  // ProRes 4444 with its sample entry's four-character code changed to one nobody knows.
  std::string unknown = mov_bytes;
  for (std::size_t at = unknown.find("ap4h"); at != std::string::npos; at = unknown.find("ap4h", at))
    unknown.replace(at, 4, "zq9x");
  const std::string unknown_codec = folder.File("unknown.mov");
  WriteBytes(unknown_codec, unknown);

  struct Case {
    std::string path;
    std::string message;
  };
  const std::vector<Case> cases{
      {folder.File("missing.mp4"), "No such file"},
      {tone, "holds no video stream"},
      {cut_mp4, "cannot read video"},
      {cut_mov, "cut short"},
      {vfr, "variable frame rate: frame 6 lies at 0.270 s, off the 24 fps grid"},
      {unknown_codec, "unknown (tag 'zq9x')"},
  };
  for (const Case& c : cases) {
    const std::string message = CliErrorOf([&] { VideoReader reader(c.path); });
    EXPECT_TRUE(Contains(message, c.message)) << c.path << ": " << message;
    EXPECT_TRUE(Contains(message, c.path)) << message;
  }
}

// A picture whose data is damaged is an error that names the frame and its time; the frames
// before it decode. A frame-threaded decoder reports the damage on a later packet, and how much
// later depends on its thread count: the frame named must not.
TEST(VideoReaderTest, ADamagedFrameIsNamedWithItsTime) {
  SKIP_WITHOUT_FFMPEG_PROGRAMS();
  ScratchFolder folder;
  std::string bytes = ReadBytes(EncodeClip(folder, "whole.mov", {"-c:v", "prores_ks"}));
  // The sixth ProRes frame gets an impossible header size.
  std::size_t at = std::string::npos;
  for (int frame = 0; frame <= 5; ++frame) at = bytes.find("icpf", at + 1);
  ASSERT_NE(at, std::string::npos);
  bytes[at + 4] = '\xff';
  bytes[at + 5] = '\xff';
  const std::string damaged = folder.File("damaged.mov");
  WriteBytes(damaged, bytes);
  for (const int cores : {2, 3, 4, 8}) {
    OnCores(cores, [&] {
      VideoReader reader(damaged);
      for (int frame = 0; frame < 5; ++frame) ReadWorld(reader, frame);
      const std::string message = CliErrorOf([&] { ReadWorld(reader, 5); });
      EXPECT_TRUE(Contains(message, "frame 5 (0.208 s) of '" + damaged + "' cannot be decoded"))
          << cores << " cores: " << message;
    });
  }
}

}  // namespace
}  // namespace lumivane::test
