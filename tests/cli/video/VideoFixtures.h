// Tiny video clips for the tests, made at test time by the ffmpeg program (never by the code
// under test) from frames the test knows pixel by pixel, and ffprobe/ffmpeg read-backs.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <sched.h>
#include <string>
#include <vector>

#include "tests/support/TestFiles.h"

namespace lumivane::test {

inline constexpr int kClipWidth = 64;
inline constexpr int kClipHeight = 36;
inline constexpr int kClipFrames = 12;

// True when the ffmpeg and ffprobe programs run.
bool FfmpegProgramsAvailable();
#define SKIP_WITHOUT_FFMPEG_PROGRAMS()                       \
  if (!::lumivane::test::FfmpegProgramsAvailable())          \
  GTEST_SKIP() << "the ffmpeg and ffprobe programs are not " \
                  "installed"

// Frames that differ from each other in every pixel: RGBA, 8 bits, straight alpha that varies
// across the frame (some pixels clear, some opaque). Frame after frame in one buffer.
std::vector<std::uint8_t> ClipRgba(int frames = kClipFrames, int width = kClipWidth, int height = kClipHeight);

// Runs ffmpeg (-v error -y first); fails the test with its message on a non-zero exit.
void RunFfmpeg(const std::vector<std::string>& args);

// Writes the frames to a raw file in the folder and encodes them with ffmpeg: `input_args` go
// before the raw input (e.g. a second input), `output_args` before the output path. Returns the path.
std::string EncodeRaw(const ScratchFolder& folder, const std::string& name, const std::vector<std::uint8_t>& pixels,
                      const std::string& raw_format, int width, int height, const std::string& rate,
                      const std::vector<std::string>& output_args, const std::vector<std::string>& extra_inputs = {});

// The clip with a 440 Hz tone beside it: `audio_codec` is an ffmpeg audio encoder name.
std::string EncodeClipWithTone(const ScratchFolder& folder, const std::string& name, const std::string& rate,
                               const std::vector<std::string>& video_args, const std::string& audio_codec);

// ffprobe's value of one entry (e.g. "stream=r_frame_rate") of the first stream of `type`
// ("v" or "a"); empty when there is none.
std::string Probe(const std::string& path, const std::string& type, const std::string& entry);
// Every value of an entry per packet or frame ("packet=pts"), in file order.
std::vector<std::string> ProbeAll(const std::string& path, const std::string& type, const std::string& entry);

// ffmpeg's md5 of the decoded audio of the first audio stream.
std::string AudioMd5(const std::string& path);

// Runs `body` with the calling thread (and the threads it starts) on the first `cores` CPUs it may
// use; decoders and encoders size their thread counts from that set.
template <typename Body>
void OnCores(int cores, Body body) {
  cpu_set_t all;
  ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
  cpu_set_t some;
  CPU_ZERO(&some);
  for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < cores; ++cpu) {
    if (CPU_ISSET(cpu, &all)) {
      CPU_SET(cpu, &some);
      ++taken;
    }
  }
  ASSERT_EQ(sched_setaffinity(0, sizeof some, &some), 0);
  body();
  ASSERT_EQ(sched_setaffinity(0, sizeof all, &all), 0);
}

}  // namespace lumivane::test
