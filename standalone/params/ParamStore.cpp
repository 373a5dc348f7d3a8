/*
 * Keeps the registered parameters with their constant or keyframed values and hands them out as
 * filled definitions. Add copies a definition and its label text; SetValue and AddKeyframe check a
 * value before storing it; ValueAt reads it at a time, and FillDefinition writes that reading into
 * a copy of the definition. Point defaults start as percentages and stay so, marked by
 * point_default_pending, until a layer size is applied or a constant value replaces them. Each
 * HostParam owns its label text, so every copy or move must aim the definition's pointer at the
 * new string.
 */
#include "standalone/params/ParamStore.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include "standalone/params/FixedPoint.h"
#include "standalone/params/ParamInterpolation.h"

namespace lumivane::standalone {
namespace {

// Maps each separator to one underscore without merging runs, so "Blur-Radius" and "blur radius"
// both become "blur_radius", while two blanks stay two underscores. The cast to unsigned char is
// needed because tolower is undefined for negative char values.
std::string NormalizedName(const std::string& name) {
  std::string out;
  for (const char c : name) {
    out += (c == ' ' || c == '-' || c == '_') ? '_' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return out;
}

// Scales in double and rounds once: 100 pixels (6553600) at 1/2 give 50 pixels (3276800). A zero
// denominator leaves the coordinate unscaled.
PF_Fixed ToDownsampledGrid(PF_Fixed layer_pixels, const PF_RationalScale& factor) {
  if (factor.den == 0) return layer_pixels;
  return RoundToFixed(static_cast<double>(layer_pixels) * static_cast<double>(factor.num) /
                      static_cast<double>(factor.den));
}

ParamValue DefaultValue(const PF_ParamDef& def) {
  ParamValue value;
  switch (def.param_type) {
    case PF_Param_FIX_SLIDER:
      value.fixed = def.u.fd.dephault;
      break;
    case PF_Param_ANGLE:
      value.fixed = def.u.ad.dephault;
      break;
    // These are percentages, not pixels; Add sets point_default_pending to say so.
    case PF_Param_POINT:
      value.x = def.u.td.x_dephault;
      value.y = def.u.td.y_dephault;
      break;
    case PF_Param_POPUP:
      value.integer = def.u.pd.dephault;
      break;
    case PF_Param_CHECKBOX:
      value.integer = def.u.bd.dephault;
      break;
    case PF_Param_COLOR:
      value.color = def.u.cd.dephault;
      break;
    default:
      break;
  }
  return value;
}

}  // namespace

// The percentage is already in 16.16 units, so the result is too: 50% (3276800) of 1920 gives
// 62914560, which is 960 pixels. Results beyond the 16.16 range saturate in RoundToFixed.
PF_Fixed PointFromPercent(PF_Fixed percent, A_long size) {
  return RoundToFixed(static_cast<double>(percent) * static_cast<double>(size) / 100.0);
}

HostParam::HostParam(const HostParam& other) { AssignFrom(other); }
HostParam::HostParam(HostParam&& other) noexcept { AssignFrom(std::move(other)); }

HostParam& HostParam::operator=(const HostParam& other) {
  if (this != &other) AssignFrom(other);
  return *this;
}

HostParam& HostParam::operator=(HostParam&& other) noexcept {
  if (this != &other) AssignFrom(std::move(other));
  return *this;
}

// Shared by copy and move: forwarding lets an rvalue source give up its label and keys, while an
// lvalue source is copied. A new member of HostParam must be added here too, or copies silently
// lose it.
template <class Source>
void HostParam::AssignFrom(Source&& other) {
  definition = other.definition;
  label = std::forward<Source>(other).label;
  keys = std::forward<Source>(other).keys;
  value = other.value;
  point_default_pending = other.point_default_pending;
  ui_flags = other.ui_flags;
  flags = other.flags;
  ui_updates = other.ui_updates;
  last_sent = other.last_sent;
  // Must come after both the definition and the label are set: the copied pointer still refers to
  // the source's text, and even a moved string may have its characters at a new address.
  PointLabelAtOwnCopy();
}

void HostParam::PointLabelAtOwnCopy() {
  if (definition.param_type == PF_Param_POPUP) definition.u.pd.namesptr = label.c_str();
  if (definition.param_type == PF_Param_CHECKBOX) definition.u.bd.u.nameptr = label.c_str();
}

std::string HostParam::DisplayName() const {
  // strnlen stops at the end of the array, so a name that fills it without a terminator is not
  // read past.
  std::string name(definition.name, strnlen(definition.name, sizeof definition.name));
  if (name.empty() && definition.param_type == PF_Param_CHECKBOX) return label;
  return name;
}

ParamStore::ParamStore() { Clear(); }

// Puts the input layer back at index 0, which keeps effect parameters starting at 1, as Find
// expects.
void ParamStore::Clear() {
  params_.clear();
  HostParam input;
  input.definition.param_type = PF_Param_LAYER;
  params_.push_back(std::move(input));
}

void ParamStore::Add(const PF_ParamDef& def) {
  HostParam param;
  param.definition = def;
  param.definition.name[sizeof param.definition.name - 1] = '\0';
  // Only the text is taken here; the definition keeps the caller's pointer until the push_back
  // below moves the parameter and AssignFrom redirects it. Without a caller's pointer the label
  // stays empty, and the stored pointer then refers to an empty string.
  if (def.param_type == PF_Param_POPUP && def.u.pd.namesptr != nullptr) param.label = def.u.pd.namesptr;
  if (def.param_type == PF_Param_CHECKBOX && def.u.bd.u.nameptr != nullptr) param.label = def.u.bd.u.nameptr;
  param.value = DefaultValue(def);
  param.point_default_pending = def.param_type == PF_Param_POINT;
  param.ui_flags = def.ui_flags;
  param.flags = def.flags;
  // May reallocate the list, which invalidates references obtained from at().
  params_.push_back(std::move(param));
}

HostParam& ParamStore::at(int index) {
  if (index < 0 || index >= size()) throw std::out_of_range("no parameter at index " + std::to_string(index));
  return params_[static_cast<std::size_t>(index)];
}

// The non-const overload changes nothing itself, so the cast only shares its range check.
const HostParam& ParamStore::at(int index) const { return const_cast<ParamStore*>(this)->at(index); }

int ParamStore::Find(const std::string& name) const {
  const std::string wanted = NormalizedName(name);
  // An empty request would otherwise match a parameter that has no display name.
  if (wanted.empty()) return -1;
  // Skips the input layer; among equal names the lowest index wins.
  for (int index = 1; index < size(); ++index) {
    if (NormalizedName(at(index).DisplayName()) == wanted) return index;
  }
  return -1;
}

void ParamStore::CheckValue(int index, const ParamValue& value) const {
  const HostParam& param = at(index);
  const PF_ParamDef& def = param.definition;
  const std::string who = param.DisplayName();
  switch (def.param_type) {
    case PF_Param_LAYER:
      throw std::invalid_argument("the input layer takes no value");
    case PF_Param_FIX_SLIDER:
      if (value.fixed < def.u.fd.valid_min || value.fixed > def.u.fd.valid_max) {
        throw std::invalid_argument(who + ": " + FixedText(value.fixed) + " is outside the valid range " +
                                    FixedText(def.u.fd.valid_min) + " to " + FixedText(def.u.fd.valid_max));
      }
      break;
    case PF_Param_ANGLE:
      // An angle registered without limits (both 0) takes any value.
      if (def.u.ad.valid_min < def.u.ad.valid_max &&
          (value.fixed < def.u.ad.valid_min || value.fixed > def.u.ad.valid_max)) {
        throw std::invalid_argument(who + ": " + FixedText(value.fixed) + " is outside the valid range " +
                                    FixedText(def.u.ad.valid_min) + " to " + FixedText(def.u.ad.valid_max));
      }
      break;
    case PF_Param_POPUP:
      if (value.integer < 1 || value.integer > def.u.pd.num_choices) {
        throw std::invalid_argument(who + ": choice " + std::to_string(value.integer) +
                                    " is outside the valid range 1 to " + std::to_string(def.u.pd.num_choices));
      }
      break;
    // Points, colours and checkboxes are accepted with any value.
    default:
      break;
  }
}

void ParamStore::CheckKeyframesAllowed(int index) const {
  const HostParam& param = at(index);
  // Tests the flags as registered, not param.flags, which holds the panel state.
  if (param.definition.flags & PF_ParamFlag_CANNOT_TIME_VARY) {
    throw std::invalid_argument(param.DisplayName() + " cannot vary in time: give it one value, not keyframes");
  }
}

void ParamStore::SetValue(int index, const ParamValue& value) {
  // Checked first, so a rejected value leaves the keyframes and the old value in place.
  CheckValue(index, value);
  HostParam& param = at(index);
  param.keys.clear();
  param.value = value;
  // The new value is in layer pixels; left pending, it would be scaled again as a percentage.
  param.point_default_pending = false;
}

void ParamStore::AddKeyframe(int index, double seconds, const ParamValue& value) {
  CheckKeyframesAllowed(index);
  HostParam& param = at(index);
  // A NaN time compares false with every key and would break the sorted order that ValueAt
  // searches.
  if (!std::isfinite(seconds)) {
    throw std::invalid_argument(param.DisplayName() + ": the keyframe time is not a finite number of seconds");
  }
  CheckValue(index, value);
  // Finds the first key not earlier than the new one, so inserting before it keeps times strictly
  // increasing. With keys at 0 and 2, time 1 goes between them and time 2 replaces the second.
  const auto later = std::find_if(param.keys.begin(), param.keys.end(),
                                  [seconds](const Keyframe& key) { return key.seconds >= seconds; });
  if (later != param.keys.end() && later->seconds == seconds) {
    later->value = value;
  } else {
    param.keys.insert(later, Keyframe{seconds, value});
  }
}

ParamValue ParamStore::ValueAt(int index, double seconds) const {
  const HostParam& param = at(index);
  const std::vector<Keyframe>& keys = param.keys;
  if (keys.empty()) return param.value;
  if (!(seconds > keys.front().seconds)) return keys.front().value;  // also NaN
  if (seconds >= keys.back().seconds) return keys.back().value;
  // The checks above leave a time strictly between the first and last key, so the search finds a
  // key that has a predecessor. With keys at 0, 1 and 2, time 1.5 finds 2 and interpolates from 1.
  const auto after = std::upper_bound(keys.begin(), keys.end(), seconds,
                                      [](double s, const Keyframe& key) { return s < key.seconds; });
  const Keyframe& before = *(after - 1);
  // An exact hit returns the key as stored; Interpolate could add a float colour to it because the
  // next key has one.
  if (before.seconds == seconds) return before.value;
  return Interpolate(param.definition.param_type, before, *after, seconds);
}

void ParamStore::FillDefinition(int index, double seconds, A_long layer_width, A_long layer_height,
                                const PF_RationalScale& downsample_x, const PF_RationalScale& downsample_y,
                                PF_ParamDef* out) const {
  const HostParam& param = at(index);
  *out = param.definition;
  // The current panel state replaces the registered flags. The label pointer copied above still
  // refers to this parameter's own string, so it lasts only as long as that string does.
  out->ui_flags = param.ui_flags;
  out->flags = param.flags;
  ParamValue value = ValueAt(index, seconds);
  switch (param.definition.param_type) {
    case PF_Param_FIX_SLIDER:
      out->u.fd.value = value.fixed;
      break;
    case PF_Param_ANGLE:
      out->u.ad.value = value.fixed;
      break;
    case PF_Param_POINT:
      // Keyframes are already in pixels, so only a pending constant is converted. The conversion
      // works on a local copy, so a later call may use another layer size. 50% of 1920 becomes
      // 960, then 480 at a factor of 1/2.
      if (param.point_default_pending && param.keys.empty()) {
        value.x = PointFromPercent(value.x, layer_width);
        value.y = PointFromPercent(value.y, layer_height);
      }
      out->u.td.x_value = ToDownsampledGrid(value.x, downsample_x);
      out->u.td.y_value = ToDownsampledGrid(value.y, downsample_y);
      break;
    case PF_Param_POPUP:
      out->u.pd.value = value.integer;
      break;
    case PF_Param_CHECKBOX:
      out->u.bd.value = value.integer;
      break;
    case PF_Param_COLOR:
      out->u.cd.value = value.color;
      break;
    default:
      break;
  }
}

void ParamStore::ResolvePointDefaults(A_long layer_width, A_long layer_height) {
  for (HostParam& param : params_) {
    if (param.definition.param_type != PF_Param_POINT || !param.point_default_pending) continue;
    param.value.x = PointFromPercent(param.value.x, layer_width);
    param.value.y = PointFromPercent(param.value.y, layer_height);
    // Makes the conversion happen once: a later call with another layer size leaves this point
    // alone.
    param.point_default_pending = false;
  }
}

}  // namespace lumivane::standalone
