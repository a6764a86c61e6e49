// The sample's spoken lines: the cockpit's voice warnings, the debriefing and the briefings'
// voice-overs, spoken at build time by espeak-ng when it is installed; otherwise silence of
// about the length the line would take to say, so that every sound the data names exists.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "sfxSynth.h"

namespace soundsynth {

struct VoiceLine {
  const char* file;  // bank entry
  const char* text;
};

inline const std::vector<VoiceLine>& voiceLines() {
  static const std::vector<VoiceLine> lines = {
      {"voice_missilelock.wav", "Warning. Missile lock."},
      {"voice_damaged.wav", "Damage critical."},
      {"voice_destroyed.wav", "Mech destroyed."},
      {"voice_heat_critical.wav", "Heat critical."},
      {"voice_low_ammo.wav", "Ammunition low."},
      {"voice_no_ammo.wav", "Ammunition depleted."},
      {"voice_jettison.wav", "Ammunition jettisoned."},
      {"voice_coolant.wav", "Coolant flush."},
      {"voice_coolant_depleted.wav", "Coolant depleted."},
      {"voice_ecm.wav", "E C M engaged."},
      {"voice_single_fire.wav", "Single fire."},
      {"voice_group_fire.wav", "Group fire."},
      {"voice_linked_fire.wav", "Linked fire."},
      {"voice_masc.wav", "Mask engaged."},
      {"voice_tc.wav", "Targeting computer online."},
      {"voice_gyro.wav", "Gyro overload."},
      {"voice_gyro_ok.wav", "Gyro stable."},
      {"voice_friendly_fire.wav", "Cease fire. Friendly unit."},
      // What the cockpit says when a critical hit takes one of its own weapons or fittings.
      {"voice_wep_ac.wav", "Autocannon destroyed."},
      {"voice_wep_erlaser.wav", "Extended range laser destroyed."},
      {"voice_wep_erppc.wav", "Extended range particle cannon destroyed."},
      {"voice_wep_gaussrifle.wav", "Gauss rifle destroyed."},
      {"voice_wep_flamer.wav", "Flamer destroyed."},
      {"voice_wep_laser.wav", "Laser destroyed."},
      {"voice_wep_lrm.wav", "Long range missiles destroyed."},
      {"voice_wep_mgun.wav", "Machine gun destroyed."},
      {"voice_wep_narc.wav", "Beacon launcher destroyed."},
      {"voice_wep_ppc.wav", "Particle cannon destroyed."},
      {"voice_wep_pulselaser.wav", "Pulse laser destroyed."},
      {"voice_wep_srm.wav", "Short range missiles destroyed."},
      {"voice_wep_streak.wav", "Streak missiles destroyed."},
      {"voice_equip_ams.wav", "Anti-missile system destroyed."},
      {"voice_equip_bap.wav", "Active probe destroyed."},
      {"voice_equip_case.wav", "Ammunition casing destroyed."},
      {"voice_equip_c3.wav", "Command link destroyed."},
      {"voice_equip_ecm.wav", "E C M destroyed."},
      {"voice_equip_engine.wav", "Engine damaged."},
      {"voice_equip_fcs.wav", "Fire control damaged."},
      {"voice_equip_gyro.wav", "Gyro damaged."},
      {"voice_equip_masc.wav", "Mask destroyed."},
      {"voice_equip_sink.wav", "Heat sink destroyed."},
      {"voice_equip_dsink.wav", "Double heat sink destroyed."},
      {"voice_equip_jjets.wav", "Jump jets destroyed."},
      {"voice_equip_sensor.wav", "Sensors damaged."},
      {"voice_equip_tag.wav", "Target designator destroyed."},
      {"voice_equip_tc.wav", "Targeting computer destroyed."},
      {"debrief_c1m1.wav",
       "Mission complete. The patrol is destroyed and the base is safe. Good work, pilot. Return to the drop ship."},
      {"debrief_c1m2.wav",
       "Mission complete. The depot is ours and the fuel trucks are filling up. Our lance can move on the base."},
      {"debrief_c1m3.wav",
       "Mission complete. The mast is down and the base cannot call for help. The field base held. Well done."},
  };
  return lines;
}

// A briefing's voice-over: its parts are spoken one after another, and each part after the
// first begins at a cue point, so the briefing's locators of marker group n appear as part
// n + 1 begins (the first part introduces the mission over the bare map).
struct BriefingVoice {
  const char* file;  // bank entry
  std::vector<const char*> parts;
};

inline const std::vector<BriefingVoice>& briefingVoices() {
  static const std::vector<BriefingVoice> voices = {
      {"brief_c11.wav",
       {"Operation one, mission one. A patrol has been seen near our forward base.",
        "The base lies in the valley to the south. Your lance starts at waypoint alpha.",
        "Move north through bravo and charlie. Expect enemy contact beyond the ridge. Destroy the patrol."}},
      {"brief_iac11.wav",
       {"Instant action on the sample world.",
        "Four points ring the arena: north, west, south and east. Find the enemy and destroy every mech."}},
  };
  return voices;
}

// About how long espeak-ng takes to say the text at its default speed.
inline double spokenSeconds(const char* text) { return 0.4 + 0.068 * static_cast<double>(std::strlen(text)); }

inline bool haveEspeak() { return std::system("espeak-ng --version > /dev/null 2>&1") == 0; }

// The line spoken by espeak-ng, at the format's rate and channels; empty when it fails.
inline std::vector<float> spokenLine(const Format& f, const char* text) {
  char name[] = "/tmp/korv3-voice-XXXXXX";
  const int fd = ::mkstemp(name);
  if (fd < 0) return {};
  ::close(fd);
  const std::string command = std::string("espeak-ng -v en -s 160 -w ") + name + " \"" + text + "\" > /dev/null 2>&1";
  std::vector<float> out;
  if (std::system(command.c_str()) == 0) {
    std::ifstream in(name, std::ios::binary);
    const std::string b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto* d = reinterpret_cast<const unsigned char*>(b.data());
    auto u32 = [&](size_t at) { return d[at] | d[at + 1] << 8 | d[at + 2] << 16 | uint32_t(d[at + 3]) << 24; };
    int rate = 0, bits = 0, channels = 0;
    for (size_t at = 12; b.size() >= 12 && at + 8 <= b.size();) {
      uint32_t size = u32(at + 4);
      const size_t body = at + 8;
      if (std::memcmp(d + at, "fmt ", 4) == 0 && body + 16 <= b.size()) {
        channels = d[body + 2] | d[body + 3] << 8;
        rate = static_cast<int>(u32(body + 4));
        bits = d[body + 14] | d[body + 15] << 8;
      } else if (std::memcmp(d + at, "data", 4) == 0 && bits == 16 && channels > 0 && rate > 0) {
        if (size > b.size() - body) size = static_cast<uint32_t>(b.size() - body);
        const size_t frames = size / (2 * channels);
        const size_t outFrames = frames * static_cast<size_t>(f.rate) / static_cast<size_t>(rate);
        out.resize(outFrames * f.channels);
        for (size_t i = 0; i < outFrames; ++i) {
          const size_t src = i * static_cast<size_t>(rate) / static_cast<size_t>(f.rate);
          const auto v = static_cast<int16_t>(d[body + src * 2 * channels] | d[body + src * 2 * channels + 1] << 8);
          for (int c = 0; c < f.channels; ++c) out[i * f.channels + c] = v / 32768.0f;
        }
        break;
      }
      at = body + size + (size & 1);
    }
  }
  std::filesystem::remove(name);
  float top = 0;
  for (float v : out) top = std::max(top, std::fabs(v));
  if (top > 0)
    for (float& v : out) v *= 0.9f / top;
  return out;
}

// The line's samples: spoken when asked and possible, else silence of its spoken length.
inline std::vector<float> voiceLine(const Format& f, const VoiceLine& line, bool speak) {
  if (speak) {
    std::vector<float> s = spokenLine(f, line.text);
    if (!s.empty()) return s;
  }
  return std::vector<float>(static_cast<size_t>(spokenSeconds(line.text) * f.rate) * f.channels, 0.0f);
}

// A briefing voice whole: its parts spoken (or silent, as voiceLine) and joined with a short
// pause, and the sample frame at which each part after the first begins.
inline std::vector<float> briefingVoice(const Format& f, const BriefingVoice& voice, bool speak,
                                        std::vector<uint32_t>* cues) {
  std::vector<float> out;
  const size_t pause = static_cast<size_t>(0.25 * f.rate) * f.channels;
  for (size_t i = 0; i < voice.parts.size(); ++i) {
    if (i > 0) {
      out.insert(out.end(), pause, 0.0f);
      if (cues) cues->push_back(static_cast<uint32_t>(out.size() / f.channels));
    }
    const std::vector<float> part = voiceLine(f, VoiceLine{voice.file, voice.parts[i]}, speak);
    out.insert(out.end(), part.begin(), part.end());
  }
  return out;
}

}  // namespace soundsynth
