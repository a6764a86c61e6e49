// What the network scenarios share: the session id the game's lobbies and sessions run under,
// a left click as an input script's lines, and a player's own run tree.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "../../../test_support/childProcess.h"
#include "net/plNet.h"
#include "runTreeFixture.h"

namespace integrationtest {

inline constexpr plGuid kGame = {0x50889200, 0x2F90, 0x11D3, {0x95, 0xAF, 0x00, 0x60, 0x08, 0x98, 0x77, 0xF0}};

// A left click at the screen point (x, y) from `frame` on: the mouse goes to the top left corner
// first, and the game multiplies its moves by 1.3.
inline std::string Click(int frame, int x, int y) {
  const auto f = [&](int k) { return std::to_string(frame + k); };
  return f(0) + " mouse move -2000 -2000\n" + f(1) + " mouse move " + std::to_string(static_cast<int>(x / 1.3 + 0.5)) +
         " " + std::to_string(static_cast<int>(y / 1.3 + 0.5)) + "\n" + f(3) + " mouse button 0 down\n" + f(5) +
         " mouse button 0 up\n";
}

// A run tree and a per-user folder for one player under the folder `who`, copied from the
// built run tree `source` (the program linked, since the registration looks for it; no log of
// an earlier run), the game registered and installed there: the tree's bin folder.
inline std::string PlayerTree(const std::filesystem::path& source, const std::string& who) {
  namespace fs = std::filesystem;
  const fs::path root = fs::absolute(who);
  fs::remove_all(root);  // a match run before in this process
  fs::create_directories(root / "bin");
  fs::copy(source / "data", root / "data", fs::copy_options::recursive);
  for (const auto& e : fs::directory_iterator(source / "bin"))
    if (CopiedFromTheBuiltBin(e.path()))
      fs::copy(e.path(), root / "bin" / e.path().filename(), fs::copy_options::recursive);
  fs::create_symlink(KORV3_PROGRAM, root / "bin" / "korv3");
  fs::create_directories(root / "home");
  const pid_t p = korv3test::StartChild({KORV3_INSTALLER, "korv3Msg.msg", "./lobbyreg"}, (root / "bin").string(),
                                        {"KORV3_HOME=" + (root / "home").string()});
  EXPECT_EQ(korv3test::WaitChild(p), 0);
  return (root / "bin").string();
}

}  // namespace integrationtest
