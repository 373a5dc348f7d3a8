// The render command in-process, with an effect entry that fails on purpose.
#include <gtest/gtest.h>

#include <iterator>
#include <vector>

#include "cli/CliError.h"
#include "cli/RenderCommand.h"
#include "host/MainEntry.h"
#include "tests/support/CliErrorOf.h"
#include "tests/support/FailingEntry.h"
#include "tests/support/TestFiles.h"

namespace lumivane::test {
using namespace cli;
namespace {

TEST(RunRender, ANonZeroCodeFromTheEffectIsReportedAndWritesNothing) {
  // The renders, and a failure before them that the command reports the same way.
  std::vector<FailingRenderCase> cases(std::begin(kFailingRenders), std::end(kFailingRenders));
  cases.push_back({&FailingEntry<PF_Cmd_PARAMS_SETUP, PF_Err_INVALID_INDEX>, standalone::RenderPath::kSmart,
                   "the effect failed registering its controls: error 513 (PF_Err_INVALID_INDEX"});
  for (const FailingRenderCase& c : cases) {
    ScratchFolder folder;
    const std::string target = folder.File("rays.png");
    WriteBytes(target, "previous frame");
    RenderOptions options;
    options.output = target;
    options.path = c.path;
    options.quiet = true;
    const std::optional<CliError> error = CaughtCliError([&] { RunRender(options, c.entry); });
    ASSERT_TRUE(error);
    EXPECT_TRUE(Contains(error->what(), c.message)) << error->what();
    EXPECT_EQ(error->kind(), ErrorKind::kEffect);  // exit code 5
    EXPECT_EQ(ReadBytes(target), "previous frame");
    EXPECT_EQ(folder.Entries(), std::vector<std::string>{"rays.png"});
  }
}

TEST(RunRender, AFailingFrameOfARangeKeepsTheFramesBeforeIt) {
  ScratchFolder folder;
  // Frames 0 and 1 render, frame 2 fails (frames may render two at once: the frame is told by its time).
  const PF_EffectEntryFunc third_fails = [](PF_Cmd cmd, PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[],
                                            PF_LayerDef* output, void* extra) -> PF_Err {
    if (cmd == PF_Cmd_SMART_RENDER && in_data->current_time == 2 * in_data->time_step) {
      return PF_Err_INTERNAL_STRUCT_DAMAGED;
    }
    return MainEntry(cmd, in_data, out_data, params, output, extra);
  };
  RenderOptions options;
  options.output = folder.File("f.#.png");
  options.frames = "0-3";
  options.downsample = 8;
  options.quiet = true;
  const std::string message = CliErrorOf([&] { RunRender(options, third_fails); });
  EXPECT_TRUE(Contains(message, "rendering frame 2: error 512")) << message;
  EXPECT_EQ(folder.Entries(), (std::vector<std::string>{"f.0.png", "f.1.png"}));
}

}  // namespace
}  // namespace lumivane::test
