// The `pelrion` command is a small program without Qt: it answers --help and --version and
// sends control commands itself, so scripts that ask `pelrion status` again and again pay
// for no window library. To run the proxy it replaces itself with one of the two programs
// installed beside it: the desktop program (Qt widgets) or the headless one (Qt core only).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pelrion::app {

inline constexpr std::string_view kLauncherName = "pelrion";
inline constexpr std::string_view kDesktopProgramName = "pelrion-desktop";
inline constexpr std::string_view kHeadlessProgramName = "pelrion-headless";

// The file called `name` in the folder of executable_path ("/usr/bin/pelrion" and
// "pelrion-desktop" give "/usr/bin/pelrion-desktop"); nullopt when the path has no folder.
std::optional<std::string> BesideExecutable(std::string_view executable_path,
                                            std::string_view name);

// The program's environment: the caller's, plus glibc's tunable that backs the heap with huge
// pages where the kernel offers them on request. Loading a large store touches tens of
// megabytes of new heap at once, and one fault per 4 KiB page cost a third of the start-up.
// A GLIBC_TUNABLES the user set is kept as it is; when the tunable was added,
// kTunablesAddedMark is set too, so the program can take both out again for what it starts.
inline constexpr std::string_view kTunablesAddedMark = "PELRION_ADDED_GLIBC_TUNABLES";
std::vector<std::string> ProgramEnvironment(const std::vector<std::string>& environment);

// In the program, before any thread: removes the tunable the launcher added (and its mark),
// so that programs started from here get the user's environment.
void ForgetLauncherTunables();

// Replaces this process with the desktop or the headless program beside the running
// executable, passing argv on unchanged, with ProgramEnvironment. Returns only when that
// failed, with the message to show ("Pelrion could not start /usr/bin/pelrion-desktop: No
// such file or directory").
std::string ExecProgram(bool headless, char** argv);

// The `pelrion` command beside the running program: what the login entry starts, so that
// the command chooses between window and headless at each login. nullopt when the running
// executable's path cannot be read.
std::optional<std::string> LauncherPath();

}  // namespace pelrion::app
