// The HUD's building blocks: the translucent backdrop panel, the frame-cycling image, the
// text window in the HUD's font and the filled bar of the gauges.
#pragma once

#include <cstdint>

#include "qTwoD.h"

// The pixel of RGB (0, 64, 0) in the screen format.
uint16_t DefaultPanelColour();
// 0.6 in hardware 3-D mode, 1.0 in software mode.
float PanelOpacity();
// A panel's alpha for an opacity: floor(opacity x 255) held to 0..255.
uint8_t PanelAlpha(float opacity);

// A backdrop of one colour: an opaque image in software mode, a translucent quad in hardware.
class CHudPanel : public CQTwoDImage {
 public:
  CHudPanel();
  ~CHudPanel() override;
  CHudPanel(const CHudPanel&) = delete;
  CHudPanel& operator=(const CHudPanel&) = delete;

  void SetPosition(int x, int y) override;
  // Draws as an ordinary image only in software mode or with alpha 255.
  void Update(float dt) override;
  // The hardware path: the quad inside a scene of its own (nothing when hidden, in software
  // mode or with alpha 255).
  void DrawTranslucent(float dt) override;
  const qTwoDRect* GetRect() override { return &rect; }
  void SetLayoutRect(const qTwoDRect* r) override;

  void SetSize(int width, int height);
  void SetAlpha(uint8_t a);
  void SetOpacity(float opacity);
  void SetColour(uint16_t pixel);
  void SetColourRGB(uint8_t r, uint8_t g, uint8_t b);
  // The image draw in software mode or with alpha 255, else one flat translucent polygon.
  void DrawQuad();

  qTwoDRect rect{0, 0, 0, 0};
  struct Corner {
    float x, y, z;
  } corners[4]{};
  uint16_t colour;
  uint8_t alpha;
  uint16_t* colourBuffer = nullptr;
  uint8_t* alphaBuffer = nullptr;

 private:
  void SetCorners();
  void Fill();
  int bufferPixels_ = 0;
};

// An image that cycles through frames from the image library (or shows a chosen frame).
class CBlinkImage : public CQTwoDImage {
 public:
  // Frames by name; period = seconds per frame (0: no automatic change).
  CBlinkImage(const char* const* frameNames, int count, float period, int x, int y);
  ~CBlinkImage() override;
  CBlinkImage(const CBlinkImage&) = delete;
  CBlinkImage& operator=(const CBlinkImage&) = delete;
  void Update(float dt) override;
  // Shows frame index (a lamp's state); outside the frames nothing changes.
  void SetFrame(int index);

  Image** frames = nullptr;
  int frameCount = 0;
  int current = -1;
  float period;
  float elapsed = 0.0f;
};

// A text window in the HUD's font "mech_string".
class CMechText : public CQTwoDTextWindow {
 public:
  explicit CMechText(const char* text = nullptr, int x = 0, int y = 0);
};

// A filled rectangle of the gauges; owners move its top edge to show a fraction.
class CHudBar : public CQTwoDPolygon {
 public:
  explicit CHudBar(uint16_t fillColour);
  // Points (x, y), (x, y + height), (x + width + 1, y + height), (x + width + 1, y).
  void SetRect(int x, int y, int width, int height);

  int height = 0, width = 0;
};
