/*
 * Loads the effect's DLL, resolves its entry point once and keeps the library loaded for the
 * object's lifetime. The entry pointer is therefore valid only while the LoadedModule exists,
 * whereas resource bytes are copied out and outlive it.
 */
#include "tests/windows/LoadedModule.h"

#include <stdexcept>
#include <string>
#include <windows.h>

namespace lumivane::test {
namespace {

// Reads the calling thread's last error, so call it straight after the failed function, before
// another Windows call can replace the code.
std::string WindowsError(const std::string& what) {
  return what + " (Windows error " + std::to_string(GetLastError()) + ")";
}

HMODULE Handle(void* module) { return static_cast<HMODULE>(module); }

}  // namespace

LoadedModule::LoadedModule(const std::filesystem::path& path) {
  module_ = LoadLibraryW(path.wstring().c_str());
  if (module_ == nullptr) throw std::runtime_error(WindowsError("cannot load " + path.string()));
  const FARPROC proc = GetProcAddress(Handle(module_), "MainEntry");
  if (proc == nullptr) {
    // The message is built before FreeLibrary, which may change the last error. The library is
    // freed by hand because a throwing constructor never reaches the destructor.
    const std::string message = WindowsError(path.string() + " does not export MainEntry");
    FreeLibrary(Handle(module_));
    throw std::runtime_error(message);
  }
  // A function pointer of another type goes through void*, as the host does.
  entry_ = reinterpret_cast<PF_EffectEntryFunc>(reinterpret_cast<void*>(proc));
}

LoadedModule::~LoadedModule() { FreeLibrary(Handle(module_)); }

std::vector<std::uint8_t> LoadedModule::Resource(const wchar_t* type, int number, int language) const {
  const HRSRC info = FindResourceExW(Handle(module_), type, MAKEINTRESOURCEW(number), static_cast<WORD>(language));
  if (info == nullptr) throw std::runtime_error(WindowsError("resource " + std::to_string(number) + " not found"));
  const DWORD size = SizeofResource(Handle(module_), info);
  const HGLOBAL loaded = LoadResource(Handle(module_), info);
  const void* data = loaded == nullptr ? nullptr : LockResource(loaded);
  if (data == nullptr)
    throw std::runtime_error(WindowsError("resource " + std::to_string(number) + " cannot be loaded"));
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  // LockResource points into the loaded module, so the bytes are copied for the caller.
  return {bytes, bytes + size};
}

bool LoadedModule::Exports(const char* name) const { return GetProcAddress(Handle(module_), name) != nullptr; }

}  // namespace lumivane::test
