// What the page shows, as it sends it: each control's value or keyframes as typed, the frame, the
// time base, the shutter, the depth and the quality. It becomes the same RenderOptions that
// `lumivane render` builds from its flags, so both go through the same parsers and range checks.
#pragma once

#include <cstdint>
#include <map>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>

#include "cli/CliError.h"
#include "cli/ControlValues.h"
#include "cli/RenderCommand.h"
#include "standalone/params/ParamStore.h"

namespace lumivane::cli::preview {

struct PreviewKey {
  std::int64_t frame = 0;
  std::string value;
};

struct PreviewControl {
  std::optional<std::string> value;  // a constant
  std::vector<PreviewKey> keys;      // or keyframes (then `value` is unset)
};

struct PreviewState {
  std::map<int, PreviewControl> controls;  // by parameter index; a missing control keeps its default
  std::int64_t frame = 0;
  std::string fps = "24";
  std::string shutter_angle = "0";
  std::string shutter_phase = "0";
  std::optional<int> depth;  // 8, 16 or 32; unset: the input's own
  bool draft_quality = false;
};

// A refused value, with the field of the page it belongs to: "control:<index>", "frame", "fps",
// "shutter_angle", "shutter_phase", "depth" or "state" for the request as a whole.
class FieldError : public CliError {
 public:
  FieldError(std::string field, const std::string& message) : CliError(message), field_(std::move(field)) {}
  const std::string& field() const { return field_; }

 private:
  std::string field_;
};

// Reads the state from the page's JSON. Throws FieldError for a field of the wrong shape.
PreviewState ParsePreviewState(const nlohmann::json& json);

// The render options for the state: one --set per control that differs from its default (parsed
// with the command's own parsers against `defaults`, the controls as the effect registered them
// for this layer), keyframes at their frames' times, --time for the frame (always for a sequence
// input, whose render would otherwise take every frame on disk). Every value is checked here,
// control by control, for a layer of `layer`'s size (a centre may be given in percent of it, as
// the command takes it for its input); throws FieldError for the first refused one.
RenderOptions RenderOptionsFor(const PreviewState& state, const std::string& input,
                               const standalone::ParamStore& defaults, standalone::PixelDepth natural_depth,
                               LayerSize layer, bool sequence_input = false);

// Seconds of a frame in the options' time base, exactly as the host counts it (frame x time_step /
// time_scale), and its shortest text that reads back as the same number.
double SecondsOfFrame(std::int64_t frame, const RenderOptions& options);
std::string ExactNumberText(double value);

}  // namespace lumivane::cli::preview
