// The request names the held message it answers (In-Reply-To, References) only when that
// message's Message-id is one clean token: the id was written by whoever sent the message.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "validation/authorization_request.h"
#include "validation/request_test_helpers.h"

namespace pelrion::validation {
namespace {

struct ReferenceRow {
  const char* name;
  std::string message_id;
  std::optional<std::string> want;
};

class ReplyReferenceTest : public ::testing::TestWithParam<ReferenceRow> {};

TEST_P(ReplyReferenceTest, KeepsOnlyOneCleanToken) {
  const ReferenceRow& row = GetParam();
  EXPECT_EQ(ReplyReference(row.message_id), row.want);
}

const std::string kLongestReference = "<" + std::string(983, 'a') + ">";  // 985 bytes

const ReferenceRow kReferenceRows[] = {
    {"plain", "<abc.123@example.com>", "<abc.123@example.com>"},
    {"blanks_around_dropped", " \t<abc@example.com> ", "<abc@example.com>"},
    {"longest_that_fits_the_line", kLongestReference, kLongestReference},
    {"one_byte_too_long", "<" + std::string(984, 'a') + ">", std::nullopt},
    {"empty", "", std::nullopt},
    {"empty_brackets", "<>", std::nullopt},
    {"no_brackets", "abc@example.com", std::nullopt},
    {"unclosed", "<abc@example.com", std::nullopt},
    {"two_tokens", "<a@example.com> <b@example.com>", std::nullopt},
    {"two_tokens_touching", "<a@example.com><b@example.com>", std::nullopt},
    {"blank_inside", "<a b@example.com>", std::nullopt},
    {"line_break_inside", "<a@example.com>\r\nBcc: x@example.net", std::nullopt},
    {"carriage_return_inside", "<a\r@example.com>", std::nullopt},
    {"zero_byte_inside", std::string("<a\0b@example.com>", 17), std::nullopt},
    {"delete_byte_inside", "<a\x7F@example.com>", std::nullopt},
};

INSTANTIATE_TEST_SUITE_P(Ids, ReplyReferenceTest, ::testing::ValuesIn(kReferenceRows),
                         [](const ::testing::TestParamInfo<ReferenceRow>& info) {
                           return std::string(info.param.name);
                         });

core::Preferences ReferenceTemplates() {
  return testing_support::PreferencesWithTemplates("plain\n", "<p>html</p>\n", "plain\n",
                                                   "<p>html</p>\n");
}

TEST(RequestReferenceTest, NamesTheHeldMessageWhenItsIdIsClean) {
  RequestFacts facts = testing_support::SampleFacts(0);
  facts.held_message_id = "<lunch.42@example.com>";
  const std::string request = testing_support::Compose(facts, ReferenceTemplates());
  EXPECT_EQ(testing_support::TopHeader(request, "Auto-Submitted"), "auto-replied");
  EXPECT_EQ(testing_support::TopHeader(request, "In-Reply-To"), "<lunch.42@example.com>");
  EXPECT_EQ(testing_support::TopHeader(request, "References"), "<lunch.42@example.com>");
}

TEST(RequestReferenceTest, ForgedOrMissingIdAddsNoFieldAndNoLine) {
  for (const char* id : {"", "<a@example.com>\r\nBcc: victim@example.net"}) {
    SCOPED_TRACE(id);
    RequestFacts facts = testing_support::SampleFacts(0);
    facts.held_message_id = id;
    const std::string request = testing_support::Compose(facts, ReferenceTemplates());
    EXPECT_EQ(testing_support::TopHeader(request, "Auto-Submitted"), "auto-replied");
    for (const auto& field : testing_support::TopHeaderFields(request)) {
      EXPECT_NE(field.first, "In-Reply-To");
      EXPECT_NE(field.first, "References");
      EXPECT_NE(field.first, "Bcc");
    }
  }
}

}  // namespace
}  // namespace pelrion::validation
