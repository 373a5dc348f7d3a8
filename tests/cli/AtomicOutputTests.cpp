#include "cli/AtomicOutput.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "TestFiles.h"
#include "CliErrorOf.h"
#include "cli/CliError.h"

namespace lumivane::cli {
namespace {

using testing::ScratchFolder;

TEST(WriteAtomically, ReplacesTheTargetOnlyWhenWhole) {
  ScratchFolder folder;
  const std::string target = folder.File("rays.png");
  testing::WriteBytes(target, "old picture");

  std::string temp_seen;
  WriteAtomically(target, [&](const std::string& temp) {
    temp_seen = temp;
    EXPECT_EQ(std::filesystem::path(temp).parent_path(), folder.path());
    EXPECT_EQ(std::filesystem::path(temp).extension(), ".png");  // the format follows the extension
    EXPECT_EQ(testing::ReadBytes(target), "old picture");       // untouched while writing
    testing::WriteBytes(temp, "new picture");
  });
  EXPECT_EQ(testing::ReadBytes(target), "new picture");
  EXPECT_EQ(folder.Entries(), std::vector<std::string>{"rays.png"});
}

TEST(WriteAtomically, AFailedWriteLeavesTheOldFileAndNoTemporary) {
  ScratchFolder folder;
  const std::string target = folder.File("rays.exr");
  testing::WriteBytes(target, "good frame");
  EXPECT_THROW(WriteAtomically(target,
                               [](const std::string& temp) {
                                 testing::WriteBytes(temp, "half a fr");
                                 throw CliError("disk full");
                               }),
               CliError);
  EXPECT_EQ(testing::ReadBytes(target), "good frame");
  EXPECT_EQ(folder.Entries(), std::vector<std::string>{"rays.exr"});

  // No earlier file: none appears.
  const std::string fresh = folder.File("fresh.png");
  EXPECT_THROW(WriteAtomically(fresh, [](const std::string&) { throw std::runtime_error("boom"); }),
               std::runtime_error);
  EXPECT_EQ(folder.Entries(), std::vector<std::string>{"rays.exr"});
}

TEST(CheckOutputWritable, NamesTheProblem) {
  ScratchFolder folder;
  std::filesystem::create_directory(folder.path() / "sub");
  struct Case {
    std::string path;
    const char* message;
  } const cases[] = {
      {folder.File("missing/rays.png"), "does not exist"},
      {folder.File("sub"), "is a folder"},
      {folder.File("sub/"), "names a folder"},
  };
  for (const Case& c : cases) {
    const std::string message = testing::CliErrorOf([&] { CheckOutputWritable(c.path); });
    EXPECT_TRUE(testing::Contains(message, c.message)) << c.path << ": " << message;
  }
  CheckOutputWritable(folder.File("fine.png"));
  EXPECT_EQ(folder.Entries(), std::vector<std::string>{"sub"});  // the probe leaves nothing behind
}

}  // namespace
}  // namespace lumivane::cli
