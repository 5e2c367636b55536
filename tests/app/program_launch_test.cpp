// The `pelrion` command finds the programs it becomes beside itself, and says so plainly
// when one is missing instead of ending without a word.
#include "app/program_launch.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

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

// The huge-page heap is asked for only when the user set no tunables of their own, and then
// marked, so that the program can take it out again.
TEST(ProgramLaunchTest, TheProgramGetsTheHugePageHeapUnlessTheUserSetTunables) {
  struct Row {
    const char* name;
    std::vector<std::string> environment;
    std::vector<std::string> expected;
  };
  const std::vector<Row> rows = {
      {"none set",
       {"HOME=/h", "GLIBC_TUNABLESX=1"},
       {"HOME=/h", "GLIBC_TUNABLESX=1", "GLIBC_TUNABLES=glibc.malloc.hugetlb=1",
        "PELRION_ADDED_GLIBC_TUNABLES=1"}},
      {"the user's kept", {"GLIBC_TUNABLES=glibc.malloc.check=3"},
       {"GLIBC_TUNABLES=glibc.malloc.check=3"}},
      {"empty environment", {},
       {"GLIBC_TUNABLES=glibc.malloc.hugetlb=1", "PELRION_ADDED_GLIBC_TUNABLES=1"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(ProgramEnvironment(row.environment), row.expected);
  }
}

TEST(ProgramLaunchTest, TheProgramForgetsOnlyTheTunablesTheLauncherAdded) {
  ::setenv("GLIBC_TUNABLES", "glibc.malloc.hugetlb=1", 1);
  ForgetLauncherTunables();
  EXPECT_NE(std::getenv("GLIBC_TUNABLES"), nullptr);  // no mark: the user's own
  ::setenv("PELRION_ADDED_GLIBC_TUNABLES", "1", 1);
  ForgetLauncherTunables();
  EXPECT_EQ(std::getenv("GLIBC_TUNABLES"), nullptr);
  EXPECT_EQ(std::getenv("PELRION_ADDED_GLIBC_TUNABLES"), nullptr);
}

}  // namespace
}  // namespace pelrion::app
