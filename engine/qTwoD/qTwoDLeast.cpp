// LEAST VERSION of the element list (see the marked block of qTwoD.h): appending and unlinking
// elements, and the global overlay list with its darkening element. The 2-D framework's own
// element classes replace this file.
#include "qTwoD.h"

CQTwoDElement::CQTwoDElement(int x, int y) : x(x), y(y) {}
CQTwoDElement::~CQTwoDElement() = default;

CQTwoDElementList::CQTwoDElementList() = default;
CQTwoDElementList::~CQTwoDElementList() = default;

int CQTwoDElementList::Add(CQTwoDElement* element) {
  if (!element) return 1;
  element->next = nullptr;
  element->owner = this;
  if (tail)
    tail->next = element;
  else
    head = element;
  tail = element;
  return 1;
}

bool CQTwoDElementList::Remove(CQTwoDElement* element) {
  if (!element || !head) return false;
  CQTwoDElement* previous = nullptr;
  CQTwoDElement* at = head;
  while (at && at != element) {
    previous = at;
    at = at->next;
  }
  if (!at) return false;
  if (previous)
    previous->next = at->next;
  else
    head = at->next;
  if (tail == at) tail = previous;
  at->next = nullptr;
  at->owner = nullptr;
  return true;
}

CQTwoDElementList* qTwoDOverlayList() {
  static CQTwoDElementList list;
  return &list;
}

CQTwoDElement* qTwoDDarkenElement() {
  static CQTwoDElement element;
  return &element;
}
