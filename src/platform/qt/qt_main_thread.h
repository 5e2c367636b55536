// The main-thread port on the Qt event loop: calls from other threads wait in a queue of our
// own and an eventfd that the loop watches wakes the main thread to run them; the caller
// blocks until its call ran. The hand-over goes through a standard mutex and condition
// variable, not Qt's queued connections, so ThreadSanitizer sees it (Qt is not built for it).
// Timers are QTimers. Construct it on the main thread after the QCoreApplication/QApplication.
#pragma once

#include <condition_variable>
#include <deque>
#include <exception>
#include <map>
#include <memory>
#include <mutex>

#include "platform/main_thread.h"

class QObject;
class QSocketNotifier;
class QTimer;

namespace pelrion::platform {

class QtMainThread : public MainThread {
 public:
  QtMainThread();
  ~QtMainThread() override;
  QtMainThread(const QtMainThread&) = delete;
  QtMainThread& operator=(const QtMainThread&) = delete;

  using MainThread::Call;
  void Call(std::function<void()> fn) override;
  // Timers may be set and killed from any thread; the change is made on the main thread.
  void SetTimer(int id, int period_ms, std::function<void()> fn) override;
  void KillTimer(int id) override;
  // Processes pending events (queued calls, timers, repaints) except user input; no-op off
  // the main thread.
  void PumpPending() override;
  // Runs the event loop without user input: input from the window system stays queued, and
  // input events posted or sent meanwhile are held and posted again when the wait ends.
  bool WaitServing(const std::function<bool()>& ended,
                   std::optional<std::chrono::milliseconds> deadline = std::nullopt) override;
  bool IsMainThread() const override;

 private:
  struct Request {
    std::function<void()>* fn;
    std::exception_ptr error;
    bool done = false;
  };

  // Runs the queued calls (main thread), each once, in arrival order.
  void ServeQueued();

  std::unique_ptr<QObject> context_;  // lives on the main thread; parent of the timers
  std::map<int, QTimer*> timers_;     // main thread only; children of context_
  const int wake_fd_;                 // eventfd written once per queued call
  std::unique_ptr<QSocketNotifier> wake_;
  std::mutex mutex_;
  std::condition_variable served_;  // a request was done
  std::deque<std::shared_ptr<Request>> queue_;
};

}  // namespace pelrion::platform
