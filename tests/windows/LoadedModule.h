// The effect module loaded at run time, as the editing application loads it on Windows.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "host/interface/HostInterface.h"

namespace lumivane::test {

class LoadedModule {
 public:
  // LoadLibraryW, then GetProcAddress("MainEntry"). Throws std::runtime_error with the Windows error.
  explicit LoadedModule(const std::filesystem::path& path);
  LoadedModule(const LoadedModule&) = delete;
  LoadedModule& operator=(const LoadedModule&) = delete;
  ~LoadedModule();

  PF_EffectEntryFunc entry() const { return entry_; }

  // The bytes of a resource with a string type, a number and a language (FindResourceExW).
  // Throws std::runtime_error when the module has no such resource.
  std::vector<std::uint8_t> Resource(const wchar_t* type, int number, int language) const;

  // Whether the module exports a function of this name.
  bool Exports(const char* name) const;

 private:
  void* module_ = nullptr;  // HMODULE
  PF_EffectEntryFunc entry_ = nullptr;
};

}  // namespace lumivane::test
