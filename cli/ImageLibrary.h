// The command's use of OpenImageIO shared by reading and writing: the library's thread settings,
// its error messages, and opening an input file with the command's checks.
#pragma once

#include <OpenImageIO/imageio.h>
#include <memory>
#include <string>

namespace lumivane::cli {

// Bounds OpenEXR's thread pool (once per process) before any file is opened.
void LimitExrThreads();

// The library's first message (a reader that fails on every strip says so for each), without
// trailing blanks, or a plain one when the library gave none.
std::string LibraryError(std::string message);

// Opens `path` for reading straight alpha as stored, after checking that it exists and is a
// regular file (not a folder, device or pipe), and that its first image is flat, has channels and a size within the
// limits. Throws CliError naming the file.
std::unique_ptr<OIIO::ImageInput> OpenImageInput(const std::string& path);

}  // namespace lumivane::cli
