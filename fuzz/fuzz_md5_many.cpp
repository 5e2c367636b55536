// Md5Many on inputs cut from the fuzz input at lengths it chooses (each piece: a length byte,
// times three so that pieces span several blocks, then that many bytes or the rest): every
// digest is the one Md5Of gives, whatever the mix of lengths and the number of pieces.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "crypto/md5_many.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace pelrion::crypto;
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::vector<std::string_view> inputs;
  while (!bytes.empty()) {
    const std::size_t wanted = std::size_t{static_cast<unsigned char>(bytes[0])} * 3;
    const std::size_t length = std::min(wanted, bytes.size() - 1);
    inputs.push_back(bytes.substr(1, length));
    bytes.remove_prefix(1 + length);
  }
  std::vector<Md5Digest> digests(inputs.size());
  Md5Many(inputs, digests);
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    if (digests[i] != Md5Of(inputs[i])) std::abort();
  }
  return 0;
}
