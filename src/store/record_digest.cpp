#include "store/record_digest.h"

#include <cstring>

namespace pelrion::store {

std::string RecordDigest(std::string_view stored) {
  crypto::Md5Digest digest = crypto::Md5Of(stored);
  return std::string(reinterpret_cast<const char*>(digest.data()), digest.size());
}

bool DigestMatches(std::string_view digest, std::string_view stored) {
  return digest.size() == kDigestSize && DigestIs(digest, crypto::Md5Of(stored));
}

bool DigestIs(std::string_view digest, const crypto::Md5Digest& computed) {
  return digest.size() == kDigestSize &&
         std::memcmp(digest.data(), computed.data(), kDigestSize) == 0;
}

std::string WithDigest(std::string_view stored) {
  std::string unit = RecordDigest(stored);
  unit.append(stored);
  return unit;
}

}  // namespace pelrion::store
