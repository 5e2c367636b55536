// MessageStatus: why a message is in its folder, stored in its record and shown in the
// message properties window and as the message list's icon.
#pragma once

#include <cstdint>
#include <string_view>

namespace pelrion::validation {

enum MessageStatus : std::int32_t {
  kStatusUnassigned = 0,          // moved by hand
  kStatusAwaitingRequest = 1,     // held; request not sent yet
  kStatusAwaitingReply = 2,       // held; request accepted by the SMTP server
  kStatusExpired = 3,             // no valid reply within the time limit
  kStatusRequestFailed = 4,       // request refused or bounced, no sender, forged own address
  kStatusBlacklisted = 5,         // sender on the Black List
  kStatusUnprovokedReport = 6,    // notification about no message of this installation
  kStatusTrustedContact = 7,      // sender on Trusted Contacts
  kStatusAuthorized = 8,          // a valid reply arrived
  kStatusReport = 9,              // notification about a message this installation sent
  kStatusAuthorizationRequest = 10,  // a request sent by another installation
  kStatusNotTrusted = 11,         // unknown sender while requests are switched off
  kStatusTrustedDomain = 12,      // sender's domain is a trusted domain
  // Held without a request: an address no request can be sent to, or mail that no person
  // would answer, so asking would only send mail to someone who never wrote (backscatter).
  kStatusAddressUnusable = 13,    // the sender's address cannot be written into SMTP
  kStatusAutomaticMessage = 14,   // declared automatic (Auto-Submitted, Precedence, ...)
  kStatusMailingList = 15,        // came through a mailing list
  kStatusNoReplySender = 16,      // a no-reply sender address
  kStatusFlaggedAsSpam = 17,      // the provider's spam filter flagged it
};

// The highest code in use; tables indexed by status have kLastMessageStatus + 1 rows.
inline constexpr std::int32_t kLastMessageStatus = kStatusFlaggedAsSpam;

// The status text; empty for code 12 and for any code outside 0..kLastMessageStatus.
std::string_view MessageStatusText(std::int32_t status);

// Whether a Quarantine message with this status is held without a request: it belongs to
// no sender's pending entry, so no request goes out for it and no request outcome touches it.
bool IsHeldWithoutRequest(std::int32_t status);

}  // namespace pelrion::validation
