// Commands that take several words check every word before they change anything: a bad
// word anywhere is named in a one-line refusal and every store stays as it was.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "command_fixture.h"
#include "stores_fixture.h"

namespace pelrion::apptest {
namespace {

constexpr std::uint32_t kFiledInInbox = store::kFlagDecided | store::kFlagInbox;

// What the commands can change, as the list commands show it.
struct ListedState {
  nlohmann::json domains;
  nlohmann::json contacts;
  nlohmann::json messages;
  bool operator==(const ListedState&) const = default;
};

ListedState StateShownByLists(CommandWorld& world) {
  return {world.Json({"domain", "list"}), world.Json({"contact", "list"}),
          world.Json({"messages"})};
}

struct BadWordCase {
  std::string label;
  // The words; "GOOD" stands for the id of a message that exists.
  std::vector<std::string> words;
  int exit_code;
  std::string named;  // the refusal quotes this
};

class SeveralWordsTest : public testing::TestWithParam<BadWordCase> {};

TEST_P(SeveralWordsTest, ABadWordAnywhereIsNamedAndChangesNothing) {
  const BadWordCase& c = GetParam();
  CommandWorld world;
  ASSERT_EQ(world.Run({"domain", "add", "listed.example"}).exit_code, 0);
  ASSERT_EQ(world.Run({"contact", "add", "--name", "Kept", "kept@example.org"}).exit_code, 0);
  const std::uint32_t good =
      world.FileMessage(AddAccount(world.stores), "a@example.org", kFiledInInbox);
  std::vector<std::string> words = c.words;
  std::replace(words.begin(), words.end(), std::string("GOOD"), std::to_string(good));
  const ListedState before = StateShownByLists(world);

  const platform::ControlReply reply = world.Run(words);
  EXPECT_EQ(reply.exit_code, c.exit_code) << reply.errors;
  EXPECT_EQ(reply.output, "");
  EXPECT_NE(reply.errors.find(c.named), std::string::npos) << reply.errors;
  EXPECT_EQ(std::count(reply.errors.begin(), reply.errors.end(), '\n'), 1) << reply.errors;
  EXPECT_TRUE(StateShownByLists(world) == before);
  world.Reopen();  // nor was anything written
  EXPECT_TRUE(StateShownByLists(world) == before);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SeveralWordsTest,
    testing::Values(
        BadWordCase{"domain_add_bad_second", {"domain", "add", "new.example", "bad domain!"}, 2,
                    "'bad domain!' is not a domain name"},
        BadWordCase{"domain_add_bad_first", {"domain", "add", "a..example", "new.example"}, 2,
                    "'a..example'"},
        BadWordCase{"domain_add_trailing_dot", {"domain", "add", "new.example", "b.example."},
                    2, "'b.example.'"},
        BadWordCase{"domain_add_blank", {"domain", "add", "new.example", "  "}, 2, "empty"},
        BadWordCase{"domain_add_too_long",
                    {"domain", "add", "new.example", std::string(256, 'd')}, 2, "255 bytes"},
        BadWordCase{"domain_add_listed_last", {"domain", "add", "new.example", "Listed.Example"},
                    1, "'listed.example'"},
        BadWordCase{"domain_add_twice", {"domain", "add", "new.example", "NEW.example"}, 1,
                    "'NEW.example' is given twice"},
        BadWordCase{"domain_remove_unlisted", {"domain", "remove", "listed.example", "no.example"},
                    1, "'no.example'"},
        BadWordCase{"contact_add_bad_second", {"contact", "add", "new@example.org", "nobody"}, 1,
                    "'nobody'"},
        BadWordCase{"contact_add_held", {"contact", "add", "new@example.org", "kept@example.org"},
                    1, "'kept@example.org'"},
        BadWordCase{"contact_add_twice", {"contact", "add", "n@example.org", "N@example.org"}, 1,
                    "'N@example.org' is given twice"},
        BadWordCase{"contact_remove_unknown",
                    {"contact", "remove", "kept@example.org", "gone@example.org"}, 1,
                    "'gone@example.org'"},
        BadWordCase{"contact_remove_other_list",
                    {"contact", "remove", "--list", "blacklist", "kept@example.org"}, 1,
                    "'kept@example.org'"},
        BadWordCase{"approve_unknown_last", {"approve", "GOOD", "999"}, 1, "999"},
        BadWordCase{"blacklist_unknown_first", {"blacklist", "999", "GOOD"}, 1, "999"},
        BadWordCase{"delete_unknown_last", {"delete", "GOOD", "999"}, 1, "999"},
        BadWordCase{"move_unknown_last", {"move", "--to", "trash", "GOOD", "999"}, 1, "999"},
        BadWordCase{"approve_word_not_an_id", {"approve", "GOOD", "7x"}, 2, "'7x'"},
        BadWordCase{"delete_negative_id", {"delete", "GOOD", "-3"}, 2, "'-3'"},
        BadWordCase{"move_id_too_large", {"move", "--to", "junk", "GOOD", "4294967296"}, 2,
                    "'4294967296'"}),
    [](const testing::TestParamInfo<BadWordCase>& info) { return info.param.label; });

TEST(SeveralWordsCommandTest, WhenEveryWordIsGoodEachOneIsApplied) {
  CommandWorld world;
  ASSERT_EQ(world.Run({"domain", "add", "one.example", " Two.Example ", "xn--bcher-kva.example",
                       "mail_1.example"})
                .exit_code,
            0);
  EXPECT_EQ(world.Json({"domain", "list"}),
            nlohmann::json::array(
                {"mail_1.example", "one.example", "two.example", "xn--bcher-kva.example"}));
  ASSERT_EQ(world.Run({"domain", "remove", "ONE.example", "two.example"}).exit_code, 0);
  EXPECT_EQ(world.Json({"domain", "list"}).size(), 2u);
}

}  // namespace
}  // namespace pelrion::apptest
