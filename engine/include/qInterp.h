// qInterp: the engine's line-oriented command interpreter.
//
// A line is cut into at most 16 tokens; the first is the keyword. The line then passes a small
// preprocessor (ifdef/ifndef/endif blocks, macros, console variables, nested scripts), the
// owner's pre-hook, the engine's keyword table (scene building, tunables, scene files,
// inspection) and the owner's post-hook. A keyword none of the three stages knows is reported
// as "BadCommand". Scripts run from text files or pre-tokenized from the compiled script
// archive ("interp.qbd"); the console runs lines typed into the on-screen text console.
//
// Scripts and console lines are untrusted: a line that breaks a limit is refused with an
// error naming the script and line; nothing a script does can overrun the interpreter.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "qMath.h"
#include "qModel.h"
#include "qTwoD.h"
#include "qVideo.h"

struct gw_node;
struct Model3D;
struct qList;

// ---- limits and the compiled archive's layout ----------------------------------------------

enum : int {
  Q_INTERP_LINE_SIZE = 1024,  // a line holds at most 1023 characters
  Q_INTERP_MAX_TOKENS = 16,
  Q_INTERP_MAX_POLY = 10,         // vertices and texture coordinates of the model builder
  Q_INTERP_MAX_NESTING = 32,      // scripts sourced inside one another
  Q_INTERP_MAX_EXPANSION = 4096,  // characters of an argument once its macros are expanded
  Q_INTERP_QBD_ENTRY_SIZE = 128,
  Q_INTERP_QBD_PATH_SIZE = 120,
  Q_INTERP_QBD_HEADER_SIZE = 12,
};
inline constexpr uint32_t Q_INTERP_QBD_MAGIC = 0x08971119;
inline constexpr uint32_t Q_INTERP_QBD_VERSION = 7;

// Variable types of CQInterp::AddVariable.
enum : int { Q_VAR_INT = 0, Q_VAR_FLOAT = 1, Q_VAR_STRING = 2 };

// The output callback: every print of the interpreter goes through it (none drops output).
using qInterpOutput = void (*)(const char* format, va_list args);

// Cuts a text line into tokens as the interpreter does: the rest after the first '#' is a
// comment; separators are ',', blank, tab, carriage return and newline; blanks after a
// separator are skipped, so ",," gives an empty token and a run of blanks does not. Returns
// false (tokens as far as they go) when the line has more than Q_INTERP_MAX_TOKENS tokens.
bool qInterpTokenize(std::string_view line, std::vector<std::string>* tokens);

// ---- the interpreter ---------------------------------------------------------------------------

class CQInterp {
 public:
  // The compiled archive's name and its ';'-separated search path (the game passes
  // "interp.qbd" and ".;qbd").
  CQInterp(const char* archiveName, const char* archiveSearchPath);
  virtual ~CQInterp();
  CQInterp(const CQInterp&) = delete;
  CQInterp& operator=(const CQInterp&) = delete;

  // Hooks, in slot order. The pre-hook's true lets the line go on to the engine keywords.
  // Each stage that does not know a keyword calls Unhandled; at a count of exactly 3 the line
  // is reported as "BadCommand", so a subclass's pre-hook that does not handle a keyword must
  // call Unhandled too. The error hook runs after a line that printed through Error.
  virtual bool PreHook(const char* keyword);
  virtual void PostHook(const char* keyword);
  virtual void OnError(const char* keyword);

  // Runs one line; false after "Quit".
  bool Execute(const char* line);
  // Runs a script (compiled when the archive holds a current copy, else the text file); the
  // scripts nest. False when nothing could be opened.
  bool Source(const char* path);
  // Frees macros, variables, the script stack and the archive path list.
  void Reset();

  // Binds a console variable; false for a missing name or address. An existing name only
  // gets the new address.
  bool AddVariable(const char* name, int type, void* address);
  // Macros: a name counts as defined only when its value is exactly "true".
  void DefineTrue(const char* name);
  void DefineFalse(const char* name);
  void SetMacro(const char* name, const char* value);
  // The macro's value, or null.
  const char* GetMacro(const char* name) const;
  bool IsDefined(const char* name) const;

  // Argument readers over the current line, each argument macro-expanded on its own (the
  // text stays valid until the line ends). Missing arguments give the default.
  const char* NextArg();
  int NextInt(int fallback = 0);
  float NextFloat(float fallback = 0.0f);
  bool NextBool(bool fallback = false);

  void Print(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // Prints (prefixed with the script and line when a script runs) and marks the line failed.
  void Error(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void Unhandled() { ++line_.unhandled; }
  // Argument count, and with nodeClass nonzero the node's class: false after the message.
  bool CheckArgs(int argCount, int nodeClass, gw_node* node);

  void SetOutput(qInterpOutput output) { output_ = output; }
  qInterpOutput GetOutput() const { return output_; }

  // The compiled archive: open (or already open) and current; the archive file positioned at
  // the script's first compiled line, or null.
  bool OpenCompiledArchive(const char* archiveName);
  FILE* FindCompiledScript(const char* path);
  // The mission loader switches the archive on again before world scripts (on at start).
  void SetUseCompiled(bool on) { useCompiled_ = on; }

  // The current line's tokens.
  unsigned TokenCount() const { return line_.count; }
  const char* Token(unsigned i) const { return i < line_.count ? line_.tokens[i] : nullptr; }
  bool LineFailed() const { return line_.failed; }

  gw_node* CurrentNode();
  void SetCurrentNode(gw_node* node) { current_ = node; }
  int SkipDepth() const { return skipDepth_; }
  int TextScriptsOpened() const { return textOpened_; }
  // Text scripts refused as damaged (empty, or holding bytes no text holds); each is reported.
  int ScriptsRefused() const { return scriptsRefused_; }

  uint8_t consoleAttached = 0;  // set while a console is attached

 protected:
  // "script(line): " of the line being run, empty outside a script.
  std::string Where() const;
  // The engine's keyword table; public for tests through the hooks' default path.
  void ExecuteKeyword(const char* keyword);

 private:
  struct Macro {
    std::string name, value;
  };
  struct Variable {
    std::string name;
    int type;
    void* address;
  };
  struct Frame {
    FILE* file;
    long position;
    bool compiled;
    std::string path;
    int lineNumber;
  };
  struct Entry {
    std::string path;
    uint32_t time;
    uint32_t offset;
  };
  // Everything that lives for one line.
  struct Line {
    std::vector<char> buffer;
    char* tokens[Q_INTERP_MAX_TOKENS] = {};
    unsigned count = 0;
    int cursor = 1;
    bool failed = false;
    bool quit = false;
    int unhandled = 0;
    std::deque<std::string> expansions;
  };
  // The model builder's block.
  struct Builder {
    Material templ{};
    qVec3 vertices[Q_INTERP_MAX_POLY];
    int vertexCount = 0;
    qVec2 uvs[Q_INTERP_MAX_POLY];
    int uvCount = 0;
    bool overflow = false;  // an 11th vertex or coordinate: the polygon is refused
    Material* material = nullptr;
    gw_zone_set zone{};
    Model3D* model = nullptr;
    // The script and line of a polygon begun and not yet ended (line 0: none open).
    std::string polygonScript;
    int polygonLine = 0;
  };
  friend struct InterpKeywords;

  bool RunTokens(const std::string& keyword);
  bool Preprocess(const char* keyword);
  bool EvalCondition() const;
  // The token with each %NAME% replaced by its macro's value (nothing for an unknown name);
  // *cut tells whether the text was held to Q_INTERP_MAX_EXPANSION characters.
  std::string ExpandMacros(const char* token, bool* cut) const;
  void PrintVariable(const Variable& v);
  bool RunFile(FILE* file, bool compiled);
  // Reads one line into line_ (text: the raw text; compiled: the tokens). False at the end.
  bool ReadLine(FILE* file, bool compiled, bool* refused);
  bool ReadCompiledLine(FILE* file, bool* refused);
  bool Tokenize();
  void VPrint(const char* format, va_list args);
  bool ValidateArchive(FILE* file, long size);
  bool TextScriptIsSound(FILE* file, const char* path);
  void CloseArchive();
  Model3D* BuilderModel();
  Model3D* CycleModel();

  qInterpOutput output_ = nullptr;
  Line line_;
  std::vector<Macro> macros_;
  std::vector<Variable> variables_;
  std::string archiveName_, archiveSearch_;
  qList* archivePaths_ = nullptr;
  FILE* archive_ = nullptr;
  bool archiveRefused_ = false;  // a damaged archive is reported once and not opened again
  std::vector<Entry> directory_;
  bool useCompiled_ = true;
  FILE* file_ = nullptr;  // the running script
  bool compiled_ = false;
  std::string path_;  // the running script's path, for error messages
  int lineNumber_ = 0;
  std::string refusedKeyword_;  // the first word of the line ReadLine refused last
  std::vector<Frame> stack_;
  Builder builder_;
  gw_node* current_ = nullptr;
  Model3D* cycleModel_ = nullptr;
  int skipDepth_ = 0;
  int textOpened_ = 0;
  int scriptsRefused_ = 0;
  bool verbose_ = false;
};

// ---- the interpreter console ---------------------------------------------------------------------

// The text console bound to an interpreter: every print of the interpreter goes to its lines
// and every entered line is executed. One at a time; made and deleted by the game's toggle.
class CQInterpConsole : public CQTwoDConsole {
 public:
  explicit CQInterpConsole(CQInterp* interp);
  ~CQInterpConsole() override;
  void OnEnter() override;
  // The output callback installed in the interpreter.
  static void Print(const char* format, va_list args);
  static CQInterpConsole* Current();

 private:
  CQInterp* interp_;
};

// ---- palette file and clutter templates ----------------------------------------------------------

// Loads a palette file (256 entries of 3 bytes) and hands it, brightened or darkened by the
// video layer's brightness level (4 leaves it), to the display's palette: the palette slot's
// result, 2048 for a file that cannot be opened, 2049 for a short file (reported) and 2050
// while the display is closed. Null reuses the last path. The palette is changed only on
// success.
int SetPaletteLoad(const char* path);
// The palette table as last loaded (256 entries).
const VidPaletteEntry* qInterpPaletteTable();
// Appends a copy of the name to the clutter template list; the list's new length.
int ClutterTemplateAdd(const char* name);
int qInterpClutterCount();
// Frees the clutter template list (program exit).
void qInterpClutterFree();

// ---- texture scrolling of the keywords --------------------------------------------------------------

// Unloading a world: empties the scroll-always list and frees its tick node (when a scene is
// started). Loading a mission: restarts every listed model's scroll stamp.
void qInterpScrollAlwaysClear();
void qInterpScrollAlwaysRestamp();

// The number of keywords in the table (175).
int qInterpKeywordCount();
