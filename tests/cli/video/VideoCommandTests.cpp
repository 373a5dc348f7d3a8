// Video through the command in every direction: frame N of the output is the render of frame N of
// the input (exact through FFV1, within a tolerance through H.264), rates stay exact, the sound is
// copied (whole or cut to --frames, in sync), the depth follows the source, and bad videos or
// choices leave the folder as it was.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <signal.h>
#include <thread>

#include "VideoFixtures.h"
#include "tests/support/CliErrorOf.h"
#include "tests/support/TestFiles.h"

namespace lumivane::test {
using namespace cli;
namespace {

// Render appends these to its arguments, so two renders made through it differ only in their
// input, output and the caller's own flags, and their pixels can be compared directly.
const std::vector<std::string> kControls = {"-q",        "--set", "center=30,20", "--set",
                                            "radius=60", "--set", "intensity=180"};

// Takes the arguments by value and edits that copy: the subcommand goes in front and the shared
// controls at the end. Callers pass just the input, the output and extra flags.
RunResult Render(std::vector<std::string> args) {
  args.insert(args.begin(), "render");
  args.insert(args.end(), kControls.begin(), kControls.end());
  return RunLumivane(args);
}

// The frames of a video as ffmpeg decodes them, RGBA (not through the code under test).
std::vector<RawImage> DecodedFrames(const ScratchFolder& folder, const std::string& video) {
  const std::string pattern = folder.File("decoded.%04d.png");
  // Numbering from 0 matches the loop below, and rgba gives four samples per pixel, the step that
  // Compare walks in.
  RunFfmpeg({"-i", video, "-start_number", "0", "-pix_fmt", "rgba", pattern});
  std::vector<RawImage> frames;
  for (int n = 0;; ++n) {
    char name[64];
    std::snprintf(name, sizeof name, "decoded.%04d.png", n);
    // The first missing number ends the list, so the length is what ffmpeg really decoded. Callers
    // check it before they index.
    if (!std::filesystem::exists(folder.File(name))) break;
    frames.push_back(ReadRawImage(folder.File(name)));
    // Calls with the same folder share these names. Without the removal, decoding a 3-frame video
    // after a 12-frame one would find the leftovers of the longer video and return 12 frames.
    std::filesystem::remove(folder.File(name));
  }
  return frames;
}

// Reads numbers 0 to count - 1 and leaves the files in place, so the same sequence can be read
// again.
std::vector<RawImage> SequenceFrames(const ScratchFolder& folder, const std::string& prefix, int count) {
  std::vector<RawImage> frames;
  for (int n = 0; n < count; ++n) {
    char name[64];
    std::snprintf(name, sizeof name, "%s.%04d.png", prefix.c_str(), n);
    frames.push_back(ReadRawImage(folder.File(name)));
  }
  return frames;
}

// The largest channel difference, and the mean one, between frames; with `over_black` the
// reference's colour is laid over black first (for outputs without alpha) and alpha is skipped.
struct Difference {
  double max = 0, mean = 0;
};
// Both images must be RGBA with samples from 0 to 255, since the loop steps by four and divides
// alpha by 255. `want` must hold at least one pixel, or the mean is 0 / 0.
Difference Compare(const RawImage& got, const RawImage& want, bool over_black) {
  Difference d;
  // A different size gives an error so large that it fails both the exact checks on `max` and the
  // tolerance on `mean`, and the loop never indexes past the end of `got`.
  if (got.samples.size() != want.samples.size()) return Difference{1e9, 1e9};
  double sum = 0;
  std::size_t count = 0;
  for (std::size_t i = 0; i < want.samples.size(); i += 4) {
    for (int c = 0; c < (over_black ? 3 : 4); ++c) {
      // Over black a colour is scaled by its alpha: 200 at alpha 128 is expected as 200 x 128 /
      // 255 = 100.4. The result is not rounded, so even a perfect 8-bit output can differ by up to
      // half a step.
      const double expected = over_black ? want.samples[i + c] * want.samples[i + 3] / 255.0 : want.samples[i + c];
      const double e = std::fabs(got.samples[i + c] - expected);
      d.max = std::max(d.max, e);
      sum += e;
      // Counts channels rather than pixels, so the mean is per channel whether or not alpha is
      // compared.
      ++count;
    }
  }
  d.mean = sum / static_cast<double>(count);
  return d;
}

TEST(VideoCommand, EveryDirectionRendersFrameNOfTheInput) {
  SKIP_WITHOUT_FFMPEG_PROGRAMS();
  ScratchFolder folder;
  const std::vector<std::uint8_t> rgba = ClipRgba();
  // FFV1 is lossless and bgra keeps all four channels, so this clip holds the same pixels as the
  // PNG plate made next. Only then can the renders of both be expected to match exactly.
  const std::string clip = EncodeRaw(folder, "clip.mkv", rgba, "rgba", kClipWidth, kClipHeight, "24000/1001",
                                     {"-c:v", "ffv1", "-pix_fmt", "bgra"});
  // ffmpeg expands %04d itself, which gives plate.0000.png to plate.0011.png, the files that the
  // #### pattern names for the command.
  EncodeRaw(folder, "plate.%04d.png", rgba, "rgba", kClipWidth, kClipHeight, "24000/1001", {"-start_number", "0"});
  // The reference: the same frames as an image sequence at the same rate.
  ASSERT_EQ(Render({folder.File("plate.####.png"), "--fps", "23.976", "-o", folder.File("ref.####.png")}).exit_code, 0);
  const std::vector<RawImage> reference = SequenceFrames(folder, "ref", kClipFrames);

  const RunResult to_sequence = Render({clip, "-o", folder.File("v2s.####.png")});
  ASSERT_EQ(to_sequence.exit_code, 0) << to_sequence.err;
  const std::vector<RawImage> v2s = SequenceFrames(folder, "v2s", kClipFrames);

  const RunResult to_video = Render({clip, "-o", folder.File("v2v.mkv")});
  ASSERT_EQ(to_video.exit_code, 0) << to_video.err;
  const std::vector<RawImage> v2v = DecodedFrames(folder, folder.File("v2v.mkv"));

  const RunResult from_sequence =
      Render({folder.File("plate.####.png"), "--fps", "23.976", "-o", folder.File("s2v.mkv")});
  ASSERT_EQ(from_sequence.exit_code, 0) << from_sequence.err;
  const std::vector<RawImage> s2v = DecodedFrames(folder, folder.File("s2v.mkv"));

  const RunResult to_h264 = Render({clip, "-o", folder.File("v2v.mp4")});
  ASSERT_EQ(to_h264.exit_code, 0) << to_h264.err;
  // The notice about dropped alpha must reach the error output even though kControls passes -q.
  EXPECT_TRUE(Contains(to_h264.err, "h264 carries no alpha")) << to_h264.err;
  const std::vector<RawImage> h264 = DecodedFrames(folder, folder.File("v2v.mp4"));

  // The loop below indexes these lists by frame number, so a short video has to stop the test
  // here.
  ASSERT_EQ(v2v.size(), std::size_t{kClipFrames});
  ASSERT_EQ(s2v.size(), std::size_t{kClipFrames});
  ASSERT_EQ(h264.size(), std::size_t{kClipFrames});
  for (int n = 0; n < kClipFrames; ++n) {
    // Lossless outputs must match in every channel, alpha included. H.264 is judged by its mean
    // error only, because single pixels at sharp edges can be far off.
    EXPECT_EQ(Compare(v2s[n], reference[n], false).max, 0) << "video to sequence, frame " << n;
    EXPECT_EQ(Compare(v2v[n], reference[n], false).max, 0) << "video to video, frame " << n;
    EXPECT_EQ(Compare(s2v[n], reference[n], false).max, 0) << "sequence to video, frame " << n;
    // 4:2:0 at quality 18 on a 64x36 picture of sharp edges: a mean error under 8 of 255.
    EXPECT_LT(Compare(h264[n], reference[n], true).mean, 8.0) << "video to H.264, frame " << n;
  }
  // ffprobe prints the rate as a fraction and the text is compared, so a rate rounded to 23.976,
  // which is 2997/125, would not pass for 24000/1001.
  EXPECT_EQ(Probe(folder.File("v2v.mkv"), "v", "stream=r_frame_rate"), "24000/1001");
  EXPECT_EQ(Probe(folder.File("v2v.mp4"), "v", "stream=r_frame_rate"), "24000/1001");

  // The test card into a video with animated controls equals the same frames as images.
  const std::vector<std::string> sweep = {"--frames",         "0-2",   "--downsample",         "8", "--set",
                                          "center@0=700,500", "--set", "center@0.125=1200,600"};
  // Neither command names an input, which is how the test card is chosen. They bypass Render
  // because kControls sets a fixed center, the very control that is keyed here.
  std::vector<std::string> card_video = {"render", "-q", "-o", folder.File("card.mkv")};
  std::vector<std::string> card_images = {"render", "-q", "-o", folder.File("card.####.png")};
  card_video.insert(card_video.end(), sweep.begin(), sweep.end());
  card_images.insert(card_images.end(), sweep.begin(), sweep.end());
  ASSERT_EQ(RunLumivane(card_video).exit_code, 0);
  ASSERT_EQ(RunLumivane(card_images).exit_code, 0);
  const std::vector<RawImage> card = DecodedFrames(folder, folder.File("card.mkv"));
  ASSERT_EQ(card.size(), 3u);
  for (int n = 0; n < 3; ++n) EXPECT_EQ(Compare(card[n], SequenceFrames(folder, "card", 3)[n], false).max, 0) << n;
}

TEST(VideoCommand, RatesSoundAndRangesCarryThrough) {
  SKIP_WITHOUT_FFMPEG_PROGRAMS();
  ScratchFolder folder;
  // Twelve frames at 30000/1001 last 12 x 1001 / 30000 = 0.4004 s.
  const std::string clip = EncodeClipWithTone(folder, "clip.mov", "30000/1001", {"-c:v", "prores_ks"}, "pcm_s16le");
  const std::string whole = folder.File("whole.mov");
  const RunResult run = Render({clip, "-o", whole});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(Probe(whole, "v", "stream=r_frame_rate"), "30000/1001");
  EXPECT_EQ(Probe(whole, "v", "stream=nb_frames"), std::to_string(kClipFrames));
  // The durations are compared as ffprobe's text, so they must agree to the last printed digit.
  EXPECT_EQ(Probe(whole, "v", "stream=duration"), Probe(clip, "v", "stream=duration"));
  // Equal sums over the decoded samples mean that no sample was changed, added or lost.
  EXPECT_EQ(AudioMd5(whole), AudioMd5(clip));

  const std::string cut = folder.File("cut.mov");
  ASSERT_EQ(Render({clip, "-o", cut, "--frames", "3-8"}).exit_code, 0);
  // Both ends of --frames are included: 3 to 8 is six frames.
  EXPECT_EQ(Probe(cut, "v", "stream=nb_frames"), "6");
  const double video_start = std::stod(Probe(cut, "v", "stream=start_time"));
  const double audio_start = std::stod(Probe(cut, "a", "stream=start_time"));
  const double audio_end = audio_start + std::stod(Probe(cut, "a", "stream=duration"));
  // Copied sound can only be cut between packets, so one packet's duration is the closest sync
  // that can be asked for. Probe returns the first packet's value.
  const double packet = std::stod(Probe(cut, "a", "packet=duration_time"));
  EXPECT_NEAR(audio_start, video_start, packet);
  // Six frames last 6 x 1001 / 30000 = 0.2002 s, and the sound must end within a packet of that.
  EXPECT_NEAR(audio_end, video_start + 6 * 1001 / 30000.0, packet);
}

TEST(VideoCommand, RenderDepthFollowsTheSource) {
  SKIP_WITHOUT_FFMPEG_PROGRAMS();
  ScratchFolder folder;
  const std::string ten_bit = EncodeRaw(folder, "ten.mov", ClipRgba(), "rgba", kClipWidth, kClipHeight, "24",
                                        {"-c:v", "prores_ks", "-profile:v", "hq"});
  const std::string eight_bit = EncodeRaw(folder, "eight.mp4", ClipRgba(), "rgba", kClipWidth, kClipHeight, "24",
                                          {"-c:v", "libx264", "-pix_fmt", "yuv420p"});
  // The pixel format of the output stands for the render depth: gbrap16le for 16 bits, bgra for 8.
  struct Case {
    std::string input;
    std::vector<std::string> extra;
    const char* pixel_format;
  };
  // A 10-bit source renders at 16 bits by default, an explicit --depth 8 overrides that, and an
  // 8-bit source stays at 8.
  const Case cases[] = {{ten_bit, {}, "gbrap16le"}, {ten_bit, {"--depth", "8"}, "bgra"}, {eight_bit, {}, "bgra"}};
  for (const Case& c : cases) {
    std::vector<std::string> args = {c.input, "-o", folder.File("out.mkv")};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    const RunResult run = Render(args);
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(Probe(folder.File("out.mkv"), "v", "stream=pix_fmt"), c.pixel_format) << c.input;
  }
}

TEST(VideoCommand, BadVideosAndChoicesLeaveTheFolderAsItWas) {
  SKIP_WITHOUT_FFMPEG_PROGRAMS();
  ScratchFolder folder;
  const std::vector<std::uint8_t> rgba = ClipRgba();
  const std::string good =
      EncodeRaw(folder, "good.mov", rgba, "rgba", kClipWidth, kClipHeight, "24", {"-c:v", "prores_ks"});
  const std::string bytes = ReadBytes(good);
  // An MP4 gets its index after the pictures unless ffmpeg is told otherwise, so the first 2000
  // bytes lack it and the file cannot be opened.
  WriteBytes(
      folder.File("truncated.mp4"),
      ReadBytes(EncodeRaw(folder, "whole.mp4", rgba, "rgba", kClipWidth, kClipHeight, "24", {})).substr(0, 2000));
  RunFfmpeg({"-f", "lavfi", "-i", "sine=duration=0.3", "-c:a", "aac", folder.File("sound.mp4")});
  // From frame 6 on the times move by 20 ms, so that frame lies at 0.270 s instead of 0.250 s.
  // Passthrough and the 1/1000 time base keep ffmpeg from pulling the times back onto the 24 fps
  // grid.
  EncodeRaw(folder, "vfr.mkv", rgba, "rgba", kClipWidth, kClipHeight, "24",
            {"-c:v", "ffv1", "-vf", "settb=1/1000,setpts=PTS+gte(N\\,6)*20", "-fps_mode", "passthrough",
             "-enc_time_base:v", "1/1000"});
  std::string damaged = bytes;
  std::size_t at = std::string::npos;
  // Each ProRes frame carries the mark "icpf". The first search starts at 0 because npos + 1 wraps
  // round, and six passes end on the mark of frame 5.
  for (int frame = 0; frame <= 5; ++frame) at = damaged.find("icpf", at + 1);
  // The two bytes after the mark hold the frame header's size. Setting both to 0xff makes it
  // 65535, which no decoder can accept, while frames 0 to 4 stay intact.
  damaged[at + 4] = '\xff';
  damaged[at + 5] = '\xff';
  WriteBytes(folder.File("damaged.mov"), damaged);
  for (const char* scratch : {"whole.mp4", "good.mov.raw", "truncated.mp4.raw", "vfr.mkv.raw", "whole.mp4.raw"}) {
    std::filesystem::remove(folder.File(scratch));
  }
  // Known contents at both output paths show whether a failed render replaced or emptied an
  // earlier file.
  WriteBytes(folder.File("out.mp4"), "an earlier render");
  WriteBytes(folder.File("out.mov"), "an earlier render");

  struct Case {
    std::vector<std::string> args;
    int exit_code;
    std::string message;
  };
  // Exit code 3 goes with an input that cannot be used, 2 with a choice that does not fit. Frame 5
  // at 24 fps lies at 5 / 24 = 0.208 s, and twelve frames are numbered 0 to 11, so 10-12 runs one
  // past the end.
  const Case cases[] = {
      {{"truncated.mp4", "-o", "out.mp4"}, 3, "cannot read video"},
      {{"sound.mp4", "-o", "out.mp4"}, 3, "holds no video stream"},
      {{"vfr.mkv", "-o", "out.mp4"}, 3, "has a variable frame rate"},
      {{"damaged.mov", "-o", "out.mov"},
       3,
       "frame 5 (0.208 s) of '" + folder.File("damaged.mov") + "' cannot be decoded"},
      {{"good.mov", "-o", "out.mp4", "--codec", "nosuchcodec"}, 2, "unknown video codec 'nosuchcodec'"},
      {{"good.mov", "-o", "out.mp4", "--codec", "ffv1"}, 2, "cannot hold ffv1"},
      {{"good.mov", "-o", "out.mov", "--fps", "25"}, 2, "--fps does not apply to a video input"},
      {{"good.mov", "-o", "out.mov", "--frames", "10-12"}, 2, "holds frames 0 to 11"},
      {{"good.mov", "-o", "out.mov", "--skip-existing"}, 2, "--skip-existing applies to image sequences"},
  };
  // Taken once all inputs and earlier outputs exist, so any difference afterwards comes from a
  // render.
  const std::vector<std::string> before = folder.Entries();
  for (const Case& c : cases) {
    std::vector<std::string> args;
    // The table holds bare names. Those that exist in the folder or start with "out." become full
    // paths, while flags and values such as "--fps" and "25" pass unchanged.
    for (const std::string& arg : c.args)
      args.push_back(std::filesystem::exists(folder.File(arg)) || arg.starts_with("out.") ? folder.File(arg) : arg);
    const RunResult run = Render(args);
    EXPECT_EQ(run.exit_code, c.exit_code) << c.args[0] << ": " << run.err;
    EXPECT_TRUE(Contains(run.err, c.message)) << run.err;
    EXPECT_EQ(folder.Entries(), before) << c.args[0];
    // The listing alone would not notice a file that was overwritten under its own name.
    EXPECT_EQ(ReadBytes(folder.File("out.mp4")), "an earlier render");
    EXPECT_EQ(ReadBytes(folder.File("out.mov")), "an earlier render");
  }
}

// A signal during a video render removes the unfinished file and leaves the earlier output.
TEST(VideoCommand, ASignalMidVideoLeavesNothingBehind) {
  SKIP_WITHOUT_FFMPEG_PROGRAMS();
  ScratchFolder folder;
  WriteBytes(folder.File("out.mkv"), "an earlier render");
  // 2001 frames on one thread keep the process busy long enough for the signal to arrive in the
  // middle of the render.
  LumivaneProcess run({"render", "-o", folder.File("out.mkv"), "--frames", "0-2000", "--threads", "1", "-q"});
  // Once the unfinished file holds data (bounded wait), the render is under way: the empty file
  // the command makes first only checks that the folder takes files, and is gone at once.
  const auto under_way = [&] {
    for (const std::string& name : folder.Entries()) {
      std::error_code error;
      // The file may vanish between the listing and this call. The error_code form then doesn't
      // throw but returns the largest value, which is above 0, so the error must be checked as
      // well.
      if (name != "out.mkv" && std::filesystem::file_size(folder.File(name), error) > 0 && !error) return true;
    }
    return false;
  };
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!under_way() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // Asks again instead of trusting the loop's end, which may also have been the 60 s limit.
  ASSERT_TRUE(under_way()) << "no unfinished file appeared";
  // Lets the render get past its first bytes, so the signal meets a file that is still growing.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  run.Signal(SIGTERM);
  // SIGTERM is 15, so this is 143, the code shells report for a program ended by that signal.
  EXPECT_EQ(run.Wait().exit_code, 128 + SIGTERM);
  EXPECT_EQ(folder.Entries(), std::vector<std::string>{"out.mkv"});
  EXPECT_EQ(ReadBytes(folder.File("out.mkv")), "an earlier render");
}

}  // namespace
}  // namespace lumivane::test
