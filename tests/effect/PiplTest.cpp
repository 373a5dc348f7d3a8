// The PiPL resource read back: from the serializer and from the file the build generated.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "resources/PiplFormat.h"
#include "resources/PiplProperties.h"

namespace lumivane::test {
namespace {

using namespace lumivane::pipl;

// Binary mode keeps line-ending translation from altering the bytes. A file that cannot be opened
// yields an empty vector, not an exception, so the caller must check for that.
std::vector<std::uint8_t> GeneratedFile() {
  std::ifstream in(LUMIVANE_PIPL_FILE, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// What the host must find, in order, written out by hand.
enum class Expect { kNumber, kPascal, kCString };
// kind decides which of the last two fields is compared: number for kNumber, text for both string
// kinds. The other one is left at 0 or null.
struct ExpectedProperty {
  const char* key;
  Expect kind;
  std::uint32_t number;
  const char* text;
};
// Entries are compared by position, so the order here is part of the check. eVER, eGLO and eGL2
// carry the same version and flags that the entry contract test expects from global setup, so a
// change to one side needs the other.
const ExpectedProperty kExpected[] = {
    {"kind", Expect::kNumber, 0x65464B54, nullptr},  // 'eFKT'
    {"name", Expect::kPascal, 0, "Lumivane"},
    {"catg", Expect::kPascal, 0, "$$$/AE/Effect/Category/Generate=Generate"},
    {"8664", Expect::kCString, 0, "MainEntry"},
    {"ePVR", Expect::kNumber, 0x00020000, nullptr},
    {"eSVR", Expect::kNumber, 0x000D0000, nullptr},
    {"eVER", Expect::kNumber, 0x000C8600, nullptr},
    {"eINF", Expect::kNumber, 0, nullptr},
    {"eGLO", Expect::kNumber, 0x06000040, nullptr},
    {"eGL2", Expect::kNumber, 0x08001400, nullptr},
    {"eMNA", Expect::kPascal, 0, "Lumivane"},
    {"aeFL", Expect::kNumber, 0, nullptr},
};

void ExpectEffectProperties(const std::vector<std::uint8_t>& bytes) {
  const std::vector<Entry> entries = Parse(bytes);
  // Stops here on a wrong count, since the loop indexes kExpected by the parsed entries and could
  // run past its end.
  ASSERT_EQ(entries.size(), std::size(kExpected));
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const Entry& entry = entries[i];
    const ExpectedProperty& expected = kExpected[i];
    SCOPED_TRACE(expected.key);
    EXPECT_EQ(FourCCText(entry.vendor), "8BIM");
    EXPECT_EQ(FourCCText(entry.key), expected.key);
    EXPECT_EQ(entry.id, 0);
    // Data is padded to whole groups of four bytes: the Pascal string "Lumivane" takes 1 + 8 = 9
    // bytes and so needs at least 12.
    EXPECT_EQ(entry.data.size() % 4, 0u);
    switch (expected.kind) {
      case Expect::kNumber:
        EXPECT_EQ(DataUInt32(entry), expected.number);
        break;
      case Expect::kPascal:
        EXPECT_EQ(DataPascalString(entry), expected.text);
        break;
      case Expect::kCString:
        EXPECT_EQ(DataCString(entry), expected.text);
        break;
    }
  }
}

TEST(Pipl, SerializedPropertiesReadBack) { ExpectEffectProperties(Serialize(kEffectProperties)); }

TEST(Pipl, GeneratedFileHoldsTheProperties) {
  const std::vector<std::uint8_t> bytes = GeneratedFile();
  // Checked before parsing, so a missing file is reported with its path instead of as a parser
  // exception.
  ASSERT_FALSE(bytes.empty()) << LUMIVANE_PIPL_FILE;
  ExpectEffectProperties(bytes);
}

TEST(Pipl, HeaderAndFirstPropertyBytes) {
  // The header takes 2 + 4 + 4 = 10 bytes with no alignment gap after the int16, and its last
  // number, 12, is the property count. With vendor and key that makes the 18 bytes compared.
  const std::vector<std::uint8_t> bytes = Serialize(kEffectProperties);
  // int16 1, int32 0, int32 12; then vendor '8BIM' and key 'kind' as little-endian numbers.
  const std::vector<std::uint8_t> head = {1, 0, 0, 0, 0, 0, 12, 0, 0, 0, 'M', 'I', 'B', '8', 'd', 'n', 'i', 'k'};
  // Must come first: forming an iterator past the end of a shorter vector is undefined.
  ASSERT_GE(bytes.size(), head.size());
  EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(head.size())), head);
}

// Zero means "leave alone" for keep and poke_at, so a case cannot ask for an empty list or replace
// byte 0.
struct Malformed {
  const char* name;
  std::size_t keep;     // bytes kept of the valid list (0: all)
  std::size_t poke_at;  // byte replaced (0: none)
  std::uint8_t poke;
  bool append;
};

class PiplMalformed : public ::testing::TestWithParam<Malformed> {};

TEST_P(PiplMalformed, ParserRefuses) {
  // Each case starts from a valid list and makes one change, so a refusal can be put down to that
  // change.
  std::vector<std::uint8_t> bytes = Serialize(kEffectProperties);
  if (GetParam().keep != 0) bytes.resize(GetParam().keep);
  if (GetParam().poke_at != 0) bytes[GetParam().poke_at] = GetParam().poke;
  if (GetParam().append) bytes.push_back(0);
  EXPECT_THROW(Parse(bytes), std::runtime_error);
}

// Five bytes end inside the 10-byte header. Byte 1 is the high byte of the leading int16, which
// turns 1 into 0x0701. Byte 22 is the low byte of the first property's length, after the header,
// vendor, key and id (10 + 4 + 4 + 4), and changes it from 4 to 5.
INSTANTIATE_TEST_SUITE_P(Lists, PiplMalformed,
                         ::testing::Values(Malformed{"CutInHeader", 5, 0, 0, false},
                                           Malformed{"CutInData", 40, 0, 0, false},
                                           Malformed{"WrongReserved", 0, 1, 7, false},
                                           Malformed{"LengthNotMultipleOf4", 0, 22, 5, false},
                                           Malformed{"TrailingBytes", 0, 0, 0, true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace lumivane::test
