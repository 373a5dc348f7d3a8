// The host's parameter list: each registered definition, its value (constant or keyframed) and
// its panel state.
#pragma once

#include <string>
#include <vector>

#include "host/interface/HostInterface.h"
#include "standalone/params/ParamValue.h"

namespace lumivane::standalone {

// A point coordinate at `percent` (16.16) of a layer side of `size` pixels, rounded to 16.16:
// how a point's default, given in percent, is placed in the layer.
PF_Fixed PointFromPercent(PF_Fixed percent, A_long size);

struct Keyframe {
  double seconds = 0;
  ParamValue value;
};

struct HostParam {
  HostParam() = default;
  // Copies keep the definition's label pointer on their own `label`.
  HostParam(const HostParam& other);
  HostParam(HostParam&& other) noexcept;
  HostParam& operator=(const HostParam& other);
  HostParam& operator=(HostParam&& other) noexcept;
  ~HostParam() = default;

  PF_ParamDef definition{};    // as registered; a popup's names or checkbox's label point to `label`
  std::string label;           // popup choices or checkbox label, owned here
  std::vector<Keyframe> keys;  // sorted by time; empty: constant `value`
  ParamValue value;            // the constant value (the default until set)
  // A point's default is a percentage of the layer's size, turned into pixels when the layer is
  // known (ResolvePointDefaults, or at each checkout from the command's layer size).
  bool point_default_pending = false;
  // Panel state as the effect last sent it through PF_UpdateParamUI.
  PF_ParamUIFlags ui_flags = 0;
  PF_ParamFlags flags = 0;
  int ui_updates = 0;
  PF_ParamDef last_sent{};  // the whole record of the last update (its label pointer is the effect's)

  // The panel name, or a checkbox's label when its name is empty.
  std::string DisplayName() const;

 private:
  template <class Source>
  void AssignFrom(Source&& other);
  void PointLabelAtOwnCopy();
};

class ParamStore {
 public:
  // Index 0, the input layer, exists from the start.
  ParamStore();

  // Appends a copy of the definition (add_param). The value starts at the default; panel state
  // starts as registered.
  void Add(const PF_ParamDef& def);
  // Back to the input layer only.
  void Clear();

  int size() const { return static_cast<int>(params_.size()); }
  // Throw std::out_of_range for an index outside 0 .. size() - 1.
  HostParam& at(int index);
  const HostParam& at(int index) const;

  // Index of the parameter with this panel name or checkbox label, case-insensitive, blanks,
  // dashes and underscores alike; -1 when none matches.
  int Find(const std::string& name) const;

  // Constant value (replacing any keyframes) / keyframe (replacing one at the same time). Throw
  // std::invalid_argument, as CheckValue and CheckKeyframesAllowed do.
  void SetValue(int index, const ParamValue& value);
  void AddKeyframe(int index, double seconds, const ParamValue& value);

  // The host's rules for a value and for keyframes, the only place they live; the command, the
  // preview and the Python module show these messages as they are. Throw std::invalid_argument
  // with a message that starts with the panel name: "Radius: -1 is outside the valid range 0 to
  // 10000", "Shape cannot vary in time: give it one value, not keyframes".
  void CheckValue(int index, const ParamValue& value) const;
  void CheckKeyframesAllowed(int index) const;

  // The value at a time in seconds: linear between keys (per coordinate, per channel; popups and
  // checkboxes hold the earlier key), held before the first key and after the last. A pending
  // point default reads as its percentages.
  ParamValue ValueAt(int index, double seconds) const;

  // Fills a full definition with the value at a time. A pending point default becomes that
  // percentage of layer_width x layer_height; points are handed out in the current, downsampled
  // pixel grid (layer pixel x downsample factor). Index 0 is left to the caller.
  void FillDefinition(int index, double seconds, A_long layer_width, A_long layer_height,
                      const PF_RationalScale& downsample_x, const PF_RationalScale& downsample_y,
                      PF_ParamDef* out) const;

  // Point defaults are percentages of the layer's size: turns pending ones into layer pixels.
  void ResolvePointDefaults(A_long layer_width, A_long layer_height);

 private:
  std::vector<HostParam> params_;
};

}  // namespace lumivane::standalone
