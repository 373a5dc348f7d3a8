// The about text's copy bounded by the effect itself, and the selectors the effect leaves alone,
// through MainEntry (the about text and global setup over every entry point: EntryContractTests.cpp).
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "tests/support/EffectHost.h"

namespace lumivane::test {
namespace {

// A host sprintf that bounds nothing itself: it records how long the text is that the effect
// copies into return_msg with "%s" (and copies only what fits, to stay defined).
std::size_t copied_length = 0;
A_long UnboundedSprintf(A_char* buffer, const A_char* format, ...) {
  std::va_list args;
  va_start(args, format);
  int written = 0;
  if (std::strcmp(format, "%s") == 0) {
    const char* text = va_arg(args, const char*);
    copied_length = std::strlen(text);
    written = static_cast<int>(std::min<std::size_t>(copied_length, PF_MAX_EFFECT_MSG_LEN));
    std::memcpy(buffer, text, static_cast<std::size_t>(written));
    buffer[written] = '\0';
  } else {
    written = std::vsnprintf(buffer, 1280, format, args);
  }
  va_end(args);
  return written;
}

TEST(AboutText, EffectCutsTheTextBeforeTheCopy) {
  Host host(&MainEntry);
  HostCommand command;
  host.PrepareCommand(command, 0, 0, 0, nullptr);
  command.utils.ansi.sprintf = UnboundedSprintf;
  std::memset(command.out_data.return_msg, 'y', PF_MAX_EFFECT_MSG_LEN);
  copied_length = 0;
  ASSERT_EQ(host.RunCommand(command, PF_Cmd_ABOUT, nullptr, nullptr), PF_Err_NONE);
  EXPECT_EQ(copied_length, 255u);
}

class UnhandledSelector : public ::testing::TestWithParam<int> {};

TEST_P(UnhandledSelector, ReturnsZeroAndLeavesOutDataAlone) {
  Host host(&MainEntry);
  PF_OutData out;
  std::memset(&out, 0x5A, sizeof out);
  PF_OutData before;
  std::memcpy(&before, &out, sizeof out);
  EXPECT_EQ(host.SendCommand(static_cast<PF_Cmd>(GetParam()), 0, nullptr, nullptr, &out), PF_Err_NONE);
  EXPECT_EQ(std::memcmp(&out, &before, sizeof out), 0);
}

INSTANTIATE_TEST_SUITE_P(Selectors, UnhandledSelector,
                         ::testing::Values(2, 3, 5, 6, 7, 8, 9, 10, 12, 15, 16, 17, 18, 19, 20, 21, 22, 25, 26, 1000,
                                           -1),
                         [](const auto& info) {
                           const int cmd = info.param;
                           return cmd < 0 ? "Minus" + std::to_string(-cmd) : "Command" + std::to_string(cmd);
                         });

}  // namespace
}  // namespace lumivane::test
