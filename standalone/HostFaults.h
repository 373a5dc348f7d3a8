// Faults the host can be told to inject, to test how the effect copes with a failing host.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

#include "host/interface/HostInterface.h"

namespace lumivane::standalone {

enum class HostCallback {
  kCheckoutParam,
  kCheckinParam,
  kAddParam,
  kAcquireSuite,
  kCheckoutLayer,
  kCheckoutLayerPixels,
  kCheckoutOutput,
  kSampler,
  kIterator,
  kTransferRect,
  kFill,
  kUpdateParamUI,
  kColorFromColorDef,
  kGetPixelFormat,
  kCount
};

// For each callback: fail the call numbered `fail_at` (1 = the first call after the plan was set;
// 0 = never), or every call from it on when `fail_every_after`, with `code`.
struct FaultPlan {
  std::int64_t fail_at = 0;
  bool fail_every_after = false;
  PF_Err code = PF_Err_BAD_CALLBACK_PARAM;
  // Throw std::bad_alloc from the call instead of returning `code`: memory exhausted in the host.
  bool throw_bad_alloc = false;
};

class HostFaults {
 public:
  HostFaults() = default;
  HostFaults(const HostFaults& other);
  HostFaults& operator=(const HostFaults& other);

  void Set(HostCallback callback, FaultPlan plan);
  void Clear();
  // Counts the call and says whether it must fail (and with what code).
  // Counting is not a change of the plan, so a const host (settings seen through a const pointer)
  // can still inject faults.
  bool ShouldFail(HostCallback callback, PF_Err* code) const;
  std::int64_t Calls(HostCallback callback) const;
  // Whether a failure is planned for the callback. Per-pixel callbacks ask this first, so that
  // a host with no plan does not count their calls.
  bool Armed(HostCallback callback) const { return plans_[static_cast<std::size_t>(callback)].fail_at > 0; }

 private:
  static constexpr std::size_t kCount = static_cast<std::size_t>(HostCallback::kCount);
  std::array<FaultPlan, kCount> plans_{};
  mutable std::array<std::atomic<std::int64_t>, kCount> calls_{};
};

}  // namespace lumivane::standalone
