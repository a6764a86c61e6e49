// The texture directory: names, loading, animation frame chains, software texture sizes and
// the scene file's section.
#include <algorithm>
#include <cstring>
#include <thread>

#include "imgFixture.h"
#include "qSettings.h"
#include "qVideo.h"
#include "testSupport.h"

namespace {

// Starts each test with an empty texture directory. textures() writes the items to an archive and
// registers it, so that the load calls can find images for names given to TextureAdd; chain()
// lists the frame names linked through next.
class ImgTexture : public ImgTest {
 public:
  void SetUp() override {
    ImgTest::SetUp();
    qImgResetTextures(0);
  }
  // Registers a texture archive of the items.
  void textures(std::vector<qImgArchiveItem> items) {
    writeArchive("texture.qbd", with(std::move(items)));
    qImgAddTextureArchive("texture", 0, 0);
  }
  static std::vector<std::string> chain(TextureEntry* e) {
    std::vector<std::string> names;
    // The limit of 20 ends the walk if the links form a cycle. A null entry gives an empty list.
    for (int i = 0; e && i < 20; ++i, e = e->next) names.push_back(e->name);
    return names;
  }
};

TEST_F(ImgTexture, NamesLoseTheirDirectoryAndExtension) {
  TextureEntry* wall = TextureAdd("dir\\wall.tga");
  ASSERT_NE(wall, nullptr);
  EXPECT_STREQ(wall->name, "wall");
  EXPECT_EQ(wall->state, QIMG_TEX_NAMED);
  // The directory and extension are removed before the lookup, so different paths with one base
  // name share an entry.
  EXPECT_EQ(TextureAdd("wall.bmp"), wall);
  EXPECT_EQ(TextureAdd("other\\dir\\wall.tga"), wall);
  // Entries lie next to each other in one array, in the order they were added.
  EXPECT_EQ(TextureAdd("Wall"), wall + 1);  // names are case-sensitive
  EXPECT_EQ(qImgFindTexture("wall"), wall);
  // Unlike TextureAdd, the lookup does not strip its argument: only the stored base name matches.
  EXPECT_EQ(qImgFindTexture("wall.tga"), nullptr);
  EXPECT_EQ(qImgTextureCount(), 2);
  qImgSetTextureGroup(7);
  // The name ends at its first dot, so "c.d.e" becomes "c". The entry takes the group that is
  // current when it is added.
  EXPECT_EQ(TextureAdd("a/b/c.d.e")->group, 7);
  EXPECT_STREQ(qImgFindTexture("c")->name, "c");
}

TEST_F(ImgTexture, LongNamesAreCutWithAWarning) {
  TextureEntry* e = TextureAdd("textures\\a_very_long_texture_name_indeed.tga");
  EXPECT_STREQ(e->name, "a_very_long_texture");
  EXPECT_EQ(std::strlen(e->name), 19u);
  EXPECT_EQ(qErrCount("cut to 19 characters"), 1);
  // The cut is made before the lookup, so the full name finds the entry stored under its first 19
  // characters.
  EXPECT_EQ(TextureAdd("a_very_long_texture_name_indeed"), e);
}

TEST_F(ImgTexture, AFullDirectoryAnswersWithTheDefaultEntry) {
  // Fill every slot; the next new name has nowhere to go and gets the shared default entry instead
  // of null.
  for (int i = 0; i < QIMG_MAX_TEXTURES; ++i) TextureAdd(("t" + std::to_string(i)).c_str());
  TextureEntry* extra = TextureAdd("one_more");
  EXPECT_EQ(extra, qImgGetDefaultTexture());
  EXPECT_STREQ(extra->name, "DEFAULT_TEXTURE");
  EXPECT_EQ(extra->image, qImgGetDefaultImage());
  qImgLoadTexture(extra, 1);  // loading it does nothing
  EXPECT_EQ(extra->state, QIMG_TEX_LOADED);
  // The default entry is not part of the directory array, so it has no index.
  EXPECT_EQ(qImgTextureIndex(extra), -1);
}

TEST_F(ImgTexture, LoadingFindsTheImageOrFallsBackToTheDefault) {
  textures({solid("brick", 16, 8)});
  TextureEntry* brick = TextureAdd("brick");
  TextureEntry* missing = TextureAdd("missing");
  qImgLoadTextures();
  EXPECT_EQ(brick->state, QIMG_TEX_LOADED);
  ASSERT_NE(brick->image, nullptr);
  EXPECT_EQ(brick->image->width, 16);
  EXPECT_EQ(brick->image->textureShift, 16);  // set up for the span routines
  EXPECT_EQ(brick->image->uMask, 15);
  // This is 7 << 20: it keeps rows 0 to 7 in the bits from 20 up. Shifting such a value right by
  // textureShift gives row * 16, the offset of the row: 3 << 20 becomes 48.
  EXPECT_EQ(brick->image->vMask, (8 << 20) - (1 << 20));
  EXPECT_EQ(missing->image, qImgGetDefaultImage());
  // A texture without an image still counts as loaded, with the default image standing in.
  EXPECT_EQ(missing->state, QIMG_TEX_LOADED);

  // Unloading keeps the entry and its name but drops the image; the state then tells the next load
  // to fetch it again.
  qImgUnloadTextureChain(brick);
  EXPECT_EQ(brick->state, QIMG_TEX_RELOAD);
  EXPECT_EQ(brick->image, nullptr);
  qImgLoadTexture(brick, 1);
  EXPECT_EQ(brick->state, QIMG_TEX_LOADED);
  EXPECT_EQ(brick->image->width, 16);
}

TEST_F(ImgTexture, GroupsLoadSeparately) {
  textures({solid("a", 8, 8), solid("b", 8, 8)});
  qImgSetTextureGroup(1);
  TextureEntry* a = TextureAdd("a");
  qImgSetTextureGroup(2);
  TextureEntry* b = TextureAdd("b");
  qImgLoadTextureGroup(1);
  EXPECT_EQ(a->state, QIMG_TEX_LOADED);
  EXPECT_EQ(b->state, QIMG_TEX_NAMED);
  // Group -1 takes in the other groups too: b, in group 2, loads now.
  qImgLoadTextureGroup(-1);
  EXPECT_EQ(b->state, QIMG_TEX_LOADED);
  TextureEntry* c = qImgAddAndLoadTexture("x\\a.tga", 9, 1);  // always a new entry
  EXPECT_NE(c, a);
  EXPECT_EQ(c->group, 9);
  EXPECT_EQ(c->state, QIMG_TEX_LOADED);
}

TEST_F(ImgTexture, SoftwareTexturesMustHaveASpanWidth) {
  struct Case {
    int w, h;
    bool accepted;
  };
  // Widths must be powers of two from 8 to 1024. Heights must be powers of two up to 1024 but may
  // be as small as 1, so 8 x 1 passes while 16 x 24 and 16 x 2048 fail.
  const Case cases[] = {{8, 1, true},    {1024, 1024, true}, {16, 32, true},  {4, 4, false},
                        {12, 16, false}, {2048, 8, false},   {16, 24, false}, {16, 2048, false}};
  std::vector<qImgArchiveItem> items;
  for (const Case& c : cases) items.push_back(solid("t" + std::to_string(c.w) + "x" + std::to_string(c.h), c.w, c.h));
  textures(items);
  for (const Case& c : cases) {
    // Forget the messages of the case before, so that the count below belongs to this size alone.
    qErrClearRecords();
    const std::string name = "t" + std::to_string(c.w) + "x" + std::to_string(c.h);
    TextureEntry* e = TextureAdd(name.c_str());
    qImgLoadTexture(e, 1);
    EXPECT_EQ(e->image != qImgGetDefaultImage(), c.accepted) << name;
    EXPECT_EQ(qErrCount("software textures are 8 to 1024 texels wide"), c.accepted ? 0 : 1) << name;
  }
}

TEST_F(ImgTexture, FramesChainFromTheFirst) {
  textures({solid("fire_1", 32, 32), solid("fire_2", 16, 16, 0x2000), solid("fire_3", 8, 8, 0x3000),
            solid("fire_10", 8, 8), solid("smoke_10", 8, 8), solid("smoke_11", 8, 8)});
  TextureEntry* fire = TextureAdd("fire_1");
  qImgLoadTextures();
  // Loading fire_1 adds fire_2 and fire_3, which nobody named, and stops at the first number
  // without an image. fire_10 is in the archive but does not continue the run.
  EXPECT_EQ(chain(fire), (std::vector<std::string>{"fire_1", "fire_2", "fire_3"}));
  EXPECT_EQ(qImgGetTextureFrame(fire, 5)->pixels[0], 0x3000);
  EXPECT_EQ(qImgGetTextureFrame(fire, 1)->pixels[0], 0x2000);
  EXPECT_EQ(qImgGetTextureFrame(fire, 0), fire->image);
  EXPECT_EQ(qImgGetTextureFrame(nullptr, 2), qImgGetDefaultImage());
  // Frames are smaller levels of the first: scale = first width / frame width.
  EXPECT_EQ(fire->image->levelScale, 1.0f);
  EXPECT_EQ(fire->next->image->levelScale, 2.0f);
  EXPECT_EQ(fire->next->next->image->levelScale, 4.0f);
  // Levels are counted along the chain from the first frame, and numbers outside it are clamped to
  // the nearest end: 9 gives the last and -1 the first.
  EXPECT_EQ(qImgGetTextureLevel(fire, 2), fire->next->next->image);
  EXPECT_EQ(qImgGetTextureLevel(fire, 9), fire->next->next->image);
  EXPECT_EQ(qImgGetTextureLevel(fire, -1), fire->image);
  // The appended frames take the first one's group and are loaded.
  EXPECT_EQ(qImgFindTexture("fire_3")->state, QIMG_TEX_LOADED);
  // "_10" does not end in "_1": no chain.
  TextureEntry* ten = TextureAdd("fire_10");
  // The archive also has smoke_11, so the missing link comes from the name rule and not from a
  // missing image.
  TextureEntry* smoke = TextureAdd("smoke_10");
  qImgLoadTextures();
  EXPECT_EQ(ten->next, nullptr);
  EXPECT_EQ(smoke->next, nullptr);

  // Unloading follows the chain.
  qImgUnloadTextureChain(fire);
  for (TextureEntry* e = fire; e; e = e->next) EXPECT_EQ(e->state, QIMG_TEX_RELOAD) << e->name;
}

// On the device every frame of a chain gets its own texture when the first is loaded: a
// material cycling through the frames draws each (a frame named again later is found loaded
// and not made again).
TEST_F(ImgTexture, OnTheDeviceEachFrameOfAChainGetsItsTexture) {
  // Static because the driver entries below are plain function pointers: a lambda converted to one
  // cannot capture locals.
  static std::vector<std::string> made;
  static VidTexture texture{};
  // The list is static and would keep its names if the test were repeated in one process.
  made.clear();
  // The driver table and the mode are global, so both are saved here and put back at the end for
  // the tests that follow.
  const VidDriverTable saved = qVidDriver;
  const int savedMode = qVidHardwareMode;
  qVidDriver.CreateTexture = [](const char* name, Image*, int, int, int) -> VidTexture* {
    made.push_back(name);
    return &texture;
  };
  qVidDriver.FreeTexture = [](VidTexture*) {};
  qVidHardwareMode = 1;
  textures({solid("blast_1", 32, 32), solid("blast_2", 32, 32, 0x2000), solid("blast_3", 32, 32, 0x3000)});
  TextureEntry* blast = TextureAdd("blast_1");
  qImgLoadTextures();
  // Named only after the chain was loaded; a second CreateTexture call for it would show as a
  // duplicate in the list.
  TextureEntry* third = TextureAdd("blast_3");
  qImgLoadTextures();
  // The order in which the frames are made does not matter, only that each name appears once.
  std::sort(made.begin(), made.end());
  EXPECT_EQ(made, (std::vector<std::string>{"blast_1", "blast_2", "blast_3"}));
  for (TextureEntry* e = blast; e; e = e->next) EXPECT_EQ(e->texture, &texture) << e->name;
  EXPECT_EQ(third->texture, &texture);
  // Must come before the driver is restored: the entries point at the static texture above, which
  // only the stub FreeTexture may be given.
  qImgResetTextures(0);
  qVidHardwareMode = savedMode;
  qVidDriver = saved;
}

TEST_F(ImgTexture, AFrameWiderThanTheFirstIsNoSmallerLevel) {
  textures({solid("glow_1", 16, 16), solid("glow_2", 64, 64, 0x2000), solid("glow_3", 8, 8, 0x3000)});
  TextureEntry* glow = TextureAdd("glow_1");
  qImgLoadTextures();
  ASSERT_EQ(chain(glow).size(), 3u);
  EXPECT_EQ(glow->next->image->levelScale, 1.0f);  // 16 / 64 would be 0
  EXPECT_EQ(glow->next->next->image->levelScale, 2.0f);
  // glow_2 is wider than the first frame, so it ends the search for smaller levels. glow_3 is not
  // reached as level 2, although its own scale is 16 / 8 = 2.
  EXPECT_EQ(qImgGetTextureLevel(glow, 1), glow->image);
  EXPECT_EQ(qImgGetTextureLevel(glow, 2), glow->image);
  EXPECT_EQ(qImgGetTextureFrame(glow, 1)->pixels[0], 0x2000);  // still an animation frame
}

TEST_F(ImgTexture, FramesAlreadyLoadedAreLinkedAsTheyAre) {
  textures({solid("w_1", 32, 32), solid("w_2", 32, 32)});
  // Load the second frame on its own first, so that w_1 finds its next frame already in the
  // directory.
  TextureEntry* second = TextureAdd("w_2");
  qImgLoadTexture(second, 1);
  Image* secondImage = second->image;
  TextureEntry* first = TextureAdd("w_1");
  qImgLoadTexture(first, 1);
  EXPECT_EQ(first->next, second);
  // Linking neither reads the image again nor adds a second w_2, so pointers held by others stay
  // good.
  EXPECT_EQ(second->image, secondImage);
  EXPECT_EQ(qImgTextureCount(), 2);
}

TEST_F(ImgTexture, SectionRoundTripKeepsNamesAndLinks) {
  textures({solid("fire_1", 32, 32), solid("fire_2", 16, 16), solid("fire_3", 8, 8)});
  qImgSetTextureGroup(3);
  // Names are added so that the chain is not contiguous: fire_1 is entry 1, and its appended
  // frames land behind "sky" as entries 3 and 4.
  TextureAdd("ground");
  TextureEntry* fire = TextureAdd("fire_1");
  TextureAdd("sky");
  qImgLoadTexture(fire, 1);  // appends fire_2 and fire_3
  ASSERT_EQ(qImgTextureCount(), 5);
  plFileHandle f = plFileCreate("scene.bin");
  ASSERT_EQ(qImgWriteTextureDir(f), 5);
  plFileClose(f);
  const std::vector<uint8_t> bytes = korv3test::readBytes("scene.bin");
  // A record is 40 bytes: 8 for pointers, 20 for the name, then the state at 28, the group at 32
  // and the next index at 36.
  ASSERT_EQ(bytes.size(), 5u * 40);
  // Entry 1 (fire_1): zero pointers, the name, loaded, group 3, next index 3.
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 40, bytes.begin() + 48), std::vector<uint8_t>(8, 0));
  EXPECT_STREQ(reinterpret_cast<const char*>(bytes.data() + 48), "fire_1");
  EXPECT_EQ(bytes[40 + 28], QIMG_TEX_LOADED);
  EXPECT_EQ(bytes[40 + 32], 3);
  EXPECT_EQ(bytes[40 + 36], 3);
  EXPECT_EQ(bytes[4 * 40 + 36], 0xFF);  // fire_3 ends the chain: -1

  // Empty the directory and choose another group, so that what is checked below can only come from
  // the file or from the current group.
  qImgResetTextures(0);
  qImgSetTextureGroup(4);
  f = plFileOpenRead("scene.bin");
  ASSERT_EQ(qImgReadTextureDir(5, f), 5);
  plFileClose(f);
  const char* names[] = {"ground", "fire_1", "sky", "fire_2", "fire_3"};
  for (int i = 0; i < 5; ++i) {
    TextureEntry* e = qImgTextureFromIndex(i);
    EXPECT_STREQ(e->name, names[i]);
    EXPECT_EQ(e->state, QIMG_TEX_NAMED) << names[i];  // read entries are named, whatever was stored
    EXPECT_EQ(e->image, nullptr);
    // The stored group was 3: entries take the group current at reading time, not the one in the
    // file.
    EXPECT_EQ(e->group, 4);
  }
  EXPECT_EQ(chain(qImgTextureFromIndex(1)), (std::vector<std::string>{"fire_1", "fire_2", "fire_3"}));
  EXPECT_EQ(qImgTextureFromIndex(0)->next, nullptr);
  // Writing again gives the same links.
  f = plFileCreate("again.bin");
  ASSERT_EQ(qImgWriteTextureDir(f), 5);
  plFileClose(f);
  const std::vector<uint8_t> again = korv3test::readBytes("again.bin");
  // Compare only the name and the next index. State and group may differ, since reading turned
  // loaded entries into named ones and moved them all to group 4.
  for (int i = 0; i < 5; ++i) {
    EXPECT_TRUE(std::equal(bytes.begin() + i * 40 + 8, bytes.begin() + i * 40 + 28, again.begin() + i * 40 + 8));
    EXPECT_TRUE(std::equal(bytes.begin() + i * 40 + 36, bytes.begin() + i * 40 + 40, again.begin() + i * 40 + 36));
  }
  // The entries load again, frames included.
  qImgLoadTextures();
  EXPECT_EQ(qImgTextureFromIndex(4)->state, QIMG_TEX_NAMED);  // group 4 is not group 0
  qImgLoadTextureGroup(4);
  // Entry 4 is fire_3, the last frame, so the links read from the file serve the frame lookup as
  // the ones made by loading did.
  EXPECT_EQ(qImgGetTextureFrame(qImgTextureFromIndex(1), 5), qImgTextureFromIndex(4)->image);
}

// A section of n entries named e0.., with the given next indexes and states.
std::vector<uint8_t> section(const std::vector<int32_t>& next, const std::vector<int32_t>& states = {}) {
  // Builds the records by hand, so that links and states can hold values the writer would not
  // produce. Entries without a given state are named, and the group stays 0.
  std::vector<uint8_t> b(next.size() * 40, 0);
  for (size_t i = 0; i < next.size(); ++i) {
    uint8_t* p = b.data() + i * 40;
    std::memset(p, 0xAB, 8);  // stale pointers
    const std::string name = "e" + std::to_string(i);
    std::memcpy(p + 8, name.c_str(), name.size() + 1);
    const int32_t state = i < states.size() ? states[i] : QIMG_TEX_NAMED;
    std::memcpy(p + 28, &state, 4);
    std::memcpy(p + 36, &next[i], 4);
  }
  return b;
}

TEST_F(ImgTexture, DamagedSectionsAreBounded) {
  // Five records of 40 bytes. Entries 0 and 1 point at each other, -5 and 9 are no valid links,
  // and -1 is the normal end of a chain.
  korv3test::writeFile("s.bin", std::string(reinterpret_cast<const char*>(section({1, 0, -5, 9, -1}).data()), 200));
  plFileHandle f = plFileOpenRead("s.bin");
  ASSERT_EQ(qImgReadTextureDir(5, f), 5);
  plFileClose(f);
  EXPECT_EQ(qImgTextureFromIndex(0)->next, qImgTextureFromIndex(1));
  EXPECT_EQ(qImgTextureFromIndex(1)->next, qImgTextureFromIndex(0));
  EXPECT_EQ(qImgTextureFromIndex(2)->next, nullptr);  // -5 is no index
  EXPECT_EQ(qImgTextureFromIndex(3)->next, nullptr);  // 9 is beyond the section
  // Only -5 and 9 are reported; the -1 of entry 4 is not an error.
  EXPECT_EQ(qErrCount("outside the directory"), 2);
  EXPECT_EQ(qImgGetTextureFrame(qImgTextureFromIndex(0), 1000), qImgGetDefaultImage());  // a cycle ends
  EXPECT_EQ(qImgGetTextureLevel(qImgTextureFromIndex(0), 1000), qImgGetDefaultImage());
  // Five entries were read, so 5 is the first index past the end.
  EXPECT_EQ(qImgTextureFromIndex(5), nullptr);
  EXPECT_EQ(qImgTextureFromIndex(-2), nullptr);
  EXPECT_EQ(qImgTextureFromIndex(-1), nullptr);

  // Loaded and to-reload states are read as named, free entries stay free; names are ended.
  std::vector<uint8_t> b = section({-1, -1, -1}, {QIMG_TEX_LOADED, QIMG_TEX_RELOAD, QIMG_TEX_FREE});
  // Fills all 20 bytes of the name field of entry 0 and leaves no terminator; the reader keeps 19
  // characters and ends the string itself.
  std::memset(b.data() + 8, 'x', 20);
  korv3test::writeFile("t.bin", std::string(reinterpret_cast<const char*>(b.data()), b.size()));
  f = plFileOpenRead("t.bin");
  // Reading replaces the directory: three entries now, not the five from before plus three.
  ASSERT_EQ(qImgReadTextureDir(3, f), 3);
  plFileClose(f);
  EXPECT_EQ(qImgTextureFromIndex(0)->state, QIMG_TEX_NAMED);
  EXPECT_EQ(std::string(qImgTextureFromIndex(0)->name), std::string(19, 'x'));
  EXPECT_EQ(qImgTextureFromIndex(1)->state, QIMG_TEX_NAMED);
  EXPECT_EQ(qImgTextureFromIndex(2)->state, QIMG_TEX_FREE);
  EXPECT_EQ(TextureAdd("new"), qImgTextureFromIndex(2));  // the free entry is taken again
  qImgLoadTextures();                                     // nothing stale is followed
  EXPECT_EQ(qImgTextureFromIndex(0)->image, qImgGetDefaultImage());

  // Failures leave the directory as it was.
  f = plFileOpenRead("t.bin");
  EXPECT_EQ(qImgReadTextureDir(4097, f), -1);
  EXPECT_EQ(qErrCount("Too many textures for texture array size."), 1);
  // Four entries need 160 bytes but the file has only 120, so the read falls short and the three
  // entries already there must survive.
  EXPECT_EQ(qImgReadTextureDir(4, f), -1);
  EXPECT_EQ(qErrCount("Error reading Brelk Texture directory data."), 1);
  // Zero entries is a valid request that reads nothing, and it does not empty the directory
  // either.
  EXPECT_EQ(qImgReadTextureDir(0, f), 0);
  plFileClose(f);
  EXPECT_EQ(qImgTextureCount(), 3);
}

TEST_F(ImgTexture, WritingAnEmptyDirectoryWritesNothing) {
  plFileHandle f = plFileCreate("empty.bin");
  EXPECT_EQ(qImgWriteTextureDir(f), 0);
  plFileClose(f);
  EXPECT_TRUE(korv3test::readBytes("empty.bin").empty());
  TextureAdd("a");
  f = plFileOpenRead("empty.bin");  // read-only: the write fails
  // A failed write returns 0 just as an empty directory does; only the message tells the two
  // apart.
  EXPECT_EQ(qImgWriteTextureDir(f), 0);
  EXPECT_EQ(qErrCount("Error writing texture directory."), 1);
  plFileClose(f);
}

TEST_F(ImgTexture, IndexesOfEntries) {
  TextureEntry* a = TextureAdd("a");
  TextureEntry* b = TextureAdd("b");
  EXPECT_EQ(qImgTextureToIndex(a), 0);
  EXPECT_EQ(qImgTextureIndex(b), 1);
  // Null maps to -1, and qImgTextureFromIndex(-1) gives null again, so "no texture" survives being
  // stored as an index.
  EXPECT_EQ(qImgTextureIndex(nullptr), -1);
  EXPECT_EQ(qImgTextureFromIndex(1), b);
}

TEST(ImgNames, BaseNamesAndExtensions) {
  struct Case {
    const char* path;
    const char* base;
  };
  // If the path has a backslash, only the last one separates the name, which is why "a/b\\c/d.e.f"
  // gives "c/d". Slashes count only in paths without a backslash. The name then ends at its first
  // dot.
  for (const Case& c : {Case{"dir\\wall.tga", "wall"}, Case{"a/b/wall", "wall"}, Case{"a/b\\c/d.e.f", "c/d"},
                        Case{"..\\data\\x.y", "x"}, Case{"", ""}, Case{"name.", "name"}}) {
    char out[20];
    qImgBaseName(c.path, out, sizeof out);
    EXPECT_STREQ(out, c.base) << c.path;
  }
  struct Ext {
    const char* path;
    const char* ext;
    const char* result;
  };
  // The extension starts at the first dot after the directory, so "x.a.b" becomes "x.c" and the
  // dots of ".." are left alone. A null extension removes the old one, and a name without one gets
  // it appended.
  for (const Ext& c : {Ext{"..\\data\\x.tga", "bmp", "..\\data\\x.bmp"}, Ext{"..\\data\\x.tga", nullptr, "..\\data\\x"},
                       Ext{"dir\\x", "qbd", "dir\\x.qbd"}, Ext{"x.a.b", "c", "x.c"}, Ext{"a/b.c", "dd", "a/b.dd"}}) {
    char buf[32];
    std::strcpy(buf, c.path);
    EXPECT_EQ(qImgSetExtension(buf, sizeof buf, c.ext), 0);
    EXPECT_STREQ(buf, c.result) << c.path;
  }
  char small[8] = "abc.d";
  // "abc.longer" needs 11 bytes with its terminator and the buffer has 8: the call fails and the
  // text stays whole, not half rewritten.
  EXPECT_EQ(qImgSetExtension(small, sizeof small, "longer"), 1);
  EXPECT_STREQ(small, "abc.d");
}

TEST_F(ImgTexture, TheTextureMemorySettingChoosesTheTextureLevel) {
  struct Case {
    int setting;
    const char* chosen;
  };
  // Settings 1 to 6 pick ever smaller numbered archives; 7 is beyond the list and gets the same
  // plain archive as 0.
  const Case cases[] = {{0, "texture.qbd"},  {1, "texture12.qbd"}, {2, "texture10.qbd"}, {3, "texture8.qbd"},
                        {4, "texture6.qbd"}, {5, "texture4.qbd"},  {6, "texture2.qbd"},  {7, "texture.qbd"}};
  // All the archives exist at once, so the choice can only come from the setting and not from
  // which file is found.
  for (const char* f : {"texture.qbd", "texture12.qbd", "texture10.qbd", "texture8.qbd", "texture6.qbd", "texture4.qbd",
                        "texture2.qbd", "rtexture.qbd"})
    writeArchive(f, with({solid("x", 8, 8)}));
  for (const Case& c : cases) {
    qSettingsInit("Company", "Title", "1.0");
    // The setting has to be in place before qImgInit below, as each round starts the library anew
    // to pick it up.
    qSettingsAdd("TextureMemory_SW", Q_SETTING_INT, 0, Q_SCOPE_MEMORY)->value.i = c.setting;
    qImgShutdown();
    qImgInit(nullptr, 0);
    EXPECT_EQ(qImgGetTextureMemorySetting(), c.setting);
    SetTextureDirectory("tex");
    qImgResetTextures(1);
    const std::string chosen = qImgArchiveFileName(QIMG_TEXTURE_ARCHIVES, "texture");
    // The file name may come with a directory. Without a separator find_last_of gives npos, and
    // adding 1 wraps to 0, which keeps the whole string.
    EXPECT_EQ(chosen.substr(chosen.find_last_of("\\/") + 1), c.chosen) << c.setting;
    qSettingsTerm();
  }
}

TEST_F(ImgTexture, TheLoaderThreadAndTheMainThreadShareTheTables) {
  std::vector<qImgArchiveItem> items;
  for (int i = 0; i < 64; ++i) items.push_back(solid("t" + std::to_string(i), 8, 8));
  textures(items);
  // The same file also serves as an image archive, so the library calls below find the names that
  // the loader thread is loading as textures.
  qImgAddImageArchive("texture", 0, 0);
  std::thread loader([] {
    for (int i = 0; i < 64; ++i) TextureAdd(("t" + std::to_string(i)).c_str());
    qImgLoadTextures();
  });
  for (int round = 0; round < 64; ++round) {
    // Every seventh name is added from this thread too, 64 times over, so both threads race to add
    // the same names.
    for (int i = 0; i < 64; i += 7) TextureAdd(("t" + std::to_string(i)).c_str());
    qImgLibraryRelease(qImgLibraryGet(("t" + std::to_string(round)).c_str()));
  }
  // The checks below read the directory without expecting changes, so the loader must have
  // finished first.
  loader.join();
  EXPECT_EQ(qImgTextureCount(), 64);  // no name was added twice
  qImgLoadTextures();
  for (int i = 0; i < 64; ++i) EXPECT_EQ(qImgTextureFromIndex(i)->state, QIMG_TEX_LOADED);
}

}  // namespace
