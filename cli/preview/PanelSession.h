// The effect's control panel as the editing application keeps it: a host that registered the
// effect's controls for the layer, holds the greyed-out state the effect sent, and sends the
// panel-update command when a control with the supervise flag changes.
#pragma once

#include <cstdint>
#include <mutex>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>

#include "cli/ControlValues.h"
#include "cli/RenderCommand.h"
#include "cli/preview/PageOrder.h"
#include "standalone/Host.h"
#include "standalone/world/HostWorld.h"

namespace lumivane::cli::preview {

class PanelSession {
 public:
  // Sets the effect up for a layer of this size, and asks it once for its panel state.
  PanelSession(PF_EffectEntryFunc entry, A_long layer_width, A_long layer_height);

  // The controls as registered for this layer, at their defaults (the page's starting point and the
  // reference for what differs from a default).
  const standalone::ParamStore& defaults() const { return defaults_; }

  // Every control: names, type, ranges, defaults, choices, labels, flags, and the panel state.
  nlohmann::json Describe() const;
  // The panel state alone: {"<index>": {"disabled": bool, "collapsed": bool}}.
  nlohmann::json PanelState() const;

  // After change number `sequence` of page `page`, of the control at `changed_index` (0: none):
  // when that control carries the supervise flag, hands the effect every control's value at the
  // options' time with the user-changed command, as the application does; so too when a
  // supervised control holds another value than the effect last saw (its own change came later or
  // never, or another page changed it since). Changes arrive on several connections, so not always
  // in their page's order: one older than a change already taken from its page is not applied
  // (nullopt), and the panel shows the newest state that page sent. Returns the panel state as
  // this change left it (another page's change may follow at once).
  std::optional<nlohmann::json> ControlChanged(std::uint64_t page, std::uint64_t sequence, int changed_index,
                                               const RenderOptions& options, standalone::PixelDepth depth);

 private:
  nlohmann::json PanelStateLocked() const;
  // The supervised control to tell the effect about: `changed_index` when it is one, else the
  // first whose value in `values` at `seconds` differs from the one the effect last saw; 0: none.
  int ControlToAnnounce(int changed_index, const standalone::ParamStore& values, double seconds) const;

  mutable std::mutex mutex_;
  standalone::Host host_;
  standalone::ParamStore defaults_;
  A_long layer_width_;
  A_long layer_height_;
  PageOrder order_;
};

// A control's value as the page shows it and sends it back: a number, "X,Y", a choice, on/off,
// "#RRGGBB" or float channels.
std::string ValueText(const standalone::HostParam& param, const standalone::ParamValue& value);

// {"<index>": text} for every control at the options' time (keyframes interpolated by the host),
// a centre given in percent resolved for a layer of `layer`'s size.
nlohmann::json ValuesAt(const RenderOptions& options, const standalone::ParamStore& defaults,
                        standalone::PixelDepth depth, LayerSize layer);

}  // namespace lumivane::cli::preview
