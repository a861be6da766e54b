// What the save-as dialogs share beside their common dialog class: the
// choice tables and their settings, the checks of folder and name, the form
// helpers and the save loop that develops each image and writes it under the
// batch progress window, asking before a file is replaced and telling why a
// file could not be saved.
#pragma once
#include <string>
#include <vector>

#include "AdjustSettings.h"
#include "DialogBase.h"
#include "ImageFileOps.h"
#include "KroUI.h"

class CBatchProgressDlg;

namespace saveas {

enum { COLOR_SPACE_CHOICES = 4, SIZE_CHOICES = 3, TYPE_CHOICES = 3, QUALITY_MAX = 13 };
// Colour-space codes of the choices "comb_3" lists (strings 208..211).
extern const int kColorSpaceCodes[COLOR_SPACE_CHOICES];

// The dialog's choices as the settings file holds them, each checked: a
// value outside its range, or a colour space that is not one of the
// choices, takes the default; a folder that cannot be used is dropped.
struct SaveChoices {
    int SizeIndex = 0;
    int ColorSpace = 2;
    int FileType = 0;
    int Quality = 8;
    char Folder[MAX_PATH] = "";
};
void ReadSaveChoices(SaveChoices* out);
void WriteSaveChoices(const SaveChoices& choices);
int ColorSpaceChoiceOf(int code);   // the combo index of a code, 0 when it is none

// Form helpers shared by both dialogs.
KROOBJ Find(KROOBJ root, const char* name);
std::string TextOf(KROOBJ control);
void FillChoiceCombos(KROOBJ root, const SaveChoices& choices);
void InitQualityBar(KROOBJ root, int quality);
void ShowQualityGroup(KROOBJ root, int fileType);
// The megapixel text "  %.1f MP (w x h x 3)".
std::string MegapixelText(int width, int height);
// The user's Documents folder into out (MAX_PATH); "" when there is none.
void DocumentsFolder(char* out);

// The folder as the dialog's edit gives it: its full path when it has one.
void TakeFolderText(KROOBJ edit, char* folder);
// 1 when a file can be made in the folder (a temporary one is made and
// removed); access denied, write protection or a path that is no folder
// mean 0, other failures count as writable.
int ProbeWritableFolder(const char* folder);
// 1 when name is a plain file name: not empty, no path separator, drive
// colon, wildcard, "..", or a character the file system refuses.
int IsPlainFileName(const char* name);
// The folder joined with name; 0 when either is missing or the whole path
// (separator and terminator counted) does not fit MAX_PATH.
int JoinTarget(const char* folder, const char* name, char* out);
// A message box over owner, title 43: the string id's text as the first
// line, detail (may be null) as the second.
int ShowMessage(HWND owner, int layout, int stringId, const char* detail);

// One image of a save run: the source image (not owned), the name of the
// file to write (without folder), the settings block and the custom name of
// its label.
struct SaveItem {
    KROOBJ Image = 0;
    std::string Name;
    AdjustSettings Settings = {};
    std::string PresetName;
};

// What the loop asks its dialog for.
class SaveLoopHooks {
public:
    // The development wrote the settings into the source's raw file.
    virtual void OnUpdateCatalog(const char* path, const AdjustSettings* settings) {}
    // A file was written.
    virtual void OnAfterSave(const char* target) {}
    // Writes an ordinary image (not developed by the image model); a save
    // code (0 success). The base writes nothing and answers -1.
    virtual int SaveOrdinary(KROOBJ image, const char* target) { return -1; }

protected:
    ~SaveLoopHooks() = default;
};

struct SaveRunOptions {
    int SizeIndex = 0;
    int FileType = 0;
    int Quality = 8;
    int WriteBack = 0;
};

// The save loop over items in order, under progress (album mode), message
// boxes over owner. Existing targets are asked about (stop, skip, yes to
// all); a target an earlier item of this run already took is asked about
// even after yes to all. A file that cannot be saved is reported with its
// reason and the user chooses whether to go on; a full disk ends the run.
// A cancel on the progress window ends the run with the file being saved
// left unwritten. The saved targets go into *saved. Returns the number of
// files written.
int RunSaveLoop(HWND owner, CBatchProgressDlg* progress, const std::vector<SaveItem>& items, const char* folder,
                const SaveRunOptions& options, SaveLoopHooks* hooks, std::vector<std::string>* saved);

// The text of a save failure's reason for code (a save code of the image
// model, a system error or a framework code).
std::string SaveFailureReason(int code);

}  // namespace saveas
