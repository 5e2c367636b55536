// A file opened read-only by descriptor and closed when the holder leaves scope, for readers
// that read at explicit positions (pread) or in large pieces without stdio's buffer.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <string>

namespace pelrion::platform {

class ReadOnlyFile {
 public:
  explicit ReadOnlyFile(const std::string& path)
      : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}
  ~ReadOnlyFile() {
    if (fd_ >= 0) ::close(fd_);
  }
  ReadOnlyFile(const ReadOnlyFile&) = delete;
  ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;

  bool is_open() const { return fd_ >= 0; }
  int fd() const { return fd_; }  // -1 when the file could not be opened

 private:
  int fd_;
};

}  // namespace pelrion::platform
