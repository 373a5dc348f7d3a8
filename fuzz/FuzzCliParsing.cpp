// Feeds the command line's value parsers arbitrary text: "--set" settings and control values
// (colours included) for every registered control at every render depth, frame ranges and output
// patterns, pixel aspects, shutter degrees and frame rates. A parser either returns a value that holds up or throws
// CliError; any other exception, a crash or undefined behaviour is a finding.
#include <cmath>
#include <cstdint>
#include <fuzzer/FuzzedDataProvider.h>
#include <stdexcept>
#include <string>

#include "cli/CliError.h"
#include "cli/ControlValues.h"
#include "cli/FramePattern.h"
#include "cli/HostOptions.h"
#include "cli/TextParsing.h"
#include "host/MainEntry.h"
#include "standalone/Host.h"

namespace {

using lumivane::cli::CliError;
using lumivane::standalone::Host;
using lumivane::standalone::PixelDepth;

// The controls as the effect registers them, made once: parsing does not change them.
Host& RegisteredHost() {
  static Host* host = [] {
    auto* made = new Host(&MainEntry);
    if (made->GlobalSetup() != PF_Err_NONE || made->ParamsSetup() != PF_Err_NONE) __builtin_trap();
    return made;
  }();
  return *host;
}

void Check(bool holds) {
  if (!holds) __builtin_trap();
}

void FuzzControlValue(Host& host, int index, const std::string& text, PixelDepth depth) {
  const auto& param = host.params().at(index);
  const lumivane::standalone::ParamValue value = lumivane::cli::ParseControlValue(param, text, depth, {1920, 1080});
  // An accepted float colour is a finite colour.
  if (value.has_float_color) {
    const PF_PixelFloat& c = value.float_color;
    Check(std::isfinite(c.alpha) && std::isfinite(c.red) && std::isfinite(c.green) && std::isfinite(c.blue));
  }
  // The registration's limits are the host's to check: a value its check accepts, the store takes
  // as a constant; one it refuses, setting it refuses too, with the same std::invalid_argument.
  lumivane::standalone::ParamStore store = host.params();
  bool allowed = true;
  try {
    store.CheckValue(index, value);
  } catch (const std::invalid_argument&) {
    allowed = false;
  }
  try {
    store.SetValue(index, value);
    Check(allowed);
  } catch (const std::invalid_argument&) {
    Check(!allowed);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  Host& host = RegisteredHost();
  const int which = in.ConsumeIntegralInRange(0, 6);
  constexpr PixelDepth kDepths[] = {PixelDepth::k8, PixelDepth::k16, PixelDepth::kFloat};
  const PixelDepth depth = in.PickValueInArray(kDepths);
  const int index = in.ConsumeIntegralInRange(1, host.params().size() - 1);
  const std::int64_t frame = in.ConsumeIntegralInRange<std::int64_t>(0, lumivane::cli::kMaxFrameNumber);
  const std::string text = in.ConsumeRemainingBytesAsString();

  try {
    switch (which) {
      case 0: {  // a whole --set argument, for the control it names
        const lumivane::cli::ControlSetting setting = lumivane::cli::ParseControlSetting(text);
        Check(!setting.name.empty() && !setting.value.empty());
        Check(!(setting.seconds && setting.frame));  // a keyframe is at a time or at a frame, not both
        const int named = host.params().Find(setting.name);
        if (named > 0) FuzzControlValue(host, named, setting.value, depth);
        break;
      }
      case 1:  // a value for a control chosen by index
        FuzzControlValue(host, index, text, depth);
        break;
      case 2: {
        const lumivane::cli::FrameRange range = lumivane::cli::ParseFrameRange(text);
        Check(range.first >= 0 && range.first <= range.last && range.last <= lumivane::cli::kMaxFrameNumber);
        break;
      }
      case 3: {
        const auto pattern = lumivane::cli::FramePattern::Find(text);
        if (pattern) {
          const std::string path = pattern->PathFor(frame);
          // The run of '#' is replaced by the number: nothing of the pattern's run is left.
          Check(path.find('#', text.find_last_of('/') == std::string::npos ? 0 : text.find_last_of('/') + 1) ==
                std::string::npos);
        }
        break;
      }
      case 4: {
        const PF_RationalScale aspect = lumivane::cli::ParsePixelAspect(text);
        Check(aspect.num > 0 && aspect.den > 0);
        break;
      }
      case 5: {  // shutter degrees as the render command takes them
        const double degrees = lumivane::cli::ParseNumber(text, "--shutter-angle");
        const PF_Fixed fraction = lumivane::cli::FrameFractionFromDegrees(degrees, -360.0, 720.0, "--shutter-angle");
        Check(fraction >= -65536 && fraction <= 2 * 65536);
        lumivane::cli::CheckFrameRate(degrees);
        break;
      }
      default:
        lumivane::cli::ParseNumber(text, "a number");
        lumivane::cli::ParseInteger(text, "an integer", -1000, 1000);
        break;
    }
  } catch (const CliError&) {
    // A refusal with a message: the expected answer to bad text.
  }
  return 0;
}
