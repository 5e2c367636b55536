#include "validation/message_status.h"

#include <gtest/gtest.h>

namespace pelrion::validation {
namespace {

TEST(MessageStatusText, ShowsTheFixedTextsAndNothingBeyondThem) {
  EXPECT_EQ(MessageStatusText(kStatusUnassigned), "[Unassigned]");
  EXPECT_EQ(MessageStatusText(kStatusAwaitingReply), "Waiting for reply to authorization request");
  EXPECT_EQ(MessageStatusText(kStatusTrustedContact), "Sender is listed in 'Trusted Contacts'");
  // The text of code 11 stops after "trusted"; code 12 has no text at all.
  EXPECT_EQ(MessageStatusText(kStatusNotTrusted), "Sender is not on your list of trusted");
  EXPECT_EQ(MessageStatusText(kStatusTrustedDomain), "");
  EXPECT_EQ(MessageStatusText(kStatusAddressUnusable),
            "Sender's address cannot be used for an authorization request");
  EXPECT_EQ(MessageStatusText(kStatusAutomaticMessage), "Automatic message — no request sent");
  EXPECT_EQ(MessageStatusText(kStatusMailingList), "Mailing list — no request sent");
  EXPECT_EQ(MessageStatusText(kStatusNoReplySender), "No-reply sender — no request sent");
  EXPECT_EQ(MessageStatusText(kStatusFlaggedAsSpam),
            "Flagged as spam by the provider — no request sent");
  EXPECT_EQ(MessageStatusText(-1), "");
  EXPECT_EQ(MessageStatusText(kLastMessageStatus + 1), "");
}

// An address no request can go to and the guard's reasons hold a message without a request;
// the message waiting for its request stays in its sender's entry. (A message whose address
// cannot be used, kept in an entry, would wait there for a request that never goes out, and
// so never expire.)
TEST(MessageStatusText, OnlyTheUnaskableAreHeldWithoutRequest) {
  for (std::int32_t status = -1; status <= kLastMessageStatus + 1; ++status) {
    const bool want = status == kStatusAddressUnusable ||
                      (status >= kStatusAutomaticMessage && status <= kStatusFlaggedAsSpam);
    EXPECT_EQ(IsHeldWithoutRequest(status), want) << status;
  }
}

}  // namespace
}  // namespace pelrion::validation
