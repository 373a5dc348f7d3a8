/*
 * Builds the function table through which an effect looks up other suites by name and version and
 * manages plain heap blocks. Acquire and release both take the running command from
 * CurrentCommand() and return kSPNoCommandError when there is none. Both search one table of known
 * suites, and acquire then applies the command's planned failures and its withheld list.
 * Successful calls are counted on the host, when the command has one.
 */
#include "standalone/suites/BasicSuite.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "standalone/Host.h"
#include "standalone/HostCommand.h"
#include "standalone/core/CurrentCommand.h"
#include "standalone/iteration/Iterators.h"
#include "standalone/sampling/Samplers.h"
#include "standalone/suites/HostSuites.h"

namespace lumivane::standalone {
namespace {

// The sampling suites depend on the command: see Sampling8SuiteFor.
const void* FindSuite(const char* name, std::int32_t version, const HostSettings& settings) {
  // The entry holds a function instead of a suite address, because which sampling table applies is
  // known only once the settings are at hand.
  struct Served {
    const char* name;
    std::int32_t version;
    const void* (*suite)(const HostSettings&);
  };
  static constexpr Served kServed[] = {
      {kPFSampling8Suite, kPFSampling8SuiteVersion1,
       [](const HostSettings& s) { return static_cast<const void*>(&Sampling8SuiteFor(s)); }},
      {kPFSampling16Suite, kPFSampling16SuiteVersion1,
       [](const HostSettings& s) { return static_cast<const void*>(&Sampling16SuiteFor(s)); }},
      {kPFSamplingFloatSuite, kPFSamplingFloatSuiteVersion1,
       [](const HostSettings& s) { return static_cast<const void*>(&SamplingFloatSuiteFor(s)); }},
      {kPFIterateFloatSuite, kPFIterateFloatSuiteVersion1,
       [](const HostSettings&) { return static_cast<const void*>(&IterateFloatSuite()); }},
      {kPFColorParamSuite, kPFColorParamSuiteVersion1,
       [](const HostSettings&) { return static_cast<const void*>(&ColorParamSuite()); }},
      {kPFParamUtilsSuite, kPFParamUtilsSuiteVersion2,
       [](const HostSettings&) { return static_cast<const void*>(&ParamUtilsSuite()); }},
      {kPFWorldSuite, kPFWorldSuiteVersion2,
       [](const HostSettings&) { return static_cast<const void*>(&WorldSuite()); }},
  };
  for (const Served& served : kServed) {
    // Both version and name must match exactly: a request for a higher version than the one listed
    // finds nothing.
    if (served.version == version && std::strcmp(served.name, name) == 0) return served.suite(settings);
  }
  return nullptr;
}

// The key is the name, a slash and the decimal version, so version 2 of a suite named "X" is
// withheld by the entry "X/2" and version 1 stays available.
bool Withheld(const HostCommand& command, const char* name, std::int32_t version) {
  return command.settings->withheld_suites.count(std::string(name) + "/" + std::to_string(version)) != 0;
}

SPErr AcquireSuite(const char* name, std::int32_t version, const void** suite) {
  // Cleared before any check, so that every error return below leaves the caller with null instead
  // of an old pointer.
  if (suite != nullptr) *suite = nullptr;
  HostCommand* command = CurrentCommand();
  if (command == nullptr) return kSPNoCommandError;
  if (name == nullptr || suite == nullptr) return kSPSuiteNotFoundError;
  PF_Err code = PF_Err_NONE;
  // A planned failure comes before the lookup, so its code is returned even for a name that would
  // not be found.
  if (Injected(*command, HostCallback::kAcquireSuite, &code)) return code;
  const void* found = FindSuite(name, version, *command->settings);
  // A withheld suite gives the same error as an unknown one, so the effect sees a host that lacks
  // it.
  if (found == nullptr || Withheld(*command, name, version)) return kSPSuiteNotFoundError;
  *suite = found;
  if (command->host != nullptr) ++command->host->atomic_counters().suites_acquired;
  return kSPNoError;
}

SPErr ReleaseSuite(const char* name, std::int32_t version) {
  HostCommand* command = CurrentCommand();
  if (command == nullptr) return kSPNoCommandError;
  // The lookup only confirms that the name and version exist; the suite it returns is not used.
  if (name == nullptr || FindSuite(name, version, *command->settings) == nullptr) return kSPSuiteNotFoundError;
  if (command->host != nullptr) ++command->host->atomic_counters().suites_released;
  return kSPNoError;
}

// Returns 1 for equal strings and 0 otherwise, the reverse of strcmp's own convention. Both tokens
// must be non-null.
std::int32_t IsEqual(const char* token1, const char* token2) { return std::strcmp(token1, token2) == 0; }

SPErr AllocateBlock(std::size_t size, void** block) {
  *block = std::malloc(size);
  // malloc may return null for a size of 0, which counts as success here; null is an error only
  // when bytes were asked for.
  return *block != nullptr || size == 0 ? kSPNoError : PF_Err_OUT_OF_MEMORY;
}
SPErr FreeBlock(void* block) {
  std::free(block);
  return kSPNoError;
}
SPErr ReallocateBlock(void* block, std::size_t new_size, void** new_block) {
  void* moved = std::realloc(block, new_size);
  // On failure realloc leaves the old block allocated, and new_block is not written, so the caller
  // still owns the old block.
  if (moved == nullptr && new_size != 0) return PF_Err_OUT_OF_MEMORY;
  *new_block = moved;
  return kSPNoError;
}
SPErr Undefined() { return kSPSuiteNotFoundError; }

}  // namespace

SPBasicSuite* BasicSuite() {
  // Function pointers only: nothing in it changes while the host runs.
  static SPBasicSuite suite{AcquireSuite, ReleaseSuite, IsEqual, AllocateBlock, FreeBlock, ReallocateBlock, Undefined};
  return &suite;
}

}  // namespace lumivane::standalone
