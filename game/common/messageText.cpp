/*
 * Looks texts up in the open message library, turning null into empty text.
 */
#include "common/messageText.h"

#include "qUtil.h"

const char* GameMessageText(int id) {
  const char* text = qLocVersion() ? qLocGetString(id) : nullptr;
  return text ? text : "";
}
