// Text from a stranger's message, a stored name or a typed word reaches the terminal of the
// one who runs a command: plain output shows its control characters as escapes, one record
// per line, and JSON escapes them as JSON does.
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "command_fixture.h"
#include "mailformat/utf8_text.h"
#include "stores_fixture.h"

namespace pelrion::apptest {
namespace {

// What `=?utf-8?q?hello=0A424242=09inbox=1B[2J?=` decodes to: a forged second record and a
// clear-screen sequence.
const std::string kForgingSubject = "hello\n424242\tinbox\x1b[2J";
const std::string kForgingSubjectShown = "hello\\n424242\\tinbox\\x1b[2J";

std::vector<std::string> LinesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::vector<std::string> FieldsOf(const std::string& line) {
  std::vector<std::string> fields;
  std::istringstream in(line);
  for (std::string field; std::getline(in, field, '\t');) fields.push_back(field);
  return fields;
}

// Valid UTF-8 (so no raw 0x80..0x9F byte) without a byte a terminal acts on: no C0 control
// other than the line end and the tab between fields, no DEL, no C1 control.
bool TerminalInert(const std::string& text) {
  if (!mailformat::IsValidUtf8(text)) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if ((byte < 0x20 && byte != '\n' && byte != '\t') || byte == 0x7F) return false;
    if (byte == 0xC2 && i + 1 < text.size() &&
        static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
      return false;
    }
  }
  return true;
}

TEST(TerminalOutputTest, AForgingSubjectStaysInItsOwnRecordAndJsonKeepsItExactly) {
  CommandWorld world;
  const std::uint32_t account = AddAccount(world.stores);
  const std::uint32_t id = world.FileMessage(account, "x@example.org", 0, kForgingSubject);
  world.FileMessage(account, "y@example.org", 0, "plain");

  const std::string plain = world.Run({"messages"}).output;
  EXPECT_TRUE(TerminalInert(plain)) << plain;
  const std::vector<std::string> lines = LinesOf(plain);
  ASSERT_EQ(lines.size(), 2u) << plain;
  int forged_records = 0;
  for (const std::string& line : lines) {
    const std::vector<std::string> fields = FieldsOf(line);
    ASSERT_EQ(fields.size(), 5u) << line;
    if (fields[0] != std::to_string(id)) continue;
    ++forged_records;
    EXPECT_EQ(fields[4], kForgingSubjectShown);
  }
  EXPECT_EQ(forged_records, 1) << plain;

  const std::string json = world.Run({"messages", "--json"}).output;
  EXPECT_TRUE(TerminalInert(json)) << json;
  EXPECT_NE(json.find("\\n424242\\tinbox\\u001b[2J"), std::string::npos) << json;
  for (const nlohmann::json& message : nlohmann::json::parse(json)) {
    if (message["id"] == id) {
      EXPECT_EQ(message["subject"], kForgingSubject);
    }
  }
}

struct ShownCase {
  std::string label;
  std::string stored;
  std::string shown;
};

class TerminalFieldTest : public testing::TestWithParam<ShownCase> {};

// The same text as a subject, a contact's name and an account's name.
TEST_P(TerminalFieldTest, EveryPlainListShowsItEscapedOnOneLine) {
  const ShownCase& c = GetParam();
  CommandWorld world;
  const std::uint32_t account = AddAccount(world.stores);
  world.FileMessage(account, "x@example.org", 0, c.stored);
  store::MailAccount fields;
  fields.email_address.Set("named@example.org");
  fields.friendly_name.Set(c.stored);
  world.stores.accounts->AddAccount(fields);
  // A contact's name as another program's address book could hand it over.
  ASSERT_NE(world.stores.address_lists->AddContact(c.stored, {"c@example.org"}, 0), nullptr);

  struct Listing {
    std::vector<std::string> words;
    std::size_t field;  // where the text shows
    std::size_t line;
  };
  for (const Listing& listing : {Listing{{"messages"}, 4, 0}, Listing{{"contact", "list"}, 2, 0},
                                 Listing{{"account", "list"}, 1, 1}}) {
    SCOPED_TRACE(listing.words[0]);
    const std::string plain = world.Run(listing.words).output;
    EXPECT_TRUE(TerminalInert(plain)) << plain;
    const std::vector<std::string> lines = LinesOf(plain);
    ASSERT_GT(lines.size(), listing.line) << plain;
    const std::vector<std::string> shown = FieldsOf(lines[listing.line]);
    ASSERT_GT(shown.size(), listing.field) << lines[listing.line];
    EXPECT_EQ(shown[listing.field], c.shown);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, TerminalFieldTest,
    testing::Values(
        ShownCase{"plain_utf8", "caf\xC3\xA9 \xE2\x82\xAC", "caf\xC3\xA9 \xE2\x82\xAC"},
        ShownCase{"line_ends_and_tab", "a\r\nb\tc", "a\\r\\nb\\tc"},
        ShownCase{"escape_and_bell", "\x1b]0;owned\x07", "\\x1b]0;owned\\x07"},
        ShownCase{"delete_and_start_of_heading", "a\x7f" "b\x01" "c", "a\\x7fb\\x01c"},
        ShownCase{"c1_in_utf8", "a\xC2\x9B" "2Jb\xC2\x85", "a\\u009b2Jb\\u0085"},
        ShownCase{"raw_c1_byte", "a\x9b" "2J", "a\xEF\xBF\xBD" "2J"},
        ShownCase{"latin1_byte", "caf\xE9", "caf\xEF\xBF\xBD"},
        ShownCase{"cut_sequence", "x\xE2\x82", "x\xEF\xBF\xBD\xEF\xBF\xBD"},
        ShownCase{"nbsp_is_not_c1", "a\xC2\xA0" "b", "a\xC2\xA0" "b"}),
    [](const testing::TestParamInfo<ShownCase>& info) { return info.param.label; });

// A refusal quotes the word it refuses; the word is the client's, and it may come from a
// message (a script passing on a sender's address).
TEST(TerminalOutputTest, ARefusalQuotesAWordWithItsControlsEscaped) {
  CommandWorld world;
  for (const std::vector<std::string>& words : std::vector<std::vector<std::string>>{
           {"contact", "remove", "x\x1b[2J\n@example.org"},
           {"domain", "add", "evil\x1b[2J\n.example"},
           {"get", "nosuch\x1b[2J\n"},
           {"approve", "1\x1b[2J\n"}}) {
    SCOPED_TRACE(words[1]);
    const platform::ControlReply reply = world.Run(words);
    EXPECT_NE(reply.exit_code, 0);
    EXPECT_TRUE(TerminalInert(reply.errors)) << reply.errors;
    EXPECT_EQ(LinesOf(reply.errors).size(), 1u) << reply.errors;
    EXPECT_NE(reply.errors.find("\\x1b[2J\\n"), std::string::npos) << reply.errors;
  }
}

}  // namespace
}  // namespace pelrion::apptest
