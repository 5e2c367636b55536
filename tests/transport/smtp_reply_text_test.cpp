// Reading the enhanced status code of an SMTP reply line: the codes servers send, and lines
// that only look like one, which must read as no code rather than as a number that overflows.
#include "transport/smtp_reply_text.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

namespace pelrion::transport {
namespace {

struct StatusCase {
  const char* name;
  std::string line;
  std::optional<EnhancedStatus> expected;
};

void PrintTo(const StatusCase& row, std::ostream* out) { *out << row.name; }

std::string Shown(const std::optional<EnhancedStatus>& status) {
  if (!status) return "none";
  return std::to_string(status->status_class) + "." + std::to_string(status->subject) + "." +
         std::to_string(status->detail);
}

class EnhancedStatusTest : public ::testing::TestWithParam<StatusCase> {};

TEST_P(EnhancedStatusTest, ReadsOnlyWellFormedCodes) {
  const StatusCase& row = GetParam();
  std::optional<EnhancedStatus> got;
  ASSERT_NO_THROW(got = EnhancedStatusOf(row.line));
  EXPECT_EQ(Shown(got), Shown(row.expected)) << row.line;
}

const StatusCase kStatusCases[] = {
    {"UnknownUser", "550 5.1.1 no such user", EnhancedStatus{5, 1, 1}},
    {"RelayDenied", "554 5.7.1 <x>: Relay access denied", EnhancedStatus{5, 7, 1}},
    {"ContinuedLine", "250-2.0.0 fine", EnhancedStatus{2, 0, 0}},
    {"ThreeDigitFields", "452 4.123.999 busy", EnhancedStatus{4, 123, 999}},
    {"CodeEndsTheLine", "550 5.2.2", EnhancedStatus{5, 2, 2}},
    {"TabAfterTheCode", "550 5.2.2\tfull", EnhancedStatus{5, 2, 2}},
    {"NoEnhancedCode", "550 no such user", std::nullopt},
    {"Empty", "", std::nullopt},
    {"CodeOnly", "550", std::nullopt},
    {"OverlongSubject", "550 5.99999999999.1 no such user", std::nullopt},
    {"OverlongDetail", "550 5.1.99999999999999999999 no such user", std::nullopt},
    {"FourDigitSubject", "550 5.1000.1 x", std::nullopt},
    {"TwoDigitClass", "550 55.1.1 x", std::nullopt},
    {"UnknownClass", "550 3.1.1 x", std::nullopt},
    {"SignedSubject", "550 5.-1.1 x", std::nullopt},
    {"MissingDetail", "550 5.1. x", std::nullopt},
    {"MissingSubject", "550 5..1 x", std::nullopt},
    {"TextRightAfterTheCode", "550 5.1.1x", std::nullopt},
    {"FourthField", "550 5.1.1.1 x", std::nullopt},
};

INSTANTIATE_TEST_SUITE_P(Lines, EnhancedStatusTest, ::testing::ValuesIn(kStatusCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace pelrion::transport
