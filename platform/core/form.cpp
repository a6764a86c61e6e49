// The modal form: answered by a test's function, cancelled otherwise.
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "core/plForm.h"

namespace {

plFormAnswerFn gAnswer = nullptr;
void* gContext = nullptr;

}  // namespace

void plFormSetAnswer(plFormAnswerFn answer, void* ctx) {
  gAnswer = answer;
  gContext = ctx;
}

bool plFormRun(const char* title, std::vector<plFormField>* fields) {
  if (!fields || !gAnswer) return false;
  std::vector<plFormField> edited = *fields;
  if (!gAnswer(title ? title : "", edited, gContext)) return false;
  // The answer edits texts only: ids and labels stay the form's.
  for (size_t i = 0; i < fields->size() && i < edited.size(); ++i) (*fields)[i].text = edited[i].text;
  return true;
}

bool plFormParseFloat(const std::string& text, float* out) {
  const char* s = text.c_str();
  char* end = nullptr;
  const float v = std::strtof(s, &end);
  if (end == s) return false;
  while (*end == ' ' || *end == '\t') ++end;
  if (*end != '\0' || !std::isfinite(v)) return false;
  *out = v;
  return true;
}

std::string plFormFormatFloat(float value) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", static_cast<double>(value));
  return text;
}
