// The "Ai Network Editor" dialog: a small modeless window through which a net file is opened
// and shown over the scene while the game runs, through its own holder; and the file chooser
// for net files it opens with.
#pragma once

#include <string>

#include "ai/netEditCalls.h"
#include "devtools/devDialog.h"
#include "devtools/netEdit.h"

class CNetEditDialog : public CDevDialog {
 public:
  CNetEditDialog();
  ~CNetEditDialog() override;
  void PostNcDestroy() override;
  void OnControl(int id, bool focusLost) override;
  // The "Open" button: a net file chosen with the file chooser is shown.
  void OnOpen();
  CNetEditHolder& Holder() { return holder_; }

 private:
  CNetEditHolder holder_;
};

// The open dialog's holder shows the name's net; nothing when no dialog is open.
void NetEditDialogShowNet(const char* name);

// The file chooser for net files: the files of the working directory that match the filter
// (reader files, or all files), a typed name, the default extension added, and a prompt to
// create a file that does not exist. The working directory is never changed.
class CFileDialogNet : public CDevDialog {
 public:
  // flags: 0x2000 asks before a missing file is created.
  CFileDialogNet(const char* defaultExtension, unsigned flags);
  bool OnInitDialog() override;
  void OnOK() override;
  void OnControl(int id, bool focusLost) override;
  // The chosen file's full path (after IDOK).
  const std::string& GetPathName() const { return path_; }
  // Refills the list for the chosen filter.
  void FillFiles();

  enum : int { kFilter = 1100, kFiles = 1101, kName = 1102 };

 private:
  std::string extension_;
  unsigned flags_;
  std::string path_;
};
