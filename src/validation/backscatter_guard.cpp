#include "validation/backscatter_guard.h"

#include <array>
#include <string_view>

#include "mailformat/addresses.h"
#include "mailformat/ascii.h"
#include "validation/message_status.h"

namespace pelrion::validation {
namespace {

using mailformat::ascii::EqualsIgnoreCase;
using mailformat::ascii::IsSpace;
using mailformat::ascii::Trim;

// The first word of a keyword field: what comes before white space, a comment, a ";"
// (RFC 3834 allows parameters after the keyword) or a ",".
std::string_view FirstWord(std::string_view value) {
  value = Trim(value);
  std::size_t end = 0;
  while (end < value.size() && !IsSpace(value[end]) && value[end] != '(' && value[end] != ';' &&
         value[end] != ',') {
    ++end;
  }
  return value.substr(0, end);
}

bool IsAnyOf(std::string_view word, std::initializer_list<std::string_view> keywords) {
  for (std::string_view keyword : keywords) {
    if (EqualsIgnoreCase(word, keyword)) return true;
  }
  return false;
}

// RFC 3834 5.1: "no" is the only value that declares a message written by a person. An
// empty value declares nothing.
bool IsAutoSubmitted(std::string_view value) {
  const std::string_view word = FirstWord(value);
  return !word.empty() && !EqualsIgnoreCase(word, "no");
}

// A comma-separated list of the kinds of automatic answer the sender does not want.
bool SuppressesAutoReplies(std::string_view value) {
  while (!value.empty()) {
    const std::size_t comma = value.find(',');
    if (IsAnyOf(Trim(value.substr(0, comma)), {"All", "AutoReply", "OOF"})) return true;
    if (comma == std::string_view::npos) break;
    value.remove_prefix(comma + 1);
  }
  return false;
}

bool IsBulkPrecedence(std::string_view value) {
  return IsAnyOf(FirstWord(value), {"bulk", "junk", "list"});
}

// Exactly these local parts, in any case; "noreply-billing" and the like are people's
// addresses often enough that they are still asked.
bool IsNoReplyAddress(std::string_view address) {
  const std::size_t at = address.rfind('@');
  if (at == std::string_view::npos) return false;
  return IsAnyOf(address.substr(0, at),
                 {"noreply", "no-reply", "do-not-reply", "donotreply", "no_reply"});
}

// Any address of the field, whether written bare or in angle brackets. An empty return path
// ("<>") names no address: notifications are sorted out before the guard is asked.
bool NamesNoReplyAddress(std::string_view value) {
  for (const std::string& address : mailformat::ParseAddressList(value, false).addresses) {
    if (IsNoReplyAddress(address)) return true;
  }
  return false;
}

bool IsSpamFlag(std::string_view value) { return EqualsIgnoreCase(Trim(value), "YES"); }

// "Yes, score=7.1 required=5.0 ..." as the filter writes it; "No, ..." otherwise.
bool IsSpamStatus(std::string_view value) {
  value = Trim(value);
  if (value.size() < 3 || !EqualsIgnoreCase(value.substr(0, 3), "yes")) return false;
  if (value.size() == 3) return true;
  const char next = mailformat::ascii::ToLower(value[3]);
  return !(next >= 'a' && next <= 'z');
}

enum class Fact { kAutomatic, kMailingList, kNoReplySender, kFlaggedAsSpam };

struct FieldRule {
  std::string_view name;
  Fact fact;
  bool (*holds)(std::string_view value);  // null: the field's presence is enough
};

constexpr std::array<FieldRule, 13> kFieldRules = {{
    {"Auto-Submitted", Fact::kAutomatic, IsAutoSubmitted},
    {"X-Auto-Response-Suppress", Fact::kAutomatic, SuppressesAutoReplies},
    {"Precedence", Fact::kAutomatic, IsBulkPrecedence},
    {"List-Id", Fact::kMailingList, nullptr},
    {"List-Unsubscribe", Fact::kMailingList, nullptr},
    {"List-Post", Fact::kMailingList, nullptr},
    {"Mailing-List", Fact::kMailingList, nullptr},
    {"X-Mailing-List", Fact::kMailingList, nullptr},
    {"From", Fact::kNoReplySender, NamesNoReplyAddress},
    {"Sender", Fact::kNoReplySender, NamesNoReplyAddress},
    {"Return-Path", Fact::kNoReplySender, NamesNoReplyAddress},
    {"X-Spam-Flag", Fact::kFlaggedAsSpam, IsSpamFlag},
    {"X-Spam-Status", Fact::kFlaggedAsSpam, IsSpamStatus},
}};

bool& FactOf(BackscatterFacts& facts, Fact fact) {
  switch (fact) {
    case Fact::kAutomatic: return facts.automatic;
    case Fact::kMailingList: return facts.mailing_list;
    case Fact::kNoReplySender: return facts.no_reply_sender;
    case Fact::kFlaggedAsSpam: break;
  }
  return facts.flagged_as_spam;
}

}  // namespace

BackscatterFacts ReadBackscatterFacts(const mailformat::HeaderList& headers) {
  BackscatterFacts facts;
  for (std::size_t i = 0; i < headers.size(); ++i) {
    const std::string& name = headers.names[i];
    for (const FieldRule& rule : kFieldRules) {
      if (!EqualsIgnoreCase(name, rule.name)) continue;
      bool& fact = FactOf(facts, rule.fact);
      if (!fact) fact = rule.holds == nullptr || rule.holds(headers.values[i]);
      break;
    }
  }
  return facts;
}

std::optional<std::int32_t> QuietHoldStatus(const BackscatterFacts& facts) {
  if (facts.flagged_as_spam) return kStatusFlaggedAsSpam;
  if (facts.mailing_list) return kStatusMailingList;
  if (facts.automatic) return kStatusAutomaticMessage;
  if (facts.no_reply_sender) return kStatusNoReplySender;
  return std::nullopt;
}

}  // namespace pelrion::validation
