// Synthesised sounds for the sample data set and the sound tests: tones, noise, WAV images
// (with cue points), the two sound banks, and a piece of music as an Ogg Vorbis track.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "musicSample.h"
#include "qArchive.h"
#include "sfxSample.h"
#include "voiceLines.h"

#if KORV3_HAVE_VORBISENC
#include <vorbis/vorbisenc.h>
#endif

namespace soundsynth {

// Samples (-1..1, interleaved by channel) as PCM bytes of the format.
inline std::vector<uint8_t> pcm(const Format& f, const std::vector<float>& samples) {
  std::vector<uint8_t> out;
  out.reserve(samples.size() * (f.bits / 8));
  for (float s : samples) {
    const float c = s < -1.0f ? -1.0f : (s > 1.0f ? 1.0f : s);
    if (f.bits == 8) {
      out.push_back(static_cast<uint8_t>(std::lround(c * 127.0f) + 128));
    } else {
      const int v = static_cast<int>(std::lround(c * 32767.0f));
      out.push_back(static_cast<uint8_t>(v & 0xFF));
      out.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
    }
  }
  return out;
}

// A sum of sine partials {Hz, amplitude} with short fades at both ends, same in every channel.
inline std::vector<float> tone(const Format& f, double seconds, std::vector<std::pair<double, double>> partials,
                               bool fades = true) {
  const size_t frames = static_cast<size_t>(seconds * f.rate);
  std::vector<float> out(frames * f.channels);
  const double fade = 0.01 * f.rate;
  for (size_t i = 0; i < frames; ++i) {
    double v = 0;
    for (auto [hz, amp] : partials) v += amp * std::sin(2.0 * M_PI * hz * static_cast<double>(i) / f.rate);
    if (fades) {
      if (i < fade) v *= i / fade;
      if (frames - i < fade) v *= (frames - i) / fade;
    }
    for (int c = 0; c < f.channels; ++c) out[i * f.channels + c] = static_cast<float>(v);
  }
  return out;
}

// White noise of the engine's own generator's recurrence, seeded.
inline std::vector<float> noise(const Format& f, double seconds, float amplitude, uint32_t seed) {
  const size_t n = static_cast<size_t>(seconds * f.rate) * f.channels;
  std::vector<float> out(n);
  for (size_t i = 0; i < n; ++i) {
    seed = seed * 214013u + 2531011u;
    out[i] = amplitude * (static_cast<float>((seed >> 16) & 0x7FFF) / 16383.5f - 1.0f);
  }
  return out;
}

inline void put32(std::vector<uint8_t>& v, uint32_t x) {
  for (int i = 0; i < 4; ++i) v.push_back(static_cast<uint8_t>(x >> (8 * i)));
}
inline void put16(std::vector<uint8_t>& v, uint16_t x) {
  v.push_back(static_cast<uint8_t>(x));
  v.push_back(static_cast<uint8_t>(x >> 8));
}
inline void putId(std::vector<uint8_t>& v, const char* id) {
  for (int i = 0; i < 4; ++i) v.push_back(static_cast<uint8_t>(id[i]));
}

// A RIFF WAVE image: 'fmt ' (16 bytes), optional 'cue ' points (sample positions), 'data'.
inline std::vector<uint8_t> wav(const Format& f, const std::vector<uint8_t>& data,
                                const std::vector<uint32_t>& cues = {}) {
  std::vector<uint8_t> v;
  putId(v, "RIFF");
  put32(v, 0);
  putId(v, "WAVE");
  putId(v, "fmt ");
  put32(v, 16);
  put16(v, 1);
  put16(v, static_cast<uint16_t>(f.channels));
  put32(v, static_cast<uint32_t>(f.rate));
  put32(v, static_cast<uint32_t>(f.rate * f.channels * f.bits / 8));
  put16(v, static_cast<uint16_t>(f.channels * f.bits / 8));
  put16(v, static_cast<uint16_t>(f.bits));
  if (!cues.empty()) {
    putId(v, "cue ");
    put32(v, static_cast<uint32_t>(4 + 24 * cues.size()));
    put32(v, static_cast<uint32_t>(cues.size()));
    for (size_t i = 0; i < cues.size(); ++i) {
      put32(v, static_cast<uint32_t>(i + 1));
      put32(v, cues[i]);
      putId(v, "data");
      put32(v, 0);
      put32(v, 0);
      put32(v, cues[i]);
    }
  }
  putId(v, "data");
  put32(v, static_cast<uint32_t>(data.size()));
  v.insert(v.end(), data.begin(), data.end());
  if (data.size() & 1) v.push_back(0);
  const uint32_t riff = static_cast<uint32_t>(v.size() - 8);
  for (int i = 0; i < 4; ++i) v[4 + i] = static_cast<uint8_t>(riff >> (8 * i));
  return v;
}

// The sample sounds by bank entry name, at the bank's quality (high: 22050 Hz 16-bit, the
// stereo one 44100; low: 11025 Hz 8-bit mono).
// The spoken lines come from espeak-ng when speak is set (the data build), else they are silent.
inline std::vector<std::pair<std::string, std::vector<uint8_t>>> sampleSounds(bool high, bool speak = false) {
  const Format mono = high ? Format{22050, 16, 1} : Format{11025, 8, 1};
  const Format stereo = high ? Format{44100, 16, 2} : Format{11025, 8, 1};
  const Format eight{11025, 8, 1};
  std::vector<std::pair<std::string, std::vector<uint8_t>>> out;
  out.push_back({"tone.wav", wav(mono, pcm(mono, tone(mono, 0.5, {{440, 0.5}})))});
  out.push_back({"hum.wav", wav(mono, pcm(mono, tone(mono, 1.0, {{110, 0.4}, {220, 0.15}, {330, 0.08}}, false)))});
  out.push_back({"noise.wav", wav(mono, pcm(mono, noise(mono, 1.0, 0.4f, 7)))});
  // Two seconds with cue points at 0.5 and 1.0 seconds.
  out.push_back({"cue.wav", wav(mono, pcm(mono, tone(mono, 2.0, {{330, 0.3}})),
                                {static_cast<uint32_t>(mono.rate / 2), static_cast<uint32_t>(mono.rate)})});
  out.push_back({"tone8.wav", wav(eight, pcm(eight, tone(eight, 0.4, {{660, 0.5}})))});
  out.push_back({"stereo.wav", wav(stereo, pcm(stereo, tone(stereo, 0.5, {{262, 0.3}, {330, 0.2}, {392, 0.2}})))});
  out.push_back({"radio1.wav", wav(mono, pcm(mono, tone(mono, 0.3, {{880, 0.4}})))});
  out.push_back({"radio2.wav", wav(mono, pcm(mono, tone(mono, 0.3, {{990, 0.4}})))});
  // The lancemate order menu: a short click when a line is ticked, a softer tick on rollover.
  out.push_back({"pckt_select.wav", wav(mono, pcm(mono, tone(mono, 0.06, {{1200, 0.4}, {2400, 0.1}})))});
  out.push_back({"pckt_rollover.wav", wav(mono, pcm(mono, tone(mono, 0.03, {{1800, 0.2}})))});
  for (auto& [name, samples] : effectSounds(mono)) out.push_back({name, wav(mono, pcm(mono, samples))});
  // The cockpit's voice warnings and the campaign's debriefings.
  for (const VoiceLine& line : voiceLines())
    out.push_back({line.file, wav(mono, pcm(mono, voiceLine(mono, line, speak)))});
  // The briefings' voice-overs, with a cue point where each part after the first begins.
  for (const BriefingVoice& voice : briefingVoices()) {
    std::vector<uint32_t> cues;
    const std::vector<float> samples = briefingVoice(mono, voice, speak, &cues);
    out.push_back({voice.file, wav(mono, pcm(mono, samples), cues)});
  }
  return out;
}

inline bool writeBank(const std::string& path,
                      const std::vector<std::pair<std::string, std::vector<uint8_t>>>& entries) {
  CQArchive a;
  if (!a.Create(path.c_str())) return false;
  for (const auto& [name, image] : entries)
    if (!a.AddEntry(name.c_str(), image.data(), static_cast<uint32_t>(image.size()))) return false;
  return a.Close() != 0;
}

#if KORV3_HAVE_VORBISENC
// Encodes 16-bit-range float samples (interleaved) as Ogg Vorbis with a fixed stream serial,
// so that the same input always gives the same file.
inline bool writeOgg(const std::string& path, int rate, int channels, const std::vector<float>& samples,
                     int serial = 0x6B6F7276) {
  FILE* out = std::fopen(path.c_str(), "wb");
  if (!out) return false;
  vorbis_info vi;
  vorbis_info_init(&vi);
  if (vorbis_encode_init_vbr(&vi, channels, rate, 0.3f) != 0) {
    std::fclose(out);
    return false;
  }
  vorbis_comment vc;
  vorbis_comment_init(&vc);
  vorbis_dsp_state vd;
  vorbis_block vb;
  vorbis_analysis_init(&vd, &vi);
  vorbis_block_init(&vd, &vb);
  ogg_stream_state os;
  ogg_stream_init(&os, serial);
  ogg_packet h, hc, hcode;
  vorbis_analysis_headerout(&vd, &vc, &h, &hc, &hcode);
  ogg_stream_packetin(&os, &h);
  ogg_stream_packetin(&os, &hc);
  ogg_stream_packetin(&os, &hcode);
  ogg_page og;
  auto writePage = [&](const ogg_page& p) {
    std::fwrite(p.header, 1, static_cast<size_t>(p.header_len), out);
    std::fwrite(p.body, 1, static_cast<size_t>(p.body_len), out);
  };
  while (ogg_stream_flush(&os, &og)) writePage(og);
  const size_t frames = samples.size() / channels;
  size_t at = 0;
  bool eos = false;
  while (!eos) {
    const size_t n = std::min<size_t>(1024, frames - at);
    if (n == 0) {
      vorbis_analysis_wrote(&vd, 0);
    } else {
      float** buf = vorbis_analysis_buffer(&vd, static_cast<int>(n));
      for (size_t i = 0; i < n; ++i)
        for (int c = 0; c < channels; ++c) buf[c][i] = samples[(at + i) * channels + c];
      vorbis_analysis_wrote(&vd, static_cast<int>(n));
      at += n;
    }
    while (vorbis_analysis_blockout(&vd, &vb) == 1) {
      vorbis_analysis(&vb, nullptr);
      vorbis_bitrate_addblock(&vb);
      ogg_packet op;
      while (vorbis_bitrate_flushpacket(&vd, &op)) {
        ogg_stream_packetin(&os, &op);
        while (ogg_stream_pageout(&os, &og)) {
          writePage(og);
          if (ogg_page_eos(&og)) eos = true;
        }
      }
    }
    if (n == 0 && !eos) {
      while (ogg_stream_flush(&os, &og)) {
        writePage(og);
        if (ogg_page_eos(&og)) eos = true;
      }
      eos = true;
    }
  }
  ogg_stream_clear(&os);
  vorbis_block_clear(&vb);
  vorbis_dsp_clear(&vd);
  vorbis_comment_clear(&vc);
  vorbis_info_clear(&vi);
  return std::fclose(out) == 0;
}

// A short piece: a slow arpeggio over a drone, stereo 44100 Hz.
inline std::vector<float> musicPiece(double seconds, double root) {
  const int rate = 44100;
  const size_t frames = static_cast<size_t>(seconds * rate);
  std::vector<float> out(frames * 2);
  const double steps[4] = {1.0, 1.25, 1.5, 2.0};
  for (size_t i = 0; i < frames; ++i) {
    const double t = static_cast<double>(i) / rate;
    const int note = static_cast<int>(t * 4) % 4;
    const double env = 1.0 - std::fmod(t * 4, 1.0);
    const double lead = 0.25 * env * std::sin(2 * M_PI * root * 2 * steps[note] * t);
    const double drone = 0.15 * std::sin(2 * M_PI * root * t);
    double fade = 1.0;
    if (t < 0.02) fade = t / 0.02;
    if (seconds - t < 0.02) fade = (seconds - t) / 0.02;
    out[i * 2] = static_cast<float>(fade * (drone + lead * 0.8));
    out[i * 2 + 1] = static_cast<float>(fade * (drone + lead * 1.0));
  }
  return out;
}
#endif

// The sample set: soundsH.qbd and soundsL.qbd in <data>\common\sounds, the music tracks
// track01.ogg .. track05.ogg (about musicSeconds each) in <data>\common\music. 0 on success.
// With speak, the voice lines are spoken by espeak-ng; without it installed they are silent
// and a note says so.
inline int writeSample(const std::string& dataRoot, double musicSeconds = 40.0, bool speak = false) {
  namespace fs = std::filesystem;
  const fs::path sounds = fs::path(dataRoot) / "common" / "sounds";
  const fs::path music = fs::path(dataRoot) / "common" / "music";
  std::error_code ec;
  fs::create_directories(sounds, ec);
  fs::create_directories(music, ec);
  if (speak && !haveEspeak()) {
    std::printf(
        "soundData: espeak-ng is not installed: the %zu voice lines and %zu briefings are silent, each as long "
        "as it would take to say\n",
        voiceLines().size(), briefingVoices().size());
    speak = false;
  }
  if (!writeBank((sounds / "soundsH.qbd").string(), sampleSounds(true, speak))) return 1;
  if (!writeBank((sounds / "soundsL.qbd").string(), sampleSounds(false, speak))) return 1;
#if KORV3_HAVE_VORBISENC
  for (int track = 1; track <= 5; ++track) {
    char name[32];
    std::snprintf(name, sizeof name, "track%02d.ogg", track);
    if (!writeOgg((music / name).string(), 44100, 2, sampleTrack(track, musicSeconds))) return 1;
  }
#endif
  return 0;
}

}  // namespace soundsynth
