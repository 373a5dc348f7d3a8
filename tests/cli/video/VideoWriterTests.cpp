// The video writer, checked by reading its files back with the reader and with ffprobe/ffmpeg:
// lossless round trips, exact timing, the defaults per container, colour tags, alpha, timecode,
// the sound copied packet for packet (whole or cut to a range), and refusals before any frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "VideoFixtures.h"
#include "cli/video/VideoReader.h"
#include "cli/video/VideoTime.h"
#include "cli/video/VideoWriter.h"
#include "tests/support/CliErrorOf.h"

namespace lumivane::test {
using namespace cli;
using namespace cli::video;
namespace {

using standalone::HostWorld;
using standalone::PixelDepth;

// Frame `frame` of the raw clip as an 8-bit world.
HostWorld ClipWorld(const std::vector<std::uint8_t>& rgba, int frame) {
  HostWorld world(PixelDepth::k8, kClipWidth, kClipHeight);
  // Frames lie back to back with no row padding, four bytes a pixel, so the frame number times the
  // frame's byte size finds its start. Nothing checks the number: it must be below the frame count
  // of the clip.
  const std::uint8_t* raw = rgba.data() + static_cast<std::size_t>(frame) * kClipWidth * kClipHeight * 4;
  for (int y = 0; y < kClipHeight; ++y) {
    // The pointer runs on from one row to the next and is never reset. The raw bytes come as red,
    // green, blue, alpha, while PF_Pixel8 takes alpha first, hence raw[3] in front.
    for (int x = 0; x < kClipWidth; ++x, raw += 4)
      world.At<PF_Pixel8>(x, y) = PF_Pixel8{raw[3], raw[0], raw[1], raw[2]};
  }
  return world;
}

// Fields not set here keep the defaults of VideoOutputFormat; tests that need another depth,
// height, colour or timecode change the returned copy.
VideoOutputFormat ClipFormat(AVRational rate = {24, 1}) {
  VideoOutputFormat format;
  format.width = kClipWidth;
  format.height = kClipHeight;
  format.frame_rate = rate;
  return format;
}

// What the writer reported while it made one file, in the order the messages came.
struct Written {
  std::vector<std::string> warnings;
};

// Writes the raw clip's frames [first, first + count) to `path`.
Written WriteClip(const std::string& path, const VideoOutputFormat& format, const VideoEncoding& encoding = {},
                  const std::optional<AudioCopy>& audio = std::nullopt, int first = 0, int count = kClipFrames) {
  // Declared before the writer, so it outlives it: the warning callback holds a reference to this
  // object until the writer is gone.
  Written written;
  const std::vector<std::uint8_t> rgba = ClipRgba();
  // The first argument is where the bytes go, the second the name used in messages. They are the
  // same here and differ in the full-disk test.
  VideoWriter writer(path, path, encoding, format, audio, [&](const std::string& w) { written.warnings.push_back(w); });
  for (int frame = first; frame < first + count; ++frame) writer.WriteFrame(ClipWorld(rgba, frame));
  // Finish is called explicitly because an encoding or output error may surface only here, after
  // the last WriteFrame has returned.
  writer.Finish();
  return written;
}

// Compares two worlds byte for byte, alpha included. Size and depth are taken from `a` alone, so
// `b` must have the same ones.
bool SameWorlds(const HostWorld& a, const HostWorld& b) {
  for (A_long y = 0; y < a.height(); ++y) {
    const auto* row_a = static_cast<const std::byte*>(a.world()->data) + y * a.world()->rowbytes;
    const auto* row_b = static_cast<const std::byte*>(b.world()->data) + y * b.world()->rowbytes;
    // Only width times pixel size is compared in each row. The rowbytes stride can be larger, and
    // what lies in the padding is not part of the picture.
    if (!std::equal(row_a, row_a + a.width() * BytesPerPixel(a.depth()), row_b)) return false;
  }
  return true;
}

// No codec is named, so this also pins FFV1 in an RGB format as the .mkv default. Because the
// codec is lossless, frames are compared for equality, with no tolerance.
TEST(VideoWriterTest, FfvOneRoundTripIsExactAtEightAndSixteenBits) {
  SKIP_WITHOUT_FFMPEG_PROGRAMS();
  ScratchFolder folder;
  const std::vector<std::uint8_t> rgba = ClipRgba();
  const std::string eight = folder.File("eight.mkv");
  WriteClip(eight, ClipFormat());
  EXPECT_EQ(Probe(eight, "v", "stream=codec_name"), "ffv1");
  EXPECT_EQ(Probe(eight, "v", "stream=pix_fmt"), "bgra");
  VideoReader reader(eight);
  // An assertion rather than an expectation: the loop below reads frames by number and makes no
  // sense if some are absent.
  ASSERT_EQ(reader.info().frame_count, kClipFrames);
  for (int frame = 0; frame < kClipFrames; ++frame) {
    HostWorld back(PixelDepth::k8, kClipWidth, kClipHeight);
    reader.ReadFrame(frame, back);
    EXPECT_TRUE(SameWorlds(back, ClipWorld(rgba, frame))) << "frame " << frame;
  }

  // 16-bit frames whose samples use all 16 bits.
  std::vector<HostWorld> deep;
  for (int frame = 0; frame < 3; ++frame) {
    HostWorld world(PixelDepth::k16, kClipWidth, kClipHeight);
    for (int y = 0; y < kClipHeight; ++y) {
      for (int x = 0; x < kClipWidth; ++x) {
        // 16-bit channels here run from 0 to 32768, so the remainder is taken by 32769. Each
        // channel gets a different value: at x 2, y 20, frame 1 the sum is 1022 + 740 + 1001 =
        // 2763, giving alpha 30005, red 2763, green 921 and blue 32768. Swapped channels would
        // therefore show up.
        const auto v = static_cast<A_u_short>((x * 511 + y * 37 + frame * 1001) % 32769);
        world.At<PF_Pixel16>(x, y) =
            PF_Pixel16{static_cast<A_u_short>(32768 - v), v, static_cast<A_u_short>(v / 3), 32768};
      }
    }
    deep.push_back(std::move(world));
  }
  const std::string sixteen = folder.File("sixteen.mkv");
  VideoOutputFormat format = ClipFormat();
  // The depth has to be asked for, since ClipFormat leaves it at its default. The reader's
  // natural_depth below shows that the file itself holds the deeper samples.
  format.depth = PixelDepth::k16;
  {
    // The inner scope destroys the writer before the reader opens the same file.
    VideoWriter writer(sixteen, sixteen, {}, format, std::nullopt, [](const std::string&) {});
    for (const HostWorld& world : deep) writer.WriteFrame(world);
    writer.Finish();
  }
  VideoReader deep_reader(sixteen);
  EXPECT_EQ(deep_reader.info().natural_depth, PixelDepth::k16);
  for (int frame = 0; frame < 3; ++frame) {
    HostWorld back(PixelDepth::k16, kClipWidth, kClipHeight);
    deep_reader.ReadFrame(frame, back);
    EXPECT_TRUE(SameWorlds(back, deep[static_cast<std::size_t>(frame)])) << "frame " << frame;
  }
}

// Every timing check is cross-multiplied into whole numbers, so a drift of a single tick fails and
// no floating-point tolerance can hide it.
TEST(VideoWriterTest, NtscRatesAreExactInFrameCountDurationAndTimestamps) {
  SKIP_WITHOUT_FFMPEG_PROGRAMS();
  struct Case {
    AVRational rate;
    const char* name;
  };
  const Case cases[] = {
      {{24000, 1001}, "a.mp4"}, {{30000, 1001}, "b.mp4"}, {{24000, 1001}, "c.mov"}, {{30000, 1001}, "d.mov"}};
  for (const Case& c : cases) {
    ScratchFolder folder;
    const std::string path = folder.File(c.name);
    WriteClip(path, ClipFormat(c.rate));
    const std::string rate = std::to_string(c.rate.num) + "/" + std::to_string(c.rate.den);
    EXPECT_EQ(Probe(path, "v", "stream=r_frame_rate"), rate) << c.name;
    EXPECT_EQ(Probe(path, "v", "stream=avg_frame_rate"), rate) << c.name;
    EXPECT_EQ(Probe(path, "v", "stream=nb_frames"), std::to_string(kClipFrames)) << c.name;
    // ffprobe prints the time base as a fraction, such as 1/24000; the text is split at the slash
    // into its two numbers.
    const std::string base = Probe(path, "v", "stream=time_base");
    const std::int64_t base_num = std::stoll(base.substr(0, base.find('/')));
    const std::int64_t base_den = std::stoll(base.substr(base.find('/') + 1));
    // Duration and every presentation time, in ticks of the stream's clock, are whole frames.
    const std::int64_t duration = std::stoll(Probe(path, "v", "stream=duration_ts"));
    // This is duration * base = frames * rate.den / rate.num with both divisions multiplied out.
    // The products are 64-bit to leave room for large clocks.
    EXPECT_EQ(duration * base_num * c.rate.num, std::int64_t{kClipFrames} * c.rate.den * base_den) << c.name;
    std::vector<std::int64_t> times;
    for (const std::string& pts : ProbeAll(path, "v", "packet=pts")) times.push_back(std::stoll(pts));
    // Packets are listed in the order they are stored, which is decoding order. With B-frames that
    // differs from display order, so the times are sorted before they are matched to frame
    // numbers.
    std::sort(times.begin(), times.end());
    ASSERT_EQ(times.size(), std::size_t{kClipFrames}) << c.name;
    for (int n = 0; n < kClipFrames; ++n) {
      // Times count from the first one, so a constant start offset is allowed. At 24000/1001 in a
      // 1/24000 clock, frame 5 must be at 5005 ticks: 5005 * 24000 equals 5 * 1001 * 24000. A
      // millisecond clock would fail at frame 1, where 42 * 24000 is not 1001 * 1000.
      EXPECT_EQ((times[n] - times[0]) * base_num * c.rate.num, std::int64_t{n} * c.rate.den * base_den)
          << c.name << " frame " << n;
    }
  }
}

TEST(VideoWriterTest, ContainersGetTheirDefaultCodecsAndTags) {
  SKIP_WITHOUT_FFMPEG_PROGRAMS();
  ScratchFolder folder;
  const std::string mp4 = folder.File("clip.mp4");
  const Written h264 = WriteClip(mp4, ClipFormat());
  EXPECT_EQ(Probe(mp4, "v", "stream=codec_name"), "h264");
  EXPECT_EQ(Probe(mp4, "v", "stream=pix_fmt"), "yuv420p");
  // ClipFormat sets no colour, so these are the tags the writer chooses by itself; the BT.601 case
  // further down shows that given ones take precedence.
  for (const char* tag : {"stream=color_space", "stream=color_transfer", "stream=color_primaries"}) {
    EXPECT_EQ(Probe(mp4, "v", tag), "bt709") << tag;
  }
  EXPECT_EQ(Probe(mp4, "v", "stream=color_range"), "tv");
  const std::string bytes = ReadBytes(mp4);
  // An MP4 player needs the moov index before it can use the mdat samples, so this order lets
  // playback start before the whole file has arrived. If moov were absent, find would return the
  // largest value and the check would fail too.
  EXPECT_LT(bytes.find("moov"), bytes.find("mdat")) << "the index comes first (+faststart)";
  // The clip has transparent pixels: H.264 lays them over black, and says so once.
  ASSERT_EQ(h264.warnings.size(), 1u);
  EXPECT_TRUE(Contains(h264.warnings[0], "carries no alpha"));
  VideoReader reader(mp4);
  HostWorld first(PixelDepth::k8, kClipWidth, kClipHeight);
  reader.ReadFrame(0, first);
  // Lossy coding and the trip through YUV can lift black slightly, so a few levels are allowed
  // instead of requiring zero.
  EXPECT_LE(first.At<PF_Pixel8>(2, 20).red, 6) << "a clear pixel comes out black";

  const std::string mov = folder.File("clip.mov");
  WriteClip(mov, ClipFormat());
  EXPECT_EQ(Probe(mov, "v", "stream=codec_name"), "prores");
  EXPECT_EQ(Probe(mov, "v", "stream=profile"), "4444");
  // Only the start of the name is compared, because the rest gives the bit depth and byte order.
  // The "a" in yuva is what shows an alpha plane.
  EXPECT_TRUE(Probe(mov, "v", "stream=pix_fmt").starts_with("yuva444p")) << "with alpha";

  const std::string hq = folder.File("hq.mov");
  VideoEncoding prores422;
  // ProRes variants are chosen by codec name, and each name leads to its own profile: this one
  // gives HQ, the .mov default above gives 4444.
  prores422.codec = "prores422hq";
  WriteClip(hq, ClipFormat(), prores422);
  EXPECT_EQ(Probe(hq, "v", "stream=profile"), "HQ");

  // A source's tags are kept: BT.601 in, BT.601 out.
  VideoOutputFormat bt601 = ClipFormat();
  bt601.colour.matrix = AVCOL_SPC_SMPTE170M;
  bt601.colour.primaries = AVCOL_PRI_SMPTE170M;
  bt601.colour.transfer = AVCOL_TRC_SMPTE170M;
  // The timecode travels with the format as text and is read back through VideoReader below.
  bt601.timecode = "10:00:00:00";
  const std::string kept = folder.File("kept.mov");
  WriteClip(kept, bt601, prores422);
  EXPECT_EQ(Probe(kept, "v", "stream=color_space"), "smpte170m");
  EXPECT_EQ(Probe(kept, "v", "stream=color_primaries"), "smpte170m");
  EXPECT_EQ(VideoReader(kept).info().timecode, "10:00:00:00");
}

TEST(VideoWriterTest, AlphaSurvivesProRes4444) {
  SKIP_WITHOUT_FFMPEG_PROGRAMS();
  ScratchFolder folder;
  const std::string mov = folder.File("alpha.mov");
  const Written written = WriteClip(mov, ClipFormat());
  // The same clip draws a warning in H.264, which drops its transparency. ProRes 4444 keeps it, so
  // nothing may be reported.
  EXPECT_TRUE(written.warnings.empty());
  const std::vector<std::uint8_t> rgba = ClipRgba();
  VideoReader reader(mov);
  HostWorld back(PixelDepth::k8, kClipWidth, kClipHeight);
  reader.ReadFrame(5, back);
  const HostWorld sent = ClipWorld(rgba, 5);
  // Largest alpha difference over the whole frame. One level is allowed for the conversion to the
  // codec's sample depth and back; colour is not compared, since ProRes is lossy there.
  int worst = 0;
  for (int y = 0; y < kClipHeight; ++y) {
    for (int x = 0; x < kClipWidth; ++x)
      worst = std::max(worst, std::abs(back.At<PF_Pixel8>(x, y).alpha - sent.At<PF_Pixel8>(x, y).alpha));
  }
  EXPECT_LE(worst, 1);
}

// The encoder runs on its own thread: a file that cannot take the frames (a full disk) still fails
// the write that comes after, or Finish, with the reason; it never ends as a success.
TEST(VideoWriterTest, AFullDiskFailsTheWriteWithItsReason) {
  SKIP_WITHOUT_FFMPEG_PROGRAMS();
  // /dev/full is a device that accepts being opened but answers writes with "no space left", so a
  // full disk can be had without filling one.
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full on this system";
  // Noise does not compress: a few frames overflow the output's buffer and reach the device.
  HostWorld noise(PixelDepth::k8, kClipWidth, kClipHeight);
  std::uint32_t state = 12345;
  for (int y = 0; y < kClipHeight; ++y) {
    for (int x = 0; x < kClipWidth; ++x) {
      // A linear congruential generator: the unsigned product wraps at 32 bits, and the fixed seed
      // gives the same noise in each run. The channels come from the upper three bytes because the
      // lowest bits of such a generator repeat quickly. The first state is 87628868, which makes
      // the first pixel red 5, green 57, blue 28.
      state = state * 1664525u + 1013904223u;
      noise.At<PF_Pixel8>(x, y) = PF_Pixel8{255, static_cast<A_u_char>(state >> 24), static_cast<A_u_char>(state >> 16),
                                            static_cast<A_u_char>(state >> 8)};
    }
  }
  // Construction, writes and Finish all sit inside the call, because the moment at which the
  // device's error reaches this thread is not fixed.
  const std::optional<CliError> error = CaughtCliError([&] {
    // Output goes to the device while the messages speak of out.mkv; the check on the text below
    // relies on these two being kept apart.
    VideoWriter writer("/dev/full", "out.mkv", {}, ClipFormat(), std::nullopt, [](const std::string&) {});
    for (int frame = 0; frame < 40; ++frame) writer.WriteFrame(noise);
    writer.Finish();
  });
  // Must stop the test when nothing was thrown, since the lines below dereference the optional.
  ASSERT_TRUE(error);
  EXPECT_EQ(error->kind(), ErrorKind::kOutput);
  EXPECT_TRUE(Contains(error->what(), "cannot write 'out.mkv'")) << error->what();
  EXPECT_TRUE(Contains(error->what(), "No space left on device")) << error->what();
}

// Pictures passed on in the encoder's own format are encoded as they are; any other format is
// refused rather than misread.
TEST(VideoWriterTest, DecodedPicturesPassStraightToTheEncoder) {
  SKIP_WITHOUT_FFMPEG_PROGRAMS();
  ScratchFolder folder;
  const std::string source = folder.File("source.mp4");
  WriteClip(source, ClipFormat());
  VideoReader reader(source);
  const std::string copy = folder.File("copy.mp4");
  {
    VideoWriter writer(copy, copy, {}, ClipFormat(), std::nullopt, [](const std::string&) {});
    // The decoded picture goes over without becoming a HostWorld. That works because the source
    // was written with the .mp4 defaults, and the copy's encoder takes the same yuv420p.
    for (int frame = 0; frame < kClipFrames; ++frame) writer.WritePicture(reader.DecodeFrame(frame));
    writer.Finish();
  }
  VideoReader copied(copy);
  EXPECT_EQ(copied.info().frame_count, kClipFrames);
  // Mean channel difference between a frame of the copy and one of the source.
  const auto mean_difference = [&](int copy_frame, int source_frame) {
    // Both frames are converted to 8-bit worlds by the same reader code, so conversion error is
    // alike on both sides and what remains comes from the second encoding.
    HostWorld want(PixelDepth::k8, kClipWidth, kClipHeight), got(PixelDepth::k8, kClipWidth, kClipHeight);
    reader.ReadFrame(source_frame, want);
    copied.ReadFrame(copy_frame, got);
    double sum = 0;
    for (int y = 0; y < kClipHeight; ++y) {
      for (int x = 0; x < kClipWidth; ++x) {
        const PF_Pixel8 a = want.At<PF_Pixel8>(x, y), b = got.At<PF_Pixel8>(x, y);
        sum += std::abs(a.red - b.red) + std::abs(a.green - b.green) + std::abs(a.blue - b.blue);
      }
    }
    // Average per colour channel, alpha left out. If each pixel differed by 3 in red alone, the
    // result would be 1.0.
    return sum / (3.0 * kClipWidth * kClipHeight);
  };
  for (int frame : {0, 5, kClipFrames - 1}) {
    // A second pass of crf 18 over the same pictures: a level or two on average, and each frame
    // nearer its own source frame than the next one.
    const double own = mean_difference(frame, frame);
    EXPECT_LE(own, 3.0) << "frame " << frame;
    // Catches a copy whose frames are shifted by one, which a small average alone might let
    // through. The remainder makes the last frame compare with frame 0 instead of reading past the
    // end.
    EXPECT_LT(own, mean_difference(frame, (frame + 1) % kClipFrames)) << "frame " << frame;
  }

  // Built outside EXPECT_THROW, so only WritePicture can satisfy the check. The .mkv default is
  // FFV1 in bgra, which does not match the yuv420p picture.
  VideoWriter rgb(folder.File("rgb.mkv"), folder.File("rgb.mkv"), {}, ClipFormat(), std::nullopt,
                  [](const std::string&) {});
  EXPECT_THROW(rgb.WritePicture(reader.DecodeFrame(0)), std::invalid_argument) << "FFV1 here takes RGB, not yuv420p";
}

// An H.264 file is the same whatever the machine: x264's output depends on its thread count, which
// by default follows the cores. The frames are tall enough (32 macroblock rows) for x264 to run
// the threads it is given; at the clip's 36 rows it would use the same few on any machine.
TEST(VideoWriterTest, AnH264FileIsTheSameOnAnyNumberOfCores) {
  SKIP_WITHOUT_FFMPEG_PROGRAMS();
  ScratchFolder folder;
  // 512 rows are 32 macroblocks of 16; the clip's usual 36 rows would make only 3, the last one
  // partly filled.
  constexpr int kTall = 512;
  const std::vector<std::uint8_t> rgba = ClipRgba(kClipFrames, kClipWidth, kTall);
  VideoOutputFormat format = ClipFormat();
  format.height = kTall;
  // The CPUs this thread may run on, which in a container or under taskset can be fewer than the
  // machine has.
  cpu_set_t allowed;
  ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
  std::vector<std::string> files;
  for (const int cores : {2, 3, 8}) {
    // Core counts that cannot be had are passed over: with 4 allowed CPUs, the files for 2 and 3
    // are made and the one for 8 is not.
    if (cores > CPU_COUNT(&allowed)) continue;
    const std::string path = folder.File("cores" + std::to_string(cores) + ".mp4");
    // The writer is created inside the call, since the encoder settles its thread count when it is
    // opened; creating it earlier would defeat the restriction.
    OnCores(cores, [&] {
      VideoWriter writer(path, path, {}, format, std::nullopt, [](const std::string&) {});
      for (int frame = 0; frame < kClipFrames; ++frame) {
        HostWorld world(PixelDepth::k8, kClipWidth, kTall);
        // ClipWorld is tied to the clip's own height, so the taller frames are unpacked here in
        // the same way, but with alpha fixed at 255 instead of taken from the raw data.
        const std::uint8_t* raw = rgba.data() + static_cast<std::size_t>(frame) * kClipWidth * kTall * 4;
        for (int y = 0; y < kTall; ++y) {
          for (int x = 0; x < kClipWidth; ++x, raw += 4)
            world.At<PF_Pixel8>(x, y) = PF_Pixel8{255, raw[0], raw[1], raw[2]};
        }
        writer.WriteFrame(world);
      }
      writer.Finish();
    });
    files.push_back(ReadBytes(path));
  }
  // Two allowed CPUs yield a single file, and one CPU yields none; the test is then skipped, so
  // that it does not pass without having compared anything.
  if (files.size() < 2) GTEST_SKIP() << "fewer than 3 cores: nothing to compare";
  // Comparing each file with the first is enough to show that all are equal. EXPECT_TRUE is used
  // because EXPECT_EQ would print both binary files on a mismatch.
  for (std::size_t i = 1; i < files.size(); ++i) EXPECT_TRUE(files[i] == files[0]) << "file " << i << " differs";
}

// A source clip with a tone, its sound copied into the output.
AudioCopy WholeSound(const std::string& source) { return AudioCopy{source, 0, 0, {1, 1}, false}; }

TEST(VideoWriterTest, SoundIsCopiedPacketForPacketWhereTheContainerHoldsIt) {
  SKIP_WITHOUT_FFMPEG_PROGRAMS();
  ScratchFolder folder;
  const std::string aac = EncodeClipWithTone(folder, "aac.mp4", "24", {"-c:v", "libx264"}, "aac");
  const std::string pcm = EncodeClipWithTone(folder, "pcm.mov", "24", {"-c:v", "prores_ks"}, "pcm_s16le");

  const std::string aac_out = folder.File("aac_out.mp4");
  EXPECT_TRUE(WriteClip(aac_out, ClipFormat(), {}, WholeSound(aac)).warnings.size() == 1);  // the alpha note only
  // The digest is compared as well as the codec name, because sound encoded a second time to AAC
  // would still be called aac.
  EXPECT_EQ(AudioMd5(aac_out), AudioMd5(aac));
  EXPECT_EQ(Probe(aac_out, "a", "stream=codec_name"), "aac");

  const std::string pcm_out = folder.File("pcm_out.mkv");
  // The .mkv default keeps alpha and Matroska holds PCM, so unlike the .mp4 case there is nothing
  // at all to warn about.
  EXPECT_TRUE(WriteClip(pcm_out, ClipFormat(), {}, WholeSound(pcm)).warnings.empty());
  EXPECT_EQ(AudioMd5(pcm_out), AudioMd5(pcm));

  // MP4 cannot hold PCM: the stream is left out, with a warning that names it.
  const std::string left_out = folder.File("left_out.mp4");
  // Sound that does not fit is no error: the video is still written to the end. The H.264 alpha
  // warning arrives too, so the list is searched and no position is assumed.
  const Written written = WriteClip(left_out, ClipFormat(), {}, WholeSound(pcm));
  const bool named = std::any_of(written.warnings.begin(), written.warnings.end(), [](const std::string& w) {
    return Contains(w, "audio stream #1 (pcm_s16le) is left out");
  });
  EXPECT_TRUE(named);
  EXPECT_EQ(Probe(left_out, "a", "stream=codec_name"), "");
}

TEST(VideoWriterTest, ARangeCutsTheSoundInSyncWithThePictures) {
  SKIP_WITHOUT_FFMPEG_PROGRAMS();
  ScratchFolder folder;
  const std::string source = EncodeClipWithTone(folder, "tone.mov", "24", {"-c:v", "prores_ks"}, "pcm_s16le");
  VideoReader reader(source);
  // Frames 3 to 8 of the source, which at 24 frames a second cover 0.125 s to 0.375 s.
  constexpr int kFirst = 3, kCount = 6;
  // The range ends where the last frame stops being shown, not where it starts: its timestamp plus
  // one frame's ticks. Without that addition the sound would be 1/24 s short. All times are in the
  // reader's time base, which is passed along, and the final flag, false in WholeSound, is true
  // for a cut.
  AudioCopy cut{
      source, reader.FrameTimestamp(kFirst),
      reader.FrameTimestamp(kFirst + kCount - 1) + FrameTicks(1, reader.info().frame_rate, reader.time_base()),
      reader.time_base(), true};
  for (const char* name : {"cut.mov", "cut.mkv"}) {
    const std::string out = folder.File(name);
    WriteClip(out, ClipFormat(), {}, cut, kFirst, kCount);
    // A missing time is recorded as a failure but read as zero, so that std::stod does not throw
    // on "N/A" and the remaining checks still run.
    const auto seconds = [&](const std::string& type, const std::string& entry) {
      const std::string text = Probe(out, type, entry);
      EXPECT_FALSE(text.empty() || text == "N/A") << name << " " << entry;
      return text.empty() || text == "N/A" ? 0.0 : std::stod(text);
    };
    const double video_start = seconds("v", "stream=start_time");
    const double audio_start = seconds("a", "stream=start_time");
    const double packet = seconds("a", "packet=duration_time");
    const std::vector<std::string> audio_times = ProbeAll(out, "a", "packet=pts_time");
    ASSERT_FALSE(audio_times.empty()) << name;
    // The last packet's start plus one packet's length gives the end of the sound; taking off its
    // start leaves the duration.
    const double audio_duration = std::stod(audio_times.back()) + packet - audio_start;
    // The sound begins with the packet under the first frame and ends with the one under the last.
    EXPECT_LE(audio_start, video_start + 1e-6) << name;
    // Packets are copied whole, so the sound may start ahead of the picture, but by less than one
    // packet. The 1e-6 covers the six decimals in which ffprobe prints times.
    EXPECT_GT(audio_start, video_start - packet - 1e-6) << name;
    EXPECT_GE(audio_start + audio_duration, video_start + kCount / 24.0 - 1e-6) << name;
    // Together with the line above, this puts the end of the sound between the end of the 0.25 s
    // of video and one packet later.
    EXPECT_LT(audio_start + audio_duration, video_start + kCount / 24.0 + packet + 1e-6) << name;
  }
}

// Each row holds a single bad choice and a piece of the message it must bring, so a refusal for
// some other reason does not count.
TEST(VideoWriterTest, BadChoicesAreRefusedBeforeAnyFile) {
  SKIP_WITHOUT_FFMPEG_PROGRAMS();
  struct Case {
    const char* name;
    const char* codec;
    std::optional<int> crf;
    int width, height;
    const char* message;
    // Last and with a default, so that rows which do not concern the bit rate can leave it out.
    const char* bitrate = "";
  };
  // The 63x35 row fails because yuv420p stores colour at half size in both directions, which needs
  // even dimensions.
  const Case cases[] = {
      {"a.mp4", "ffv1", std::nullopt, 64, 36, "the .mp4 container (mp4) cannot hold ffv1 video"},
      {"b.mov", "nosuchcodec", std::nullopt, 64, 36, "unknown video codec 'nosuchcodec'"},
      {"c.mov", "", 20, 64, 36, "--crf does not apply to prores4444"},
      {"d.mp4", "", std::nullopt, 63, 35,
       "needs a width divisible by 2 and a height divisible by 2: the frames are 63x35"},
      {"e.xyz", "", std::nullopt, 64, 36, "no video container is known"},
      {"f.mkv", "h264", 10, 64, 36, "--crf and --bitrate exclude each other", "8M"},
      {"g.mkv", "h264", std::nullopt, 64, 36, "--bitrate 'fast' is not a bit rate", "fast"},
      {"h.mkv", "ffv1", std::nullopt, 64, 36, "--bitrate does not apply to ffv1", "8M"},
  };
  for (const Case& c : cases) {
    // A new folder for each row, so that the check for a leftover file sees only what this row
    // did.
    ScratchFolder folder;
    const std::string path = folder.File(c.name);
    VideoEncoding encoding;
    encoding.codec = c.codec;
    encoding.crf = c.crf;
    encoding.bitrate = c.bitrate;
    VideoOutputFormat format = ClipFormat();
    format.width = c.width;
    format.height = c.height;
    // Only the constructor runs and no frame is ever sent, so the refusal has to come from there.
    const std::string message =
        CliErrorOf([&] { VideoWriter(path, path, encoding, format, std::nullopt, [](const std::string&) {}); });
    EXPECT_TRUE(Contains(message, c.message)) << c.name << ": " << message;
    // The choices must be checked before the output is opened: even an empty file left behind
    // fails this.
    EXPECT_FALSE(std::filesystem::exists(path)) << c.name;
  }
}

}  // namespace
}  // namespace lumivane::test
