// qTwoD: the 2-D interface framework (dialogs, widgets, text windows).
#pragma once

#include <cstdint>

// ---- draw target ------------------------------------------------------------------------------

// Sets the buffer the 2-D widgets draw into (rows pitch bytes apart).
void qTwoDSetDrawTarget(uint16_t* pixels, int width, int height, int pitch);
// The widgets' buffer, with its width, height and pitch (any out may be null).
uint16_t* qTwoDGetDrawTarget(int* width, int* height, int* pitch);

// ---- screen overlay -----------------------------------------------------------------------------

// Updates and draws the 2-D manager's global screen overlay by the frame time (seconds).
void qTwoDOverlayUpdate(float frameTime);

// ---- least element list and shared overlay element ----------------------------------------------
// LEAST VERSION (until the 2-D framework's element classes land): only what the scene camera
// holder uses, with the framework's own names and signatures. Drop this block and
// qTwoD/qTwoDLeast.cpp when CQTwoDElement and CQTwoDElementList come in whole.

class CQTwoDElementList;

// A 2-D element as far as lists see it: its link and its owner list.
class CQTwoDElement {
 public:
  CQTwoDElement(int x = 0, int y = 0);
  virtual ~CQTwoDElement();
  CQTwoDElement* next = nullptr;
  CQTwoDElementList* owner = nullptr;
  int x = 0, y = 0;
};

// A list of elements it does not own.
class CQTwoDElementList {
 public:
  CQTwoDElementList();
  virtual ~CQTwoDElementList();
  // Appends at the tail: the element's next null, its owner this list; 1.
  int Add(CQTwoDElement* element);
  // Unlinks the element (head and tail kept right), clearing its next and owner; false when it
  // is not in the list.
  bool Remove(CQTwoDElement* element);
  int active = 0;
  CQTwoDElement* head = nullptr;
  CQTwoDElement* tail = nullptr;
};

// The global screen overlay's list and its darkening element, which the scene camera adds and
// removes with its overlay switch.
CQTwoDElementList* qTwoDOverlayList();
CQTwoDElement* qTwoDDarkenElement();
