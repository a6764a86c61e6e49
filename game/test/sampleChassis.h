// The sample chassis by their index in the mech library; Threnn is the 55-ton chassis with a
// sphere for a body.
#pragma once

inline constexpr int kThrenn = 3;
inline constexpr int kQuenlet = 8;
inline constexpr int kGrondar = 0;
inline constexpr int kDellor = 10;
