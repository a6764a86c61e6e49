// The "Ai Network Editor" dialog and the net file chooser.
#include "devtools/netEditDialog.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "core/plCore.h"
#include "devtools/openDialogs.h"

// Opens net files by name into a single modeless dialog, whose holder shows the net. The Open
// button runs a modal chooser over the current directory, and the path it ends with goes to the
// holder. The global pointer below marks the open dialog: it is set on opening, cleared on
// destruction, and tested before a net is shown.
CNetEditDialog* gNetEditDialog = nullptr;

namespace {

bool endsWithNoCase(const std::string& s, const char* suffix) {
  const size_t n = std::char_traits<char>::length(suffix);
  // Keeps s.size() - n from wrapping below zero. For "MAP.QRD" and ".qrd" the comparison starts at
  // index 3 and succeeds.
  if (s.size() < n) return false;
  for (size_t i = 0; i < n; ++i)
    if (std::tolower(static_cast<unsigned char>(s[s.size() - n + i])) !=
        std::tolower(static_cast<unsigned char>(suffix[i])))
      return false;
  return true;
}

}  // namespace

// ---- the dialog -----------------------------------------------------------------------------

CNetEditDialog::CNetEditDialog() : CDevDialog(181, "Ai Network Editor", 0, 0) {
  Add(IDOK, DevCtlKind::Button, "OK");
  Add(IDCANCEL, DevCtlKind::Button, "Cancel");
  Add(1281, DevCtlKind::Button, "Open");
}

CNetEditDialog::~CNetEditDialog() {
  // The comparison keeps the end of another instance from clearing the pointer to the open dialog.
  if (gNetEditDialog == this) gNetEditDialog = nullptr;
}

void CNetEditDialog::PostNcDestroy() {
  gNetEditDialog = nullptr;
  // The dialog frees itself once its window is gone, so it must be created with new and not
  // touched afterwards.
  delete this;
}

void CNetEditDialog::OnControl(int id, bool focusLost) {
  if (!focusLost && id == 1281) {
    OnOpen();
    return;
  }
  CDevDialog::OnControl(id, focusLost);
}

void CNetEditDialog::OnOpen() {
  CFileDialogNet chooser("qrd", 0x2008);
  // Cancelling leaves the net shown so far in place.
  if (chooser.DoModal() == IDOK) holder_.ShowNetByName(chooser.GetPathName().c_str());
}

void NetEditDialogOpen(const char* name) {
  if (!gNetEditDialog) {
    auto* d = new CNetEditDialog;
    // An open dialog is reused, and its holder switches to the named net. A null name just empties
    // the holder.
    gNetEditDialog = d;
    d->Create();
  }
  NetEditDialogShowNet(name);
}

void NetEditDialogShowNet(const char* name) {
  if (gNetEditDialog) gNetEditDialog->Holder().ShowNetByName(name);
}

// ---- the file chooser ---------------------------------------------------------------------------

CFileDialogNet::CFileDialogNet(const char* defaultExtension, unsigned flags)
    : CDevDialog(0, "Open", 0, 0), extension_(defaultExtension ? defaultExtension : ""), flags_(flags) {
  CDevControl& filter = Add(kFilter, DevCtlKind::Combo, "Files of type");
  filter.AddString("Orvane Files (*.qrd)", 0);
  filter.AddString("All Files (*.*)", 1);
  filter.selection = 0;
  Add(kFiles, DevCtlKind::Combo, "File");
  Add(kName, DevCtlKind::Edit, "File name").maxLength = 255;
  Add(IDOK, DevCtlKind::Button, "Open");
  Add(IDCANCEL, DevCtlKind::Button, "Cancel");
}

bool CFileDialogNet::OnInitDialog() {
  FillFiles();
  return true;
}

void CFileDialogNet::FillFiles() {
  CDevControl& files = Ctl(kFiles);
  files.ResetContent();
  const bool all = Ctl(kFilter).selection == 1;
  std::error_code ec;
  std::vector<std::string> names;
  // If the directory can't be opened, the error code form yields an end iterator and the list
  // stays empty instead of throwing.
  for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::current_path(ec), ec)) {
    if (!entry.is_regular_file(ec)) continue;
    std::string n = entry.path().filename().string();
    if (all || endsWithNoCase(n, ".qrd")) names.push_back(std::move(n));
  }
  // Directory order is unspecified, so the names are sorted for a stable list.
  std::sort(names.begin(), names.end());
  for (const std::string& n : names) files.AddString(n);
}

void CFileDialogNet::OnControl(int id, bool focusLost) {
  if (focusLost) return;
  if (id == kFilter) {
    FillFiles();
  } else if (id == kFiles) {
    // Picking a file overwrites the typed name, which OnOK reads first.
    Ctl(kName).text = Ctl(kFiles).SelectedText();
  } else {
    CDevDialog::OnControl(id, focusLost);
  }
}

void CFileDialogNet::OnOK() {
  std::string name = Ctl(kName).text;
  if (name.empty()) name = Ctl(kFiles).SelectedText();
  if (name.empty()) return;  // nothing chosen: the chooser stays
  // The default extension for a name without one.
  const size_t slash = name.find_last_of("/\\");
  const size_t dot = name.find_last_of('.');
  // A dot before the last slash belongs to a directory: "maps.v2/north" becomes
  // "maps.v2/north.qrd", while "north.txt" stays as typed.
  if (!extension_.empty() && (dot == std::string::npos || (slash != std::string::npos && dot < slash)))
    name += "." + extension_;
  std::error_code ec;
  std::filesystem::path p(plPathNative(name));
  if (p.is_relative()) p = std::filesystem::current_path(ec) / p;
  // Normalising works on the text alone: "a/../b.qrd" becomes "b.qrd" without a look at the disk.
  const std::string full = p.lexically_normal().string();
  // Flag 0x2000 asks before a missing file is accepted. Answering No, or running headless with no
  // answer prepared, returns with the chooser still open and path_ unchanged. Yes only accepts the
  // name; no file is created here.
  if ((flags_ & 0x2000) && !plFileExists(full.c_str())) {
    const std::string ask = p.filename().string() + "\nThis file does not exist.\nCreate the file?";
    if (!CDevDialog::HasModalAnswer() && plCoreIsHeadless()) return;
    class Ask : public CDevDialog {
     public:
      explicit Ask(const std::string& text) : CDevDialog(0, "Open", 0, 0) {
        Add(0, DevCtlKind::Label, text.c_str());
        Add(IDOK, DevCtlKind::Button, "Yes");
        Add(IDCANCEL, DevCtlKind::Button, "No");
      }
    } prompt(ask);
    if (prompt.DoModal() != IDOK) return;
  }
  // Stored before the dialog ends, so the path is ready when DoModal returns IDOK.
  path_ = full;
  EndDialog(IDOK);
}
