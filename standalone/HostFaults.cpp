/*
 * Numbers the calls of each callback and checks each number against that callback's plan to decide
 * whether the call fails.
 */
#include "standalone/HostFaults.h"

#include <new>

namespace lumivane::standalone {

HostFaults::HostFaults(const HostFaults& other) { *this = other; }

HostFaults& HostFaults::operator=(const HostFaults& other) {
  if (this == &other) return *this;
  plans_ = other.plans_;
  // Atomics cannot be copied, so each count is carried over by load and store.
  for (std::size_t i = 0; i < kCount; ++i) calls_[i].store(other.calls_[i].load());
  return *this;
}

void HostFaults::Set(HostCallback callback, FaultPlan plan) {
  const auto i = static_cast<std::size_t>(callback);
  plans_[i] = plan;
  calls_[i].store(0);
}

void HostFaults::Clear() {
  plans_ = {};
  for (auto& calls : calls_) calls.store(0);
}

bool HostFaults::ShouldFail(HostCallback callback, PF_Err* code) const {
  const auto i = static_cast<std::size_t>(callback);
  // Concurrent calls each get their own number, so just one can equal fail_at.
  const std::int64_t call = ++calls_[i];
  const FaultPlan& plan = plans_[i];
  if (plan.fail_at <= 0) return false;
  // With fail_at 3, call 3 fails, and calls from 4 on only with fail_every_after.
  const bool fails = call == plan.fail_at || (plan.fail_every_after && call > plan.fail_at);
  if (fails && plan.throw_bad_alloc) throw std::bad_alloc();
  if (fails && code != nullptr) *code = plan.code;
  return fails;
}

std::int64_t HostFaults::Calls(HostCallback callback) const {
  return calls_[static_cast<std::size_t>(callback)].load();
}

}  // namespace lumivane::standalone
