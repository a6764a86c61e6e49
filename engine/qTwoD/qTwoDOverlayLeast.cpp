// LEAST VERSION of the global screen overlay: its element list and the darkening element that
// the scene camera's overlay switch adds and removes. The overlay system replaces this file.
#include "qTwoD.h"

CQTwoDElementList* qTwoDOverlayList() {
  static CQTwoDElementList list;
  return &list;
}

CQTwoDElement* qTwoDDarkenElement() {
  static CQTwoDElement element;
  return &element;
}
