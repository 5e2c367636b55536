// pelrion: the GUI when a display is available, the headless proxy otherwise (--headless
// forces it); given a command word, it sends that command to the running copy instead.
// Exit codes: 0 normal end, 1 failed start, FatalStop or a second copy; commands: see
// pelrion --help. This command links no Qt: running the proxy, it becomes the desktop or
// the headless program installed beside it (see program_launch.h).
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "app/command_client.h"
#include "app/program_launch.h"
#include "app/run_options.h"

namespace {

// A display server, or a Qt platform chosen explicitly (offscreen, vnc, ...), gives the
// program a screen for its windows.
bool HasDisplay() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
    const char* value = std::getenv(name);
    if (value && *value) return true;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace pelrion;
  const app::RunOptions options =
      app::ParseRunOptions(std::vector<std::string>(argv + 1, argv + argc));
  switch (options.mode) {
    case app::RunMode::kHelp:
      std::cout << app::HelpText();
      return 0;
    case app::RunMode::kVersion:
      std::cout << app::VersionText();
      return 0;
    case app::RunMode::kUsage:
      std::cerr << options.error << std::endl;
      return 2;
    case app::RunMode::kCommand:
      return app::RunCommandLine(options.words, std::cin, std::cout, std::cerr);
    case app::RunMode::kRun:
      break;
  }
  std::cerr << app::ExecProgram(options.headless || !HasDisplay(), argv) << std::endl;
  return 1;
}
