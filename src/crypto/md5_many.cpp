#include "crypto/md5_many.h"

#include <cstdint>
#include <cstring>
#include <utility>

#include "crypto/md5_constants.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define PELRION_MD5_LANES 1
#endif

namespace pelrion::crypto {
namespace {

void Md5OneByOne(std::span<const std::string_view> inputs, std::span<Md5Digest> digests) {
  for (std::size_t i = 0; i < inputs.size(); ++i) digests[i] = Md5Of(inputs[i]);
}

#ifdef PELRION_MD5_LANES

// Blocks of an input of `size` bytes once padded: the data, a 0x80 byte, zeros, and the
// 8-byte bit length ending the last block.
std::size_t PaddedBlockCount(std::size_t size) { return (size + 8) / 64 + 1; }

// Block `index` of the padded input: a block of the data itself, or one built in scratch
// where the data ends or the padding lies.
const std::uint8_t* PaddedBlock(std::string_view input, std::size_t index,
                                std::uint8_t (&scratch)[64]) {
  const std::size_t start = index * 64;
  if (start + 64 <= input.size()) {
    return reinterpret_cast<const std::uint8_t*>(input.data()) + start;
  }
  std::memset(scratch, 0, sizeof scratch);
  if (start < input.size()) std::memcpy(scratch, input.data() + start, input.size() - start);
  if (start <= input.size()) scratch[input.size() - start] = 0x80;
  if (index + 1 == PaddedBlockCount(input.size())) {
    const std::uint64_t bits = static_cast<std::uint64_t>(input.size()) * 8;
    for (int i = 0; i < 8; ++i) scratch[56 + i] = static_cast<std::uint8_t>(bits >> (8 * i));
  }
  return scratch;
}

// Two register sets of eight lanes each: a step waits for the step before it, so the two
// sets' steps overlap in the processor where one set's alone would leave it idle.
constexpr int kSetLanes = 8;
constexpr int kLanes = 2 * kSetLanes;

#define PELRION_AVX2 __attribute__((target("avx2"), always_inline)) inline

// Lane i of word j of the result is word j of blocks[i]: two 8x8 transposes of 32-bit words.
PELRION_AVX2 void LoadTransposed(const std::uint8_t* const* blocks, __m256i (&x)[16]) {
  for (int half = 0; half < 2; ++half) {
    __m256i r[kSetLanes];
    for (int i = 0; i < kSetLanes; ++i) {
      r[i] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(blocks[i] + 32 * half));
    }
    __m256i t[kSetLanes], u[kSetLanes];
    for (int i = 0; i < kSetLanes; i += 2) {
      t[i] = _mm256_unpacklo_epi32(r[i], r[i + 1]);
      t[i + 1] = _mm256_unpackhi_epi32(r[i], r[i + 1]);
    }
    for (int i = 0; i < kSetLanes; i += 4) {
      u[i] = _mm256_unpacklo_epi64(t[i], t[i + 2]);
      u[i + 1] = _mm256_unpackhi_epi64(t[i], t[i + 2]);
      u[i + 2] = _mm256_unpacklo_epi64(t[i + 1], t[i + 3]);
      u[i + 3] = _mm256_unpackhi_epi64(t[i + 1], t[i + 3]);
    }
    for (int i = 0; i < 4; ++i) {
      x[8 * half + i] = _mm256_permute2x128_si256(u[i], u[i + 4], 0x20);
      x[8 * half + i + 4] = _mm256_permute2x128_si256(u[i], u[i + 4], 0x31);
    }
  }
}

// The scalar step of md5.cpp, on eight lanes.
template <int I>
PELRION_AVX2 void Step8(__m256i& a, __m256i b, __m256i c, __m256i d, const __m256i (&x)[16]) {
  __m256i f;
  int g;
  if constexpr (I < 16) {
    f = _mm256_xor_si256(d, _mm256_and_si256(b, _mm256_xor_si256(c, d)));
    g = I;
  } else if constexpr (I < 32) {
    f = _mm256_xor_si256(c, _mm256_and_si256(d, _mm256_xor_si256(b, c)));
    g = (5 * I + 1) % 16;
  } else if constexpr (I < 48) {
    f = _mm256_xor_si256(_mm256_xor_si256(b, c), d);
    g = (3 * I + 5) % 16;
  } else {
    f = _mm256_xor_si256(c, _mm256_or_si256(b, _mm256_xor_si256(d, _mm256_set1_epi32(-1))));
    g = (7 * I) % 16;
  }
  const __m256i constant = _mm256_set1_epi32(static_cast<int>(kMd5Sine[I]));
  __m256i sum = _mm256_add_epi32(_mm256_add_epi32(a, f), _mm256_add_epi32(constant, x[g]));
  sum = _mm256_or_si256(_mm256_slli_epi32(sum, kMd5Shift[I]),
                        _mm256_srli_epi32(sum, 32 - kMd5Shift[I]));
  a = _mm256_add_epi32(b, sum);
}

// Step I on both register sets (written out: the sets' words must stay in registers).
template <int I>
PELRION_AVX2 void StepBoth(__m256i (&s)[4], __m256i (&t)[4], const __m256i (&x)[16],
                           const __m256i (&y)[16]) {
  constexpr int a = (4 - I % 4) % 4, b = (5 - I % 4) % 4, c = (6 - I % 4) % 4,
                d = (7 - I % 4) % 4;
  Step8<I>(s[a], s[b], s[c], s[d], x);
  Step8<I>(t[a], t[b], t[c], t[d], y);
}

template <int... I>
PELRION_AVX2 void AllSteps(__m256i (&s)[4], __m256i (&t)[4], const __m256i (&x)[16],
                           const __m256i (&y)[16], std::integer_sequence<int, I...>) {
  (StepBoth<I>(s, t, x, y), ...);
}

// One block for each lane; state[w][i] is word w of lane i's state.
__attribute__((target("avx2"))) void Transform(std::uint32_t (&state)[4][kLanes],
                                               const std::uint8_t* const (&blocks)[kLanes]) {
  __m256i x[2][16];
  __m256i start[2][4], s[2][4];
  for (int set = 0; set < 2; ++set) {
    LoadTransposed(blocks + set * kSetLanes, x[set]);
    for (int w = 0; w < 4; ++w) {
      start[set][w] =
          _mm256_loadu_si256(reinterpret_cast<const __m256i*>(state[w] + set * kSetLanes));
      s[set][w] = start[set][w];
    }
  }
  AllSteps(s[0], s[1], x[0], x[1], std::make_integer_sequence<int, 64>{});
  for (int set = 0; set < 2; ++set) {
    for (int w = 0; w < 4; ++w) {
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(state[w] + set * kSetLanes),
                          _mm256_add_epi32(start[set][w], s[set][w]));
    }
  }
  _mm256_zeroupper();
}

// Each lane takes the next input when its input is done; a lane with none left runs on an
// idle block whose result nobody reads.
class Lanes {
 public:
  Lanes(std::span<const std::string_view> inputs, std::span<Md5Digest> digests)
      : inputs_(inputs), digests_(digests) {
    for (int lane = 0; lane < kLanes; ++lane) TakeNext(lane);
  }

  void Run() {
    static constexpr std::uint8_t kIdle[64] = {};
    while (busy_ > 0) {
      const std::uint8_t* blocks[kLanes];
      for (int lane = 0; lane < kLanes; ++lane) {
        const Lane& at = lanes_[lane];
        blocks[lane] =
            at.busy ? PaddedBlock(inputs_[at.input], at.block, scratch_[lane]) : kIdle;
      }
      Transform(state_, blocks);
      for (int lane = 0; lane < kLanes; ++lane) Advance(lane);
    }
  }

 private:
  struct Lane {
    bool busy = false;
    std::size_t input = 0;
    std::size_t block = 0;
    std::size_t blocks = 0;
  };

  void TakeNext(int lane) {
    if (next_ == inputs_.size()) {
      lanes_[lane].busy = false;
      return;
    }
    lanes_[lane] = {true, next_, 0, PaddedBlockCount(inputs_[next_].size())};
    ++next_;
    ++busy_;
    for (int w = 0; w < 4; ++w) state_[w][lane] = kMd5Initial[w];
  }

  void Advance(int lane) {
    Lane& at = lanes_[lane];
    if (!at.busy || ++at.block < at.blocks) return;
    Md5Digest& digest = digests_[at.input];
    for (int w = 0; w < 4; ++w) {
      for (int j = 0; j < 4; ++j) {
        digest[w * 4 + j] = static_cast<std::uint8_t>(state_[w][lane] >> (8 * j));
      }
    }
    --busy_;
    TakeNext(lane);
  }

  std::span<const std::string_view> inputs_;
  std::span<Md5Digest> digests_;
  std::size_t next_ = 0;
  int busy_ = 0;
  Lane lanes_[kLanes];
  std::uint32_t state_[4][kLanes] = {};
  std::uint8_t scratch_[kLanes][64] = {};
};

bool HasLanes() {
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}

#endif

}  // namespace

void Md5Many(std::span<const std::string_view> inputs, std::span<Md5Digest> digests) {
#ifdef PELRION_MD5_LANES
  if (inputs.size() > 1 && HasLanes()) {
    Lanes(inputs, digests).Run();
    return;
  }
#endif
  Md5OneByOne(inputs, digests);
}

}  // namespace pelrion::crypto
