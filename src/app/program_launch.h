// The `pelrion` command is a small program without Qt: it answers --help and --version and
// sends control commands itself, so scripts that ask `pelrion status` again and again pay
// for no window library. To run the proxy it replaces itself with one of the two programs
// installed beside it: the desktop program (Qt widgets) or the headless one (Qt core only).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace pelrion::app {

inline constexpr std::string_view kLauncherName = "pelrion";
inline constexpr std::string_view kDesktopProgramName = "pelrion-desktop";
inline constexpr std::string_view kHeadlessProgramName = "pelrion-headless";

// The file called `name` in the folder of executable_path ("/usr/bin/pelrion" and
// "pelrion-desktop" give "/usr/bin/pelrion-desktop"); nullopt when the path has no folder.
std::optional<std::string> BesideExecutable(std::string_view executable_path,
                                            std::string_view name);

// Replaces this process with the desktop or the headless program beside the running
// executable, passing argv on unchanged. Returns only when that failed, with the message
// to show ("Pelrion could not start /usr/bin/pelrion-desktop: No such file or directory").
std::string ExecProgram(bool headless, char** argv);

// The `pelrion` command beside the running program: what the login entry starts, so that
// the command chooses between window and headless at each login. nullopt when the running
// executable's path cannot be read.
std::optional<std::string> LauncherPath();

}  // namespace pelrion::app
