// Many digests at once must be exactly the digests taken one at a time, however the inputs'
// lengths mix (a lane that finishes takes the next input while the others go on) and however
// many inputs there are (a last round with idle lanes).
#include "crypto/md5_many.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace pelrion::crypto {
namespace {

std::string RandomBytes(std::mt19937& rng, std::size_t length) {
  std::string bytes(length, '\0');
  for (char& c : bytes) c = static_cast<char>(rng());
  return bytes;
}

// Md5Many over texts, each digest compared with Md5Of of the same text.
void ExpectSameAsOneByOne(const std::vector<std::string>& texts) {
  const std::vector<std::string_view> inputs(texts.begin(), texts.end());
  std::vector<Md5Digest> digests(inputs.size());
  Md5Many(inputs, digests);
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    EXPECT_EQ(digests[i], Md5Of(inputs[i]))
        << "input " << i << ", " << inputs[i].size() << " bytes";
  }
}

TEST(Md5ManyTest, EveryLengthAroundThePaddingBoundariesInOneCall) {
  std::mt19937 rng(1321);
  std::vector<std::string> texts;
  for (std::size_t length = 0; length <= 200; ++length) texts.push_back(RandomBytes(rng, length));
  for (std::size_t length : {1000u, 4095u, 4096u, 65537u}) {
    texts.push_back(RandomBytes(rng, length));
  }
  ExpectSameAsOneByOne(texts);
  // Longest first: the short inputs then come and go in lanes beside a long one.
  std::reverse(texts.begin(), texts.end());
  ExpectSameAsOneByOne(texts);
}

TEST(Md5ManyTest, AnyNumberOfInputsFillsAndEmptiesTheLanes) {
  std::mt19937 rng(7);
  for (std::size_t count : {0u, 1u, 2u, 7u, 8u, 9u, 15u, 16u, 17u, 100u}) {
    SCOPED_TRACE("count " + std::to_string(count));
    std::vector<std::string> texts;
    for (std::size_t i = 0; i < count; ++i) texts.push_back(RandomBytes(rng, 36));
    ExpectSameAsOneByOne(texts);
  }
}

TEST(Md5ManyTest, KnownDigestsAndRepeatedInputs) {
  const std::vector<std::string_view> inputs = {"", "abc", "abc", "message digest", ""};
  std::vector<Md5Digest> digests(inputs.size());
  Md5Many(inputs, digests);
  const Md5Digest empty = {0xd4, 0x1d, 0x8c, 0xd9, 0x8f, 0x00, 0xb2, 0x04,
                           0xe9, 0x80, 0x09, 0x98, 0xec, 0xf8, 0x42, 0x7e};
  const Md5Digest abc = {0x90, 0x01, 0x50, 0x98, 0x3c, 0xd2, 0x4f, 0xb0,
                         0xd6, 0x96, 0x3f, 0x7d, 0x28, 0xe1, 0x7f, 0x72};
  EXPECT_EQ(digests[0], empty);
  EXPECT_EQ(digests[1], abc);
  EXPECT_EQ(digests[2], abc);
  EXPECT_EQ(digests[4], empty);
}

}  // namespace
}  // namespace pelrion::crypto
