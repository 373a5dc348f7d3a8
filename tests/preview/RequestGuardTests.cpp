// Which Host headers the preview answers, and the session token.
#include <gtest/gtest.h>

#include <set>

#include "cli/preview/RequestGuard.h"
#include "tests/support/TestNames.h"

namespace lumivane::test {
using namespace cli;
using namespace cli::preview;
namespace {

struct HostCase {
  const char* header;
  bool allowed;
};

class HostHeaders : public ::testing::TestWithParam<HostCase> {};

TEST_P(HostHeaders, OnlyTheLoopbackAtOurPort) {
  EXPECT_EQ(IsLoopbackHost(GetParam().header, 8123), GetParam().allowed) << GetParam().header;
}

// The port may be missing, but when given it must be the server's own: 8124 is refused. Names that
// merely begin with an accepted one are refused too, so the match has to cover the whole header,
// down to a trailing space.
INSTANTIATE_TEST_SUITE_P(Headers, HostHeaders,
                         ::testing::Values(HostCase{"127.0.0.1:8123", true}, HostCase{"localhost:8123", true},
                                           HostCase{"LOCALHOST:8123", true}, HostCase{"127.0.0.1", true},
                                           HostCase{"[::1]:8123", true}, HostCase{"127.0.0.1:8124", false},
                                           HostCase{"evil.example:8123", false},
                                           HostCase{"localhost.evil.example:8123", false},
                                           HostCase{"127.0.0.1.nip.io:8123", false}, HostCase{"", false},
                                           HostCase{"127.0.0.1:8123 ", false}),
                         [](const ::testing::TestParamInfo<HostCase>& info) {
                           // "Empty" for the empty header, the header's characters otherwise.
                           const std::string header = info.param.header;
                           // The index keeps the names unique even where two headers differ only
                           // in characters that a test name cannot hold.
                           return std::to_string(info.index) + "_" + (header.empty() ? "Empty" : TestName(header));
                         });

TEST(SessionToken, ThirtyTwoHexDigitsDifferentEachTime) {
  // A set drops repeats, so it reaches 20 entries only if all the tokens differ.
  std::set<std::string> tokens;
  for (int i = 0; i < 20; ++i) {
    const std::string token = NewSessionToken();
    EXPECT_EQ(token.size(), 32u);
    // Lower case matters beyond looks: FindPrintedAddress in PreviewProcess.cpp ends the token at
    // the first upper-case digit.
    EXPECT_EQ(token.find_first_not_of("0123456789abcdef"), std::string::npos) << token;
    tokens.insert(token);
  }
  EXPECT_EQ(tokens.size(), 20u);
}

// Besides a wrong last digit, the cases cover a prefix of the expected token, an empty one and one
// with a digit too many, so comparing just the shared length would fail.
TEST(SessionToken, MatchesOnlyTheWholeToken) {
  EXPECT_TRUE(TokenMatches("00ff", "00ff"));
  EXPECT_FALSE(TokenMatches("00fe", "00ff"));
  EXPECT_FALSE(TokenMatches("00f", "00ff"));
  EXPECT_FALSE(TokenMatches("", "00ff"));
  EXPECT_FALSE(TokenMatches("00ff0", "00ff"));
}

}  // namespace
}  // namespace lumivane::test
