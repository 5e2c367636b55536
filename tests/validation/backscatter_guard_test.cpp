// The backscatter guard through the real arrival analysis and classification: each header
// fixture is written and scanned as a download, analysed, then classified for an unknown
// sender with requests switched on.
#include "validation/backscatter_guard.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/preferences.h"
#include "store/mail_account.h"
#include "support/temp_dir.h"
#include "validation/arrival_analysis.h"
#include "validation/arrival_test_helpers.h"
#include "validation/classification.h"
#include "validation/message_status.h"
#include "validation/pending_sender_list.h"

namespace pelrion::validation {
namespace {

constexpr char kGuardBase[] =
    "From: Stranger <stranger@example.com>\n"
    "To: me@home.example\n"
    "Subject: Hello\n"
    "Date: Mon, 2 Jan 2023 10:00:00 +0000\n"
    "Message-ID: <abc@example.com>\n";

struct GuardRow {
  const char* name;
  std::string extra_headers;  // added after the base fields, LF line ends
  std::int32_t want_status;
};

class BackscatterGuardTest : public ::testing::TestWithParam<GuardRow> {
 protected:
  BackscatterGuardTest() { account_.email_address.Set("me@home.example"); }

  // Analyses and classifies a message made of the base fields, `extra` and a short body.
  std::unique_ptr<store::MessageRecord> Arrive(const std::string& extra) {
    const std::string path = dir_.path() + "/m" + std::to_string(++count_) + ".eml";
    const std::string temp = dir_.path() + "/";
    auto record = arrival_testing::WriteAndScan(
        path, arrival_testing::Crlf(kGuardBase + extra + "\nHi there.\n"), temp);
    ClassificationInput input;
    std::string message_id;
    EXPECT_TRUE(AnalyseMessage(*record, path, temp, input, message_id));
    ClassificationContext context;
    context.installation_id = "USR00C0FFEE";
    ClassifyMessage(*record, account_, input, context);
    return record;
  }

  test_support::TempDir dir_;
  store::MailAccount account_;
  int count_ = 0;
};

TEST_P(BackscatterGuardTest, HoldsMachineMailWithoutARequest) {
  const GuardRow& row = GetParam();
  const auto record = Arrive(row.extra_headers);
  EXPECT_EQ(record->status, row.want_status)
      << "got \"" << MessageStatusText(record->status) << "\", want \""
      << MessageStatusText(row.want_status) << "\"";
  // Either way the message waits in the Quarantine.
  EXPECT_EQ(record->folder(), store::Folder::kQuarantine);
}

const GuardRow kGuardRows[] = {
    {"person", "", kStatusAwaitingRequest},
    // Automatic (RFC 3834).
    {"auto_submitted_auto_generated", "Auto-Submitted: auto-generated\n", kStatusAutomaticMessage},
    {"auto_submitted_auto_replied_with_parameter", "Auto-Submitted: Auto-Replied; x=1\n",
     kStatusAutomaticMessage},
    {"auto_submitted_no", "Auto-Submitted: no\n", kStatusAwaitingRequest},
    {"auto_submitted_no_any_case_with_comment", "Auto-Submitted:  NO (person)\n",
     kStatusAwaitingRequest},
    {"auto_submitted_empty", "Auto-Submitted:\n", kStatusAwaitingRequest},
    {"auto_submitted_folded", "Auto-Submitted:\n auto-generated\n", kStatusAutomaticMessage},
    {"second_auto_submitted_counts", "Auto-Submitted: no\nAuto-Submitted: auto-notified\n",
     kStatusAutomaticMessage},
    {"suppress_all", "X-Auto-Response-Suppress: All\n", kStatusAutomaticMessage},
    {"suppress_oof_in_list", "X-Auto-Response-Suppress: DR, oof\n", kStatusAutomaticMessage},
    {"suppress_autoreply", "X-Auto-Response-Suppress: RN, AutoReply\n", kStatusAutomaticMessage},
    {"suppress_other_kinds", "X-Auto-Response-Suppress: DR, RN, NRN\n", kStatusAwaitingRequest},
    {"precedence_bulk", "Precedence: bulk\n", kStatusAutomaticMessage},
    {"precedence_junk_capitals", "Precedence: JUNK\n", kStatusAutomaticMessage},
    {"list_less_list_message_precedence_list", "Precedence: list\n", kStatusAutomaticMessage},
    {"precedence_first_class", "Precedence: first-class\n", kStatusAwaitingRequest},
    {"precedence_bulky", "Precedence: bulky\n", kStatusAwaitingRequest},
    // Mailing lists.
    {"list_id", "List-Id: Friends <friends.lists.example.com>\n", kStatusMailingList},
    {"list_unsubscribe", "List-Unsubscribe: <mailto:leave@example.com>\n", kStatusMailingList},
    {"list_post", "List-Post: <mailto:friends@example.com>\n", kStatusMailingList},
    {"mailing_list", "Mailing-List: contact friends-help@example.com\n", kStatusMailingList},
    {"x_mailing_list_lower_case", "x-mailing-list: friends@example.com\n", kStatusMailingList},
    {"list_help_alone", "List-Help: <mailto:help@example.com>\n", kStatusAwaitingRequest},
    {"list_with_precedence_says_list", "List-Id: <f.example.com>\nPrecedence: list\n",
     kStatusMailingList},
    // No-reply senders.
    {"no_reply_sender_field", "Sender: noreply@shop.example\n", kStatusNoReplySender},
    {"no_reply_in_a_from_field", "From: Shop <noreply@shop.example>\n", kStatusNoReplySender},
    {"no_reply_return_path", "Return-Path: <No-Reply@shop.example>\n", kStatusNoReplySender},
    {"do_not_reply_sender", "Sender: \"Shop\" <Do-Not-Reply@shop.example>\n",
     kStatusNoReplySender},
    {"donotreply_return_path_bare", "Return-Path: donotreply@shop.example\n",
     kStatusNoReplySender},
    {"no_underscore_reply", "Sender: NO_REPLY@shop.example\n", kStatusNoReplySender},
    {"no_reply_in_display_name_only", "Sender: \"noreply@shop.example\" <anna@shop.example>\n",
     kStatusAwaitingRequest},
    {"no_reply_as_domain", "Return-Path: <anna@noreply.example>\n", kStatusAwaitingRequest},
    {"no_reply_prefix", "Return-Path: <noreply-billing@shop.example>\n", kStatusAwaitingRequest},
    // Flagged as spam by the provider.
    {"spam_flag_yes", "X-Spam-Flag: YES\n", kStatusFlaggedAsSpam},
    {"spam_flag_no", "X-Spam-Flag: NO\n", kStatusAwaitingRequest},
    {"spam_status_yes", "X-Spam-Status: Yes, score=9.1 required=5.0\n", kStatusFlaggedAsSpam},
    {"spam_status_no", "X-Spam-Status: No, score=0.2 required=5.0\n", kStatusAwaitingRequest},
    {"spam_status_yesterday", "X-Spam-Status: Yesterday\n", kStatusAwaitingRequest},
    {"spam_with_list_fields_says_spam", "List-Unsubscribe: <x>\nX-Spam-Flag: yes\n",
     kStatusFlaggedAsSpam},
    {"automatic_no_reply_says_automatic", "Auto-Submitted: auto-generated\n"
                                          "Sender: noreply@shop.example\n",
     kStatusAutomaticMessage},
};

INSTANTIATE_TEST_SUITE_P(Fixtures, BackscatterGuardTest, ::testing::ValuesIn(kGuardRows),
                         [](const ::testing::TestParamInfo<GuardRow>& info) {
                           return std::string(info.param.name);
                         });

// The guard only decides for senders the earlier rules leave unknown: a notification or a
// trusted contact is classified as before.
TEST_F(BackscatterGuardTest, EarlierRulesStillDecideFirst) {
  const auto bounce = Arrive("Return-Path: <>\nAuto-Submitted: auto-replied\n");
  EXPECT_EQ(bounce->status, kStatusUnprovokedReport);
  const auto own = [&] {
    account_.email_address.Set("stranger@example.com");
    return Arrive("List-Id: <f.example.com>\n");
  }();
  EXPECT_EQ(own->status, kStatusRequestFailed);
}

// A message held without a request joins no pending entry, so no request is drawn for it
// and no refusal of another message's request can reject it.
TEST_F(BackscatterGuardTest, QuietlyHeldMessageJoinsNoPendingEntry) {
  core::Preferences preferences;
  PendingSenderList list(preferences);
  auto quiet = Arrive("List-Id: <f.example.com>\n");
  quiet->id = 7;
  list.HoldMessage(*quiet);
  EXPECT_EQ(list.Find("stranger@example.com"), nullptr);
  EXPECT_EQ(quiet->request_number, 0);

  auto asked = Arrive("");
  asked->id = 9;
  list.HoldMessage(*asked);
  store::MessageRecord* const records[] = {quiet.get(), asked.get()};
  list.Rebuild(records);
  const PendingSender* entry = list.Find("stranger@example.com");
  ASSERT_NE(entry, nullptr);
  ASSERT_EQ(entry->messages.size(), 1u);
  EXPECT_EQ(entry->messages[0], asked.get());
}

}  // namespace
}  // namespace pelrion::validation
