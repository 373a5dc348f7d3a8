// Image sequences through the command: frame N renders file N at frame N's time, chunks equal the
// whole render byte for byte, a killed render is finished by a rerun, bad sequences are refused
// before anything is written.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <signal.h>
#include <string>
#include <thread>
#include <vector>

#include "cli/FramePattern.h"
#include "cli/RenderCommand.h"
#include "cli/pipeline/FramePlan.h"
#include "cli/pipeline/ImageFileSource.h"
#include "host/MainEntry.h"
#include "tests/support/CliErrorOf.h"
#include "tests/support/TestFiles.h"

namespace lumivane::test {
using namespace cli;
namespace {

// Renders numbered image files through the render command and holds the results against other
// renders made by the same program, so no expected pictures are stored. The helpers write a plate
// of computed frames into a scratch folder and build options with controls that move over time; a
// wrong input file or a wrong frame time then changes the output bytes. Some tests call RunRender
// in-process, while those about exit codes, signals and messages run the whole command and read
// its result. Each test works in scratch folders of its own and checks folder listings as well as
// file contents.
constexpr int kWidth = 64;
constexpr int kHeight = 36;
constexpr int kFrames = 12;  // files 1 to 12

// Zero-pads to the four digits that "####" and "%04d" stand for: 7 gives "0007". The size test
// comes before the subtraction because 4 - size() is unsigned and would wrap to a huge count for a
// text of five digits or more.
std::string Padded(int frame) {
  std::string text = std::to_string(frame);
  return std::string(text.size() < 4 ? 4 - text.size() : 0, '0') + text;
}

// Frame N of the plate: a bright block whose place and colour depend on N, over a dim ramp, so
// that every frame renders differently.
RawImage PlateFrame(int frame, int width = kWidth, int height = kHeight, int channels = 4) {
  RawImage image{width, height, channels, {}, true};
  // The cast comes first so that the whole product is computed in size_t, not int.
  image.samples.resize(std::size_t(width) * height * channels);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // The block is 8 pixels wide and 12 high and moves 3 pixels right per frame: frame 1 covers
      // x 3 to 10, frame 12 covers x 36 to 43, still inside the 64-pixel width.
      const bool block = x >= 3 * frame && x < 3 * frame + 8 && y >= 10 && y < 22;
      float* p = &image.samples[(std::size_t(y) * width + x) * channels];
      // The ramps divide as integers before the conversion to float, so every sample is a whole
      // number that 8 bits hold exactly; the layer test relies on this when it compares pixels
      // with ==. Frame 5's block is 255, 75, 180. The frame number must stay between 0 and 17, or
      // 15 * frame leaves the range 0 to 255.
      const float px[4] = {block ? 255.0f : float(x * 255 / width), block ? float(frame * 15) : 30.0f,
                           block ? float(255 - frame * 15) : float(y * 255 / height), block ? 255.0f : 128.0f};
      // With three channels the alpha is dropped and the colours stay the same, which is what the
      // channel change case needs.
      for (int c = 0; c < channels; ++c) p[c] = px[c];
    }
  }
  return image;
}

// Both ends are included. Files that already exist under these names get replaced.
void WritePlate(const ScratchFolder& folder, int first = 1, int last = kFrames) {
  for (int frame = first; frame <= last; ++frame) {
    WriteRawImage(folder.File("plate." + Padded(frame) + ".png"), PlateFrame(frame), SampleType::kUint8, true);
  }
}

// Controls that move with time, so that a frame rendered at the wrong time differs.
std::vector<std::string> AnimatedControls() {
  // Laid out as command line arguments, flag and value in turn. The centre and the intensity have
  // keys at times 0 and 0.5, while the radius has no time and stays constant.
  return {"--set", "center@0=10,10",  "--set", "center@0.5=50,25", "--set", "radius=300",
          "--set", "intensity@0=100", "--set", "intensity@0.5=200"};
}

// Fills the options directly, as RunRender is called without the command line parser. The frames
// are left unset, so a caller that wants a range must set it.
RenderOptions Options(const std::string& input, const std::string& output) {
  RenderOptions options;
  options.input = input;
  options.output = output;
  options.quiet = true;
  options.threads = 2;
  const std::vector<std::string> controls = AnimatedControls();
  // Starts at 1 and steps by 2 to take only the values: "center@0=10,10" is kept and the "--set"
  // before it is passed over.
  for (std::size_t i = 1; i < controls.size(); i += 2) options.settings.push_back(controls[i]);
  return options;
}

// The render of one still input file at output frame `frame`'s time (the reference).
std::string StillRender(const ScratchFolder& folder, int input_frame, int frame) {
  // A folder of its own keeps the reference out of the listings that the tests check.
  ScratchFolder scratch;
  RenderOptions options = Options(folder.File("plate." + Padded(input_frame) + ".png"), scratch.File("still.####.png"));
  // The input is one named file, so this number sets only the time and the output name. With
  // input_frame 7 and frame 2, file 7 is rendered at frame 2's time, which is what an offset of 5
  // must give.
  options.frames = std::to_string(frame);
  RunRender(options, &MainEntry);
  return ReadBytes(scratch.File("still." + Padded(frame) + ".png"));
}

// Renders each case as a sequence, then compares every output file with a still render of the
// input file and time it should have used. An offset is added to the output frame to get the input
// frame: with offset 1, files 1 to 12 become output frames 0 to 11.
TEST(Sequence, EachOutputFrameIsTheStillRenderOfItsOwnInputFrameAtItsTime) {
  ScratchFolder plate;
  WritePlate(plate);
  struct Case {
    const char* name;
    const char* input;
    const char* output;
    std::optional<std::string> frames;
    int offset;
    int first, last;  // output frames expected
  } const cases[] = {
      {"the frames on disk", "plate.####.png", "out.####.png", std::nullopt, 0, 1, kFrames},
      {"a range", "plate.####.png", "out.####.png", "3-5", 0, 3, 5},
      {"an offset", "plate.####.png", "out.####.png", "2-4", 5, 2, 4},
      {"an offset, frames found on disk", "plate.####.png", "out.####.png", std::nullopt, 1, 0, kFrames - 1},
      {"printf patterns", "plate.%04d.png", "out.%02d.png", "9-10", 0, 9, 10},
  };
  // Keyed by input frame and output frame, since both shape the picture. Cases share entries: the
  // range 3-5 reuses the pairs (3,3) to (5,5) that the first case rendered, whereas offset 5 needs
  // new ones such as (7,2).
  std::map<std::pair<int, int>, std::string> references;
  for (const Case& c : cases) {
    ScratchFolder out;
    RenderOptions options = Options(plate.File(c.input), out.File(c.output));
    options.frames = c.frames;
    options.frame_offset = c.offset;
    RunRender(options, &MainEntry);
    std::vector<std::string> expected_names;
    for (int frame = c.first; frame <= c.last; ++frame) {
      // The only output pattern with '%' is "%02d", so the last two of four digits give its name:
      // frame 9 is "0009", then "09". This holds for frames below 100.
      const std::string name = std::string(c.output).find('%') != std::string::npos
                                   ? "out." + Padded(frame).substr(2) + ".png"
                                   : "out." + Padded(frame) + ".png";
      expected_names.push_back(name);
      std::string& reference = references[{frame + c.offset, frame}];
      // An empty string is what the map creates for a new key, so it marks a reference that has
      // not been rendered yet.
      if (reference.empty()) reference = StillRender(plate, frame + c.offset, frame);
      EXPECT_EQ(ReadBytes(out.File(name)), reference) << c.name << ": frame " << frame;
    }
    std::sort(expected_names.begin(), expected_names.end());
    // Comparing the whole listing also catches extra files, such as a frame outside the range or a
    // leftover temporary file.
    EXPECT_EQ(out.Entries(), expected_names) << c.name;
  }
  // The frames really differ, so the comparisons above can tell frames apart.
  EXPECT_NE(references.at({3, 3}), references.at({4, 4}));
}

// Chunks of a farm render give the whole render's frames bit for bit: PNG files byte for byte, EXR
// pixels bit for bit (an EXR header holds the time it was written).
TEST(Sequence, ChunksEqualTheWholeRenderBitForBit) {
  // Both formats go into the same two folders, so each ends up with 24 files.
  ScratchFolder plate;
  WritePlate(plate);
  ScratchFolder whole;
  ScratchFolder chunked;
  for (const char* output : {"rays.####.png", "rays.####.exr"}) {
    RunRender(Options(plate.File("plate.####.png"), whole.File(output)), &MainEntry);
    // The chunks run out of order on purpose: frames 9 to 12 are rendered first, when no earlier
    // frame exists in the folder, so a frame that depended on its predecessors would differ.
    for (const char* chunk : {"9-12", "1-4", "5-8"}) {
      RenderOptions options = Options(plate.File("plate.####.png"), chunked.File(output));
      options.frames = chunk;
      RunRender(options, &MainEntry);
    }
  }
  // Must hold before the loop, which opens each name in both folders.
  ASSERT_EQ(chunked.Entries(), whole.Entries());
  ASSERT_EQ(whole.Entries().size(), std::size_t(2 * kFrames));
  for (const std::string& name : whole.Entries()) {
    if (name.ends_with(".png")) {
      EXPECT_EQ(ReadBytes(chunked.File(name)), ReadBytes(whole.File(name))) << name;
      continue;
    }
    const RawImage a = ReadRawImage(chunked.File(name));
    const RawImage b = ReadRawImage(whole.File(name));
    // The sizes must match first, because memcmp below reads a's byte count from both buffers.
    ASSERT_EQ(a.samples.size(), b.samples.size()) << name;
    // Compares bits, not values: 0.0 and -0.0 would count as different here, though == calls them
    // equal.
    EXPECT_EQ(std::memcmp(a.samples.data(), b.samples.data(), a.samples.size() * sizeof(float)), 0) << name;
  }
}

// Entries of the folder that are not temporary files (".name.lumivane-XXXXXX.ext").
std::vector<std::string> FinalFiles(const ScratchFolder& folder) {
  // The leading dot alone tells the two apart, so a frame that is still being written does not
  // count as in place.
  std::vector<std::string> names;
  for (const std::string& name : folder.Entries()) {
    if (name.empty() || name[0] != '.') names.push_back(name);
  }
  return names;
}

// For each signal, starts a slow render, stops it after its first finished frame, checks what is
// left, then lets a second run complete the shot. The result must equal an undisturbed render byte
// for byte, both in the frames kept and in those added.
TEST(Sequence, ARunKilledMidShotIsFinishedByARerunWithSkipExisting) {
  // Frames slow enough (motion blur on one thread) that the kill lands mid-shot.
  constexpr int kShot = 16;
  // Gives frames of 160 by 90 pixels. Smaller frames render faster and could let all 16 finish
  // before the signal arrives.
  constexpr int kSide = 160;
  ScratchFolder plate;
  for (int frame = 1; frame <= kShot; ++frame) {
    WriteRawImage(plate.File("plate." + Padded(frame) + ".png"), PlateFrame(frame, kSide, kSide * 9 / 16),
                  SampleType::kUint8, true);
  }
  const std::vector<std::string> slow = {"--set", "center@0=10,10", "--set",           "center@1=150,80",
                                         "--set", "radius=400",     "--shutter-angle", "360"};
  ScratchFolder reference;
  {
    // No thread count is given here, while the killed run uses one thread, so the byte comparisons
    // also require that the number of threads does not change a frame.
    std::vector<std::string> args = {"render", plate.File("plate.####.png"), "-o", reference.File("rays.####.png"),
                                     "-q"};
    args.insert(args.end(), slow.begin(), slow.end());
    ASSERT_EQ(RunLumivane(args).exit_code, 0);
  }
  for (const int signal_number : {SIGINT, SIGTERM, SIGKILL}) {
    ScratchFolder out;
    std::vector<std::string> args = {"render", plate.File("plate.####.png"), "-o", out.File("rays.####.png")};
    args.insert(args.end(), slow.begin(), slow.end());
    // Only the run to be killed is held to one thread; the rerun is built from args and keeps the
    // default.
    std::vector<std::string> one_thread = args;
    one_thread.insert(one_thread.end(), {"--threads", "1"});
    RunResult killed;
    {
      LumivaneProcess run(one_thread);
      // Kill once the first frame is in place (bounded wait).
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
      // Looks every 5 ms. Temporary files do not end the wait, so a signal is not sent merely
      // because the first frame has been started.
      while (FinalFiles(out).empty() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
      run.Signal(signal_number);
      killed = run.Wait();
    }
    // Listed only after Wait has returned, so the process can no longer add or rename files.
    const std::vector<std::string> done = FinalFiles(out);
    ASSERT_LT(done.size(), std::size_t(kShot)) << "signal " << signal_number << ": the render ended before the kill";
    // The shell's convention: 130 for SIGINT, 143 for SIGTERM, 137 for SIGKILL.
    EXPECT_EQ(killed.exit_code, 128 + signal_number);
    // Whatever is in place is whole; a caught signal also leaves no temporary file behind.
    for (const std::string& name : done) {
      EXPECT_EQ(ReadBytes(out.File(name)), ReadBytes(reference.File(name))) << name;
    }
    // SIGKILL cannot be caught, so the process gets no chance to remove its temporary files and
    // only the other two signals are held to this.
    if (signal_number != SIGKILL) {
      EXPECT_EQ(out.Entries(), done) << "signal " << signal_number;
    }

    std::vector<std::string> rerun = args;
    // The rerun is not quiet, because the checks below read its skip messages.
    rerun.push_back("--skip-existing");
    const RunResult finished = RunLumivane(rerun);
    ASSERT_EQ(finished.exit_code, 0) << finished.err;
    EXPECT_TRUE(Contains(finished.err, "skipped " + out.File(done.front()) + " (exists)")) << finished.err;
    EXPECT_TRUE(Contains(finished.err, std::to_string(done.size()) + " skipped (exist)")) << finished.err;
    // Compares final files only, since a temporary file from the SIGKILL run may still be there.
    ASSERT_EQ(FinalFiles(out), FinalFiles(reference));
    for (const std::string& name : FinalFiles(reference)) {
      EXPECT_EQ(ReadBytes(out.File(name)), ReadBytes(reference.File(name))) << name;
    }
  }
}

// A render hands each layer back when it has done with it; the next frame's file is read into
// that world (not into fresh memory), and every pixel of it must then be the new file's.
TEST(Sequence, LayersAreReadIntoTheWorldsTheRenderHandsBack) {
  // Each pass takes a layer, checks its address and pixels, spoils its memory, hands it back and
  // then allocates a decoy. That order matters: the next pass can pass only if the source kept the
  // world and filled all of it again.
  ScratchFolder plate;
  WritePlate(plate, 1, 4);
  ImageFileSource source = ImageFileSource::Sequence(*FramePattern::Find(plate.File("plate.####.png"), "input"), 0);
  standalone::HostSettings settings;
  const std::vector<OutputFrame> frames =
      PlanFrames(plate.File("out.####.png"), FrameRange{1, 4}, std::nullopt, settings);
  source.Prepare(frames);
  // Kept only as an address to compare; it is not read through after the layer has been released.
  std::optional<const void*> first_memory;
  std::vector<standalone::HostWorld> decoys;  // would take the memory of a layer that was freed
  for (const OutputFrame& frame : frames) {
    std::shared_ptr<const standalone::HostWorld> layer = source.Layer(frame, standalone::PixelDepth::k8);
    if (!first_memory) first_memory = layer->world()->data;
    EXPECT_EQ(layer->world()->data, *first_memory) << "frame " << frame.number << " was read into a new world";
    const RawImage expected = PlateFrame(static_cast<int>(frame.number));
    // Stops after three wrong pixels, so a bad frame does not report all 2304.
    int wrong = 0;
    for (int y = 0; y < kHeight && wrong < 3; ++y) {
      for (int x = 0; x < kWidth && wrong < 3; ++x) {
        const float* e = &expected.samples[(std::size_t(y) * kWidth + x) * 4];
        const PF_Pixel8& p = layer->At<PF_Pixel8>(x, y);
        if (p.red != e[0] || p.green != e[1] || p.blue != e[2] || p.alpha != e[3]) {
          ADD_FAILURE() << "frame " << frame.number << " pixel (" << x << ", " << y << ") is not the file's";
          ++wrong;
        }
      }
    }
    // What the next frame must overwrite.
    const PF_EffectWorld& world = *layer->world();
    // Covers rowbytes times height, so any padding at the row ends is filled too. A pixel that the
    // next read leaves untouched shows up as 171 in its channels.
    std::memset(world.data, 0xAB, static_cast<std::size_t>(world.rowbytes) * static_cast<std::size_t>(world.height));
    // Drops the test's hold on the layer. Without this the world would still be in use when the
    // next frame is asked for, and could not be reused.
    layer.reset();
    // Same depth and size as the layer, so it asks for memory of the same size; staying in the
    // vector, it keeps that memory taken for the rest of the test.
    decoys.emplace_back(standalone::PixelDepth::k8, kWidth, kHeight);
  }
}

// Runs the command once per case on a fresh plate of 12 files, and expects the given exit code and
// message with both folders left as they were.
TEST(Sequence, BadSequencesAreRefusedBeforeAnythingIsWritten) {
  struct Case {
    const char* name;
    std::vector<std::string> args;  // after "render"; PLATE/ and OUT/ are the two folders
    // Alters the plate after it is written; null leaves all 12 files as they are.
    void (*damage)(const ScratchFolder& plate);
    // In this table 2 goes with arguments that cannot work, such as a bad pattern or an offset of
    // 2 that turns file 1 into frame -1, and 3 with input files that are missing, unreadable or
    // unlike the first.
    int exit_code;
    // Part of the expected error text, with the same folder tokens as the arguments. It names the
    // first offender: for the range 10-14 that is frame 13, though 14 is absent too.
    const char* message;
  } const cases[] = {
      {"a missing frame",
       {"PLATE/plate.####.png", "-o", "OUT/o.####.png"},
       [](const ScratchFolder& p) { std::filesystem::remove(p.File("plate.0007.png")); },
       3,
       "frame 7 ('PLATE/plate.0007.png') is missing between frames 1 and 12"},
      {"a missing frame in the range",
       {"PLATE/plate.####.png", "-o", "OUT/o.####.png", "--frames", "5-8"},
       [](const ScratchFolder& p) { std::filesystem::remove(p.File("plate.0007.png")); },
       3,
       "input frame 7 ('PLATE/plate.0007.png') does not exist"},
      {"a range outside the files",
       {"PLATE/plate.####.png", "-o", "OUT/o.####.png", "--frames", "10-14"},
       nullptr,
       3,
       "input frame 13 ('PLATE/plate.0013.png') does not exist; the files on disk run from frame 1 to 12"},
      {"a size change",
       {"PLATE/plate.####.png", "-o", "OUT/o.####.png"},
       [](const ScratchFolder& p) {
         // Two rows taller than the rest, hence 64x38 against 64x36 in the message.
         WriteRawImage(p.File("plate.0005.png"), PlateFrame(5, kWidth, kHeight + 2), SampleType::kUint8, true);
       },
       3,
       "input frame 'PLATE/plate.0005.png' is 64x38 but 'PLATE/plate.0001.png' is 64x36"},
      {"a channel change",
       {"PLATE/plate.####.png", "-o", "OUT/o.####.png"},
       [](const ScratchFolder& p) {
         WriteRawImage(p.File("plate.0009.png"), PlateFrame(9, kWidth, kHeight, 3), SampleType::kUint8, true);
       },
       3,
       "input frame 'PLATE/plate.0009.png' has 3 channels but 'PLATE/plate.0001.png' has 4"},
      {"an unreadable frame",
       {"PLATE/plate.####.png", "-o", "OUT/o.####.png"},
       [](const ScratchFolder& p) { WriteBytes(p.File("plate.0004.png"), "not a picture"); },
       3,
       "PLATE/plate.0004.png"},
      {"a space-padded pattern",
       {"PLATE/plate.%4d.png", "-o", "OUT/o.####.png"},
       nullptr,
       2,
       "the frame pattern '%4d' pads with spaces"},
      {"two patterns",
       {"PLATE/plate.####.png", "-o", "OUT/o.%04d.####.png"},
       nullptr,
       2,
       "has more than one frame number placeholder"},
      {"no file matches",
       {"PLATE/other.####.png", "-o", "OUT/o.####.png"},
       nullptr,
       3,
       "input 'PLATE/other.####.png': no file matches the frame pattern"},
      {"an offset before frame 0",
       {"PLATE/plate.####.png", "-o", "OUT/o.####.png", "--frame-offset", "2"},
       nullptr,
       2,
       "which --frame-offset 2 makes output frame -1"},
      {"an output over its own input",
       {"PLATE/plate.####.png", "-o", "PLATE/plate.####.png", "--frames", "3-4"},
       nullptr,
       2,
       "output 'PLATE/plate.0003.png' of frame 3 would overwrite 'PLATE/plate.0003.png'"},
      {"a still over itself within a range",
       {"PLATE/plate.0002.png", "-o", "PLATE/plate.####.png", "--frames", "1-3"},
       nullptr,
       2,
       "output 'PLATE/plate.0002.png' of frame 2 would overwrite 'PLATE/plate.0002.png'"},
      {"a movie",
       {"PLATE/clip.mp4", "-o", "OUT/o.####.png", "--frames", "0-47"},
       [](const ScratchFolder& p) { WriteBytes(p.File("clip.mp4"), std::string(64, '\0')); },
       3,
       "cannot read video 'PLATE/clip.mp4'"},
  };
  for (const Case& c : cases) {
    ScratchFolder plate;
    ScratchFolder out;
    WritePlate(plate);
    if (c.damage) c.damage(plate);
    // Puts the real folder paths in place of the tokens, in the arguments and in the expected
    // message alike. It replaces each occurrence, as a message may name two files: the overwrite
    // cases hold PLATE/ twice.
    const auto place = [&](std::string text) {
      for (const auto& [token, folder] : {std::pair{"PLATE/", &plate}, std::pair{"OUT/", &out}}) {
        for (std::size_t at = text.find(token); at != std::string::npos; at = text.find(token, at)) {
          text.replace(at, std::string(token).size(), folder->path().string() + "/");
        }
      }
      return text;
    };
    // Taken after the damage, so that the damage itself does not count as a change.
    std::map<std::string, std::string> before;
    for (const std::string& name : plate.Entries()) before[name] = ReadBytes(plate.File(name));
    std::vector<std::string> args = {"render"};
    for (const std::string& arg : c.args) args.push_back(place(arg));
    const RunResult run = RunLumivane(args);
    EXPECT_EQ(run.exit_code, c.exit_code) << c.name << ": " << run.err;
    EXPECT_TRUE(Contains(run.err, place(c.message))) << c.name << ": " << run.err;
    EXPECT_TRUE(out.Entries().empty()) << c.name;
    std::map<std::string, std::string> after;
    for (const std::string& name : plate.Entries()) after[name] = ReadBytes(plate.File(name));
    // Equal maps mean the same names with the same bytes. The cases that write into PLATE/ depend
    // on this, because the check that OUT is empty would not see their output.
    EXPECT_TRUE(after == before) << c.name << ": the input folder changed";
  }
}

TEST(Sequence, OffATerminalEachFrameIsALogLineAndTheRenderEndsWithASummary) {
  ScratchFolder plate;
  WritePlate(plate, 1, 3);
  ScratchFolder out;
  const std::string pattern = out.File("o.####.png");
  // Not a picture at all, which shows that a file is skipped because it exists, without regard to
  // its content.
  WriteBytes(out.File("o.0002.png"), "kept");
  const RunResult run =
      RunLumivane({"render", plate.File("plate.####.png"), "-o", pattern, "--skip-existing", "--threads", "2"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_TRUE(Contains(run.err, "frame 1 (1/3) written " + out.File("o.0001.png") + "\n")) << run.err;
  // The position counts skipped frames as well, so frame 2 is (2/3) and frame 3 is (3/3), although
  // only two frames are rendered.
  EXPECT_TRUE(Contains(run.err, "frame 2 (2/3) skipped " + out.File("o.0002.png") + " (exists)\n")) << run.err;
  EXPECT_TRUE(Contains(run.err, "frame 3 (3/3) written " + out.File("o.0003.png") + "\n")) << run.err;
  // Searches from the end and cuts the text there, so the next check cannot be met by a frame's
  // log line. The summary counts 2 rendered frames but names the span from the first output to the
  // last, skipped ones included.
  const std::size_t summary = run.err.rfind("rendered 2 frames in ");
  ASSERT_NE(summary, std::string::npos) << run.err;
  EXPECT_TRUE(Contains(run.err.substr(summary), ", 1 skipped (exist): " + out.File("o.0001.png") + " to " +
                                                    out.File("o.0003.png") + ", 64x36, "))
      << run.err;
  EXPECT_EQ(ReadBytes(out.File("o.0002.png")), "kept");

  // Runs without --skip-existing while all three outputs are in place: it must still succeed, and
  // with -q print nothing.
  const RunResult quiet = RunLumivane({"render", plate.File("plate.####.png"), "-o", pattern, "-q"});
  ASSERT_EQ(quiet.exit_code, 0) << quiet.err;
  EXPECT_EQ(quiet.err, "");
}

}  // namespace
}  // namespace lumivane::test
