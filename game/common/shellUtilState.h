// What the shell's small services keep: the CD music (the track and play mode last asked for,
// whether the music is audible, the volume last set) and what opens the span buffer a change
// of video mode needs (null: the rasteriser's own).
#pragma once

struct CdMusicState {
  int track, mode;
  bool audible;
  int left, right;
};
extern CdMusicState gCdMusic;

extern int (*gSpanBufferOpener)(int height);
