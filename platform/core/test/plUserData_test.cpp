// The per-user data directory and the file dialogs' answers.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "core/plCore.h"
#include "testSupport.h"

namespace {

TEST(PlUserDataDir, FollowsTheEnvironment) {
  const std::string home = std::getenv("HOME") ? std::getenv("HOME") : "";
  const struct {
    const char* korv3Home;
    const char* xdgData;
    std::string expect;
  } cases[] = {
      {"/tmp/k3", "/tmp/xdg", "/tmp/k3/"},
      {nullptr, "/tmp/xdg/", "/tmp/xdg/korv3/"},
      {nullptr, nullptr, home + "/.local/share/korv3/"},
  };
  for (const auto& c : cases) {
    c.korv3Home ? setenv("KORV3_HOME", c.korv3Home, 1) : unsetenv("KORV3_HOME");
    c.xdgData ? setenv("XDG_DATA_HOME", c.xdgData, 1) : unsetenv("XDG_DATA_HOME");
    EXPECT_EQ(plUserDataDir(), c.expect);
  }
  setenv("KORV3_HOME", "/tmp/k3", 1);
  setenv("XDG_CONFIG_HOME", "/tmp/cfg", 1);
  EXPECT_EQ(plUserDir(), "/tmp/k3/");  // settings move with it
  // What lives only while a run does: the system's runtime folder, else the settings folder.
  setenv("XDG_RUNTIME_DIR", "/run/user/7", 1);
  EXPECT_EQ(plUserRuntimeDir(), "/run/user/7/korv3/");
  unsetenv("XDG_RUNTIME_DIR");
  EXPECT_EQ(plUserRuntimeDir(), "/tmp/k3/");
}

TEST(PlFileDialog, AnsweredOnceThenCancelled) {
  plFileDialogRequest request;
  request.defaultExt = ".k3c";
  std::string path;
  plFileDialogSetAnswer("dir.v1/mine");
  ASSERT_TRUE(plFileDialogSave(request, &path));
  EXPECT_EQ(path, "dir.v1/mine.k3c");
  EXPECT_FALSE(plFileDialogSave(request, &path));  // no answer: cancelled
  plFileDialogSetAnswer("absent.k3c");
  EXPECT_FALSE(plFileDialogOpen(request, &path));  // open needs an existing file
  korv3test::writeFile("here.k3c", "x");
  plFileDialogSetAnswer("here.k3c");
  ASSERT_TRUE(plFileDialogOpen(request, &path));
  EXPECT_EQ(path, "here.k3c");
  plFileDialogSetAnswer(nullptr);
  EXPECT_FALSE(plFileDialogOpen(request, &path));
}

}  // namespace
