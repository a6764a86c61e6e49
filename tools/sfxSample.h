// The sample's sound effects, designed on the synthesiser of sfxSynth.h: weapons, impacts,
// explosions, footfalls by chassis weight, the mech's engine, servos and jump jets, the cockpit's
// alarms and the menus' buttons. Each is a bank entry name and its samples at the format.
#pragma once

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "musicSample.h"
#include "sfxSynth.h"

namespace soundsynth {

using L = Layer;
using W = Wave;
using F = Filter;

// A row of short beeps: count pulses of seconds each, every gap seconds apart.
inline std::vector<Layer> beeps(int count, double hz, double hz2, double length, double gap, W wave = W::Square) {
  std::vector<Layer> out;
  for (int i = 0; i < count; ++i) {
    const double f = (i % 2 == 0) ? hz : hz2;
    out.push_back(L{.wave = wave,
                    .f0 = f,
                    .f1 = f,
                    .amp = 0.5,
                    .start = i * gap,
                    .length = length,
                    .filter = F::Low,
                    .c0 = 4000,
                    .c1 = 4000});
  }
  return out;
}

// A footfall: a pitched thump falling from hz, a burst of low noise, and a metal clank.
inline std::vector<Layer> footfall(double hz, double length, double noiseCut, double clank) {
  return {L{.wave = W::Sine, .f0 = hz, .f1 = hz * 0.5, .amp = 0.9, .length = length, .decay = length / 3},
          L{.wave = W::Noise,
            .amp = 0.6,
            .length = length * 0.6,
            .decay = length / 6,
            .filter = F::Low,
            .c0 = noiseCut,
            .c1 = noiseCut * 0.4,
            .seed = 3},
          L{.wave = W::Triangle,
            .f0 = clank,
            .f1 = clank * 0.97,
            .amp = 0.15,
            .start = 0.01,
            .length = length * 0.7,
            .decay = length / 5}};
}

inline std::vector<std::pair<std::string, std::vector<float>>> effectSounds(const Format& f) {
  std::vector<std::pair<std::string, std::vector<float>>> s;
  auto add = [&](const char* name, double seconds, std::vector<Layer> layers, float peak = 0.9f, bool loop = false) {
    s.push_back({name, render(f, seconds, layers, peak, loop)});
  };
  // ---- weapons firing ----
  // Laser: a bright falling zap over a buzzing saw.
  add("wep_laser.wav", 0.35,
      {L{.wave = W::Saw,
         .f0 = 2600,
         .f1 = 500,
         .amp = 0.6,
         .length = 0.35,
         .decay = 0.15,
         .filter = F::Low,
         .c0 = 5000,
         .c1 = 1500},
       L{.wave = W::Sine, .f0 = 1900, .f1 = 950, .amp = 0.4, .length = 0.3, .decay = 0.1}});
  // Beam hum: a looping, trembling chord while the beam is on.
  add("wep_beam_hum.wav", 1.0,
      {L{.wave = W::Saw,
         .f0 = 220,
         .f1 = 220,
         .amp = 0.5,
         .length = 1.1,
         .filter = F::Band,
         .c0 = 1200,
         .c1 = 1200,
         .q = 2,
         .tremolo = 30,
         .tremoloDepth = 0.5},
       L{.wave = W::Sine, .f0 = 330, .f1 = 330, .amp = 0.3, .length = 1.1}},
      0.6f, true);
  // Particle cannon: an electric crackle over a falling thump.
  add("wep_ppc.wav", 0.8,
      {L{.wave = W::Crackle,
         .amp = 0.7,
         .length = 0.7,
         .decay = 0.25,
         .filter = F::Band,
         .c0 = 3500,
         .c1 = 1500,
         .q = 1.5,
         .density = 900,
         .seed = 5},
       L{.wave = W::Sine, .f0 = 120, .f1 = 40, .amp = 0.8, .length = 0.6, .decay = 0.2},
       L{.wave = W::Saw, .f0 = 900, .f1 = 150, .amp = 0.3, .length = 0.5, .decay = 0.15}});
  // Autocannon: a hard crack of noise and a deep thump.
  add("wep_ac.wav", 0.5,
      {L{.wave = W::Noise,
         .amp = 1.0,
         .length = 0.4,
         .attack = 0.001,
         .decay = 0.06,
         .filter = F::Low,
         .c0 = 3000,
         .c1 = 300,
         .seed = 7},
       L{.wave = W::Sine, .f0 = 95, .f1 = 40, .amp = 0.9, .length = 0.45, .decay = 0.12}});
  // Machine gun: five quick dry clicks.
  {
    std::vector<Layer> g;
    for (int i = 0; i < 5; ++i)
      g.push_back(L{.wave = W::Noise,
                    .amp = 0.9,
                    .start = i * 0.07,
                    .length = 0.06,
                    .attack = 0.001,
                    .decay = 0.015,
                    .filter = F::High,
                    .c0 = 1500,
                    .c1 = 1500,
                    .seed = 11u + i});
    add("wep_mgun.wav", 0.4, g);
  }
  // Missile launch: a rising whoosh over a rumble.
  add("wep_missile.wav", 0.9,
      {L{.wave = W::Noise,
         .amp = 0.8,
         .length = 0.9,
         .attack = 0.02,
         .decay = 0.35,
         .filter = F::Band,
         .c0 = 400,
         .c1 = 3500,
         .q = 1.2,
         .seed = 13},
       L{.wave = W::Saw,
         .f0 = 180,
         .f1 = 90,
         .amp = 0.35,
         .length = 0.7,
         .decay = 0.25,
         .filter = F::Low,
         .c0 = 600,
         .c1 = 300}});
  // Gauss rifle: a rising whine ending in a metallic crack.
  add("wep_gauss.wav", 0.7,
      {L{.wave = W::Sine, .f0 = 300, .f1 = 3200, .amp = 0.5, .length = 0.3, .attack = 0.2},
       L{.wave = W::Noise,
         .amp = 0.9,
         .start = 0.3,
         .length = 0.35,
         .attack = 0.001,
         .decay = 0.05,
         .filter = F::High,
         .c0 = 2500,
         .c1 = 2500,
         .seed = 17},
       L{.wave = W::Triangle, .f0 = 1400, .f1 = 1300, .amp = 0.3, .start = 0.3, .length = 0.4, .decay = 0.1}});
  // Flamer: a roar of low noise and crackle.
  add("wep_flamer.wav", 0.9,
      {L{.wave = W::Noise,
         .amp = 0.7,
         .length = 0.9,
         .attack = 0.05,
         .decay = 0.6,
         .filter = F::Low,
         .c0 = 900,
         .c1 = 500,
         .seed = 19},
       L{.wave = W::Crackle, .amp = 0.5, .length = 0.9, .decay = 0.5, .density = 120, .seed = 23}});
  // Target designator: a steady high pip.
  add("wep_tag.wav", 0.3, beeps(3, 2000, 2000, 0.06, 0.1, W::Sine));
  // ---- impacts ----
  // Armour rings like struck plate: its partials die away over a quarter second and more, so a
  // hit is heard over the music, not just its click.
  add("imp_armour.wav", 0.5,
      {L{.wave = W::Sine, .f0 = 520, .f1 = 500, .amp = 0.5, .length = 0.5, .attack = 0.001, .decay = 0.25},
       L{.wave = W::Sine, .f0 = 1230, .f1 = 1200, .amp = 0.35, .length = 0.45, .attack = 0.001, .decay = 0.16},
       L{.wave = W::Sine, .f0 = 2470, .f1 = 2400, .amp = 0.25, .length = 0.35, .attack = 0.001, .decay = 0.09},
       L{.wave = W::Noise, .amp = 0.7, .length = 0.05, .attack = 0.001, .decay = 0.01, .seed = 29}});
  add("imp_ground.wav", 0.5,
      {L{.wave = W::Noise,
         .amp = 0.9,
         .length = 0.45,
         .attack = 0.001,
         .decay = 0.1,
         .filter = F::Low,
         .c0 = 700,
         .c1 = 200,
         .seed = 31},
       L{.wave = W::Sine, .f0 = 80, .f1 = 40, .amp = 0.7, .length = 0.4, .decay = 0.12}});
  // A shot striking water: the plop of the strike falling in pitch, then the spray's hiss and
  // its bubbling, full and long enough to be heard over a battle.
  add("imp_water.wav", 0.8,
      {L{.wave = W::Sine, .f0 = 240, .f1 = 70, .amp = 0.9, .length = 0.35, .attack = 0.002, .decay = 0.14},
       L{.wave = W::Noise,
         .amp = 1.0,
         .length = 0.8,
         .attack = 0.008,
         .decay = 0.3,
         .filter = F::Band,
         .c0 = 2600,
         .c1 = 700,
         .q = 0.9,
         .tremolo = 14,
         .tremoloDepth = 0.45,
         .seed = 37},
       L{.wave = W::Sine, .f0 = 500, .f1 = 1500, .amp = 0.35, .start = 0.06, .length = 0.16, .decay = 0.06}});
  // ---- explosions ----
  add("expl_small.wav", 0.9,
      {L{.wave = W::Noise,
         .amp = 1.0,
         .length = 0.9,
         .attack = 0.002,
         .decay = 0.2,
         .filter = F::Low,
         .c0 = 2500,
         .c1 = 300,
         .seed = 41},
       L{.wave = W::Sine, .f0 = 70, .f1 = 30, .amp = 0.8, .length = 0.7, .decay = 0.2}});
  add("expl_large.wav", 2.2,
      {L{.wave = W::Noise,
         .amp = 1.0,
         .length = 2.2,
         .attack = 0.004,
         .decay = 0.6,
         .filter = F::Low,
         .c0 = 1500,
         .c1 = 120,
         .q = 0.9,
         .seed = 43},
       L{.wave = W::Sine, .f0 = 50, .f1 = 22, .amp = 1.0, .length = 1.8, .decay = 0.5},
       L{.wave = W::Crackle, .amp = 0.4, .start = 0.2, .length = 1.8, .decay = 0.6, .density = 60, .seed = 47}});
  // ---- footfalls, light to assault ----
  add("step_light.wav", 0.25, footfall(170, 0.2, 1800, 950));
  add("step_medium.wav", 0.35, footfall(115, 0.3, 1200, 700));
  add("step_heavy.wav", 0.45, footfall(80, 0.4, 800, 480));
  add("step_assault.wav", 0.6, footfall(58, 0.55, 550, 330));
  add("step_water.wav", 0.5,
      {L{.wave = W::Noise,
         .amp = 0.8,
         .length = 0.5,
         .attack = 0.01,
         .decay = 0.15,
         .filter = F::Band,
         .c0 = 1200,
         .c1 = 400,
         .q = 1.2,
         .seed = 53},
       L{.wave = W::Sine, .f0 = 90, .f1 = 50, .amp = 0.5, .length = 0.3, .decay = 0.1}});
  // ---- engine, servos, jump jets (the loops) ----
  // The engine plays at the throttle's volume whatever its set's VOLUME says: kept low, so that a
  // mech walking at full throttle is still heard over by its footfalls and its weapons.
  add("mech_engine.wav", 1.0,
      {L{.wave = W::Saw,
         .f0 = 55,
         .f1 = 55,
         .amp = 0.6,
         .length = 1.05,
         .filter = F::Low,
         .c0 = 380,
         .c1 = 380,
         .tremolo = 8,
         .tremoloDepth = 0.25},
       L{.wave = W::Square, .f0 = 110, .f1 = 110, .amp = 0.15, .length = 1.05, .filter = F::Low, .c0 = 500, .c1 = 500}},
      0.25f, true);
  add("mech_engine_water.wav", 1.0,
      {L{.wave = W::Saw, .f0 = 50, .f1 = 50, .amp = 0.6, .length = 1.05, .filter = F::Low, .c0 = 250, .c1 = 250},
       L{.wave = W::Noise,
         .amp = 0.3,
         .length = 1.05,
         .filter = F::Band,
         .c0 = 700,
         .c1 = 700,
         .q = 2,
         .tremolo = 11,
         .tremoloDepth = 0.8,
         .seed = 59}},
      0.25f, true);
  // The servos whine while the torso twists (their voice plays at 0.6): full, to be heard over
  // the mission's music.
  add("mech_servo.wav", 1.0,
      {L{.wave = W::Square,
         .f0 = 190,
         .f1 = 190,
         .amp = 0.4,
         .length = 1.05,
         .filter = F::Low,
         .c0 = 1400,
         .c1 = 1400,
         .vibrato = 5,
         .vibratoDepth = 0.03},
       L{.wave = W::Sine, .f0 = 570, .f1 = 570, .amp = 0.2, .length = 1.05}},
      0.9f, true);
  // The jets roar: a dense low saw under hissing noise, loud throughout (the jet voice plays at
  // a third of full volume, and a loop has no onset to be heard by).
  add("mech_jumpjet.wav", 1.0,
      {L{.wave = W::Noise, .amp = 0.8, .length = 1.05, .filter = F::Band, .c0 = 900, .c1 = 900, .q = 0.8, .seed = 61},
       L{.wave = W::Noise, .amp = 0.6, .length = 1.05, .filter = F::Low, .c0 = 200, .c1 = 200, .seed = 67},
       L{.wave = W::Saw, .f0 = 62, .f1 = 62, .amp = 0.9, .length = 1.05, .filter = F::Low, .c0 = 700, .c1 = 700},
       L{.wave = W::Square, .f0 = 93, .f1 = 93, .amp = 0.5, .length = 1.05, .filter = F::Low, .c0 = 1500, .c1 = 1500}},
      0.98f, true);
  // The jets lighting: a whump and a burst of roar that settles into the loop.
  add("mech_jumpjet_start.wav", 0.6,
      {L{.wave = W::Noise,
         .amp = 0.9,
         .length = 0.6,
         .attack = 0.005,
         .decay = 0.3,
         .filter = F::Band,
         .c0 = 300,
         .c1 = 1500,
         .seed = 71},
       L{.wave = W::Sine, .f0 = 75, .f1 = 40, .amp = 0.8, .length = 0.35, .attack = 0.002, .decay = 0.12}});
  add("mech_jumpjet_stop.wav", 0.6,
      {L{.wave = W::Noise,
         .amp = 0.9,
         .length = 0.6,
         .decay = 0.2,
         .filter = F::Band,
         .c0 = 1500,
         .c1 = 250,
         .seed = 73}});
  add("mech_landing.wav", 0.8, footfall(50, 0.75, 500, 260));
  add("mech_limp.wav", 0.5,
      {L{.wave = W::Saw,
         .f0 = 320,
         .f1 = 260,
         .amp = 0.4,
         .length = 0.45,
         .decay = 0.2,
         .filter = F::Band,
         .c0 = 900,
         .c1 = 700,
         .q = 3,
         .vibrato = 17,
         .vibratoDepth = 0.05}});
  add("mech_crouch.wav", 0.6,
      {L{.wave = W::Noise,
         .amp = 0.6,
         .length = 0.6,
         .attack = 0.05,
         .decay = 0.25,
         .filter = F::High,
         .c0 = 3000,
         .c1 = 3000,
         .seed = 79},
       L{.wave = W::Square, .f0 = 140, .f1 = 90, .amp = 0.3, .length = 0.5, .filter = F::Low, .c0 = 600, .c1 = 600}});
  add("mech_collide.wav", 0.7,
      {L{.wave = W::Sine, .f0 = 310, .f1 = 290, .amp = 0.6, .length = 0.7, .attack = 0.001, .decay = 0.2},
       L{.wave = W::Sine, .f0 = 777, .f1 = 760, .amp = 0.4, .length = 0.6, .attack = 0.001, .decay = 0.15},
       L{.wave = W::Noise,
         .amp = 0.8,
         .length = 0.3,
         .attack = 0.001,
         .decay = 0.05,
         .filter = F::Low,
         .c0 = 1500,
         .c1 = 500,
         .seed = 83}});
  add("mech_falling.wav", 1.0,
      {L{.wave = W::Noise,
         .amp = 0.6,
         .length = 1.0,
         .attack = 0.4,
         .filter = F::Band,
         .c0 = 500,
         .c1 = 2000,
         .seed = 89}});
  add("mech_fall.wav", 1.2,
      {L{.wave = W::Noise,
         .amp = 1.0,
         .length = 1.2,
         .attack = 0.002,
         .decay = 0.3,
         .filter = F::Low,
         .c0 = 900,
         .c1 = 150,
         .seed = 97},
       L{.wave = W::Sine, .f0 = 45, .f1 = 28, .amp = 1.0, .length = 1.0, .decay = 0.3},
       L{.wave = W::Sine, .f0 = 410, .f1 = 400, .amp = 0.3, .length = 0.8, .decay = 0.2}});
  add("mech_eject.wav", 1.0,
      {L{.wave = W::Noise, .amp = 1.0, .length = 0.3, .attack = 0.001, .decay = 0.08, .seed = 101}, L{.wave = W::Noise,
                                                                                                      .amp = 0.7,
                                                                                                      .start = 0.1,
                                                                                                      .length = 0.9,
                                                                                                      .attack = 0.05,
                                                                                                      .decay = 0.3,
                                                                                                      .filter = F::Band,
                                                                                                      .c0 = 600,
                                                                                                      .c1 = 2500,
                                                                                                      .seed = 103}});
  add("mech_zoom.wav", 0.2,
      {L{.wave = W::Square,
         .f0 = 600,
         .f1 = 1200,
         .amp = 0.3,
         .length = 0.2,
         .decay = 0.08,
         .filter = F::Low,
         .c0 = 2500,
         .c1 = 2500}});
  // ---- the cockpit: power, alarms, warnings ----
  add("mech_powerdown.wav", 1.6,
      {L{.wave = W::Saw,
         .f0 = 420,
         .f1 = 35,
         .amp = 0.6,
         .length = 1.6,
         .decay = 0.9,
         .filter = F::Low,
         .c0 = 2500,
         .c1 = 200},
       L{.wave = W::Sine, .f0 = 840, .f1 = 70, .amp = 0.3, .length = 1.4, .decay = 0.6}});
  add("mech_powerup.wav", 1.6,
      {L{.wave = W::Saw,
         .f0 = 35,
         .f1 = 420,
         .amp = 0.5,
         .length = 1.6,
         .attack = 1.0,
         .filter = F::Low,
         .c0 = 200,
         .c1 = 2500},
       L{.wave = W::Sine, .f0 = 70, .f1 = 840, .amp = 0.3, .length = 1.6, .attack = 1.2}});
  // The restart after a shutdown: the starter's clunk, a cough of the reactor and the whine of
  // the generators running up, heard at once (the power-up of a mission's start rises slowly).
  add("mech_restart.wav", 1.2,
      {L{.wave = W::Noise,
         .amp = 1.0,
         .length = 0.08,
         .attack = 0.0005,
         .decay = 0.02,
         .filter = F::Low,
         .c0 = 3000,
         .c1 = 1500,
         .seed = 131},
       L{.wave = W::Sine, .f0 = 110, .f1 = 55, .amp = 0.9, .length = 0.3, .attack = 0.001, .decay = 0.1},
       L{.wave = W::Saw,
         .f0 = 90,
         .f1 = 600,
         .amp = 0.6,
         .start = 0.05,
         .length = 1.15,
         .attack = 0.02,
         .decay = 0.8,
         .filter = F::Low,
         .c0 = 1200,
         .c1 = 3000},
       L{.wave = W::Square,
         .f0 = 180,
         .f1 = 1200,
         .amp = 0.25,
         .start = 0.08,
         .length = 1.1,
         .attack = 0.02,
         .decay = 0.6,
         .filter = F::Low,
         .c0 = 2500,
         .c1 = 2500}});
  add("alarm_heat.wav", 0.8, beeps(4, 880, 660, 0.16, 0.2));
  add("alarm_heat_high.wav", 0.6, beeps(6, 1320, 990, 0.08, 0.1));
  {
    std::vector<Layer> siren;
    for (int i = 0; i < 2; ++i)
      siren.push_back(L{.wave = W::Square,
                        .f0 = 600,
                        .f1 = 1400,
                        .amp = 0.5,
                        .start = i * 0.5,
                        .length = 0.48,
                        .filter = F::Low,
                        .c0 = 3500,
                        .c1 = 3500});
    add("alarm_heat_critical.wav", 1.0, siren);
  }
  add("alarm_damage.wav", 0.7, beeps(3, 220, 220, 0.18, 0.23, W::Saw));
  add("alarm_destroyed.wav", 1.2,
      {L{.wave = W::Square,
         .f0 = 500,
         .f1 = 120,
         .amp = 0.5,
         .length = 1.2,
         .decay = 0.6,
         .filter = F::Low,
         .c0 = 2000,
         .c1 = 600}});
  add("alarm_lockon.wav", 0.8, beeps(8, 1700, 1700, 0.05, 0.1, W::Square));
  add("alarm_acquire.wav", 0.25,
      {L{.wave = W::Sine, .f0 = 900, .f1 = 2200, .amp = 0.6, .length = 0.22, .decay = 0.15}});
  add("alarm_ammo.wav", 0.4,
      {L{.wave = W::Noise,
         .amp = 0.6,
         .length = 0.03,
         .attack = 0.001,
         .decay = 0.008,
         .filter = F::High,
         .c0 = 2000,
         .c1 = 2000,
         .seed = 107},
       L{.wave = W::Triangle, .f0 = 330, .f1 = 330, .amp = 0.6, .start = 0.08, .length = 0.3, .decay = 0.12}});
  add("alarm_shutdown.wav", 1.0, beeps(4, 1000, 500, 0.2, 0.25, W::Triangle));
  add("alarm_chit.wav", 0.3,
      {L{.wave = W::Square,
         .f0 = 1500,
         .f1 = 1100,
         .amp = 0.4,
         .length = 0.12,
         .filter = F::Low,
         .c0 = 3000,
         .c1 = 3000},
       L{.wave = W::Square,
         .f0 = 1500,
         .f1 = 1100,
         .amp = 0.4,
         .start = 0.15,
         .length = 0.12,
         .filter = F::Low,
         .c0 = 3000,
         .c1 = 3000}});
  add("alarm_mode.wav", 0.2,
      {L{.wave = W::Sine, .f0 = 1200, .f1 = 1200, .amp = 0.5, .length = 0.08},
       L{.wave = W::Sine, .f0 = 1600, .f1 = 1600, .amp = 0.5, .start = 0.09, .length = 0.08}});
  add("radar_up.wav", 0.3, {L{.wave = W::Sine, .f0 = 500, .f1 = 1500, .amp = 0.5, .length = 0.3, .decay = 0.15}});
  add("radar_down.wav", 0.3, {L{.wave = W::Sine, .f0 = 1500, .f1 = 500, .amp = 0.5, .length = 0.3, .decay = 0.15}});
  // ---- menus ----
  // The pointer over a button: a short bright chirp, full-bodied enough to be heard over the
  // menu's music at the softer volume the screens play it at.
  add("btn_rollover.wav", 0.24,
      {L{.wave = W::Square,
         .f0 = 1400,
         .f1 = 1900,
         .amp = 0.6,
         .length = 0.24,
         .attack = 0.002,
         .decay = 0.5,
         .filter = F::Low,
         .c0 = 5000,
         .c1 = 5000},
       L{.wave = W::Sine, .f0 = 2800, .f1 = 3800, .amp = 0.3, .length = 0.12, .attack = 0.002, .decay = 0.06}});
  add("btn_press.wav", 0.22,
      {L{.wave = W::Noise,
         .amp = 0.7,
         .length = 0.02,
         .attack = 0.0005,
         .decay = 0.004,
         .filter = F::High,
         .c0 = 2500,
         .c1 = 2500,
         .seed = 109},
       L{.wave = W::Triangle, .f0 = 900, .f1 = 600, .amp = 0.6, .start = 0.01, .length = 0.2, .decay = 0.09}});
  add("screen_change.wav", 0.45,
      {L{.wave = W::Noise,
         .amp = 0.6,
         .length = 0.45,
         .attack = 0.04,
         .decay = 0.2,
         .filter = F::Band,
         .c0 = 300,
         .c1 = 2800,
         .q = 1.5,
         .seed = 113},
       L{.wave = W::Sine, .f0 = 660, .f1 = 660, .amp = 0.25, .start = 0.08, .length = 0.3, .decay = 0.1},
       L{.wave = W::Sine, .f0 = 990, .f1 = 990, .amp = 0.2, .start = 0.2, .length = 0.25, .decay = 0.08}},
      0.9f);
  // The briefing's music: a looping piece under the briefing's voice.
  {
    const std::vector<float> stereo = sampleTrack(6, 11.43, f.rate);
    std::vector<float> mono(stereo.size() / 2 * f.channels);
    for (size_t i = 0; i < stereo.size() / 2; ++i)
      for (int c = 0; c < f.channels; ++c) mono[i * f.channels + c] = 0.5f * (stereo[2 * i] + stereo[2 * i + 1]);
    // Brought up to the other sounds' peak: the set plays it at half volume under the voice.
    float top = 0;
    for (float v : mono) top = std::max(top, std::fabs(v));
    if (top > 0)
      for (float& v : mono) v *= 0.9f / top;
    s.push_back({"briefing_music.wav", mono});
  }
  return s;
}

}  // namespace soundsynth
