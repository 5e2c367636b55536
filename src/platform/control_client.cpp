#include "platform/control_client.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

namespace pelrion::platform {
namespace {

// Closes the descriptor when the command is done, whichever way it ends.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

bool NobodyListens(int error) { return error == ENOENT || error == ECONNREFUSED; }

// A socket connected to address, or -1 with errno set.
int Connect(const sockaddr_un& address) {
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) return fd;
  const int error = errno;
  close(fd);
  errno = error;
  return -1;
}

// Connect, tried again every millisecond while nobody listens, until wait has passed.
int ConnectWaiting(const sockaddr_un& address, std::chrono::milliseconds wait) {
  const auto deadline = std::chrono::steady_clock::now() + wait;
  for (;;) {
    const int fd = Connect(address);
    if (fd >= 0 || !NobodyListens(errno) || std::chrono::steady_clock::now() >= deadline) {
      return fd;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

}  // namespace

int RunControlCommand(const std::string& socket_path, const ControlRequest& request,
                      std::ostream& out, std::ostream& err,
                      std::chrono::milliseconds wait_for_program) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (socket_path.size() >= sizeof address.sun_path) {
    err << "The control socket path " << socket_path << " is too long.\n";
    return 1;
  }
  std::memcpy(address.sun_path, socket_path.c_str(), socket_path.size() + 1);
  const FileDescriptor fd(ConnectWaiting(address, wait_for_program));
  if (fd.get() < 0) {
    if (NobodyListens(errno)) {
      err << "Pelrion is not running.\n";
      return kNoInstanceExitCode;
    }
    err << "Cannot reach the running Pelrion at " << socket_path << ": " << std::strerror(errno)
        << ".\n";
    return 1;
  }
  // A refused request is answered before the whole of it was read; the answer still counts
  // even when sending the rest then fails.
  SendAll(fd.get(), EncodeControlRequest(request));
  shutdown(fd.get(), SHUT_WR);
  ControlReply reply;
  if (ReadControlReply(fd.get(), reply) != ControlReadOutcome::kRead) {
    err << "Pelrion ended the connection without an answer.\n";
    return 1;
  }
  out << reply.output << std::flush;
  err << reply.errors << std::flush;
  return reply.exit_code;
}

}  // namespace pelrion::platform
