// The MD5 digests of many independent inputs at once. A load checks one digest per stored
// record and per heap blob, each only a few blocks long: one digest at a time, every step
// waits for the one before it. Where the processor has AVX2, sixteen inputs go through the
// steps side by side in the lanes of two register sets instead.
#pragma once

#include <span>
#include <string_view>

#include "crypto/md5.h"

namespace pelrion::crypto {

// digests[i] = Md5Of(inputs[i]) for every i; digests holds at least inputs.size() entries.
void Md5Many(std::span<const std::string_view> inputs, std::span<Md5Digest> digests);

}  // namespace pelrion::crypto
