// About text, global setup and the selectors the effect leaves alone, through MainEntry.
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "tests/support/EffectHost.h"

namespace lumivane::test {
namespace {

// The five lines, written out by hand; the copyright line is the build's setting.
const std::string kAboutText = std::string("Norvale 1.8.4\rLumivane, v1.9  (Wintel x64)\r") + LUMIVANE_COPYRIGHT +
                               "\r\rSimulate Lumivane warped from layer pixels.";

TEST(AboutText, EmptyMessageGivesTheFiveLines) {
  Host host(&MainEntry);
  std::string text;
  ASSERT_EQ(host.About(&text), PF_Err_NONE);
  EXPECT_EQ(text, kAboutText);
}

struct ArrivingMessage {
  const char* name;
  std::string arrived;
};

class AboutTextWithMessage : public ::testing::TestWithParam<ArrivingMessage> {};

TEST_P(AboutTextWithMessage, FollowsTheDescriptionAndIsCutAt255) {
  Host host(&MainEntry);
  std::string text;
  ASSERT_EQ(host.About(&text, GetParam().arrived), PF_Err_NONE);
  const std::string whole = kAboutText + GetParam().arrived;
  EXPECT_EQ(text, whole.substr(0, 255));
}

INSTANTIATE_TEST_SUITE_P(
    Messages, AboutTextWithMessage,
    ::testing::Values(ArrivingMessage{"Short", " (host note)"}, ArrivingMessage{"Long", std::string(250, 'x')}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AboutText, UnterminatedMessageIsReadOnlyTo255Bytes) {
  Host host(&MainEntry);
  PF_OutData out{};
  std::memset(out.return_msg, 'q', sizeof out.return_msg);  // no terminator anywhere
  ASSERT_EQ(host.SendCommand(PF_Cmd_ABOUT, 0, nullptr, nullptr, &out), PF_Err_NONE);
  const std::string expected = (kAboutText + std::string(255, 'q')).substr(0, 255);
  EXPECT_EQ(std::string(out.return_msg, strnlen(out.return_msg, sizeof out.return_msg)), expected);
}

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

TEST(GlobalSetup, SetsVersionAndAddsFlagsToTheHostsBits) {
  Host host(&MainEntry);
  PF_OutData out{};
  out.out_flags = 0x00000001;
  out.out_flags2 = 0x00000002;
  ASSERT_EQ(host.SendCommand(PF_Cmd_GLOBAL_SETUP, 0, nullptr, nullptr, &out), PF_Err_NONE);
  EXPECT_EQ(out.my_version, 0x000C8600u);
  EXPECT_EQ(out.out_flags, 0x06000041);
  EXPECT_EQ(out.out_flags2, 0x08001402);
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
