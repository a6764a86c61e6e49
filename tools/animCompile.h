// The animation compiler: a text description in reader syntax (see data/sample/anims.qrd for
// the format) turned into the binary animation file the engine loads. Header-only so that
// the tests and the fuzz corpus use the very compiler the sample data is made with.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "qEffect.h"
#include "qReader.h"

namespace animcompile {

// Turns parsed reader text into the bytes of the animation file. Compiler::compile parses each
// source into a tree, compileTrees lays down the file's head and walks the definitions, definition
// writes one animation record with its lists, and sequence and event fill in the data behind it.
// Records go into a shared Writer that reserves zeroed space first and fills fields by offset, so
// a record can be completed after later ones are appended. Event payloads are placed through a
// table of record layouts, or by code in event for the control types. A fault travels back up as
// false, with the message in error.
struct Writer {
  std::vector<uint8_t> out;
  // Reserves n zeroed bytes at the end and returns their offset. Callers keep offsets, not
  // pointers, because a later put may move the buffer. Fields that are not written afterwards stay
  // zero in the file.
  size_t put(size_t n) {
    const size_t at = out.size();
    out.resize(at + n, 0);
    return at;
  }
  // The setters overwrite bytes that put has already reserved and do not grow the buffer, so put
  // must come first. A value is cut to the width of its field: 300 in a byte becomes 44.
  void u8(size_t at, uint32_t v) { out[at] = static_cast<uint8_t>(v); }
  void u16(size_t at, uint32_t v) {
    out[at] = static_cast<uint8_t>(v);
    out[at + 1] = static_cast<uint8_t>(v >> 8);
  }
  // Low byte first whatever the host's order: 0x12345678 is stored as 78 56 34 12.
  void u32(size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) out[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
  }
  void f32(size_t at, float f) {
    uint32_t v;
    // Copies the bits of the float so that u32 decides the byte order: 1.0 is 0x3F800000 and lands
    // as 00 00 80 3F.
    std::memcpy(&v, &f, 4);
    u32(at, v);
  }
  // A name into a field of n bytes; a name of n bytes or more fills it unterminated.
  void name(size_t at, const std::string& s, size_t n) { std::memcpy(&out[at], s.data(), std::min(s.size(), n)); }
};

// The payload fields of the scene and motion events, by key. Kinds: b u8, h i16, i 32-bit
// integer, f float, v three floats, p two floats, t three floats (start, end, rate), n a name
// of 32 bytes, w a name of 10 bytes, c a channel block of up to 19 floats.
struct Field {
  const char* key;
  char kind;
  // Offset from the start of the whole record, the 12 header bytes included. putField subtracts
  // the header, so a field at 12 is the first byte of the payload.
  uint16_t at;
};
// The shape of one event type: event allocates a zeroed payload of size less the header, applies
// the defaults, then lets the keys of the source overwrite fields in any order.
struct EventLayout {
  int type;
  uint16_t size;  // the record's size without lists
  std::vector<Field> fields;
  // Offset and value pairs, for fields where zero would not do as the value of an omitted key. The
  // offsets count from the record start, as in Field.
  std::vector<std::pair<uint16_t, int>> defaults;  // i16 fields that start at a value
};

// The table is built on the first call and lives until the program ends, so pointers into it from
// eventLayout and findField stay valid. Types without a row, such as START_SEQUENCE, LOOP or IF,
// get their payload and keys from code in event. A row's type number must equal the index of its
// word in kTypes there.
inline const std::vector<EventLayout>& eventLayouts() {
  static const std::vector<EventLayout> k = {
      {1, 28, {{"sound", 'h', 12}, {"node", 'h', 14}, {"offset", 'v', 16}}, {}},
      {2,
       72,
       {{"name", 'n', 12}, {"flags", 'b', 48}, {"active", 'i', 52}, {"node", 'i', 56}, {"position", 'v', 60}},
       {}},
      {3, 28, {{"effect", 'h', 12}, {"node", 'h', 14}, {"offset", 'v', 16}}, {}},
      {4,
       132,
       {{"name", 'n', 12},
        {"flags", 'i', 48},
        {"active", 'i', 52},
        {"point", 'i', 56},
        {"directional", 'i', 60},
        {"saturated", 'i', 64},
        {"subdivide", 'i', 68},
        {"static", 'i', 72},
        {"node", 'i', 76},
        {"position", 'v', 80},
        {"orientation", 'v', 92},
        {"range1", 'f', 104},
        {"range2", 'f', 108},
        {"colour", 'v', 112},
        {"ambient", 'f', 124},
        {"diffuse", 'f', 128}},
       {}},
      {5,
       112,
       {{"name", 'n', 12},
        {"range1_rate", 'f', 48},
        {"range2_rate", 'f', 52},
        {"range1_change", 'f', 56},
        {"range2_change", 'f', 60},
        {"colour_rate", 'v', 72},
        {"colour_change", 'v', 84},
        {"duration", 'f', 108}},
       {}},
      {6, 20, {{"active", 'i', 12}, {"node", 'h', 16}}, {}},
      {7, 32, {{"flags", 'b', 12}, {"position", 'v', 16}, {"node", 'h', 28}, {"reference", 'h', 30}}, {}},
      {8, 28, {{"scale", 'v', 12}, {"node", 'h', 24}}, {}},
      {9, 32, {{"flags", 'i', 12}, {"angles", 'v', 16}, {"node", 'h', 28}, {"reference", 'h', 30}}, {}},
      {10,
       332,
       {{"flags", 'i', 12},
        {"node", 'h', 16},
        {"gravity", 'f', 24},
        {"transparency_rate", 'f', 28},
        {"heading", 'p', 32},
        {"elevation", 'p', 40},
        {"speed", 'p', 48},
        {"accel", 'p', 56},
        {"velocity", 'v', 64},
        {"acceleration", 'v', 76},
        {"roll_rate", 'f', 124},
        {"roll_change", 'f', 128},
        {"spin", 'v', 136},
        {"spin_change", 'v', 148},
        {"scale_rate", 'v', 172},
        {"scale_change", 'v', 184},
        {"bounce0_sequence", 'n', 208},
        {"bounce0_sound", 'h', 242},
        {"bounce0_full", 'f', 244},
        {"bounce1_sequence", 'n', 248},
        {"bounce1_sound", 'h', 282},
        {"bounce1_full", 'f', 284},
        {"bounce2_sequence", 'n', 288},
        {"bounce2_sound", 'h', 322},
        {"bounce2_full", 'f', 324},
        {"duration", 'f', 328}},
       {{240, -1}, {280, -1}, {320, -1}}},
      {11,
       144,
       {{"channels", 'b', 12},
        {"node", 'i', 16},
        {"transparency", 't', 20},
        {"translation_start", 'v', 32},
        {"translation_end", 'v', 44},
        {"translation_rate", 'v', 56},
        {"rotation_start", 'v', 68},
        {"rotation_end", 'v', 80},
        {"rotation_rate", 'v', 92},
        {"scale_start", 'v', 104},
        {"scale_end", 'v', 116},
        {"scale_rate", 'v', 128},
        {"duration", 'f', 140}},
       {}},
      {12, 36, {{"node", 'i', 12}, {"cubic", 'i', 20}}, {}},
      {13, 24, {{"is_set", 'h', 12}, {"set_opacity", 'h', 14}, {"opacity", 'f', 16}, {"node", 'h', 20}}, {{12, -1}}},
      {14,
       36,
       {{"node", 'i', 12},
        {"set_start", 'h', 16},
        {"set_end", 'h', 18},
        {"start", 'f', 20},
        {"end", 'f', 24},
        {"rate", 'f', 28},
        {"duration", 'f', 32}},
       {}},
      {15, 16, {{"parent", 'h', 12}, {"child", 'h', 14}}, {}},
      {16, 16, {{"parent", 'h', 12}, {"child", 'h', 14}}, {}},
      {17, 20, {{"flags", 'b', 12}, {"node", 'h', 16}, {"frame", 'h', 18}}, {}},
      {18,
       88,
       {{"flags", 'i', 12},
        {"node", 'h', 16},
        {"from_node", 'h', 18},
        {"to_node", 'h', 20},
        {"from", 'v', 24},
        {"to", 'v', 36},
        {"start_fraction", 'f', 48},
        {"start_fraction_end", 'f', 52},
        {"start_fraction_rate", 'f', 56},
        {"end_fraction", 'f', 64},
        {"end_fraction_end", 'f', 68},
        {"end_fraction_rate", 'f', 72},
        {"duration", 'f', 80},
        {"threshold", 'f', 84}},
       {}},
      {19,
       80,
       {{"flags", 'i', 12},
        {"anim", 'n', 16},
        {"slot", 'h', 50},
        {"start_node", 'h', 52},
        {"second_node", 'h', 54},
        {"position", 'v', 56},
        {"second_position", 'v', 68}},
       {{50, -1}}},
      {20,
       48,
       {{"flags", 'b', 12},
        {"node", 'i', 16},
        {"near", 'f', 20},
        {"far", 'f', 24},
        {"lod", 'f', 28},
        {"fov_h", 'f', 32},
        {"fov_v", 'f', 36},
        {"zoom_x", 'f', 40},
        {"zoom_y", 'f', 44}},
       {}},
      {21,
       108,
       {{"flags", 'b', 12},
        {"node", 'i', 16},
        {"near", 't', 20},
        {"far", 't', 32},
        {"lod", 't', 44},
        {"fov_h", 't', 56},
        {"fov_v", 't', 68},
        {"zoom_x", 't', 80},
        {"zoom_y", 't', 92},
        {"duration", 'f', 104}},
       {}},
      {24,
       80,
       {{"anim", 'n', 12},
        {"node", 'h', 44},
        {"flags", 'h', 46},
        {"slot", 'h', 50},
        {"position_node", 'h', 52},
        {"offset", 'v', 56},
        {"rotation", 'v', 68}},
       {{50, -1}}},
      {25, 48, {{"anim", 'n', 12}}, {}},
      {26, 48, {{"anim", 'n', 12}}, {}},
      {27, 48, {{"anim", 'n', 12}}, {}},
      {28,
       80,
       {{"flags", 'b', 44}, {"state", 'i', 48}, {"colour", 'v', 52}, {"altitudes", 'p', 64}, {"range", 'p', 72}},
       {}},
      {36,
       64,
       {{"red", 't', 12}, {"green", 't', 24}, {"blue", 't', 36}, {"alpha", 't', 48}, {"duration", 'f', 60}},
       {}},
      {37,
       112,
       {{"flags", 'h', 12},
        {"node", 'h', 14},
        {"point", 'v', 16},
        {"x", 't', 28},
        {"y", 't', 40},
        {"base_size", 'p', 52},
        {"width", 't', 60},
        {"height", 't', 72},
        {"value1", 't', 84},
        {"value2", 't', 96},
        {"duration", 'f', 108}},
       {}},
      {38, 16, {{"index", 'i', 12}}, {}},
      {41, 36, {{"weapon", 'w', 12}, {"node", 'h', 22}, {"position", 'v', 24}}, {}},
      {42,
       196,
       {{"name", 'n', 12},
        {"flags", 'i', 48},
        {"node", 'i', 52},
        {"active", 'i', 56},
        {"position", 'v', 60},
        {"direction", 'v', 72},
        {"velocity_offset", 'v', 84},
        {"random_min", 'v', 96},
        {"random_max", 'v', 108},
        {"acceleration", 'v', 120},
        {"by_distance", 'i', 132},
        {"interval", 'f', 136},
        {"size", 'p', 140},
        {"lifetime", 'p', 148},
        {"start_age", 'p', 156},
        {"jitter", 'f', 164},
        {"fade_in", 'p', 168},
        {"fade_out", 'p', 176},
        {"drag", 'f', 184},
        {"wind", 'f', 188},
        {"count", 'i', 192},
        {"keyed_textures", 'i', 196}},
       {}},
  };
  return k;
}

// Returns null for a type without a row; event then accepts only the keys it handles by name.
inline const EventLayout* eventLayout(int type) {
  for (const EventLayout& l : eventLayouts())
    if (l.type == type) return &l;
  return nullptr;
}

struct Compiler {
  // Holds the first fault. compile does not clear it, so the text lasts as long as the object;
  // compileText makes a new Compiler for each call.
  std::string error;

  // Returns false in every case so that callers can write "return fail(...)" or "test ||
  // fail(...)". The first message wins: the innermost function, which knows the detail, speaks
  // first, and the broader messages its callers add on the way out are dropped.
  bool fail(const std::string& what) {
    if (error.empty()) error = what;
    return false;
  }

  // Null for anything but a string, so a null test on the result doubles as the type test. The
  // pointer refers to text held by the value, which compile keeps until the output is done.
  static const char* str(const qRdrValue& v) { return v.type == Q_RDR_STRING ? v.s : nullptr; }
  // Takes integers too, so a source may write 5 where 5.0 is meant. The output is left alone on
  // failure, which lets callers keep a default in it.
  static bool number(const qRdrValue& v, float* f) {
    if (v.type == Q_RDR_INT) return *f = static_cast<float>(v.i), true;
    if (v.type == Q_RDR_FLOAT) return *f = v.f, true;
    return false;
  }
  // Stricter than number: a float is refused and not rounded. The output is untouched on failure.
  static bool integer(const qRdrValue& v, int64_t* i) {
    if (v.type == Q_RDR_INT) return *i = v.i, true;
    return false;
  }
  // Items sit at list[1] to list[count], so loops over a list run from 1 with "<=", or read list[i
  // + 1] when counting from 0.
  static int items(const qRdrValue& v) { return qRdrItemCount(&v); }

  // A value that is a word from the table or a number.
  template <size_t N>
  bool enumValue(const qRdrValue& v, const char* const (&names)[N], int64_t* out, const char* what) {
    // A number passes through without a check against the table, so a source can give values that
    // have no word. A word becomes its index, which makes the order of each table part of the file
    // format; null entries are skipped.
    if (integer(v, out)) return true;
    if (const char* s = str(v)) {
      for (size_t i = 0; i < N; ++i)
        if (names[i] && std::strcmp(names[i], s) == 0) return *out = static_cast<int64_t>(i), true;
    }
    return fail(std::string("unknown ") + what);
  }

  // Only the first three items are read and further ones are ignored, unlike floats, which wants
  // the exact count.
  bool vec3(const qRdrValue& v, float out[3]) {
    if (v.type != Q_RDR_LIST || items(v) < 3) return fail("a vector needs three numbers");
    for (int i = 0; i < 3; ++i)
      if (!number(v.list[i + 1], &out[i])) return fail("a vector needs three numbers");
    return true;
  }

  // ORs into *out without clearing it, so the caller starts from 0 and a second flags list adds to
  // the first. Words and plain numbers can be mixed: (DRAW_GATED 1) gives 0x4 | 0x1 = 0x5. An
  // empty list is accepted and adds nothing.
  bool flags(const qRdrValue& v, uint32_t* out) {
    static const struct {
      const char* name;
      uint32_t bit;
    } kFlags[] = {{"RANGE_GATED", 0x2},
                  {"DRAW_GATED", 0x4},
                  {"ZONE_GATED", 0x8},
                  {"CALLBACKS", 0x10},
                  {"RESET_FIRST", 0x20},
                  {"RESTORE", 0x40},
                  {"VELOCITY", 0x80},
                  {"FREE_ROOT", 0x100},
                  {"FACADE", 0x200},
                  {"SEND_OVERRIDE", 0x400},
                  {"SEND", 0x800},
                  {"KEEP_OVERRIDE", 0x1000},
                  {"KEEP", 0x2000},
                  {"COPY_ON_LOAD", 0x8000},
                  {"STATES_RESTORABLE", 0x10000},
                  {"NO_STATE_RECORD", 0x40000},
                  {"LOCAL_LOOKUP", 0x80000},
                  {"FIND_BY_RADIUS", 0x100000}};
    if (v.type != Q_RDR_LIST) return fail("flags need a list");
    for (int i = 1; i <= items(v); ++i) {
      int64_t n;
      if (integer(v.list[i], &n)) {
        *out |= static_cast<uint32_t>(n);
        continue;
      }
      const char* s = str(v.list[i]);
      bool found = false;
      for (const auto& f : kFlags)
        if (s && std::strcmp(f.name, s) == 0) *out |= f.bit, found = true;
      // A value that is neither an integer nor a string has no text to show, so the message prints
      // "?" for it.
      if (!found) return fail(std::string("unknown flag ") + (s ? s : "?"));
    }
    return true;
  }

  // The key must match exactly, case included. Null means that the type has no such field, which
  // event reports as an unknown key.
  static const Field* findField(const EventLayout& l, const std::string& key) {
    for (const Field& f : l.fields)
      if (key == f.key) return &f;
    return nullptr;
  }

  // Grows the payload with zeros when the write ends past it, so callers can append by writing at
  // the current size, as keys does for each key's head. Writes inside the payload leave its size
  // alone.
  static void putAt(std::vector<uint8_t>* p, size_t at, const void* data, size_t n) {
    if (p->size() < at + n) p->resize(at + n, 0);
    std::memcpy(p->data() + at, data, n);
  }
  static void putU32At(std::vector<uint8_t>* p, size_t at, uint32_t v) {
    const uint8_t b[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
                          static_cast<uint8_t>(v >> 24)};
    putAt(p, at, b, 4);
  }
  static void putF32At(std::vector<uint8_t>* p, size_t at, float f) {
    uint32_t v;
    std::memcpy(&v, &f, 4);
    putU32At(p, at, v);
  }
  // n numbers of a list (or one number for n 1) as floats at the payload offset.
  bool floats(const qRdrValue& v, int n, std::vector<uint8_t>* p, size_t at, bool upTo = false) {
    // A single number may stand bare or in a list of one: 2.5 and (2.5) give the same field.
    if (n == 1 && v.type != Q_RDR_LIST) {
      float f;
      if (!number(v, &f)) return false;
      putF32At(p, at, f);
      return true;
    }
    // Exactly n numbers are wanted, or at most n with upTo. With upTo, the floats not given keep
    // what the payload already holds. No message is set here; the callers know the key and report
    // it.
    if (v.type != Q_RDR_LIST || (upTo ? items(v) > n : items(v) != n)) return false;
    for (int i = 0; i < items(v); ++i) {
      float f;
      if (!number(v.list[i + 1], &f)) return false;
      putF32At(p, at + 4 * static_cast<size_t>(i), f);
    }
    return true;
  }
  // Handles a word such as 0x1F that arrives as a string: the digits after the prefix are read in
  // base 16, giving 31. A bare 0x is refused, and so is a word with other characters after the
  // digits, such as 0x1G.
  static bool hexWord(const qRdrValue& v, int64_t* out) {
    const char* s = str(v);
    if (!s || s[0] != '0' || (s[1] != 'x' && s[1] != 'X') || !s[2]) return false;
    char* end = nullptr;
    const unsigned long long n = std::strtoull(s + 2, &end, 16);
    if (*end) return false;
    *out = static_cast<int64_t>(n);
    return true;
  }
  // A flags value: a number (0x... words too) or a list of them ORed together.
  bool bits(const qRdrValue& v, int64_t* out) {
    if (integer(v, out) || hexWord(v, out)) return true;
    if (v.type != Q_RDR_LIST) return false;
    *out = 0;
    for (int i = 1; i <= items(v); ++i) {
      int64_t n;
      if (!integer(v.list[i], &n) && !hexWord(v.list[i], &n)) return false;
      *out |= n;
    }
    return true;
  }

  // Writes one value at its place in the payload, converted by the field's kind. False means that
  // the value has the wrong shape; event then adds the message with the key and the event type.
  // Giving a key twice makes the later value replace the earlier one.
  bool putField(const Field& f, const qRdrValue& v, std::vector<uint8_t>* p) {
    const size_t at = f.at - QEFF_EVENT_HEADER;
    int64_t n;
    switch (f.kind) {
      case 'b':
      case 'h':
      case 'i': {
        // The integer kinds differ only in how many low bytes are kept: -1 in an 'h' field is FF
        // FF, and 300 in a 'b' field is 44. There is no range error.
        if (!bits(v, &n)) return false;
        const uint8_t b[4] = {static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n >> 16),
                              static_cast<uint8_t>(n >> 24)};
        putAt(p, at, b, f.kind == 'b' ? 1 : f.kind == 'h' ? 2 : 4);
        return true;
      }
      case 'f': return floats(v, 1, p, at);
      case 'v':
      case 't': return floats(v, 3, p, at);
      case 'p': return floats(v, 2, p, at);
      case 'c': return floats(v, 19, p, at, true);
      case 'n':
      case 'w': {
        const char* s = str(v);
        if (!s) return false;
        const size_t size = f.kind == 'n' ? 32 : 10;
        // The whole field is built with zero padding before it is copied, so a shorter name leaves
        // no tail of one written there earlier. A name that fills the field has no terminator.
        std::vector<uint8_t> field(size, 0);
        std::memcpy(field.data(), s, std::min(std::strlen(s), size));
        putAt(p, at, field.data(), size);
        return true;
      }
      default: return false;
    }
  }

  // Keys of a keyed path: ((start s end e translation (19 floats) rotation (...) scale (...)) ...);
  // each channel: base (3, or a quaternion w x y z for rotation), rate (3), cubic (12).
  bool keys(const qRdrValue& v, std::vector<uint8_t>* p) {
    if (v.type != Q_RDR_LIST) return fail("keys is a list");
    // Brings the payload to the fixed part of the record, 36 bytes less the header. The node and
    // cubic fields lie inside it and survive; keys from an earlier "keys" list in the same event
    // are cut off, so the last list counts.
    p->resize(36 - QEFF_EVENT_HEADER, 0);
    for (int i = 1; i <= items(v); ++i) {
      const qRdrValue& k = v.list[i];
      if (k.type != Q_RDR_LIST) return fail("a key is a list");
      float start = 0, end = 0;
      const qRdrValue* channels[3] = {nullptr, nullptr, nullptr};
      int64_t flagsGiven = -1;
      // Only remembers where each channel is. The blocks are written after the loop, so the order
      // of the words in the source does not matter.
      for (int j = 1; j + 1 <= items(k); j += 2) {
        const char* key = str(k.list[j]);
        const qRdrValue& val = k.list[j + 1];
        if (!key) return fail("key fields are words");
        const std::string name = key;
        // The value test is part of the condition, so a start that is not a number falls through
        // to the "unknown key field" message. The same holds for end and flags.
        if (name == "start" && number(val, &start)) continue;
        if (name == "end" && number(val, &end)) continue;
        if (name == "flags" && bits(val, &flagsGiven)) continue;
        if (name == "translation")
          channels[0] = &val;
        else if (name == "rotation")
          channels[1] = &val;
        else if (name == "scale")
          channels[2] = &val;
        else
          return fail("unknown key field " + name);
      }
      // Bit c stands for channel c: 1 translation, 2 rotation, 4 scale.
      uint32_t flags = 0;
      for (int c = 0; c < 3; ++c)
        if (channels[c]) flags |= 1u << c;
      const size_t at = p->size();
      // Flags given in the source replace the computed ones in the head but do not change which
      // blocks follow. A negative value counts as not given.
      putU32At(p, at, flagsGiven >= 0 ? static_cast<uint32_t>(flagsGiven) : flags);
      putF32At(p, at + 4, start);
      putF32At(p, at + 8, end);
      // Always in the order translation, rotation, scale. A channel that is absent takes no space,
      // so a reader of the file finds the next block by the flags.
      for (int c = 0; c < 3; ++c) {
        if (!channels[c]) continue;
        const size_t block = p->size();
        // The block has its full 19 words from the start, so numbers left out at the end read as
        // zero.
        p->resize(block + 76, 0);
        const qRdrValue& ch = *channels[c];
        if (ch.type != Q_RDR_LIST || items(ch) < 3 || items(ch) > 19) return fail("a channel is 3 to 19 numbers");
        // Rotation: w x y z of the base quaternion, then the rest; others: x y z, a pad word.
        std::vector<float> values;
        for (int n = 1; n <= items(ch); ++n) {
          float f;
          if (!number(ch.list[n], &f)) return fail("channel values are numbers");
          values.push_back(f);
        }
        const size_t baseWords = c == 1 ? 4 : 3;
        for (size_t n = 0; n < values.size(); ++n) {
          // Moves the values after a base of three up by one, past the pad word: for translation,
          // value 2 goes to word 2, value 3 to word 4 and value 17 to word 18. Rotation has a base
          // of four and maps straight through. So translation and scale fill the block with 18
          // numbers and rotation with 19.
          const size_t word = n < baseWords ? n : n + (4 - baseWords);
          // Keeps a 19th number of a translation or scale, which would land on word 19, out of the
          // next block.
          if (word < 19) putF32At(p, block + 4 * word, values[n]);
        }
      }
    }
    return true;
  }

  // The puffer's lists: textures ("name" ... or (word "name") ...), colour keys ((r g b a age)
  // ...), size keys ((age scale) ...); each also sets its flag.
  bool pufferList(const std::string& k, const qRdrValue& v, std::vector<uint8_t>* p) {
    if (v.type != Q_RDR_LIST) return fail(k + " is a list");
    // Payload offset 36 is record offset 48, the PUFFER flags field. The bits are ORed in to keep
    // those set before; a "flags" key that comes later in the event writes the whole word and
    // replaces them, so it belongs before the lists.
    auto orFlag = [&](uint32_t bit) {
      uint32_t f = 0;
      std::memcpy(&f, p->data() + 36, 4);
      putU32At(p, 36, f | bit);
    };
    // Makes room for all six texture slots whichever list comes first, so the count and entries of
    // the key lists land at fixed offsets. It only grows the payload, and so keeps the lists
    // already written.
    if (p->size() < 416 - QEFF_EVENT_HEADER) p->resize(416 - QEFF_EVENT_HEADER, 0);
    if (k == "textures") {
      // Slots of 36 bytes start at record offset 200, and six of them end at 200 + 6 * 36 = 416,
      // where the count of the colour keys begins.
      if (items(v) > 6) return fail("at most six textures");
      orFlag(0x4000);
      for (int i = 1; i <= items(v); ++i) {
        // A slot is a float followed by 32 bytes of name. The second texture is at record offset
        // 236, with its name at 240. The float stays zero when only a name is given.
        const size_t at = 200 - QEFF_EVENT_HEADER + 36 * static_cast<size_t>(i - 1);
        const qRdrValue& t = v.list[i];
        const char* name = str(t);
        if (!name && t.type == Q_RDR_LIST && items(t) == 2) {
          if (!floats(t.list[1], 1, p, at)) return fail("a texture key is (age \"name\")");
          name = str(t.list[2]);
        }
        if (!name) return fail("textures are names");
        std::vector<uint8_t> field(32, 0);
        std::memcpy(field.data(), name, std::min<size_t>(std::strlen(name), 32));
        putAt(p, at + 4, field.data(), 32);
      }
      return true;
    }
    const bool colour = k == "colour_keys";
    orFlag(colour ? 0x40000 : 0x2000);
    // Each key list is a 32-bit count followed directly by its entries. Colour entries are 5
    // floats, 20 bytes, from 420 on, so six of them end at 540, where the size count sits. Size
    // entries are 2 floats, 8 bytes, from 544 on.
    const size_t countAt = (colour ? 416 : 540) - QEFF_EVENT_HEADER;
    const size_t entriesAt = (colour ? 420 : 544) - QEFF_EVENT_HEADER;
    const int width = colour ? 5 : 2;
    if (p->size() < entriesAt) p->resize(entriesAt, 0);
    putU32At(p, countAt, static_cast<uint32_t>(items(v)));
    for (int i = 1; i <= items(v); ++i)
      if (!floats(v.list[i], width, p, entriesAt + 4 * static_cast<size_t>(width) * static_cast<size_t>(i - 1)))
        return fail(k + " entries are lists of numbers");
    return true;
  }

  // One event record appended to the sequence's data.
  bool event(const qRdrValue& ev, Writer& w, bool* notify) {
    if (ev.type != Q_RDR_LIST || items(ev) < 1 || !str(ev.list[1]))
      return fail("an event is a list starting with its type");
    // The index of a word is the type number written to the file, so a new word goes at the end.
    // Index 0 has no word.
    static const char* const kTypes[] = {nullptr,
                                         "PLAY_SOUND",
                                         "SOUND_NODE",
                                         "SPAWN_EFFECT",
                                         "LIGHT",
                                         "LIGHT_FADE",
                                         "NODE_ACTIVE",
                                         "NODE_POSITION",
                                         "NODE_SCALE",
                                         "NODE_ROTATION",
                                         "BALLISTIC",
                                         "INTERPOLATE",
                                         "KEYED_PATH",
                                         "OPACITY",
                                         "OPACITY_FADE",
                                         "ADD_CHILD",
                                         "REMOVE_CHILD",
                                         "TEXTURE_FRAME",
                                         "STRETCH",
                                         "START_LINKED",
                                         "CAMERA",
                                         "CAMERA_FADE",
                                         "START_SEQUENCE",
                                         "STOP_SEQUENCE",
                                         "START_ANIMATION",
                                         "STOP_ANIMATION",
                                         "ENABLE_ANIMATION",
                                         "DISABLE_ANIMATION",
                                         "FOG",
                                         "INVALID",
                                         "LOOP",
                                         "IF",
                                         "ELSE",
                                         "ELSE_IF",
                                         "END_IF",
                                         "NOTIFY",
                                         "TINT",
                                         "RECTANGLE",
                                         "MESSAGE",
                                         "NOP",
                                         "NOP2",
                                         "DETONATE",
                                         "PUFFER"};
    const std::string kind = str(ev.list[1]);
    // Stays -1 for RAW until its "type" key is read; a RAW event without one is stopped by the
    // range check further down.
    int64_t type = -1;
    if (kind != "RAW" && !enumValue(ev.list[1], kTypes, &type, "event type")) return false;
    int64_t cond = 3;
    float time = 0.0f;
    std::vector<uint8_t> payload;
    // Both use -1 for "not given". size changes only the size stated in a RAW header, while cutTo
    // changes the payload itself.
    int64_t size = -1, cutTo = -1;
    auto putU32 = [&](size_t at, uint32_t v) {
      if (payload.size() < at + 4) payload.resize(at + 4, 0);
      for (int i = 0; i < 4; ++i) payload[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
    };
    auto putF32 = [&](size_t at, float f) {
      uint32_t v;
      std::memcpy(&v, &f, 4);
      putU32(at, v);
    };
    if (type == QEFF_EV_START_SEQUENCE || type == QEFF_EV_STOP_SEQUENCE) {
      // A name of 32 bytes and then a word with all bits set, which no key of these two events
      // changes.
      payload.assign(36, 0);
      putU32(32, 0xFFFFFFFFu);
    }
    // Three words: the test bits, the node and the value to compare.
    if (type == QEFF_EV_IF || type == QEFF_EV_ELSE_IF) payload.assign(12, 0);
    // The first word says how the second is read: 1 for a count, 2 for a float limit. Without
    // keys, a LOOP has the count 0xFFFF.
    if (type == QEFF_EV_LOOP) payload.assign(8, 0), putU32(0, 1), putU32(4, 0xFFFF);
    if (type == QEFF_EV_NOTIFY) payload.assign(4, 0);
    const EventLayout* layout = kind == "RAW" ? nullptr : eventLayout(static_cast<int>(type));
    if (layout) {
      payload.assign(layout->size - QEFF_EVENT_HEADER, 0);
      for (const auto& d : layout->defaults) {
        // The payload starts behind the header, so the default for record offset 240 goes to bytes
        // 228 and 229; -1 is stored there as FF FF.
        payload[d.first - QEFF_EVENT_HEADER] = static_cast<uint8_t>(d.second);
        payload[d.first - QEFF_EVENT_HEADER + 1] = static_cast<uint8_t>(d.second >> 8);
      }
    }
    // Reads key and value pairs. The order of the tests matters: cond and time are common to all
    // events, and "type" and "size" are taken here only for RAW, which leaves "size" free as a
    // field of PUFFER. A last word without a value is not looked at.
    for (int i = 2; i + 1 <= items(ev); i += 2) {
      const char* key = str(ev.list[i]);
      const qRdrValue& v = ev.list[i + 1];
      if (!key) return fail("event keys are words");
      const std::string k = key;
      float f;
      int64_t n;
      if (k == "cond") {
        // Any integer is accepted and its low byte is stored; the default is 3.
        if (!integer(v, &cond)) return fail("cond is 1, 2 or 3");
      } else if (k == "time") {
        if (!number(v, &time)) return fail("time is a number");
      } else if (k == "type" && kind == "RAW") {
        if (!integer(v, &type)) return fail("type is a number");
      } else if (k == "record_size" && kind != "RAW") {
        // The record cut (or padded with zeros) to that size: damaged on purpose.
        if (!integer(v, &n) || n < QEFF_EVENT_HEADER) return fail("record_size is a number of at least 12");
        // Only noted here and applied after the loop, so the place of the key among the others
        // does not matter. With 20, 8 bytes of payload remain behind the header.
        cutTo = n;
      } else if (k == "size" && kind == "RAW") {
        if (!integer(v, &size)) return fail("size is a number");
      } else if (k == "bytes" && kind == "RAW") {
        if (v.type != Q_RDR_LIST) return fail("bytes is a list");
        for (int b = 1; b <= items(v); ++b) {
          if (!integer(v.list[b], &n)) return fail("bytes are numbers");
          // Appends, so several "bytes" lists in one RAW event follow one another. Each number is
          // cut to its low byte.
          payload.push_back(static_cast<uint8_t>(n));
        }
      } else if (layout && k == "keys" && type == 12) {
        if (!keys(v, &payload)) return false;
      } else if (layout && type == 42 && (k == "textures" || k == "colour_keys" || k == "size_keys")) {
        if (!pufferList(k, v, &payload)) return false;
      } else if (const Field* field = layout ? findField(*layout, k) : nullptr) {
        if (!putField(*field, v, &payload)) return fail("bad value for " + k + " of " + kind);
      } else if (k == "name" && (type == QEFF_EV_START_SEQUENCE || type == QEFF_EV_STOP_SEQUENCE) && str(v)) {
        // At most 32 bytes, which keeps the word behind the name intact.
        std::memcpy(payload.data(), str(v), std::min<size_t>(std::strlen(str(v)), 32));
      } else if (k == "code" && type == QEFF_EV_NOTIFY && integer(v, &n)) {
        putU32(0, static_cast<uint32_t>(n));
      } else if (k == "count" && type == QEFF_EV_LOOP && integer(v, &n)) {
        putU32(0, 1);
        // Only 16 bits of the count are kept: -1 becomes 65535, the same as the default, and 70000
        // becomes 4464. The first word is set as well, so of "count" and "limit" the later one
        // decides the kind of loop.
        putU32(4, static_cast<uint32_t>(n) & 0xFFFF);
      } else if (k == "limit" && type == QEFF_EV_LOOP && number(v, &f)) {
        putU32(0, 2);
        putF32(4, f);
      } else if (k == "test" && (type == QEFF_EV_IF || type == QEFF_EV_ELSE_IF)) {
        static const struct {
          const char* name;
          uint32_t bit;
        } kTests[] = {{"RANDOM", 1},         {"DISTANCE", 2},    {"RENDER_LEVEL", 4}, {"COVER_REFERENCE", 8},
                      {"COVER_NODE", 0x10},  {"HARDWARE", 0x20}, {"VIEW", 0x40},      {"REFERENCE_BELOW", 0x80},
                      {"NODE_BELOW", 0x100}, {"NEVER", 0}};
        uint32_t bits = 0;
        // A number is taken as the bits themselves, so tests without a word, or several at once,
        // can be written. A word gives one bit, or none for NEVER.
        if (integer(v, &n)) {
          bits = static_cast<uint32_t>(n);
        } else {
          bool found = false;
          for (const auto& t : kTests)
            if (str(v) && std::strcmp(t.name, str(v)) == 0) bits = t.bit, found = true;
          if (!found) return fail("unknown test");
        }
        putU32(0, bits);
      } else if (k == "node" && (type == QEFF_EV_IF || type == QEFF_EV_ELSE_IF) && integer(v, &n)) {
        putU32(4, static_cast<uint32_t>(n));
      } else if (k == "value" && (type == QEFF_EV_IF || type == QEFF_EV_ELSE_IF)) {
        // The type in the source decides the bits in the file: 1 is stored as 01 00 00 00, 1.0 as
        // 00 00 80 3F. A test on a float needs the decimal point in the source.
        if (v.type == Q_RDR_INT)
          putU32(8, static_cast<uint32_t>(v.i));
        else if (number(v, &f))
          putF32(8, f);
        else
          return fail("value is a number");
      } else {
        return fail("unknown event key " + k + " for " + kind);
      }
    }
    if (cutTo >= 0) payload.resize(static_cast<size_t>(cutTo - QEFF_EVENT_HEADER), 0);
    // The type is stored in one byte. For RAW this also catches a missing "type" key, which left
    // it at -1.
    if (type < 0 || type > 255) return fail("event type out of range");
    // Tested by number, so a RAW event with this type raises the flag too.
    if (type == QEFF_EV_NOTIFY) *notify = true;
    const size_t at = w.put(QEFF_EVENT_HEADER + payload.size());
    w.u8(at, static_cast<uint32_t>(type));
    w.u8(at + 1, static_cast<uint32_t>(cond));
    // The stated size normally covers header and payload, after any cut. For RAW, a "size" of 0 or
    // more is written as given, even if it differs from the bytes that follow.
    w.u32(at + 4, size >= 0 ? static_cast<uint32_t>(size) : static_cast<uint32_t>(QEFF_EVENT_HEADER + payload.size()));
    w.f32(at + 8, time);
    if (!payload.empty()) std::memcpy(&w.out[at + QEFF_EVENT_HEADER], payload.data(), payload.size());
    return true;
  }

  // A sequence: ("name" mode 3 size N events (...)); the record then its data.
  bool sequence(const qRdrValue& v, Writer& w, bool* notify, const char* defaultName) {
    std::string name = defaultName;
    int64_t mode = 0, size = -1;
    Writer data;
    int start = 1;
    if (v.type != Q_RDR_LIST) return fail("a sequence is a list");
    // The name is optional, so a first word is taken as the name unless it is one of the three
    // keys. A sequence therefore cannot be called mode, events or size.
    if (items(v) >= 1 && str(v.list[1]) && std::strcmp(str(v.list[1]), "mode") != 0 &&
        std::strcmp(str(v.list[1]), "events") != 0 && std::strcmp(str(v.list[1]), "size") != 0) {
      name = str(v.list[1]);
      start = 2;
    }
    for (int i = start; i + 1 <= items(v); i += 2) {
      const char* key = str(v.list[i]);
      const qRdrValue& val = v.list[i + 1];
      if (!key) return fail("sequence keys are words");
      if (std::strcmp(key, "mode") == 0) {
        if (!integer(val, &mode)) return fail("mode is 0 or 3");
      } else if (std::strcmp(key, "size") == 0) {
        if (!integer(val, &size)) return fail("size is a number");
      } else if (std::strcmp(key, "events") == 0) {
        if (val.type != Q_RDR_LIST) return fail("events is a list");
        // Events are appended in source order; a second "events" list continues after the first.
        for (int e = 1; e <= items(val); ++e)
          if (!event(val.list[e], data, notify)) return false;
      } else {
        return fail(std::string("unknown sequence key ") + key);
      }
    }
    // A size given cuts (or pads with zeros) the event data: sequences damaged on purpose.
    if (size >= 0) data.out.resize(static_cast<size_t>(size), 0);
    const size_t at = w.put(QEFF_FILE_SEQUENCE);
    w.name(at, name, 32);
    w.u8(at + 32, static_cast<uint32_t>(mode));
    w.u8(at + 33, static_cast<uint32_t>(mode));
    // The length is taken after the cut, so it matches the bytes that follow the record.
    w.u32(at + 60, static_cast<uint32_t>(data.out.size()));
    w.out.insert(w.out.end(), data.out.begin(), data.out.end());
    return true;
  }

  // A list of names written with a zeroed placeholder entry first.
  bool names(const qRdrValue& v, std::vector<std::string>* out) {
    if (v.type != Q_RDR_LIST) return fail("a name list is a list");
    for (int i = 1; i <= items(v); ++i) {
      if (!str(v.list[i])) return fail("names are strings");
      out->push_back(str(v.list[i]));
    }
    return true;
  }

  // Reads all keys into locals first and writes afterwards, because the record at the front needs
  // the counts and defaults of everything behind it. The order in the output is the record, the
  // seven name lists, prerequisites, linked entries, the reset sequence and then the other
  // sequences, whatever the order in the source.
  bool definition(const qRdrValue& v, Writer& w) {
    if (v.type != Q_RDR_LIST || items(v) < 1 || !str(v.list[1]))
      return fail("an animation is a list starting with its name");
    const std::string animName = str(v.list[1]);
    std::string root = animName, target;
    uint32_t flagBits = 0;
    int64_t state = 0, kind = ANIM_KIND_NONE, priority = 1, gating = 0, required = 0;
    float rangeMin = 0, rangeMax = 0, rearm = -1, maxHealth = 1, health = -1, threshold = 0;
    float velocity[3] = {0, 0, 0};
    // The index ties this array to kListKeys, kEntry and kNameSize and to the count bytes from
    // offset 265, so all of them must keep the same order.
    std::vector<std::string> lists[7];  // node states, nodes, lights, puffers, sound nodes, sounds, effects
    static const char* const kListKeys[] = {"node_states", "nodes",  "lights", "puffers",
                                            "sound_nodes", "sounds", "effects"};
    struct Prereq {
      uint32_t counted, kind, wanted;
      std::string name;
    };
    std::vector<Prereq> prereqs;
    std::vector<uint32_t> linked;
    // Sequences are kept as pointers into the parsed tree and compiled only after the record and
    // lists are out. This works because compile frees the trees last.
    const qRdrValue* reset = nullptr;
    std::vector<const qRdrValue*> sequences;
    static const char* const kStates[] = {"NEW",     "READY",   "RUNNING",        "EXECUTED",
                                          "INVALID", "CORRUPT", "RUNNING_INVALID"};
    static const char* const kKinds[] = {"WEAPON", "COLLIDE", "BOTH", "NONE", "AUTO"};
    for (int i = 2; i + 1 <= items(v); i += 2) {
      const char* keyText = str(v.list[i]);
      if (!keyText) return fail("animation " + animName + ": keys are words");
      const std::string key = keyText;
      const qRdrValue& val = v.list[i + 1];
      bool ok = true;
      bool isList = false;
      for (int l = 0; l < 7; ++l)
        if (key == kListKeys[l]) ok = names(val, &lists[l]), isList = true;
      // A list key is already handled by the loop above; the empty branch keeps it away from the
      // "unknown key" case at the end of the chain.
      if (isList) {
      } else if (key == "root") {
        ok = str(val) ? (root = str(val), true) : fail("root is a name");
      } else if (key == "target") {
        ok = str(val) ? (target = str(val), true) : fail("target is a name");
      } else if (key == "flags") {
        ok = flags(val, &flagBits);
      } else if (key == "state") {
        ok = enumValue(val, kStates, &state, "state");
      } else if (key == "kind") {
        ok = enumValue(val, kKinds, &kind, "kind");
      } else if (key == "priority") {
        ok = integer(val, &priority) || fail("priority is a number");
      } else if (key == "gating") {
        ok = integer(val, &gating) || fail("gating is a number");
      } else if (key == "required") {
        ok = integer(val, &required) || fail("required is a number");
      } else if (key == "range") {
        ok = (val.type == Q_RDR_LIST && items(val) >= 2 && number(val.list[1], &rangeMin) &&
              number(val.list[2], &rangeMax)) ||
             fail("range is (min max)");
      } else if (key == "rearm") {
        ok = number(val, &rearm) || fail("rearm is a number");
      } else if (key == "health") {
        ok = number(val, &health) || fail("health is a number");
      } else if (key == "max_health") {
        ok = number(val, &maxHealth) || fail("max_health is a number");
      } else if (key == "threshold") {
        ok = number(val, &threshold) || fail("threshold is a number");
      } else if (key == "velocity") {
        ok = vec3(val, velocity);
      } else if (key == "prerequisites") {
        if (val.type != Q_RDR_LIST) return fail("prerequisites is a list");
        for (int p = 1; p <= items(val); ++p) {
          const qRdrValue& pv = val.list[p];
          if (pv.type != Q_RDR_LIST || items(pv) < 2 || !str(pv.list[1]) || !str(pv.list[2]))
            return fail("a prerequisite is (anim|active|step \"name\" ...)");
          // Starts with counted 0 and wanted 1; the optional pairs after the name change them.
          Prereq pr{0, 0, 1, str(pv.list[2])};
          const std::string k = str(pv.list[1]);
          // 0 stands for an unknown word and is not written to the file.
          pr.kind = k == "anim" ? 1 : k == "active" ? 2 : k == "step" ? 3 : 0;
          if (!pr.kind) return fail("unknown prerequisite kind " + k);
          for (int q = 3; q + 1 <= items(pv); q += 2) {
            int64_t n = 0;
            const char* pk = str(pv.list[q]);
            if (!pk || !integer(pv.list[q + 1], &n)) return fail("prerequisite keys are counted or wanted");
            if (std::strcmp(pk, "counted") == 0)
              pr.counted = static_cast<uint32_t>(n);
            else if (std::strcmp(pk, "wanted") == 0)
              pr.wanted = static_cast<uint32_t>(n);
            else
              return fail(std::string("unknown prerequisite key ") + pk);
          }
          prereqs.push_back(pr);
        }
      } else if (key == "linked") {
        if (val.type != Q_RDR_LIST) return fail("linked is a list of stop flags");
        for (int l = 1; l <= items(val); ++l) {
          int64_t n;
          if (!integer(val.list[l], &n)) return fail("linked is a list of stop flags");
          linked.push_back(static_cast<uint32_t>(n));
        }
      } else if (key == "reset") {
        reset = &val;
      } else if (key == "sequence") {
        sequences.push_back(&val);
      } else {
        return fail("animation " + animName + ": unknown key " + key);
      }
      // Adds the animation's name only when the failed helper left no message of its own, since
      // fail keeps the first.
      if (!ok) return fail("animation " + animName + ": bad " + key);
    }
    // The defaults that depend on other keys are filled in after the loop, so that target follows
    // a root given anywhere in the list. In the same way health follows max_health, and a negative
    // health counts as not given.
    if (target.empty()) target = root;
    if (health < 0) health = maxHealth;
    // Counts the placeholder with the names, but only for a list that has names: none gives 0,
    // three give 4. This must agree with the writing loop below, which skips empty lists
    // altogether.
    auto count = [&](size_t n, bool placeholder) -> uint32_t {
      return n == 0 ? 0 : static_cast<uint32_t>(n + (placeholder ? 1 : 0));
    };
    for (const auto& l : lists)
      if (l.size() > 254) return fail("animation " + animName + ": a list holds at most 254 names");
    if (prereqs.size() > 255 || linked.size() > 255 || sequences.size() > 255)
      return fail("animation " + animName + ": too many entries");
    // The record; its notify flag is set once the sequences are known.
    const size_t at = w.put(QEFF_FILE_ANIMATION);
    w.name(at, animName, 32);
    w.name(at + 32, root, 32);
    w.name(at + 68, target, 32);
    w.u8(at + 152, static_cast<uint32_t>(state));
    w.u8(at + 153, static_cast<uint32_t>(kind));
    w.u8(at + 154, static_cast<uint32_t>(priority));
    w.u8(at + 155, static_cast<uint32_t>(gating));
    w.f32(at + 156, rangeMin);
    w.f32(at + 160, rangeMax);
    w.f32(at + 164, rearm);
    w.f32(at + 172, maxHealth);
    w.f32(at + 176, health);
    w.f32(at + 180, threshold);
    for (int k = 0; k < 3; ++k) w.f32(at + 184 + 4 * static_cast<size_t>(k), velocity[k]);
    // Leaves out the reset sequence, which is written for each animation whether the source has
    // one or not.
    w.u8(at + 264, static_cast<uint32_t>(sequences.size()));
    // The size of one entry in each list, in the order of kListKeys. The name sits at the start of
    // the entry and kNameSize limits how much of it is used; the rest stays zero.
    static const int kEntry[] = {QEFF_FILE_NODE_STATE, QEFF_FILE_NODE_REF, QEFF_FILE_NAMED_NODE, QEFF_FILE_NAMED_NODE,
                                 QEFF_FILE_NAMED_NODE, QEFF_FILE_SOUND,    QEFF_FILE_EFFECT};
    static const int kNameSize[] = {36, 36, 36, 36, 36, 32, 32};
    for (int l = 0; l < 7; ++l) w.u8(at + 265 + static_cast<size_t>(l), count(lists[l].size(), true));
    w.u8(at + 272, static_cast<uint32_t>(prereqs.size()));
    w.u8(at + 273, static_cast<uint32_t>(required));
    w.u8(at + 274, static_cast<uint32_t>(linked.size()));
    for (int l = 0; l < 7; ++l) {
      if (lists[l].empty()) continue;
      w.put(static_cast<size_t>(kEntry[l]));  // placeholder
      for (const std::string& n : lists[l])
        w.name(w.put(static_cast<size_t>(kEntry[l])), n, static_cast<size_t>(kNameSize[l]));
    }
    for (const Prereq& p : prereqs) {
      const size_t q = w.put(QEFF_FILE_PREREQ);
      w.u32(q, p.counted);
      w.u8(q + 4, p.kind);
      // Two layouts share the record. For "anim" the name starts at offset 8 with 32 bytes; for
      // the others, wanted is at 8 and the name at 12 with 28 bytes. Both end at offset 40, so
      // wanted has no place in an "anim" entry.
      if (p.kind == 1) {
        w.name(q + 8, p.name, 32);
      } else {
        w.u32(q + 8, p.wanted);
        w.name(q + 12, p.name, 28);
      }
    }
    for (uint32_t stop : linked) w.u32(w.put(QEFF_FILE_LINKED) + 64, stop);
    bool notify = false;
    if (reset) {
      if (!sequence(*reset, w, &notify, "reset")) return false;
    } else {
      // An empty sequence with only its name holds the place, so what follows can rely on a reset
      // sequence coming first.
      w.name(w.put(QEFF_FILE_SEQUENCE), "reset", 32);
    }
    for (const qRdrValue* s : sequences)
      if (!sequence(*s, w, &notify, "")) return false;
    // Only now have all events been seen, the reset sequence's included. The record's offset is
    // still valid although the buffer has grown, so the flags can be filled in last.
    if (notify) flagBits |= QEFF_ANIM_HAS_CALLBACKS;
    w.u32(at + 148, flagBits);
    return true;
  }

  // The whole file from the source text; false with error set on a fault.
  bool compile(const std::string& text, std::vector<uint8_t>* out) {
    return compile(std::vector<std::string>{text}, out);
  }

  // Several sources into one file: their definitions in the order of the sources, each
  // source's in its own order. SKIP is the first source's; a later source may not have one,
  // nor messages (its MESSAGE events would count from the first source's table).
  bool compile(const std::vector<std::string>& texts, std::vector<uint8_t>* out) {
    // Collects the trees that were parsed so that the loop at the end frees them on success and on
    // failure alike. ok stops the work at the first fault without an early return, which would
    // skip that loop.
    std::vector<qRdrValue*> roots;
    bool ok = true;
    for (size_t i = 0; ok && i < texts.size(); ++i) {
      qRdrValue* root = qRdrParseText(texts[i].data(), texts[i].size());
      if (root) roots.push_back(root);
      ok = root != nullptr || fail("the text is not a reader file (unbalanced parentheses?)");
      // A search from item 1, so these words are found only at the top level of the later source.
      if (ok && i > 0 && (qRdrFindKeyFrom(root, "SKIP", 1) || qRdrFindKeyFrom(root, "MESSAGES", 1)))
        ok = fail("only the first source may have SKIP or MESSAGES");
    }
    if (ok && roots.empty()) ok = fail("no source");
    if (ok) ok = compileTrees(std::vector<const qRdrValue*>(roots.begin(), roots.end()), out);
    // The trees must outlive compileTrees, which holds pointers to the definitions and keys inside
    // them.
    for (qRdrValue* root : roots) qRdrFree(root);
    return ok;
  }

  // Needs at least one root, which compile checks. SKIP and MESSAGES are read from the first root
  // only, and every root must have an ANIMATIONS list. *out is assigned only at the very end, so a
  // failed compile leaves it as it was.
  bool compileTrees(const std::vector<const qRdrValue*>& roots, std::vector<uint8_t>* out) {
    Writer w;
    const qRdrValue* root = roots.front();
    int64_t skip = 0;
    if (const qRdrValue* s = qRdrFindKeyFrom(root, "SKIP", 1); s && !integer(*s, &skip))
      return fail("SKIP is a number");
    std::vector<const qRdrValue*> definitions;
    for (const qRdrValue* r : roots) {
      const qRdrValue* anims = qRdrFindKeyFrom(r, "ANIMATIONS", 1);
      if (!anims || anims->type != Q_RDR_LIST) return fail("no ANIMATIONS list");
      for (int i = 1; i <= items(*anims); ++i) definitions.push_back(&anims->list[i]);
    }
    const qRdrValue* messages = qRdrFindKeyFrom(root, "MESSAGES", 1);
    std::vector<std::string> messageNames;
    if (messages && !names(*messages, &messageNames)) return false;
    // One more than the definitions, for the zeroed element 0 written ahead of them. The first
    // definition in the source is thus animation 1.
    const int count = static_cast<int>(definitions.size()) + 1;
    if (count > 32767) return fail("too many animations");
    size_t at = w.put(QEFF_FILE_HEADER);
    w.u32(at, QEFF_ANIM_MAGIC);
    w.u32(at + 4, QEFF_ANIM_VERSION);
    w.u32(at + 8, static_cast<uint32_t>(skip));
    // Fills the space the header's count announces with zeroed records: SKIP 2 puts two of them
    // between the header and the globals.
    w.put(static_cast<size_t>(skip) * QEFF_FILE_SKIPPED);
    at = w.put(QEFF_FILE_GLOBALS);
    w.u16(at + 10, static_cast<uint32_t>(count));
    w.u32(at + 16, static_cast<uint32_t>(messageNames.size()));
    // Element 0: never bound or started.
    w.put(QEFF_FILE_ANIMATION);
    // Element 0 gets a sequence record too, since each animation in the file is followed by its
    // reset sequence.
    w.put(QEFF_FILE_SEQUENCE);
    for (const qRdrValue* d : definitions)
      if (!definition(*d, w)) return false;
    // The message names come after all animations. Their count is already in the globals, taken
    // from the same list.
    for (const std::string& m : messageNames) w.name(w.put(QEFF_FILE_MESSAGE), m, 32);
    *out = std::move(w.out);
    return true;
  }
};

// Convenience for tests: the compiled bytes, or empty with *error set.
inline std::vector<uint8_t> compileText(const std::vector<std::string>& texts, std::string* error = nullptr) {
  Compiler c;
  std::vector<uint8_t> bytes;
  if (!c.compile(texts, &bytes)) {
    // error is written only on failure; on success it keeps whatever the caller had in it. A
    // result with bytes is the sign of success.
    if (error) *error = c.error;
    return {};
  }
  return bytes;
}
inline std::vector<uint8_t> compileText(const std::string& text, std::string* error = nullptr) {
  return compileText(std::vector<std::string>{text}, error);
}

}  // namespace animcompile
