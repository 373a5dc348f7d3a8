// The host's parameter list: each registered definition, its value (constant or keyframed) and
// its panel state.
#pragma once

#include <string>
#include <vector>

#include "host/interface/HostInterface.h"
#include "standalone/params/ParamValue.h"

namespace lumivane::standalone {

struct Keyframe {
  double seconds = 0;
  ParamValue value;
};

struct HostParam {
  PF_ParamDef definition{};    // as registered (a copy; label texts copied into `texts`)
  std::string label;           // popup choices or checkbox label, owned here
  std::vector<Keyframe> keys;  // empty: constant `value`
  ParamValue value;            // the constant value (the default until set)
  // Panel state as the effect last sent it through PF_UpdateParamUI.
  PF_ParamUIFlags ui_flags = 0;
  PF_ParamFlags flags = 0;
  int ui_updates = 0;
};

class ParamStore {
 public:
  // Index 0, the input layer, exists from the start.
  ParamStore();

  // Appends a copy of the definition (add_param). The value starts at the default.
  void Add(const PF_ParamDef& def);
  void Clear();

  int size() const { return static_cast<int>(params_.size()); }
  HostParam& at(int index);
  const HostParam& at(int index) const;

  // Index of the parameter with this panel name or checkbox label, case-insensitive, blanks,
  // dashes and underscores alike; -1 when none matches.
  int Find(const std::string& name) const;

  // Constant value / keyframe. Throws std::invalid_argument (naming the parameter and its valid
  // range) for a value the registration does not allow, and for a keyframe on a parameter that
  // cannot vary in time.
  void SetValue(int index, const ParamValue& value);
  void AddKeyframe(int index, double seconds, const ParamValue& value);

  // The value at a time in seconds: linear between keys (per coordinate, per channel; popups and
  // checkboxes hold the earlier key), held before the first key and after the last.
  ParamValue ValueAt(int index, double seconds) const;

  // Fills a full definition with the value at a time; points are handed out in the current,
  // downsampled pixel grid (layer pixel x downsample factor). Index 0 is left to the caller.
  void FillDefinition(int index, double seconds, const PF_RationalScale& downsample_x,
                      const PF_RationalScale& downsample_y, PF_ParamDef* out) const;

  // Point defaults are percentages of the layer's size: turns them into layer pixels.
  void ResolvePointDefaults(A_long layer_width, A_long layer_height);

 private:
  std::vector<HostParam> params_;
};

}  // namespace lumivane::standalone
