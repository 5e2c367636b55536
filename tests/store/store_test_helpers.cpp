#include "store/store_test_helpers.h"

#include "crypto/md5.h"

#ifndef PELRION_DB_BIN
#error "PELRION_DB_BIN must name the pelrion-db executable"
#endif

namespace pelrion::store::testing {

std::string Le32(std::uint32_t value) {
  std::string out;
  out.push_back(static_cast<char>(value & 0xFF));
  out.push_back(static_cast<char>((value >> 8) & 0xFF));
  out.push_back(static_cast<char>((value >> 16) & 0xFF));
  out.push_back(static_cast<char>((value >> 24) & 0xFF));
  return out;
}

void Le32(std::string& out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

void PutU32(std::string& bytes, std::size_t offset, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) bytes[offset + i] = static_cast<char>(v >> (8 * i));
}

std::string Md5Raw(std::string_view data) {
  crypto::Md5Digest digest = crypto::Md5Of(data);
  return std::string(reinterpret_cast<const char*>(digest.data()), digest.size());
}

std::string TextFieldBytes(std::string_view text, std::size_t size) {
  std::string field(text);
  field.resize(size, '\0');
  return field;
}

std::string RecordUnit(std::string_view record) {
  return Md5Raw(record) + std::string(record);
}

std::string RecordFileBytes(char version, const std::vector<std::string>& records) {
  std::string bytes(1, version);
  for (const std::string& record : records) bytes += RecordUnit(record);
  return bytes;
}

test_support::RunResult RunTool(const std::string& args) {
  return test_support::RunCommand(std::string(PELRION_DB_BIN) + " " + args + " 2>/dev/null");
}

}  // namespace pelrion::store::testing
