// Shared test scaffolding for the store tests: a private temporary folder, whole-file reads
// and writes, hand-built little-endian fields and record files for expected layouts, and runs
// of the pelrion-db tool.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/main_thread.h"
#include "platform/registry.h"
#include "store/folders_view.h"
#include "store/held_messages.h"
#include "store/listener_control.h"
#include "store/status_notices.h"
#include "support/files.h"
#include "support/run_command.h"
#include "support/temp_dir.h"

namespace pelrion::store::testing {

// A fresh directory under $TMPDIR, removed with everything in it on destruction.
class TempDir {
 public:
  const std::string& path() const { return dir_.path(); }
  std::string File(std::string_view name) const { return dir_.path() + "/" + std::string(name); }

 private:
  test_support::TempDir dir_;
};

// Neighbours of the tables that a test does not watch: the constructing thread as main
// thread, and ports that start nothing, show nothing and hold nothing. Declare it before
// the tables so that it outlives them.
struct QuietPorts {
  platform::PlainMainThread main_thread;
  NoListenerControl listener_control;
  NoStatusNotices notices;
  HeldMessages held;
  NoFoldersView view;
  platform::MemoryRegistry registry;
};

using test_support::FileExists;
using test_support::ReadFile;
using test_support::WriteFile;

// Four bytes, least significant first (built independently of the code under test).
std::string Le32(std::uint32_t value);
// The same four bytes appended to out.
void Le32(std::string& out, std::uint32_t value);
// The same four bytes written over bytes[offset, offset + 4).
void PutU32(std::string& bytes, std::size_t offset, std::uint32_t v);
// The 16 raw MD5 bytes of data.
std::string Md5Raw(std::string_view data);
// A text[size] field: text then zero fill.
std::string TextFieldBytes(std::string_view text, std::size_t size);
// One unit of a record file: the record's 16 raw MD5 bytes, then the record.
std::string RecordUnit(std::string_view record);
// A whole record file: the version byte, then one unit per record.
std::string RecordFileBytes(char version, const std::vector<std::string>& records);

// Runs the pelrion-db executable with args (its error output dropped).
test_support::RunResult RunTool(const std::string& args);

// What the fatal database error prints, as a death-test pattern.
inline constexpr char kDatabaseText[] = "Critical error on database access\\.";

}  // namespace pelrion::store::testing
