#include "transport/smtp_reply_text.h"

#include <charconv>
#include <system_error>

#include "mailformat/ascii.h"

namespace pelrion::transport {
namespace {

constexpr bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// Reads 1 to max_digits decimal digits from the front of text and drops them; false when there
// are none or too many, so the value always fits.
bool TakeNumber(std::string_view& text, std::size_t max_digits, int& value) {
  std::size_t digits = 0;
  while (digits < text.size() && IsDigit(text[digits])) ++digits;
  if (digits == 0 || digits > max_digits) return false;
  const auto result = std::from_chars(text.data(), text.data() + digits, value);
  if (result.ec != std::errc{}) return false;
  text.remove_prefix(digits);
  return true;
}

// Drops the expected character from the front of text; false when another one is there.
bool TakeChar(std::string_view& text, char expected) {
  if (text.empty() || text.front() != expected) return false;
  text.remove_prefix(1);
  return true;
}

}  // namespace

std::string_view EhloKeyword(std::string_view line) {
  if (line.size() <= 4) return {};
  const std::string_view rest = mailformat::ascii::Trim(line.substr(4));
  std::size_t end = 0;
  while (end < rest.size() && !mailformat::ascii::IsSpace(rest[end])) ++end;
  return rest.substr(0, end);
}

bool AnnouncesKeyword(std::string_view line, std::string_view keyword) {
  return mailformat::ascii::EqualsIgnoreCase(EhloKeyword(line), keyword);
}

std::optional<EnhancedStatus> EnhancedStatusOf(std::string_view line) {
  if (line.size() <= 4) return std::nullopt;
  std::string_view rest = line.substr(4);
  EnhancedStatus status;
  if (!TakeNumber(rest, 1, status.status_class) || !TakeChar(rest, '.') ||
      !TakeNumber(rest, 3, status.subject) || !TakeChar(rest, '.') ||
      !TakeNumber(rest, 3, status.detail)) {
    return std::nullopt;
  }
  const bool known_class =
      status.status_class == 2 || status.status_class == 4 || status.status_class == 5;
  if (!known_class || !(rest.empty() || mailformat::ascii::IsSpace(rest.front()))) {
    return std::nullopt;
  }
  return status;
}

}  // namespace pelrion::transport
