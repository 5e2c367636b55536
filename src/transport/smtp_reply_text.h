// Reading SMTP reply lines: whether more lines follow, and the keyword an EHLO reply line
// announces. Shared by the sending worker and the relay in front of the mail program.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace pelrion::transport {

// A longer reply line from a server is a refusal rather than unbounded memory.
inline constexpr std::size_t kSmtpReplyLineLimit = 64 * 1024;

// True when the fourth character is '-': another line of the same reply follows.
constexpr bool IsContinuedReply(std::string_view line) {
  return line.size() > 3 && line[3] == '-';
}

// The first word after the code of an EHLO reply line ("250-SIZE 1000" gives "SIZE"), or empty.
std::string_view EhloKeyword(std::string_view line);

// True when the EHLO reply line announces keyword (ASCII case ignored).
bool AnnouncesKeyword(std::string_view line, std::string_view keyword);

// An enhanced status code (RFC 3463): "5.7.1" is class 5, subject 7, detail 1.
struct EnhancedStatus {
  int status_class = 0;
  int subject = 0;
  int detail = 0;
};

// The enhanced status code that opens the text after a reply's code and separator ("550 5.1.1
// no such user"), or none. RFC 3463 section 2: the class is 2, 4 or 5, subject and detail are
// 1 to 3 digits each, and the code ends the line or a space follows it. Anything else is read as
// no enhanced code, never as a number that does not fit.
std::optional<EnhancedStatus> EnhancedStatusOf(std::string_view line);

}  // namespace pelrion::transport
