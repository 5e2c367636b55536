// The proxy's run from start-up to shutdown, shared by the desktop and the headless
// programs; what differs between them (the Qt application object, how questions are asked,
// the main window) comes from a ProgramFront.
#pragma once

namespace pelrion::platform {
class Dialogs;
}

namespace pelrion::app {

struct Application;

class ProgramFront {
 public:
  virtual ~ProgramFront() = default;
  virtual bool headless() const = 0;
  // Makes the Qt application object, which the front keeps (and destroys last); argc must
  // outlive it.
  virtual void StartQt(int& argc, char** argv) = 0;
  // Made by StartQt, after the Qt application object.
  virtual platform::Dialogs& dialogs() = 0;
  // Before start-up, with the application made; Started after a successful start-up,
  // Stopping when the event loop has ended, Finish once shutdown is done (or start-up failed),
  // before the application is destroyed. Release after that, when start-up failed: after a
  // normal end the process exits with everything in place.
  virtual void Attach(Application&) {}
  virtual void Started() {}
  virtual void Stopping() {}
  virtual void Finish() {}
  virtual void Release() {}
};

// Starts the program and runs it until SIGTERM, SIGINT or the "stop" command. Returns the
// exit code when the start failed; after a run it ends the process itself, with code 0.
int RunProgram(int& argc, char** argv, ProgramFront& front);

}  // namespace pelrion::app
