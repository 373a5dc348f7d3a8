// Renders the cross-platform frame set and compares two rendered sets.
//   lumivane_frame_set render <dir> [<module>]   frames, and the host's math table, into <dir>
//   lumivane_frame_set compare <expected dir> <actual dir>
//   lumivane_frame_set hashes                    the reference table's rows for the linked effect
// On Windows the frames come from the module loaded at run time; elsewhere from the linked effect.
#include <cstdio>
#include <exception>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

#include "host/MainEntry.h"
#include "tests/support/FrameSet.h"
#include "tests/support/RawFrame.h"

#ifdef _WIN32
#include "tests/windows/LoadedModule.h"
#endif

namespace {

using namespace lumivane::test;

// Render writes the table under this name and Compare expects it in both folders.
constexpr const char* kMathTableName = "host-math.txt";

// Status 2 keeps a wrong command line apart from 1, which means a difference or an error.
int Usage() {
  std::cerr << "usage: lumivane_frame_set render <dir>"
#ifdef _WIN32
               " <Lumivane.aex>"
#endif
               "\n       lumivane_frame_set compare <expected dir> <actual dir>"
               "\n       lumivane_frame_set hashes\n";
  return 2;
}

// Binary mode keeps line endings untranslated on Windows, so tables from both systems compare byte
// for byte.
std::string ReadText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot open " + path.string());
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Writes beside the target and renames at the end, so a failed write never leaves a partial file
// under the final name.
void WriteText(const std::filesystem::path& path, const std::string& text) {
  std::filesystem::path temp = path;
  temp += ".partial";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out << text;
    // Closing flushes the buffer, so a late write error shows in the check below. Windows also
    // needs the file closed before the rename.
    out.close();
    if (!out) throw std::runtime_error("cannot write " + temp.string());
  }
  std::filesystem::rename(temp, path);
}

int Render(const std::filesystem::path& dir, PF_EffectEntryFunc entry) {
  WriteFrameSet(entry, dir);
  // Comes after the frames, so a throw while writing them leaves no new table behind.
  WriteText(dir / kMathTableName, HostMathTable());
  std::cout << "wrote " << FrameCases().size() << " frames and " << kMathTableName << " to " << dir.string() << "\n";
  return 0;
}

// The rows of tests/support/ReferenceFrames.h, for a deliberate change of the frames.
int PrintHashes(PF_EffectEntryFunc entry) {
  for (const FrameCase& c : FrameCases()) {
    // The zero padding gives all sixteen digits of the hash, and the cast matches %llx where
    // uint64_t is unsigned long.
    std::printf("    {\"%s\", 0x%016llxu},\n", c.name.c_str(),
                static_cast<unsigned long long>(FrameHash(FrameOf(RenderCase(entry, c)))));
  }
  return 0;
}

// Reports every case: a mismatch in one frame should not hide the others.
int Compare(const std::filesystem::path& expected_dir, const std::filesystem::path& actual_dir) {
  int failures = 0;
  for (const FrameCase& c : FrameCases()) {
    const std::string file = c.name + ".lvfr";
    // The try sits inside the loop, so a missing or unreadable frame counts as one failure and the
    // later cases are still compared.
    try {
      const auto diff = FirstDifference(ReadRawFrame(expected_dir / file), ReadRawFrame(actual_dir / file));
      if (diff) {
        ++failures;
        std::cout << "DIFFERS " << c.name << ": " << *diff << "\n";
      } else {
        std::cout << "same    " << c.name << "\n";
      }
    } catch (const std::exception& e) {
      ++failures;
      std::cout << "ERROR   " << c.name << ": " << e.what() << "\n";
    }
  }
  // These reads are outside the try: a missing table throws to main, which exits with 1 after the
  // frame results have been printed.
  const std::string expected_math = ReadText(expected_dir / kMathTableName);
  const std::string actual_math = ReadText(actual_dir / kMathTableName);
  if (expected_math != actual_math) {
    ++failures;
    std::size_t line = 1;
    std::size_t at = 0;
    // Stops at the first differing byte, or at the end of the shorter text when one is a prefix of
    // the other. The line number counts from 1.
    while (at < expected_math.size() && at < actual_math.size() && expected_math[at] == actual_math[at]) {
      if (expected_math[at] == '\n') ++line;
      ++at;
    }
    // Returns the whole line around pos. The search starts one before pos, so a newline at pos
    // ends its line instead of starting the next. In "ab\ncd" with pos 4, rfind finds the newline
    // at 2 and the line starts at 3. Without a closing newline the count is huge and substr stops
    // at the end of the text.
    auto line_at = [](const std::string& text, std::size_t pos) {
      const std::size_t begin = text.rfind('\n', pos == 0 ? 0 : pos - 1);
      const std::size_t from = begin == std::string::npos || pos == 0 ? 0 : begin + 1;
      return text.substr(from, text.find('\n', from) - from);
    };
    std::cout << "DIFFERS host cos/sin/sqrt results (input, cos, sin, sqrt bits), first at line " << line << ":\n"
              << "  expected " << line_at(expected_math, at) << "\n  actual   " << line_at(actual_math, at) << "\n";
  } else {
    std::cout << "same    host math table\n";
  }
  return failures == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    // Without arguments the command is empty, matches nothing below and falls through to the usage
    // text.
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "compare" && argc == 4) return Compare(argv[2], argv[3]);
    if (command == "hashes" && argc == 2) return PrintHashes(&MainEntry);
#ifdef _WIN32
    if (command == "render" && argc == 4) {
      // The module must stay loaded while Render runs, since the entry pointer leads into its
      // code. It is unloaded only after Render returns.
      const lumivane::test::LoadedModule module(argv[3]);
      return Render(argv[2], module.entry());
    }
#else
    if (command == "render" && argc == 3) return Render(argv[2], &MainEntry);
#endif
    return Usage();
  } catch (const std::exception& e) {
    std::cerr << "lumivane_frame_set: " << e.what() << "\n";
    return 1;
  }
}
