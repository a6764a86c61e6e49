// What the network scenarios share: the session id the game's lobbies and sessions run under,
// and a left click as an input script's lines.
#pragma once

#include <string>

#include "net/plNet.h"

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

}  // namespace integrationtest
