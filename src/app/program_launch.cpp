#include "app/program_launch.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/autostart.h"

namespace pelrion::app {

std::optional<std::string> BesideExecutable(std::string_view executable_path,
                                            std::string_view name) {
  const std::size_t slash = executable_path.rfind('/');
  if (slash == std::string_view::npos) return std::nullopt;
  std::string path(executable_path.substr(0, slash + 1));
  path.append(name);
  return path;
}

std::string ExecProgram(bool headless, char** argv) {
  const std::string_view name = headless ? kHeadlessProgramName : kDesktopProgramName;
  const auto self = core::CurrentExecutablePath();
  const auto program = self ? BesideExecutable(*self, name) : std::nullopt;
  if (!program) return "Pelrion could not find its own folder to start " + std::string(name) + ".";
  ::execv(program->c_str(), argv);
  return "Pelrion could not start " + *program + ": " + std::strerror(errno);
}

std::optional<std::string> LauncherPath() {
  const auto self = core::CurrentExecutablePath();
  return self ? BesideExecutable(*self, kLauncherName) : std::nullopt;
}

}  // namespace pelrion::app
