/*
 * Tests the writing of output files against real files in a scratch folder. WriteAtomically hands
 * its callback a temporary path and puts the result in the target's place once the callback
 * returns; CheckOutputWritable reports beforehand why a target cannot be written. Each test has a
 * folder of its own, so a listing of its entries after the call shows both what was written and
 * what was left behind.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdexcept>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "cli/AtomicOutput.h"
#include "cli/CliError.h"
#include "tests/support/CliErrorOf.h"
#include "tests/support/TestFiles.h"

namespace lumivane::test {
using namespace cli;
namespace {

TEST(WriteAtomically, ReplacesTheTargetOnlyWhenWhole) {
  ScratchFolder folder;
  const std::string target = folder.File("rays.png");
  WriteBytes(target, "old picture");

  std::string temp_seen;
  // The temporary must share the target's folder because a rename replaces a file in one step only
  // within one file system. The expectations inside the callback run while the old target still
  // has to be in place.
  WriteAtomically(target, [&](const std::string& temp) {
    temp_seen = temp;
    EXPECT_EQ(std::filesystem::path(temp).parent_path(), folder.path());
    EXPECT_EQ(std::filesystem::path(temp).extension(), ".png");  // the format follows the extension
    EXPECT_EQ(ReadBytes(target), "old picture");                 // untouched while writing
    WriteBytes(temp, "new picture");
  });
  EXPECT_EQ(ReadBytes(target), "new picture");
  EXPECT_EQ(folder.Entries(), std::vector<std::string>{"rays.png"});
}

TEST(WriteAtomically, AFailedWriteLeavesTheOldFileAndNoTemporary) {
  ScratchFolder folder;
  const std::string target = folder.File("rays.exr");
  WriteBytes(target, "good frame");
  EXPECT_THROW(WriteAtomically(target,
                               [](const std::string& temp) {
                                 // Some bytes are written before the throw, so there is a partial
                                 // temporary to remove.
                                 WriteBytes(temp, "half a fr");
                                 throw CliError("disk full");
                               }),
               CliError);
  EXPECT_EQ(ReadBytes(target), "good frame");
  EXPECT_EQ(folder.Entries(), std::vector<std::string>{"rays.exr"});

  // No earlier file: none appears.
  const std::string fresh = folder.File("fresh.png");
  // This writer throws before it creates anything, and with another exception type, which must
  // still reach the caller.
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
  // The same folder is tried with and without a trailing slash, and each form has its own wording.
  for (const Case& c : cases) {
    const std::string message = CliErrorOf([&] { CheckOutputWritable(c.path); });
    EXPECT_TRUE(Contains(message, c.message)) << c.path << ": " << message;
  }
  // Stands outside any expectation: an exception here would fail the test by itself.
  CheckOutputWritable(folder.File("fine.png"));
  EXPECT_EQ(folder.Entries(), std::vector<std::string>{"sub"});  // the probe leaves nothing behind
}

TEST(WriteAtomically, NamesOfAnyLegalLengthAreWritten) {
  ScratchFolder folder;
  // Going by the names planted further down, a temporary adds 21 bytes to the target's name: a
  // dot, \".lumivane-\", six characters and \".png\". A 240-byte name would thus grow to 261, past
  // the usual limit of 255, so both lengths need shortening although the targets themselves are
  // legal.
  for (const std::size_t length : {std::size_t{240}, std::size_t{255}}) {
    SCOPED_TRACE(length);
    const std::string name = std::string(length - 4, 'n') + ".png";
    const std::string target = folder.File(name);
    WriteAtomically(target, [&](const std::string& temp) {
      EXPECT_LE(std::filesystem::path(temp).filename().string().size(), 255u);
      WriteBytes(temp, "picture");
    });
    EXPECT_EQ(ReadBytes(target), "picture");
    // Keeps the folder empty for the listing at the end of the test.
    std::filesystem::remove(target);
  }
  // A shortened name ends at a character boundary: 'é' is two bytes, cut between them nowhere.
  std::string accented;
  while (accented.size() < 250) accented += "\xC3\xA9";
  // The loop stops at 250 bytes, 125 whole characters, and the extension makes 254, still a legal
  // name.
  const std::string target = folder.File(accented + ".png");
  WriteAtomically(target, [&](const std::string& temp) {
    const std::string temp_name = std::filesystem::path(temp).filename().string();
    const std::size_t marker = temp_name.find(".lumivane-");
    // A failed ASSERT leaves only this lambda, not the test; it guards the arithmetic on marker
    // below.
    ASSERT_NE(marker, std::string::npos) << temp_name;
    EXPECT_EQ(marker % 2, 1u) << "the name was cut inside a character";  // "." then whole two-byte characters
    WriteBytes(temp, "picture");
  });
  EXPECT_EQ(folder.Entries(), std::vector<std::string>{accented + ".png"});
}

// The writer knows only the temporary path, so its message has to be rewritten: both mentions of
// the path become the target, a note about the surviving old file is added, and the error kind is
// kept.
TEST(WriteAtomically, ErrorsNameTheTargetNotTheTemporary) {
  ScratchFolder folder;
  const std::string target = folder.File("rays.png");
  WriteBytes(target, "good");
  const std::optional<CliError> error = CaughtCliError([&] {
    WriteAtomically(target, [](const std::string& temp) {
      throw CliError(ErrorKind::kOutput, "cannot write '" + temp + "': Could not open \"" + temp + "\"");
    });
  });
  ASSERT_TRUE(error);
  EXPECT_EQ(std::string(error->what()), "cannot write '" + target + "': Could not open \"" + target +
                                            "\"; the existing '" + target + "' is unchanged");
  EXPECT_EQ(error->kind(), ErrorKind::kOutput);
}

// A temporary file of ours from an earlier run, dated an hour back.
std::string PlantOldTemporary(const ScratchFolder& folder, const std::string& name) {
  const std::string path = folder.File(name);
  WriteBytes(path, "half a frame");
  // The two entries are the access and the modification time. Both are set back so that the file
  // looks older than the running process.
  const struct timespec hour_ago[2] = {{time(nullptr) - 3600, 0}, {time(nullptr) - 3600, 0}};
  utimensat(AT_FDCWD, path.c_str(), hour_ago, 0);
  return path;
}

TEST(WriteAtomically, RemovesTheTemporariesOfAKilledRunOnly) {
  ScratchFolder folder;
  const std::string target = folder.File("rays.png");
  const std::string killed = PlantOldTemporary(folder, ".rays.png.lumivane-Ab12Cd.png");
  // Not stale: a writer still holds its lock; one made during this run; another output's.
  const std::string alive = PlantOldTemporary(folder, ".rays.png.lumivane-Ef34Gh.png");
  // A flock lock belongs to the open file description, so this descriptor conflicts with one
  // opened elsewhere in the same process and can play the other writer. It has to stay open until
  // WriteAtomically has returned, since closing it drops the lock.
  const int alive_fd = open(alive.c_str(), O_RDONLY);
  ASSERT_EQ(flock(alive_fd, LOCK_EX), 0);
  const std::string other = PlantOldTemporary(folder, ".sun.png.lumivane-Ij56Kl.png");
  // Seven characters stand where the other names have six, so the name does not fit the pattern
  // although it is old and unlocked.
  const std::string unlike = PlantOldTemporary(folder, ".rays.png.lumivane-toolong.png");
  // Differs from the removed file only in its age: the name fits and nobody holds a lock.
  const std::string fresh = folder.File(".rays.png.lumivane-Mn78Op.png");
  WriteBytes(fresh, "another writer's, begun after this run");

  ::testing::internal::CaptureStderr();
  WriteAtomically(target, [](const std::string& temp) { WriteBytes(temp, "new"); });
  const std::string said = ::testing::internal::GetCapturedStderr();
  // Compared whole, so a message about any of the four files that stay would fail the test too.
  EXPECT_EQ(said, "lumivane: removed '" + killed + "', a temporary file that an interrupted earlier run left behind\n");
  EXPECT_FALSE(std::filesystem::exists(killed));
  EXPECT_TRUE(std::filesystem::exists(fresh));
  EXPECT_TRUE(std::filesystem::exists(alive));
  EXPECT_TRUE(std::filesystem::exists(other));
  EXPECT_TRUE(std::filesystem::exists(unlike));
  close(alive_fd);
}

TEST(CheckOutputWritable, AnExistingOutputThatMayNotBeReplaced) {
  ScratchFolder folder;
  const std::string read_only = folder.File("out.png");
  WriteBytes(read_only, "protected");
  // Replacing a file by rename needs write permission on the folder, not on the file, so a
  // read-only output is protected only if its mode is checked explicitly.
  chmod(read_only.c_str(), 0444);
  const std::string fifo = folder.File("pipe.png");
  // Opening a FIFO for writing can block until a reader appears, and a rename would turn it into a
  // regular file, so it must be refused first.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  struct Case {
    std::string path;
    std::string message;
  } const cases[] = {
      {read_only, "output '" + read_only + "' is read-only"},
      {fifo, "output '" + fifo + "' exists and is not a regular file"},
  };
  for (const Case& c : cases) {
    // Both entry points must refuse with the same message and kind, because a caller may write
    // without having checked.
    for (const bool while_writing : {false, true}) {
      const std::optional<CliError> error = CaughtCliError([&] {
        if (while_writing) {
          WriteAtomically(c.path, [](const std::string& temp) { WriteBytes(temp, "new"); });
        } else {
          CheckOutputWritable(c.path);
        }
      });
      ASSERT_TRUE(error);
      EXPECT_TRUE(Contains(error->what(), c.message)) << error->what();
      EXPECT_EQ(error->kind(), ErrorKind::kOutput);
    }
  }
  EXPECT_EQ(ReadBytes(read_only), "protected");
  EXPECT_EQ(folder.Entries(), (std::vector<std::string>{"out.png", "pipe.png"}));
}

}  // namespace
}  // namespace lumivane::test
