// KORV3_BENCH_OWN_MAIN
// A 2-D screen at 640 x 480 in 5-6-5 on the headless display: a background, 200 elements
// (images, primitives, 20 of them drawn every frame), 40 text windows and a cursor in one
// input list. Measures a steady frame (10 windows change their text, the cursor moves), a
// full redraw (every element invalid, texts unchanged) and one re-render of a 32-character
// text with gradient and shadow. Last line: "twodScreen: steady S us, full F us, text T us".
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "headlessScreen.h"
#include "qImage.h"
#include "qInput.h"
#include "qRender.h"
#include "qTwoD.h"
#include "qVideo.h"
#include "video/plVideo.h"

namespace {

uint16_t rgb(int r, int g, int b) { return static_cast<uint16_t>(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3)); }

Image* makeImage(int w, int h, int seed) {
  Image* image = qImgCreate();
  auto* px = static_cast<uint16_t*>(std::malloc(static_cast<size_t>(w) * h * 2));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) px[y * w + x] = rgb((x * 3 + seed) & 255, (y * 5 + seed * 7) & 255, (x ^ y) & 255);
  qImgSetSize(image, w, h);
  qImgSetFlags(image, QIMG_TWO_BYTES | QIMG_OWNS_PIXELS);
  qImgSetPixels(image, px, nullptr);
  return image;
}

}  // namespace

int main() {
  plWindow window = benchscreen::Open("twodScreen");
  if (!window) return 1;
  qTwoDSetDoubleBuffered(0);

  std::vector<Image*> images;
  Image* back = makeImage(640, 480, 1);
  images.push_back(back);
  CQTwoDInputList list(1, 1);
  std::vector<std::unique_ptr<CQTwoDElement>> elements;
  auto add = [&](CQTwoDElement* e, bool everyFrame) {
    e->flags = everyFrame ? 0u : QTWOD_REDRAW_INVALID;
    e->Invalidate();
    elements.emplace_back(e);
    list.Add(e);
  };
  auto* background = new CQTwoDImage(back, 0, 0, 0);
  add(background, false);
  for (int i = 0; i < 100; ++i) {  // pictures over the background, erasing from it
    Image* pic = makeImage(32, 24, i);
    images.push_back(pic);
    auto* e = new CQTwoDImage(pic, (i % 10) * 62 + 8, (i / 10) * 44 + 12, 0);
    const qTwoDRect r{e->x, e->y, e->x + 32, e->y + 24};
    e->SetBackground(back, &r);
    add(e, false);
  }
  for (int i = 0; i < 99; ++i) {  // primitives; the last 20 draw every frame
    const int x = (i % 11) * 56 + 20, y = (i / 11) * 50 + 20;
    CQTwoDElement* e;
    switch (i % 4) {
      case 0: e = new CQTwoDLine(x, y, x + 40, y + 30, rgb(255, 200, 0)); break;
      case 1: e = new CQTwoDCircle(x + 15, y + 15, 14, rgb(255, 60, 60), nullptr); break;
      case 2: e = new CQTwoDTriangle(x + 15, y + 15, 24.0f, rgb(60, 255, 90)); break;
      default: {
        auto* p = new CQTwoDPolygon();
        p->SetPoint(0, static_cast<float>(x), static_cast<float>(y));
        p->SetPoint(1, static_cast<float>(x + 30), static_cast<float>(y + 4));
        p->SetPoint(2, static_cast<float>(x + 22), static_cast<float>(y + 28));
        p->colour = rgb(160, 90, 255);
        e = p;
      }
    }
    add(e, i >= 79);
  }
  std::vector<CQTwoDTextWindow*> texts;
  for (int i = 0; i < 40; ++i) {
    auto* t = new CQTwoDTextWindow(nullptr, (i % 4) * 160 + 4, (i / 4) * 46 + 30);
    t->CreateFont("Arial", 13, i % 3 == 0 ? 700 : 400, 0, 0, 0, 0);
    if (i % 2) {
      t->SetColors(0x40E0FF, 0x2040FF);
      t->SetShadow(1, 1, 1);
    }
    const qTwoDRect r{t->x, t->y, t->x + 150, t->y + 18};
    t->SetBackground(back, &r);
    t->Printf("Text window %d of the screen", i);
    add(t, false);
    texts.push_back(t);
  }
  CQTwoDCursor cursor(nullptr, 1);
  Image* arrow = makeImage(12, 18, 99);
  images.push_back(arrow);
  cursor.SetImage(arrow);
  list.SetCursor(&cursor);
  list.SetActive(1);
  for (int i = 0; i < 3; ++i) list.Update(0.016f);  // everything drawn and rendered once

  int frame = 0;
  const double steady = benchscreen::MedianMicros(400, [&](int) {
    ++frame;
    for (int k = 0; k < 10; ++k) texts[static_cast<size_t>(k)]->Printf("Changing %d / %d", k, frame);
    qInMouseSetScreenPos(100 + frame % 400, 80 + frame % 300);
    list.Update(0.016f);
  });
  const double full = benchscreen::MedianMicros(200, [&](int) {
    for (auto& e : elements) e->flags |= QTWOD_INVALID_1;
    list.Update(0.016f);
  });
  CQTwoDTextWindow probe(nullptr, 0, 0);
  probe.CreateFont("Arial", 16, 700, 0, 0, 0, 0);
  probe.SetColors(0xFFD040, 0x2060FF);
  probe.SetShadow(1, 1, 1);
  const double text = benchscreen::MedianMicros(1000, [&](int i) {
    probe.SetText(i & 1 ? "Thirty-two characters of text..." : "Thirty-two characters of TEXT...");
    probe.Render();
  });

  for (auto& e : elements) list.Remove(e.get());
  elements.clear();
  for (Image* i : images) qImgFree(i);
  qRndrShutdown();
  qVidClose();
  plWindowDestroy(window);
  plCoreShutdown();
  std::printf("twodScreen: steady %.0f us, full %.0f us, text %.1f us\n", steady, full, text);
  return 0;
}
