#include "app/run_program.h"

#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <memory>
#include <new>
#include <string>

#include <QCoreApplication>

#include "app/application.h"
#include "app/headless_view.h"
#include "app/program_launch.h"
#include "app/quit_on_signal.h"
#include "app/shutdown.h"
#include "app/startup.h"
#include "platform/dialogs.h"
#include "platform/fatal_stop.h"
#include "platform/folders.h"
#include "platform/qt/qt_main_thread.h"
#include "platform/random.h"
#include "platform/registry.h"
#include "platform/single_instance.h"
#include "transport/process_setup.h"

namespace pelrion::app {
namespace {

constexpr int kHeapGrowthStep = 64 << 20;

std::string RegistryPath() {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  std::string base;
  if (config && *config) {
    base = config;
  } else {
    const char* home = std::getenv("HOME");
    base = std::string(home ? home : "") + "/.config";
  }
  return base + "/Pelrion/registry.reg";
}

}  // namespace

int RunProgram(int& argc, char** argv, ProgramFront& front) {
  // The heap's tunable was for this process only (read as it started).
  ForgetLauncherTunables();
  // Process-wide: must come before any thread exists, so every thread inherits it.
  transport::PrepareProcessForNetwork();

  // A second copy on the same data ends at once, before it shows anything. The lock is
  // retried, and the database folder's taken, once start-up has resolved the folders.
  platform::SingleInstance instance;
  if (instance.LockFolder(platform::DataFolderPath()) == platform::LockOutcome::kTakenByAnother) {
    std::cerr << "Pelrion is already running." << std::endl;
    return 1;
  }
  platform::SeedRandFromClock();
  // Loading the stores allocates some hundred thousand records at once: the heap grows in
  // large steps instead of asking the kernel for more memory hundreds of times. Only memory
  // that is used becomes resident.
  mallopt(M_TOP_PAD, kHeapGrowthStep);
  // Any failed allocation anywhere ends the program the one documented way.
  std::set_new_handler([] { platform::FatalStop(platform::kInsufficientMemory); });

  front.StartQt(argc, argv);
  platform::Dialogs& dialogs = front.dialogs();
  // FatalStop can happen anywhere, so it finds the dialogs through the process-wide port.
  platform::SetDialogs(&dialogs);
  platform::QtMainThread main_thread;
  // Installed before start-up so that a signal during it still ends the program in order.
  QuitOnSignal quit_on_signal;

  platform::FileRegistry registry(RegistryPath());
  // A settings file that exists but cannot be read is kept as it is, not started over empty.
  if (auto error = registry.LoadError()) {
    dialogs.MessageBox(*error, "Pelrion", platform::DialogIcon::kStop,
                       platform::DialogButtons::kOk);
    return 1;
  }
  HeadlessView view(std::cerr);
  auto application = std::make_unique<Application>(registry, main_thread, dialogs);
  application->instance = std::move(instance);
  application->headless = front.headless();
  application->view = &view;
  // exit, not quit: nothing is asked on the way out (see QuitOnSignal), and any dialog open
  // when the "stop" command or the tray's Exit arrives simply ends.
  application->request_quit = [] { QCoreApplication::exit(0); };
  // With a display the main window shows the cycle and lists the folders instead.
  front.Attach(*application);
  if (!StartupMain(*application)) {
    front.Finish();
    application.reset();
    front.Release();
    return 1;
  }
  front.Started();

  QCoreApplication::exec();
  front.Stopping();
  if (!Shutdown(*application)) {
    // A thread outlived its wait and may still use the stores: end here, leaving them as they
    // are (every change was written when it happened) instead of taking them apart under it.
    std::cerr << "Pelrion ended while a transfer was still stopping." << std::endl;
    std::fflush(nullptr);
    _exit(0);
  }
  front.Finish();
  // Everything is written and every thread has ended: what is left is memory, and taking a
  // store of a hundred thousand records apart one by one would only delay the exit.
  std::fflush(nullptr);
  _exit(0);
}

}  // namespace pelrion::app
