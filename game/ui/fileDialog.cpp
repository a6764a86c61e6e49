// The game's file dialog (see fileDialog.h).
#include "ui/fileDialog.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "common/eventLog.h"
#include "common/msgBox.h"
#include "common/options.h"
#include "qInput.h"
#include "qVideo.h"

namespace {

constexpr int kKeyUp = 0xC8, kKeyDown = 0xD0;

std::string lower(std::string s) {
  // The cast matters: tolower is undefined for the negative values a plain char can hold for bytes
  // above 0x7F.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// False for a folder as well as for a path that does not exist.
bool isFile(const std::string& path) {
  plStatInfo info;
  return plStat(path.c_str(), &info) && !info.isDir;
}

// A leading dot does not count: ".sav" has no extension, "a.sav" has one, and so has "a." with
// nothing after the dot.
bool hasExtension(const std::string& name) {
  const size_t dot = name.find_last_of('.');
  return dot != std::string::npos && dot > 0;
}

}  // namespace

// Returns the text to show the player, or an empty string when the name can be used.
std::string FileDialogRefusal(const std::string& name) {
  if (name.empty()) return "Type a file name.";
  if (name.find_first_of("/\\") != std::string::npos) return "A file name cannot hold / or \\.";
  if (name == "." || name == "..") return "\"" + name + "\" is not a file name.";
  if (name.size() > kFileNameMaxBytes) return "A file name can be at most 255 bytes long.";
  return "";
}

// The extension is appended as it stands, so it must bring its own dot: "m1" with ".sav" gives
// "m1.sav", while "m1.txt" is kept.
std::string FileDialogWithExtension(const std::string& name, const char* defaultExt) {
  if (!defaultExt || !*defaultExt || hasExtension(name)) return name;
  return name + defaultExt;
}

// The folder must end in a separator, since names are joined straight onto it. Only a leading star
// is understood: "*.sav" becomes the suffix ".sav", compared without regard to case, while an
// empty pattern, "*" and "*.*" list every file, even one without a dot.
std::vector<std::string> FileDialogList(const std::string& folder, const char* pattern) {
  std::string suffix;
  if (pattern && *pattern && std::string(pattern) != "*" && std::string(pattern) != "*.*")
    suffix = lower(pattern[0] == '*' ? std::string(pattern + 1) : std::string(pattern));
  std::vector<std::string> out;
  for (const std::string& n : plListDir(folder.c_str())) {
    if (n == "." || n == "..") continue;
    if (!isFile(folder + n)) continue;  // files only
    const std::string l = lower(n);
    // A name must be longer than the suffix, so a file called just ".sav" is not listed for
    // "*.sav".
    if (!suffix.empty() && (l.size() <= suffix.size() || l.compare(l.size() - suffix.size(), suffix.size(), suffix)))
      continue;
    out.push_back(n);
  }
  std::sort(out.begin(), out.end());
  return out;
}

// ---- widgets ------------------------------------------------------------------------------------

void CFileNameField::OnEnter() { dialog_->OnOk(); }
void CFileNameField::OnEscape() { dialog_->OnCancel(); }

// The arrow keys in Update come through here too, so the name field follows the highlighted row.
void CFileList::SetSelection(int index) {
  CListControl::SetSelection(index);
  dialog_->RowChosen(index);
}

// ---- the dialog ---------------------------------------------------------------------------------

CFileDialog::CFileDialog(const plFileDialogRequest& request, bool save)
    : CQTwoDMessageBox(nullptr, nullptr, 0), save_(save) {
  folder_ = request.initialDir && *request.initialDir ? request.initialDir : plUserDataDir();
  if (!folder_.empty() && folder_.back() != '/' && folder_.back() != '\\') folder_ += '/';
  pattern_ = request.filterPattern ? request.filterPattern : "*.*";
  defaultExt_ = request.defaultExt ? request.defaultExt : "";
  title_ = request.title ? request.title : (save ? "Save" : "Open");
  name.SetMaxLength(512);  // room to type a name the dialog then refuses as too long
  // The 640 x 480 definition in the middle of a larger display.
  originX = std::max(0, (viewRect.right - viewRect.left - 640) / 2);
  // An 800 x 600 view puts the origin at 80, 60; a view smaller than the definition is held at 0.
  originY = std::max(0, (viewRect.bottom - viewRect.top - 480) / 2);
  if (LoadFile(kFileDialogFile, kFileDialogSection, 0)) {
    BindButton(buttons[kOk], "MB_OK");
    BindButton(buttons[kCancel], "MB_CANCEL");
    BindButton(&files, "FILES");
    BindButton(&name, "NAME");
    BindPrimitive(&title, "TITLE");
    BindPrimitive(&message, "MESSAGE");
    BindPrimitive(&filter, "FILTER");
    FreeDefinition();
    loaded = true;
  }
  name.SetMaxLength(512);
  const std::string filterText =
      std::string(request.filterName ? request.filterName : "Files") + " (" + pattern_ + ") in " + folder_;
  filter.SetText(filterText.c_str());
  filter.Show(-1.0f);
  files.SetNoRepeat(1);
  for (const std::string& n : FileDialogList(folder_, pattern_.c_str())) files.AddItem(n.c_str(), 0);
  files.Layout();
  if (request.proposedName) name.SetText(request.proposedName);
}

CFileDialog::~CFileDialog() {
  name.SetFocus(0);
  // These elements are members, destroyed before the base class destructor runs, so they must
  // leave the dialog while they still exist. One that was never bound has no owner and is passed
  // over.
  for (CQTwoDElement* e : std::initializer_list<CQTwoDElement*>{&files, &name, &filter})
    if (e->owner) Remove(e);
}

void CFileDialog::RowChosen(int index) {
  if (index < 0 || index >= files.ItemCount()) return;
  name.SetText(files.items[static_cast<size_t>(index)].name.c_str());
}

void CFileDialog::Refuse(const std::string& reason) {
  refusal_ = reason;
  message.SetText(reason.c_str());
  EventLog("message", {{"where", "file dialog"}, {"caption", title_}, {"text", reason}});
}

// Each refusal returns without calling End, so the dialog stays open for another name. The checks
// run from the name itself to what lies on the disk, and the first reason found is the one shown.
void CFileDialog::OnOk() {
  if (framesLeft <= 0) return;  // already ending
  const std::string typed = name.GetText();
  std::string reason = FileDialogRefusal(typed);
  const std::string full = FileDialogWithExtension(typed, save_ ? defaultExt_.c_str() : nullptr);
  // The added extension can push the name over the limit: 253 bytes pass the first check, but with
  // ".sav" they make 257.
  if (reason.empty()) reason = FileDialogRefusal(full);
  const std::string path = folder_ + full;
  // Opening adds no extension, so the name must be typed in full. A folder of that name is refused
  // here too.
  if (reason.empty() && !save_ && !isFile(path)) reason = "There is no file " + full + " here.";
  if (reason.empty() && save_ && plFileExists(path.c_str()) && !isFile(path))
    reason = full + " is a folder: type another name.";
  if (!reason.empty()) {
    Refuse(reason);
    return;
  }
  if (save_ && isFile(path)) {
    // The field lets the keyboard go while the question is open (its Enter would answer here).
    name.SetFocus(0);
    const int answer =
        GameMessageBoxText(4, title_.c_str(), "%s is already there.\nDo you want to replace it?", full.c_str());
    name.SetFocus(1);
    // Any answer but Yes goes back to the dialog with the typed name kept.
    if (answer != QTWOD_IDYES) return;
  }
  // The folder the player saves in is made when it is not there yet.
  if (save_) plMkdirs(folder_.c_str());
  chosen_ = path;
  refusal_.clear();
  End(QTWOD_IDOK, 0);
}

void CFileDialog::Update(float dt) {
  const int step = (qInKeyState(kKeyDown) & 1) ? 1 : (qInKeyState(kKeyUp) & 1) ? -1 : 0;
  // The selection stops at both ends of the list: with 10 rows, down on row 9 stays there. From a
  // selection of -1 either key gives row 0.
  if (step && files.ItemCount() > 0)
    files.SetSelection(std::clamp(files.GetSelection() + step, 0, files.ItemCount() - 1));
  CQTwoDMessageBox::Update(dt);
}

// The caller's path is written only on success. Clearing chosen_ first keeps an earlier run's
// answer from being returned.
bool CFileDialog::Run(std::string* path) {
  chosen_.clear();
  name.SetFocus(1);
  EventLog("screen", {{"name", "file dialog"}, {"caption", title_}, {"folder", folder_}});
  const int result = DoModal("", title_.c_str(), 1);
  name.SetFocus(0);
  // What the keys of the dialog did stays with it.
  qInKbdFlush();
  if (result != QTWOD_IDOK || chosen_.empty()) return false;
  if (path) *path = chosen_;
  return true;
}

bool RunFileDialog(const plFileDialogRequest& request, bool save, std::string* path) {
  if (!qVidGetDisplayPixels()) return false;
  qVidLockRenderSurface();
  qVidUnlockRenderSurface();
  // The fast menu option is off while the dialog exists. The inner block destroys the dialog
  // before the old value is restored.
  const int fastMenu = OptionsSetFastMenu(0);
  bool chosen = false;
  {
    CFileDialog dialog(request, save);
    if (dialog.Loaded())
      chosen = dialog.Run(path);
    else
      std::fprintf(stderr, "%s: %s has no %s; cancelled\n", request.title ? request.title : "File", kFileDialogFile,
                   kFileDialogSection);
  }
  OptionsSetFastMenu(fastMenu);
  return chosen;
}

// Hands RunFileDialog to the platform layer as the runner for its file dialog requests.
void InstallFileDialog() { plFileDialogSetRunner(&RunFileDialog); }
