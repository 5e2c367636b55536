#include "crypto/md5.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <utility>

#include "crypto/md5_constants.h"

namespace pelrion::crypto {

Md5::Md5() : state_{kMd5Initial[0], kMd5Initial[1], kMd5Initial[2], kMd5Initial[3]} {}

namespace {

// Step i of RFC 1321 section 3.4 on the state words a, b, c, d as that step names them.
// Every step is its own instantiation, so the compiler sees constant shifts, constants and
// word indices, and the four words stay in registers: this runs about twice as fast as a
// loop over the steps, and every stored record's digest is checked at each start.
template <int I>
inline void Step(std::uint32_t& a, std::uint32_t b, std::uint32_t c, std::uint32_t d,
                 const std::uint32_t* x) {
  std::uint32_t f;
  int g;
  if constexpr (I < 16) {
    f = d ^ (b & (c ^ d));  // (b & c) | (~b & d)
    g = I;
  } else if constexpr (I < 32) {
    f = c ^ (d & (b ^ c));  // (b & d) | (c & ~d)
    g = (5 * I + 1) % 16;
  } else if constexpr (I < 48) {
    f = b ^ c ^ d;
    g = (3 * I + 5) % 16;
  } else {
    f = c ^ (b | ~d);
    g = (7 * I) % 16;
  }
  a = b + std::rotl(a + f + kMd5Sine[I] + x[g], kMd5Shift[I]);
}

// The words rotate by one place each step: step i updates word (4 - i % 4) % 4.
template <int... I>
inline void AllSteps(std::uint32_t (&s)[4], const std::uint32_t* x,
                     std::integer_sequence<int, I...>) {
  (Step<I>(s[(4 - I % 4) % 4], s[(5 - I % 4) % 4], s[(6 - I % 4) % 4], s[(7 - I % 4) % 4], x),
   ...);
}

}  // namespace

void Md5::Transform(const std::uint8_t block[64]) {
  std::uint32_t x[16];
  for (int i = 0; i < 16; ++i) {
    x[i] = std::uint32_t{block[i * 4]} | (std::uint32_t{block[i * 4 + 1]} << 8) |
           (std::uint32_t{block[i * 4 + 2]} << 16) | (std::uint32_t{block[i * 4 + 3]} << 24);
  }
  std::uint32_t s[4] = {state_[0], state_[1], state_[2], state_[3]};
  AllSteps(s, x, std::make_integer_sequence<int, 64>{});
  state_[0] += s[0];
  state_[1] += s[1];
  state_[2] += s[2];
  state_[3] += s[3];
}

void Md5::Update(const void* data, std::size_t size) {
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  std::size_t used = static_cast<std::size_t>(length_ % 64);
  length_ += size;
  if (used != 0) {
    std::size_t take = std::min(size, 64 - used);
    std::memcpy(buffer_.data() + used, bytes, take);
    bytes += take;
    size -= take;
    if (used + take < 64) return;
    Transform(buffer_.data());
  }
  for (; size >= 64; bytes += 64, size -= 64) Transform(bytes);
  if (size != 0) std::memcpy(buffer_.data(), bytes, size);
}

Md5Digest Md5::Final() {
  // RFC 1321 sections 3.1-3.2: a 0x80 byte, zeros up to 56 mod 64, then the bit length.
  std::uint64_t bit_length = length_ * 8;
  std::uint8_t pad[72] = {0x80};
  std::size_t used = static_cast<std::size_t>(length_ % 64);
  std::size_t pad_size = (used < 56 ? 56 : 120) - used;
  for (int i = 0; i < 8; ++i) pad[pad_size + i] = static_cast<std::uint8_t>(bit_length >> (8 * i));
  Update(pad, pad_size + 8);

  Md5Digest digest;
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) digest[i * 4 + j] = static_cast<std::uint8_t>(state_[i] >> (8 * j));
  }
  return digest;
}

Md5Digest Md5Of(const void* data, std::size_t size) {
  Md5 md5;
  md5.Update(data, size);
  return md5.Final();
}

}  // namespace pelrion::crypto
