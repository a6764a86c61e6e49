// The game's file dialog: a box over the screen with the files of a folder that match the
// filter, a name field, OK and Cancel, run in its own frame loop as the message box is. It is
// the platform's file dialog once InstallFileDialog has run (configuration export and import,
// the screenshot's "Save Captured Image").
//
// - Keyboard: the name field takes the typing; Enter is OK, Escape Cancel, the up and down
//   arrows move through the list. Mouse: a row puts its name into the field, OK and Cancel.
// - The folder is the request's, else the player's data folder (plUserDataDir). A save adds
//   the default extension to a name without one and asks before replacing a file; an open
//   needs a file that is there.
// - A name is refused, with the reason in the box, when it is empty, holds a path separator,
//   is "." or "..", or is longer than 255 bytes (with its extension).
#pragma once

#include <string>
#include <vector>

#include "core/plCore.h"
#include "core/plFileDialog.h"
#include "qTwoD.h"
#include "ui/widgets.h"

inline constexpr const char* kFileDialogFile = "dlgFile.qrd";
inline constexpr const char* kFileDialogSection = "FILEDIALOG";
inline constexpr size_t kFileNameMaxBytes = 255;

// Why a typed name cannot be used; empty when it can.
std::string FileDialogRefusal(const std::string& name);
// The name as it will be written: the default extension added when it has none.
std::string FileDialogWithExtension(const std::string& name, const char* defaultExt);
// The names of the folder's files that match the pattern ("*.k3c"; "*.*", "*" or none: all),
// without regard to letter case, sorted.
std::vector<std::string> FileDialogList(const std::string& folder, const char* pattern);

class CFileDialog;

class CFileNameField : public CEditBox {
 public:
  explicit CFileNameField(CFileDialog* dialog) : dialog_(dialog) {}
  void OnEnter() override;
  void OnEscape() override;
  // The field keeps the keyboard wherever the mouse is.
  void OnMouseEnter() override {}
  void OnMouseLeave() override {}

 private:
  CFileDialog* dialog_;
};

class CFileList : public CListControl {
 public:
  explicit CFileList(CFileDialog* dialog) : CListControl(-1), dialog_(dialog) {}
  void SetSelection(int index) override;

 private:
  CFileDialog* dialog_;
};

class CFileDialog : public CQTwoDMessageBox {
 public:
  CFileDialog(const plFileDialogRequest& request, bool save);
  ~CFileDialog() override;
  // Runs the dialog until OK or Cancel: true with the chosen path.
  bool Run(std::string* path);
  // OK: the typed name checked; refused, the reason shows and the dialog stays.
  void OnOk() override;
  void Update(float dt) override;
  // A row chosen: its name goes into the field.
  void RowChosen(int index);
  // The refusal shown last ("" when none).
  const std::string& Refusal() const { return refusal_; }

  CFileList files{this};
  CFileNameField name{this};
  CQTwoDTextWindow filter;

 private:
  void Refuse(const std::string& reason);

  std::string folder_, pattern_, defaultExt_, title_;
  bool save_;
  std::string chosen_, refusal_;
};

// Asks the player with the game's file dialog; false when cancelled or no display is open.
bool RunFileDialog(const plFileDialogRequest& request, bool save, std::string* path);
// Makes RunFileDialog the platform's file dialog.
void InstallFileDialog();
