// domain add / remove / list.
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "app/command_handlers.h"
#include "app/command_reply.h"
#include "app/command_words.h"
#include "mailformat/ascii.h"
#include "store/trusted_domains.h"

namespace pelrion::app {
namespace {

// A domain in lower case as it can follow the '@' of a sender's address: labels of letters,
// digits, '-' and '_' (or the bytes of non-ASCII letters) between single dots. A domain
// holding a space or a '!' could never match a sender, so it is a typing mistake.
bool IsDomainName(std::string_view domain) {
  bool label_empty = true;
  for (const char c : domain) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '.') {
      if (label_empty) return false;
      label_empty = true;
    } else if (byte >= 0x80 || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
               c == '_') {
      label_empty = false;
    } else {
      return false;
    }
  }
  return !label_empty;
}

// The domain as the list keeps it: trimmed and in lower case.
std::string ListedForm(std::string_view word) {
  return mailformat::ascii::ToLowerCopy(mailformat::ascii::Trim(word));
}

platform::ControlReply AddDomains(store::TrustedDomainList& domains,
                                  const ParsedCommand& command) {
  std::vector<std::string> seen;
  auto check = [&](const std::string& word) -> std::optional<platform::ControlReply> {
    const std::string domain = ListedForm(word);
    if (domain.empty()) return Refused("pelrion: a trusted domain cannot be empty", kUsageExitCode);
    if (domain.size() > store::kMaxDomainLength) {
      return Refused("pelrion: '" + word + "' is longer than a trusted domain may be (" +
                         std::to_string(store::kMaxDomainLength) + " bytes)",
                     kUsageExitCode);
    }
    if (!IsDomainName(domain)) {
      return Refused("pelrion: '" + word + "' is not a domain name", kUsageExitCode);
    }
    if (domains.IsTrustedDomain(domain)) return Refused(store::DuplicateDomainText(domain));
    if (std::find(seen.begin(), seen.end(), domain) != seen.end()) return GivenTwice(word);
    seen.push_back(domain);
    return std::nullopt;
  };
  return CheckEveryWordThenChange(command.args, check, [&] {
    for (const std::string& domain : seen) domains.AddTrustedDomain(domain);
    return Succeeded();
  });
}

platform::ControlReply RemoveDomains(store::TrustedDomainList& domains,
                                     const ParsedCommand& command) {
  auto check = [&](const std::string& word) -> std::optional<platform::ControlReply> {
    if (domains.IsTrustedDomain(ListedForm(word))) return std::nullopt;
    return Refused("pelrion: '" + word + "' is not a trusted domain");
  };
  return CheckEveryWordThenChange(command.args, check, [&] {
    for (const std::string& word : command.args) domains.RemoveTrustedDomain(ListedForm(word));
    return Succeeded();
  });
}

platform::ControlReply ListDomains(const store::TrustedDomainList& domains,
                                   const ParsedCommand& command) {
  nlohmann::json list = nlohmann::json::array();
  std::string text;
  for (const std::string& domain : domains.Domains()) {
    list.push_back(JsonText(domain));
    text += TextRecord({domain});
  }
  return Succeeded(command.Has("--json") ? JsonOutput(list) : text);
}

}  // namespace

platform::ControlReply RunDomainCommand(CommandContext& context, const ParsedCommand& command) {
  store::TrustedDomainList& domains = *context.stores.trusted_domains;
  switch (command.id) {
    case CommandId::kDomainAdd:
      return AddDomains(domains, command);
    case CommandId::kDomainRemove:
      return RemoveDomains(domains, command);
    default:
      return ListDomains(domains, command);
  }
}

}  // namespace pelrion::app
