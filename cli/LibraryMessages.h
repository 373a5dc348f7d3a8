// Lines that image libraries print on stderr by themselves (libpng's "libpng error: ..." before
// the reader reports the same error, "libpng warning: ..." for a file that reads well), kept off
// the terminal so the user reads each problem once, in the command's words.
//
// C stdio's stderr is routed through a stream of ours (glibc lets a program set stderr): what a
// thread prints there while it holds a LibraryMessages is kept; other threads, and std::cerr,
// print as before.
#pragma once

#include <string>

namespace lumivane::cli {

class LibraryMessages {
 public:
  // `file` names the image the library works on, for the warnings.
  explicit LibraryMessages(std::string file);
  // Prints what was kept as warnings ("lumivane: warning: 'x.png': iCCP: known incorrect sRGB
  // profile"), unless an error is on its way out: the error's message says it already.
  ~LibraryMessages();
  LibraryMessages(const LibraryMessages&) = delete;
  LibraryMessages& operator=(const LibraryMessages&) = delete;

 private:
  std::string file_;
  std::string* outer_;  // the enclosing capture's text on this thread, if any
  std::string kept_;
  int exceptions_at_start_;
};

}  // namespace lumivane::cli
