// The `pelrion` command finds the programs it becomes beside itself, and says so plainly
// when one is missing instead of ending without a word.
#include "app/program_launch.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "core/autostart.h"

namespace pelrion::app {
namespace {

TEST(ProgramLaunchTest, NamesTheFileBesideTheExecutable) {
  struct Row {
    const char* executable;
    std::optional<std::string> expected;
  };
  const Row rows[] = {
      {"/usr/bin/pelrion", "/usr/bin/pelrion-desktop"},
      {"/opt/p q/bin/pelrion", "/opt/p q/bin/pelrion-desktop"},
      {"/pelrion", "/pelrion-desktop"},
      {"pelrion", std::nullopt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.executable);
    EXPECT_EQ(BesideExecutable(row.executable, kDesktopProgramName), row.expected);
  }
}

// The test program's folder holds no pelrion-headless, so the exec fails and returns.
TEST(ProgramLaunchTest, AMissingProgramIsReportedWithItsPath) {
  const auto self = core::CurrentExecutablePath();
  ASSERT_TRUE(self);
  char arg0[] = "pelrion";
  char* argv[] = {arg0, nullptr};
  const std::string expected = *BesideExecutable(*self, kHeadlessProgramName);
  EXPECT_EQ(ExecProgram(/*headless=*/true, argv),
            "Pelrion could not start " + expected + ": No such file or directory");
  EXPECT_EQ(LauncherPath(), BesideExecutable(*self, "pelrion"));
}

}  // namespace
}  // namespace pelrion::app
