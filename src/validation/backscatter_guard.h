// The backscatter guard: which unknown senders get no authorization request. Most mail from
// unknown senders today is sent by machines (lists, newsletters, notifications, no-reply
// addresses) or carries a forged From; a request to such an address reaches nobody who
// wrote, or someone whose address was forged. Such mail is held quietly instead, with the
// reason as its status.
//
// The facts come from the header fields arrival analysis has already split, in one pass;
// every field of a name counts, not only the first, so a second copy of a field cannot hide
// a declaration that mail is automatic. Field values are only compared, never kept.
#pragma once

#include <cstdint>
#include <optional>

#include "mailformat/header_list.h"

namespace pelrion::validation {

struct BackscatterFacts {
  // RFC 3834: Auto-Submitted other than "no"; X-Auto-Response-Suppress naming All,
  // AutoReply or OOF; Precedence bulk, junk or list.
  bool automatic = false;
  // List-Id, List-Unsubscribe, List-Post (RFC 2369, 2919), Mailing-List, X-Mailing-List.
  bool mailing_list = false;
  // A no-reply local part (noreply, no-reply, do-not-reply, donotreply, no_reply, any
  // case) in From, Sender or Return-Path.
  bool no_reply_sender = false;
  // X-Spam-Flag: YES, or X-Spam-Status starting with Yes.
  bool flagged_as_spam = false;
};

// The guard's facts of a message's header fields (unfolded, as SplitHeaderBlock gives them).
BackscatterFacts ReadBackscatterFacts(const mailformat::HeaderList& headers);

// The status that holds the message without a request, or nullopt when its sender may be
// asked. Of several reasons the one that tells the user most is given, in this order:
// flagged as spam (spam often carries list fields too), mailing list (list mail usually
// also says Precedence: list), automatic, no-reply sender.
std::optional<std::int32_t> QuietHoldStatus(const BackscatterFacts& facts);

}  // namespace pelrion::validation
