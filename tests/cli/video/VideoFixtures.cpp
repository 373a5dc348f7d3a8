/*
 * Makes test clips and reads files back by running ffmpeg and ffprobe as separate programs, so
 * expected values don't depend on the code under test. Generated pixels go to a raw file, which
 * ffmpeg then encodes with the caller's options, with a tone as second input where sound is
 * needed. Failed runs are recorded as test failures, but the helpers still return a path or
 * whatever was read, so callers carry on. Tests check that both programs are available before
 * using the rest.
 */
#include "VideoFixtures.h"

#include <gtest/gtest.h>

#include <sstream>

#include "cli/video/FfmpegObjects.h"

namespace lumivane::test {
using namespace cli;
namespace {
// The libraries' own chatter (encoder statistics) would bury the test output.
const bool kQuietLibraries = [] {
  // The constant exists for this call, which runs while the program starts, before the tests.
  video::LogFfmpegErrorsOnly();
  return true;
}();
}  // namespace

bool FfmpegProgramsAvailable() {
  // The static keeps the answer, so the programs are tried once per process however many tests
  // ask.
  static const bool available =
      RunProgram("ffmpeg", {"-version"}).exit_code == 0 && RunProgram("ffprobe", {"-version"}).exit_code == 0;
  return available;
}

std::vector<std::uint8_t> ClipRgba(int frames, int width, int height) {
  std::vector<std::uint8_t> pixels;
  pixels.reserve(static_cast<std::size_t>(frames) * width * height * 4);
  for (int f = 0; f < frames; ++f) {
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        // The cast wraps at 256: x = 63 in frame 11 gives 252 + 77 = 329, stored as 73. The frame
        // steps 7, 13 and 29 are not multiples of 256, so neighbouring frames differ in every
        // colour channel.
        pixels.push_back(static_cast<std::uint8_t>(x * 4 + f * 7));
        pixels.push_back(static_cast<std::uint8_t>(y * 7 + f * 13));
        pixels.push_back(static_cast<std::uint8_t>((x + y) * 3 + f * 29));
        // Columns below 8 are clear and those from 56 on are opaque in every frame; between them
        // alpha varies, for example 50 + 6 + 11 = 67 at x = 10, y = 2, frame 1.
        pixels.push_back(static_cast<std::uint8_t>(x < 8 ? 0 : x >= 56 ? 255 : (x * 5 + y * 3 + f * 11) % 256));
      }
    }
  }
  return pixels;
}

void RunFfmpeg(const std::vector<std::string>& args) {
  std::vector<std::string> all{"-nostdin", "-v", "error", "-y"};
  all.insert(all.end(), args.begin(), args.end());
  const RunResult result = RunProgram("ffmpeg", all);
  // ASSERT leaves only this function, so the caller goes on after a failure.
  ASSERT_EQ(result.exit_code, 0) << "ffmpeg failed: " << result.err;
}

std::string EncodeRaw(const ScratchFolder& folder, const std::string& name, const std::vector<std::uint8_t>& pixels,
                      const std::string& raw_format, int width, int height, const std::string& rate,
                      const std::vector<std::string>& output_args, const std::vector<std::string>& extra_inputs) {
  // The raw file stays in the folder beside the result, which matters to tests that list the
  // folder.
  const std::string raw = folder.File(name + ".raw");
  WriteBytes(raw, std::string(pixels.begin(), pixels.end()));
  std::vector<std::string> args{
      "-f", "rawvideo", "-pix_fmt", raw_format, "-s", std::to_string(width) + "x" + std::to_string(height),
      "-r", rate,       "-i",       raw};
  // ffmpeg applies options to the next file named, so the order counts: the raw frames are input
  // 0, extra inputs follow from 1, and output options come last before the path.
  args.insert(args.end(), extra_inputs.begin(), extra_inputs.end());
  args.insert(args.end(), output_args.begin(), output_args.end());
  const std::string path = folder.File(name);
  args.push_back(path);
  RunFfmpeg(args);
  return path;
}

std::string EncodeClipWithTone(const ScratchFolder& folder, const std::string& name, const std::string& rate,
                               const std::vector<std::string>& video_args, const std::string& audio_codec) {
  // Picture comes from input 0 and sound from input 1. The tone lasts 1 s, longer than the clip at
  // usual rates, so -shortest ends it with the picture.
  std::vector<std::string> output{"-map", "0:v", "-map", "1:a", "-c:a", audio_codec, "-shortest"};
  output.insert(output.end(), video_args.begin(), video_args.end());
  return EncodeRaw(folder, name, ClipRgba(), "rgba", kClipWidth, kClipHeight, rate, output,
                   {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=1"});
}

std::vector<std::string> ProbeAll(const std::string& path, const std::string& type, const std::string& entry) {
  const std::string section = entry.substr(0, entry.find('='));
  // These output options strip section marks and key names, leaving one bare value per line.
  const RunResult result = RunProgram("ffprobe", {"-v", "error", "-select_streams", type + ":0", "-show_entries", entry,
                                                  "-of", "default=noprint_wrappers=1:nokey=1", path});
  EXPECT_EQ(result.exit_code, 0) << result.err;
  std::vector<std::string> values;
  std::istringstream lines(result.out);
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty()) values.push_back(line);
  }
  return values;
}

std::string Probe(const std::string& path, const std::string& type, const std::string& entry) {
  const std::vector<std::string> values = ProbeAll(path, type, entry);
  // Having no value is not a failure here; the caller gets an empty string.
  return values.empty() ? "" : values.front();
}

std::string AudioMd5(const std::string& path) {
  const RunResult result =
      RunProgram("ffmpeg", {"-nostdin", "-v", "error", "-i", path, "-map", "0:a:0", "-f", "md5", "-"});
  EXPECT_EQ(result.exit_code, 0) << result.err;
  return result.out;
}

}  // namespace lumivane::test
