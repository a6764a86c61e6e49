// Writes the sample force-feedback effect project: the twelve effects the game plays, as
// reader text. Usage: forceData OUT.ifr
#include <cstdio>

namespace {

// Turns a fixed table of effects into text, one line per row in table order. The program opens the
// output, writes a legend of the format, then the rows, and closes the file. Values are written
// unscaled, so a row must already use the legend's units.
struct Effect {
  const char* name;
  const char* kind;
  int duration, magnitude, period;
  int envelope[4];  // attack level, attack ms, fade level, fade ms
  int direction, axes;
};

// Short kicks for shots, hits and steps; springs and buzzes that run until stopped (-1).
const Effect kEffects[] = {
    {"Recoil", "constant", 120, 10000, 0, {10000, 0, 0, 80}, 0, 1},
    {"laser buzz", "periodic", 250, 6000, 25, {3000, 40, 0, 60}, 0, 1},
    {"Spin Move", "periodic", 400, 8000, 80, {8000, 0, 0, 200}, 90, 2},
    {"impact force", "constant", 200, 10000, 0, {10000, 0, 0, 150}, 0, 2},
    {"footfall", "constant", 90, 5000, 0, {5000, 0, 0, 60}, 180, 1},
    {"jets1", "periodic", -1, 3000, 40, {0, 300, 0, 0}, 0, 2},
    {"Spring", "condition", -1, 7000, 0, {0, 0, 0, 0}, 0, 2},
    {"dead spring", "condition", -1, 1500, 0, {0, 0, 0, 0}, 0, 2},
    {"dead dance", "periodic", 3000, 9000, 150, {9000, 0, 0, 2000}, 0, 2},
    {"water", "condition", -1, 9000, 0, {0, 0, 0, 0}, 0, 2},
    {"impact land", "ramp", 300, 10000, 0, {10000, 0, 0, 200}, 180, 1},
    {"i_fall", "ramp", 800, 10000, 0, {10000, 100, 0, 400}, 0, 2},
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: forceData OUT.ifr\n");
    return 2;
  }
  // Binary mode keeps newlines as written on Windows; opening empties an existing file.
  FILE* f = std::fopen(argv[1], "wb");
  if (!f) {
    std::fprintf(stderr, "forceData: cannot write %s\n", argv[1]);
    return 1;
  }
  std::fprintf(
      f,
      "; The force-feedback effects, one entry per name:\n"
      "; \"name\" (kind constant|periodic|condition|ramp duration ms (-1: until stopped)\n"
      ";         magnitude 0..10000 period ms (periodic) envelope (attack-level attack-ms fade-level fade-ms)\n"
      ";         direction degrees axes 1|2)\n");
  for (const Effect& e : kEffects) {
    // The name goes between quotes unescaped, so it must not contain a quote itself.
    std::fprintf(f, "\"%s\" (kind %s duration %d magnitude %d", e.name, e.kind, e.duration, e.magnitude);
    // A period of 0 leaves the field out: "Recoil" goes from magnitude 10000 straight to its
    // envelope, while "laser buzz" gets "period 25" between them.
    if (e.period > 0) std::fprintf(f, " period %d", e.period);
    std::fprintf(f, " envelope (%d %d %d %d) direction %d axes %d)\n", e.envelope[0], e.envelope[1], e.envelope[2],
                 e.envelope[3], e.direction, e.axes);
  }
  // Closing flushes the buffered text, so a failed final write shows up here and gives exit code
  // 1.
  const bool ok = std::fclose(f) == 0;
  return ok ? 0 : 1;
}
