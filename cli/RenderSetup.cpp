/*
 * Turns a render's options and setting texts into the values the host works with, and refuses bad
 * ones with a CliError. The host settings come first, because keyframes given by frame number are
 * placed with their time_step and time_scale. The render depth then decides how control values are
 * parsed and, when --depth is given, which channel depth the output asks for. Nothing is kept
 * between calls: results are returned, or written into the ParamStore that is passed in.
 */
#include "cli/RenderSetup.h"

#include <cmath>
#include <filesystem>
#include <limits>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>

#include "cli/CliError.h"
#include "cli/Compression.h"
#include "cli/HostOptions.h"
#include "cli/TextParsing.h"

namespace lumivane::cli {

using standalone::PixelDepth;

standalone::HostSettings HostSettingsFor(const RenderOptions& options) {
  standalone::HostSettings host_settings;
  host_settings.SetFrameRate(CheckFrameRate(options.fps));
  // Degrees become fractions of a frame here. The angle may span two full turns, and the phase may
  // be negative to open the shutter before the frame's time.
  host_settings.shutter_angle = FrameFractionFromDegrees(options.shutter_angle, 0, 720, "--shutter-angle");
  host_settings.shutter_phase = FrameFractionFromDegrees(options.shutter_phase, -360, 360, "--shutter-phase");
  host_settings.pixel_aspect_ratio = ParsePixelAspect(options.pixel_aspect);
  // The range is checked before the cast to an unsigned type below, where a negative number would
  // wrap to a huge denominator.
  if (options.downsample < 1 || options.downsample > kMaxDownsample) {
    throw CliError("--downsample " + std::to_string(options.downsample) + " is outside the range 1 to " +
                   std::to_string(kMaxDownsample));
  }
  // The factor is the denominator of the scale, so --downsample 4 gives 1/4, and the same scale
  // serves both axes.
  host_settings.downsample_x = PF_RationalScale{1, static_cast<A_u_long>(options.downsample)};
  host_settings.downsample_y = host_settings.downsample_x;
  host_settings.quality = options.quality;
  host_settings.threads = options.threads;
  return host_settings;
}

A_long TicksAt(double seconds, const standalone::HostSettings& settings) {
  const double ticks = std::round(seconds * static_cast<double>(settings.time_scale));
  // The comparison is written as a negation so that NaN, which fails both tests, is refused too.
  // It has to come before the cast, since converting a double that A_long cannot hold is
  // undefined. With a time_scale of 600, 0.51 s gives 306 ticks.
  if (!(ticks >= std::numeric_limits<A_long>::min() && ticks <= std::numeric_limits<A_long>::max())) {
    throw CliError("--time " + FormatNumber(seconds) + " is beyond the host's time range");
  }
  return static_cast<A_long>(ticks);
}

// Needs a setting with a frame or seconds, because seconds is dereferenced unchecked when there is
// no frame. ApplyControlSettings calls it for keyframes alone, which have one of the two.
double KeyframeSeconds(const ControlSetting& setting, const standalone::HostSettings& settings) {
  if (!setting.frame) return *setting.seconds;
  // Frame N starts at N frames of ticks, the time the render of frame N asks for.
  const std::int64_t ticks = *setting.frame * static_cast<std::int64_t>(settings.time_step);
  // With a time_step of 100 and a time_scale of 2400, frame 12 is 1200 ticks, which is 0.5 s.
  return static_cast<double>(ticks) / static_cast<double>(settings.time_scale);
}

// Settings are applied in the order given, so those before a refused one are already in `params`
// when the error is thrown.
void ApplyControlSettings(standalone::ParamStore& params, const std::vector<ControlSetting>& settings, PixelDepth depth,
                          LayerSize layer, const standalone::HostSettings& time) {
  // What one control has been given so far. At most one of the two members is filled, since a
  // fixed value and keyframes exclude each other.
  struct Given {
    std::optional<std::string> constant;  // the setting that gave the fixed value
    std::vector<double> key_times;
  };
  // Keyed by the control's index and not by the typed name, so different spellings that Find
  // resolves to one control count as the same control.
  std::map<int, Given> given;
  for (const ControlSetting& setting : settings) {
    const int index = params.Find(setting.name);
    // Index 0 is refused along with a failed lookup, and the list of names in the message starts
    // at 1 for the same reason: in the effect API parameter 0 is the input layer.
    if (index <= 0) {
      std::string names;
      for (int i = 1; i < params.size(); ++i) names += (i > 1 ? ", " : "") + CommandLineName(params.at(i));
      throw CliError("unknown control " + Quoted(setting.name) + " (controls: " + names + ")");
    }
    const standalone::HostParam& param = params.at(index);
    const std::string name = PanelName(param);
    const standalone::ParamValue value = ParseControlValue(param, setting.value, depth, layer);
    Given& before = given[index];
    const bool keyframe = setting.seconds || setting.frame;
    try {
      // The host's own checks first, before the command's bookkeeping; its messages (which name
      // the control) are passed on as they are.
      params.CheckValue(index, value);
      if (keyframe) {
        params.CheckKeyframesAllowed(index);
        if (before.constant) throw CliError(name + " is given both a fixed value and keyframes");
        const double seconds = KeyframeSeconds(setting, time);
        for (double t : before.key_times) {
          // The comparison is exact. At 24 fps, 12f and 0.5 both come to 0.5 s and collide, while
          // 1f and 0.0417 stay two separate keyframes.
          if (t == seconds) {
            throw CliError(name + " has two keyframes at " + FormatNumber(t) + " s");
          }
        }
        before.key_times.push_back(seconds);
        params.AddKeyframe(index, seconds, value);
      } else {
        if (!before.key_times.empty()) throw CliError(name + " is given both a fixed value and keyframes");
        if (before.constant) {
          throw CliError(name + " is given twice (" + *before.constant + " and " + setting.name + "=" + setting.value +
                         "): give each control once");
        }
        // The setting is kept as typed so that a second value for the same control can be reported
        // with both texts.
        before.constant = setting.name + "=" + setting.value;
        params.SetValue(index, value);
      }
    } catch (const std::invalid_argument& refused) {
      throw CliError(refused.what());
    }
  }
}

std::string InputOf(const std::vector<std::string>& positionals) {
  for (const std::string& word : positionals) {
    std::error_code ignored;
    // A file that exists is accepted even with '=' in its name. The error_code overload does not
    // throw, and a path that cannot be examined counts as not existing.
    if (word.find('=') != std::string::npos && !std::filesystem::exists(word, ignored)) {
      throw CliError(Quoted(word) + " is not an input image but looks like a control setting: --set takes one " +
                     "NAME=VALUE per flag, so give each its own (--set " + word + ")");
    }
  }
  // Counted after the scan above, so that `--set a=1 b=2 c=3` gets the hint about --set and not a
  // complaint about two input images.
  if (positionals.size() > 1) {
    std::string given;
    for (const std::string& word : positionals) given += (given.empty() ? "" : ", ") + Quoted(word);
    throw CliError("one input image at most, not " + std::to_string(positionals.size()) + " (" + given +
                   "); an image sequence is one pattern such as plate.####.exr");
  }
  return positionals.empty() ? std::string() : positionals.front();
}

PixelDepth RenderDepthFor(const RenderOptions& options, PixelDepth natural_depth) {
  // The host's 16-bit pixels run 0 to 32768, so they cannot hold the 65536 values of a 16-bit
  // file: such files render at float, which holds every one of them exactly.
  if (!options.depth) return natural_depth == PixelDepth::k16 ? PixelDepth::kFloat : natural_depth;
  // An explicit depth is taken as it is, so --depth 16 does render a 16-bit file in the host's
  // 16-bit pixels.
  switch (*options.depth) {
    case 8:
      return PixelDepth::k8;
    case 16:
      return PixelDepth::k16;
    case 32:
      return PixelDepth::kFloat;
  }
  throw CliError("--depth " + std::to_string(*options.depth) + " is not 8, 16 or 32");
}

OutputFormat OutputFormatFor(const std::string& path, const RenderOptions& options, PixelDepth render_depth,
                             const InputLayer* file_layer) {
  // A 16-bit file rendered at float is written with 16-bit channels again, a half-float EXR as half.
  const WantedDepth wanted = file_layer != nullptr && !options.depth
                                 ? WantedDepth{file_layer->file_bits, file_layer->half_float}
                                 : WantedDepth{static_cast<int>(render_depth)};
  OutputFormat format = ChooseOutputFormat(path, options.bits, wanted);
  // Chosen after the format, because whether the input's compression carries over depends on the
  // output's format_name. The test card has no compression to hand on.
  format.compression =
      ChooseCompression(format.format_name, options.compression, file_layer != nullptr ? file_layer->format_name : "",
                        file_layer != nullptr ? file_layer->compression : "");
  return format;
}

}  // namespace lumivane::cli
