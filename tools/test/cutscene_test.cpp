// The cut-scenes the engine renders in the sample worlds (tools/cutsceneStage.h): a short shot
// of the valley comes out the same every time, with the sky over the ground, the walking mech
// and the caption in it, and its movie reads back through the player's AVI file and codec
// services with its frame count, rate, sound and pictures; the data build's cut-scenes read back
// with the frame counts of their scenes, and the movie scripts play each of them: the
// introduction, a cut-scene for every mission of the campaign and its closing movie.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "../cutsceneScenes.h"
#include "../movieWrite.h"
#include "media/plAvi.h"

namespace {

class Cutscene : public ::testing::Test {
 protected:
  void SetUp() override {
    here_ = std::filesystem::current_path();
    std::filesystem::current_path(std::string(KORV3_RUN_DIR) + "/bin");
  }
  void TearDown() override { std::filesystem::current_path(here_); }

  // The shot's frames, rendered on a stage of their own.
  static std::vector<moviewrite::Picture> Shoot(const cutscene::Scene& scene) {
    std::vector<moviewrite::Picture> out;
    cutscene::Stage stage(scene);
    EXPECT_TRUE(stage.ok()) << "the world " << scene.kind << " was not loaded";
    if (!stage.ok()) return out;
    EXPECT_EQ(stage.mechsPlaced(), static_cast<int>(scene.walkers.size()));
    for (int f = 0; f < scene.frames(); ++f) out.push_back(stage.render(f));
    return out;
  }

  // A mech walking toward a camera low on the valley's road, a caption under it.
  static cutscene::Scene Valley() {
    cutscene::Scene s;
    s.kind = "c1";
    s.width = 96;
    s.height = 72;
    s.fps = 12;
    s.seconds = 0.5;
    s.walkers = {{"threnn", 0, 160, 0, 0, 8.0}};
    s.camera = {{0, {0, 9, 120}, {0, 9, 160}}};
    s.captions = {{0, 1, "Caption"}};
    return s;
  }

  std::filesystem::path here_;
};

// The pixels of a rectangle where two pictures differ.
int Differing(const moviewrite::Picture& a, const moviewrite::Picture& b, int x0, int y0, int x1, int y1) {
  int n = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x)
      n += !(a.rgb[static_cast<size_t>(y) * a.width + x] == b.rgb[static_cast<size_t>(y) * b.width + x]);
  return n;
}

TEST_F(Cutscene, AShotOfTheValleyShowsSkyGroundTheMechAndTheCaption) {
  const cutscene::Scene scene = Valley();
  const std::vector<moviewrite::Picture> shot = Shoot(scene);
  ASSERT_EQ(shot.size(), 6u);
  // The same again: the data build writes the same bytes every time.
  const std::vector<moviewrite::Picture> again = Shoot(scene);
  ASSERT_EQ(again.size(), shot.size());
  for (size_t f = 0; f < shot.size(); ++f) EXPECT_EQ(shot[f].rgb, again[f].rgb) << "frame " << f;

  const moviewrite::Picture& p = shot.front();
  const auto at = [&](int x, int y) { return p.rgb[static_cast<size_t>(y) * p.width + x]; };
  // The sky at the top: blue over red. The valley floor under the horizon: not the sky's colour.
  const moviewrite::Rgb sky = at(4, 2), ground = at(4, p.height * 3 / 4);
  EXPECT_GT(sky.b, sky.r) << "the top of the picture is no sky";
  EXPECT_FALSE(sky == ground) << "no ground under the sky";

  // Without the mech and the caption: the mech stands in the middle, the caption's band is
  // darkened under its letters.
  cutscene::Scene empty = scene;
  empty.walkers.clear();
  empty.captions.clear();
  const std::vector<moviewrite::Picture> bare = Shoot(empty);
  ASSERT_EQ(bare.size(), shot.size());
  const int band = p.height / 6;
  EXPECT_GT(Differing(p, bare.front(), p.width / 3, p.height / 4, p.width * 2 / 3, p.height - band), 100)
      << "no mech in the middle of the picture";
  EXPECT_GT(Differing(p, bare.front(), 0, p.height - band, p.width, p.height), p.width * band / 2) << "no caption band";
  // The mech walks: its frames differ from each other.
  EXPECT_GT(Differing(shot[0], shot[5], p.width / 3, p.height / 4, p.width * 2 / 3, p.height - band), 0);
}

TEST_F(Cutscene, TheMovieReadsBackWithItsFramesSoundAndPictures) {
  const cutscene::Scene scene = Valley();
  const std::vector<moviewrite::Picture> shot = Shoot(scene);
  ASSERT_EQ(static_cast<int>(shot.size()), scene.frames());
  moviewrite::Movie m;
  m.width = scene.width;
  m.height = scene.height;
  m.rate = static_cast<uint32_t>(scene.fps);
  m.frames = scene.frames();
  m.codec = moviewrite::Codec::Dib16;
  m.soundRate = 22050;
  m.soundPcm = cutscene::soundTrack({"test.avi", scene, "", 0}, false);
  m.picture = [&](int f) { return shot[static_cast<size_t>(f)]; };
  const std::vector<uint8_t> bytes = moviewrite::writeAvi(m);

  int error = 0;
  std::unique_ptr<plAviFile> file = plAviFile::OpenMemory(bytes, &error);
  ASSERT_NE(file, nullptr) << plAviErrorText();
  const plAviStream* video = file->FindStream(PL_AVI_VIDS);
  const plAviStream* audio = file->FindStream(PL_AVI_AUDS);
  ASSERT_NE(video, nullptr);
  ASSERT_NE(audio, nullptr);
  EXPECT_EQ(video->info.length, 6u);
  EXPECT_EQ(video->chunks.size(), 6u);
  EXPECT_EQ(video->info.rate / video->info.scale, 12u);
  EXPECT_EQ(audio->samples, 6u * 22050 / 12);

  // Every frame decodes to the picture rendered, to the five bits a channel the file keeps.
  plAviOutput out;
  out.width = scene.width;
  out.height = scene.height;
  out.stride = plAviStride(scene.width);
  std::unique_ptr<plAviCodec> codec = plAviCodec::Open(video->info.handler, video->format, out);
  ASSERT_NE(codec, nullptr) << plAviCodecErrorText();
  std::vector<uint16_t> picture(static_cast<size_t>(out.stride) * out.height);
  for (int f = 0; f < scene.frames(); ++f) {
    std::vector<uint8_t> data(file->FrameSize(video, static_cast<uint64_t>(f)));
    uint32_t got = 0;
    uint64_t samples = 0;
    ASSERT_EQ(
        file->Read(video, static_cast<uint64_t>(f), 1, data.data(), static_cast<uint32_t>(data.size()), &got, &samples),
        PL_AVI_OK);
    ASSERT_EQ(codec->Decompress(data, 0, picture.data()), 0) << plAviCodecErrorText();
    int wrong = 0;
    for (int y = 0; y < scene.height; ++y)
      for (int x = 0; x < scene.width; ++x) {
        const uint16_t v = picture[static_cast<size_t>(y) * out.stride + x];
        const moviewrite::Rgb c = shot[static_cast<size_t>(f)].rgb[static_cast<size_t>(y) * scene.width + x];
        wrong += (v >> 11) != (c.r >> 3) || ((v >> 6) & 31) != (c.g >> 3) || (v & 31) != (c.b >> 3);
      }
    EXPECT_EQ(wrong, 0) << "frame " << f;
  }
}

TEST_F(Cutscene, TheSampleCutscenesHaveTheirScenesFrames) {
  for (const cutscene::Movie& m : cutscene::movies()) {
    SCOPED_TRACE(m.file);
    int error = 0;
    std::unique_ptr<plAviFile> file =
        plAviFile::Open((std::string("..\\data\\common\\movies\\") + m.file).c_str(), &error);
    ASSERT_NE(file, nullptr) << plAviErrorText();
    const plAviStream* video = file->FindStream(PL_AVI_VIDS);
    ASSERT_NE(video, nullptr);
    EXPECT_EQ(video->info.length, static_cast<uint32_t>(m.scene.frames()));
    EXPECT_EQ(video->chunks.size(), static_cast<size_t>(m.scene.frames()));
    EXPECT_EQ(video->info.rate / video->info.scale, static_cast<uint32_t>(m.scene.fps));
    ASSERT_NE(file->FindStream(PL_AVI_AUDS), nullptr) << "no sound track";
    EXPECT_GT(file->FindStream(PL_AVI_AUDS)->samples, 0u);
  }
}

// The movie scripts' sections that play an AVI movie, and the movie each plays.
TEST_F(Cutscene, EveryMissionOfTheCampaignAndItsEndPlayARenderedCutscene) {
  std::ifstream in("../data/common/qrdr/fmv.qrd");
  ASSERT_TRUE(in) << "no movie scripts in the run tree";
  std::stringstream text;
  text << in.rdbuf();
  std::map<std::string, std::string> plays;
  const std::string all = text.str();
  const std::regex section(R"re((^|\n)\s*(\w+)\s*\(\s*\(\s*PLAYAVI\s+"([^"]+)")re");
  for (auto it = std::sregex_iterator(all.begin(), all.end(), section); it != std::sregex_iterator(); ++it)
    plays[(*it)[2]] = (*it)[3];
  std::map<std::string, int> frames;
  for (const cutscene::Movie& m : cutscene::movies()) frames[m.file] = m.scene.frames();
  for (const char* s : {"campaign", "c1m1", "c1m2", "c1m3", "c1m4", "c4win"}) {
    SCOPED_TRACE(s);
    ASSERT_TRUE(plays.count(s)) << "no movie script plays a movie";
    ASSERT_TRUE(frames.count(plays[s])) << plays[s] << " is no rendered cut-scene";
    // About four seconds or more: a scene, not a flash.
    EXPECT_GE(frames[plays[s]], 4 * 12);
  }
}

}  // namespace
