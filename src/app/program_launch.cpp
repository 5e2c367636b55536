#include "app/program_launch.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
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

namespace {

constexpr std::string_view kTunables = "GLIBC_TUNABLES";
constexpr std::string_view kHugePageHeap = "glibc.malloc.hugetlb=1";

bool IsVariable(std::string_view entry, std::string_view name) {
  return entry.size() > name.size() && entry.starts_with(name) && entry[name.size()] == '=';
}

}  // namespace

std::vector<std::string> ProgramEnvironment(const std::vector<std::string>& environment) {
  std::vector<std::string> result = environment;
  for (const std::string& entry : environment) {
    if (IsVariable(entry, kTunables)) return result;
  }
  result.push_back(std::string(kTunables) + "=" + std::string(kHugePageHeap));
  result.push_back(std::string(kTunablesAddedMark) + "=1");
  return result;
}

void ForgetLauncherTunables() {
  const std::string mark(kTunablesAddedMark);
  if (std::getenv(mark.c_str()) == nullptr) return;
  ::unsetenv(std::string(kTunables).c_str());
  ::unsetenv(mark.c_str());
}

std::string ExecProgram(bool headless, char** argv) {
  const std::string_view name = headless ? kHeadlessProgramName : kDesktopProgramName;
  const auto self = core::CurrentExecutablePath();
  const auto program = self ? BesideExecutable(*self, name) : std::nullopt;
  if (!program) return "Pelrion could not find its own folder to start " + std::string(name) + ".";
  std::vector<std::string> inherited;
  for (char** entry = environ; *entry != nullptr; ++entry) inherited.emplace_back(*entry);
  std::vector<std::string> environment = ProgramEnvironment(inherited);
  std::vector<char*> envp;
  for (std::string& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);
  ::execve(program->c_str(), argv, envp.data());
  return "Pelrion could not start " + *program + ": " + std::strerror(errno);
}

std::optional<std::string> LauncherPath() {
  const auto self = core::CurrentExecutablePath();
  return self ? BesideExecutable(*self, kLauncherName) : std::nullopt;
}

}  // namespace pelrion::app
