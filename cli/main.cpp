// The lumivane command: renders the effect over an image (or the built-in test card) outside the
// editing application, and shows what the effect registers.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <iostream>
#include <map>
#include <new>
#include <string>
#include <vector>

#include "cli/CliError.h"
#include "cli/ControlValues.h"
#include "cli/InfoCommands.h"
#include "cli/RenderCommand.h"
#include "cli/RenderSetup.h"
#include "cli/TextParsing.h"
#include "cli/preview/PreviewCommand.h"
#include "cli/video/FfmpegObjects.h"
#include "generated/Version.h"
#include "host/MainEntry.h"

namespace {

using lumivane::cli::CliError;
using lumivane::cli::ErrorKind;
using lumivane::cli::ParseNumber;

// Numbers are taken as text and parsed strictly (no trailing junk, no inf or nan).
struct NumberTexts {
  // The texts of fps and of the shutter are parsed even when their flags are absent, so their
  // defaults must be valid numbers. `time` may start empty because it is parsed only if --time was
  // given.
  std::string time, fps = "24", shutter_angle = "0", shutter_phase = "0";
};

const std::string kSetHelp =
    std::string(
        "One control per flag (repeat the flag for more): NAME=VALUE sets it, NAME@SECONDS=VALUE or "
        "NAME@FRAMEf=VALUE (center@1001f=960,540) adds a keyframe. Values in the units `lumivane params` "
        "lists; Center as X,Y layer pixels or X%,Y% of the layer; colours as ") +
    lumivane::cli::kColourForms;

// Binds flags to the caller's variables, which the parser fills later during app.parse, so all of
// these references must still be alive then. What lands in `numbers`, `quality`, `path`, `depth`
// and `bits` reaches `options` only when main copies it over after parsing.
void AddRenderOptions(CLI::App& render, lumivane::cli::RenderOptions& options, std::vector<std::string>& inputs,
                      NumberTexts& numbers, std::string& quality, std::string& path, int& depth, int& bits) {
  // Bound to a vector although one input is the limit, so that extra words get through the parser
  // and InputOf can explain what is wrong with them.
  render.add_option("input", inputs,
                    "Layer image (PNG, TIFF, EXR, DPX, JPEG, ...), image sequence (plate.####.exr, plate.%04d.exr) or "
                    "video (.mp4, .mov, .mkv, .webm, ...); without it, a built-in 1920x1080 test card");
  render.add_option("--input-layer", options.input_layer,
                    "Part or layer of a multi-part or multi-layer EXR to take (its NAME.R, NAME.G, ... channels); "
                    "default: the first part's R, G, B, A");
  render
      .add_option("-o,--output", options.output,
                  "Output image or video; the extension picks the format, a run of # or a %0Nd makes a frame pattern "
                  "(rays.####.png); .mp4 is H.264, .mov ProRes 4444 with alpha, .mkv FFV1 with alpha")
      ->required();
  render
      .add_option("--depth", depth,
                  "Render pixel depth: 8, 16 or 32 (float). Default: 8 for 8-bit files, 32 for 16-bit and float "
                  "files (the host's 16-bit pixels run 0-32768 and would round a 16-bit file's values; "
                  "--depth 16 renders on that path all the same)")
      ->check(CLI::IsMember({8, 16, 32}));
  render
      .add_option("--bits", bits,
                  "Channel depth of the output file: 8, 16 or 32. Default: the input file's, a half-float EXR "
                  "staying half (the render depth with --depth)")
      ->check(CLI::IsMember({8, 16, 32}));
  // emplace() gives the parser a string to write into, but it also makes the optional look set.
  // main resets it when the flag was not used; --frames and --crf work the same way and need the
  // same reset.
  render.add_option("--compression", options.compression.emplace(),
                    "Output compression (EXR: none, rle, zips, zip, piz, pxr24, b44, b44a, dwaa, dwab; TIFF: none, "
                    "lzw, zip, packbits); default: the input's, when of the same format");
  // take_all keeps the values of all repeated flags, and allow_extra_args(false) limits each flag
  // to one value. In `--set a=1 b=2` the second word thus becomes an input, where InputOf
  // recognises it as a setting without its flag.
  render.add_option("--set", options.settings, kSetHelp)->take_all()->allow_extra_args(false);
  render.add_option("--time", numbers.time, "Time of the frame in seconds (default 0)");
  render.add_option("--fps", numbers.fps, "Frame rate (default 24; a video input keeps its own)");
  render.add_option("--frames", options.frames.emplace(),
                    "Frame range A-B; needs a frame pattern or a video in --output (default: a sequence's or a video's "
                    "frames)");
  render.add_option("--codec", options.video.codec,
                    "Video output codec: h264, h265, prores4444, prores422hq, prores422, ffv1, vp9 or an FFmpeg "
                    "encoder name (default by the extension)");
  render.add_option("--crf", options.video.crf.emplace(), "Constant quality of a lossy video codec (default 18)")
      ->check(CLI::Range(0, 63));
  render.add_option("--bitrate", options.video.bitrate, "Bit rate of a lossy video codec instead of --crf (8M, 2500k)");
  render.add_option("--frame-offset", options.frame_offset,
                    "Input frame = output frame + K, for a re-timed sequence (default 0)");
  render.add_flag("--skip-existing", options.skip_existing,
                  "Leave frames whose output file exists (outputs appear only whole): resumes a stopped render");
  // The range is not checked here. HostSettingsFor does that for the angle, the phase and the
  // downsampling factor, so a caller that skips the parser is held to the same limits.
  render.add_option("--shutter-angle", numbers.shutter_angle,
                    "Shutter angle in degrees, 0 to 720 (default 0: no motion blur)");
  render.add_option("--shutter-phase", numbers.shutter_phase, "Shutter phase in degrees, -360 to 360 (default 0)");
  render.add_option("--downsample", options.downsample, "Render at 1/N resolution (default 1)");
  render.add_option("--pixel-aspect", options.pixel_aspect, "Pixel aspect ratio W/H (default 1/1)");
  // The check ignores case but the text may be stored as typed, so main lowercases it before
  // comparing. --path is handled alike.
  render.add_option("--quality", quality, "draft (nearest-pixel sampling) or best (bilinear; default)")
      ->check(CLI::IsMember({"draft", "best"}, CLI::ignore_case));
  render.add_option("--path", path, "smart (default) or legacy render command")
      ->check(CLI::IsMember({"smart", "legacy"}, CLI::ignore_case));
  // The lower bound is 1, so the 0 that stands for all cores cannot be typed; leaving the flag out
  // selects it.
  render.add_option("--threads", options.threads, "Pixel threads (default: all cores)")->check(CLI::Range(1, 1024));
  render.add_flag("--keep-nonfinite", options.keep_nonfinite,
                  "Keep NaN and infinite float samples (and negative alphas) of the layer, and NaN, infinite or "
                  "out-of-range samples of a float output, instead of setting them to 0 or the largest value");
  render.add_flag("-q,--quiet", options.quiet,
                  "No progress bar (on a terminal), no per-frame lines (elsewhere), no summary line");
}

// The command's exit statuses: one set for every failure, the parser's own included.
constexpr int kExitInternal = 1;
// Scripts can tell failures apart by these numbers. kExitCodesHelp repeats them as plain text, so
// a change here has to be made there too.
constexpr int kExitArguments = 2;
constexpr int kExitInput = 3;
constexpr int kExitOutput = 4;
constexpr int kExitEffect = 5;

constexpr const char* kExitCodesHelp =
    "Exit codes: 0 success, 1 internal error, 2 bad arguments, 3 bad input file, 4 failed write "
    "(output not created, written, synced or renamed), 5 the effect returned an error, "
    "128+N killed by signal N.";

// There is no default case, which lets a compiler warn when a new ErrorKind is not handled. The
// return after the switch catches values outside the enum's list as internal errors.
int ExitCodeOf(ErrorKind kind) {
  switch (kind) {
    case ErrorKind::kInternal:
      return kExitInternal;
    case ErrorKind::kArguments:
      return kExitArguments;
    case ErrorKind::kInput:
      return kExitInput;
    case ErrorKind::kOutput:
      return kExitOutput;
    case ErrorKind::kEffect:
      return kExitEffect;
  }
  return kExitInternal;
}

// Hands the status back so that main can print the message and leave in a single return statement.
int Fail(const std::string& message, int exit_code) {
  std::cerr << "lumivane: error: " << message << '\n';
  return exit_code;
}

// The parser's messages in the command's own form.
std::string ParseFailureMessage(const CLI::App* app, const CLI::Error& error) {
  std::string message = std::string("lumivane: error: ") + error.what() + "\n";
  // An app whose help flag was removed has a null help pointer, and the hint is then left out.
  if (app->get_help_ptr() != nullptr)
    message += "Run with " + app->get_help_ptr()->get_name() + " for more information.\n";
  return message;
}

}  // namespace

int main(int argc, char** argv) {
  lumivane::cli::video::LogFfmpegErrorsOnly();
  CLI::App app("lumivane: light rays streaming from a centre point, rendered from a layer image", "lumivane");
  app.set_version_flag("--version", std::string("lumivane ") + lumivane::build_version::kText);
  // Exactly one subcommand is required, so after a successful parse one branch of the chain below
  // runs.
  app.require_subcommand(1);
  app.footer(kExitCodesHelp);
  app.failure_message(ParseFailureMessage);

  lumivane::cli::RenderOptions options;
  NumberTexts numbers;
  std::string quality = "best";
  std::string path = "smart";
  // The zeros are placeholders that never reach the options: `depth` and `bits` are copied only
  // when their flags were given, and then IsMember has limited them to 8, 16 or 32.
  int depth = 0;
  int bits = 0;
  CLI::App* render = app.add_subcommand("render", "Render the effect over an image and write the result");
  std::vector<std::string> inputs;
  AddRenderOptions(*render, options, inputs, numbers, quality, path, depth, bits);
  render->footer(kExitCodesHelp);
  CLI::App* params = app.add_subcommand("params", "List the effect's controls: index, type, range, default");
  CLI::App* about = app.add_subcommand("about", "Show the effect's about text");
  lumivane::cli::preview::PreviewOptions preview_options;
  CLI::App* preview = app.add_subcommand(
      "preview", "Serve the effect's panel and a live viewer to a browser on this machine (Ctrl-C stops it)");
  preview->add_option("input", preview_options.input, "Layer image; without it, the built-in 1920x1080 test card");
  preview->add_option("--port", preview_options.port, "Port on 127.0.0.1 (default 0: a free one)")
      ->check(CLI::Range(0, 65535));
  preview->add_flag("--open", preview_options.open, "Open the page with xdg-open when a display is there");

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    // --help and --version print and succeed; every other parse error is a bad argument.
    const int parser_code = app.exit(error);
    // app.exit prints the help, the version or the message and returns the library's own code. Any
    // code but 0 is replaced by 2, so that the statuses match the help text.
    return parser_code == 0 ? 0 : kExitArguments;
  }

  try {
    // A subcommand converts to true when it was named on the command line.
    if (*params) {
      lumivane::cli::PrintParams(&MainEntry, std::cout);
    } else if (*about) {
      lumivane::cli::PrintAbout(&MainEntry, std::cout);
    } else if (*preview) {
      lumivane::cli::preview::RunPreview(preview_options, &MainEntry);
    } else if (*render) {
      // Runs before the numbers are parsed, so a setting that lost its --set is reported ahead of
      // a malformed number.
      options.input = lumivane::cli::InputOf(inputs);
      // Left unset without the flag, because an empty optional is what tells RenderDepthFor and
      // OutputFormatFor to follow the input file.
      if (render->count("--depth") > 0) options.depth = depth;
      if (render->count("--bits") > 0) options.bits = bits;
      // Undoes the emplace() made at registration. Without this an empty text would count as a
      // range the user gave.
      if (render->count("--frames") == 0) options.frames.reset();
      if (render->count("--compression") == 0) options.compression.reset();
      if (render->count("--time") > 0) options.time = ParseNumber(numbers.time, "--time");
      options.fps = ParseNumber(numbers.fps, "--fps");
      // The value alone cannot show this, since the default text "24" parses just like a typed
      // --fps 24.
      options.fps_given = render->count("--fps") > 0;
      if (render->count("--crf") == 0) options.video.crf.reset();
      options.shutter_angle = ParseNumber(numbers.shutter_angle, "--shutter-angle");
      options.shutter_phase = ParseNumber(numbers.shutter_phase, "--shutter-phase");
      // The parser has already limited the word to draft or best, so anything other than draft
      // means best.
      options.quality = lumivane::cli::Lowercase(quality) == "draft" ? PF_Quality_LO : PF_Quality_HI;
      options.path = lumivane::cli::Lowercase(path) == "legacy" ? lumivane::standalone::RenderPath::kLegacy
                                                                : lumivane::standalone::RenderPath::kSmart;
      lumivane::cli::RunRender(options, &MainEntry);
    }
    // Buffered output may fail only when it is written out, for instance on a full disk. Flushing
    // first makes such a failure show in the stream's state, so the command ends with status 4 and
    // not with success.
    std::cout.flush();
    if (!std::cout) return Fail("cannot write to standard output", kExitOutput);
    return 0;
  } catch (const CliError& error) {
    // CliError is the expected kind of failure and chooses its own status. Whatever reaches the
    // handlers below ends with status 1, and bad_alloc has to stand before std::exception, its
    // base class, to be caught separately.
    return Fail(error.what(), ExitCodeOf(error.kind()));
  } catch (const std::bad_alloc&) {
    return Fail("out of memory", kExitInternal);
  } catch (const std::exception& error) {
    return Fail(std::string("internal error: ") + error.what(), kExitInternal);
  }
}
