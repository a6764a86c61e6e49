// A small modal form of named fields, each a number exchanged as text: the developer dialogs
// (Camera Properties) show their values in one and take the edited ones back. Headless there
// is no one to answer: the form is cancelled unless a test has set an answer; the window
// backend's form is not built yet and is cancelled the same way.
#pragma once

#include <string>
#include <vector>

struct plFormField {
  int id = 0;         // the control's id
  std::string label;  // "Dist", "Delta Rot X" ...
  std::string text;   // shown on opening; on OK, what was entered
};

// Answers a form in place of a person: may edit the fields' texts; true is OK, false Cancel.
using plFormAnswerFn = bool (*)(const char* title, std::vector<plFormField>& fields, void* ctx);
void plFormSetAnswer(plFormAnswerFn answer, void* ctx);

// Runs the form modally. True (the fields holding the entered texts) for OK; false for Cancel,
// the fields as they were.
bool plFormRun(const char* title, std::vector<plFormField>* fields);

// A field's text as a finite float; false (out untouched) for anything else.
bool plFormParseFloat(const std::string& text, float* out);
// The text a float is shown with ("%g").
std::string plFormFormatFloat(float value);
