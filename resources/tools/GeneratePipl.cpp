// Writes the effect's PiPL resource: the binary property list, and a resource script that includes
// it verbatim as resource type "PIPL", number 16000, language 1033.
//
//   lumivane_pipl_generator <output.pipl> <output.rc>
//
// Each file is written beside its destination and renamed over it only when complete.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "resources/PiplProperties.h"

namespace {

bool WriteWhole(const std::filesystem::path& path, const std::string& bytes) {
  std::filesystem::path temporary = path;
  temporary += ".partial";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) {
      std::cerr << "lumivane_pipl_generator: cannot write " << temporary.string() << "\n";
      std::error_code ignored;
      std::filesystem::remove(temporary, ignored);
      return false;
    }
  }
  std::error_code error;
  std::filesystem::rename(temporary, path, error);
  if (error) {
    std::cerr << "lumivane_pipl_generator: cannot replace " << path.string() << ": " << error.message() << "\n";
    std::filesystem::remove(temporary, error);
    return false;
  }
  return true;
}

std::string ResourceScript(const std::filesystem::path& pipl_path) {
  std::string path = std::filesystem::absolute(pipl_path).generic_string();
  std::string quoted;
  for (char c : path) {
    if (c == '"') quoted += '"';  // resource-script strings double their quotes
    quoted += c;
  }
  return "// The effect's property list, included verbatim.\n"
         "LANGUAGE 0x09, 0x01\n" +
         std::to_string(lumivane::pipl::kResourceNumber) + " PIPL \"" + quoted + "\"\n";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: lumivane_pipl_generator <output.pipl> <output.rc>\n";
    return 2;
  }
  const std::vector<std::uint8_t> pipl = lumivane::pipl::Serialize(lumivane::pipl::kEffectProperties);
  const std::filesystem::path pipl_path = argv[1];
  if (!WriteWhole(pipl_path, std::string(pipl.begin(), pipl.end()))) return 1;
  if (!WriteWhole(argv[2], ResourceScript(pipl_path))) return 1;
  return 0;
}
