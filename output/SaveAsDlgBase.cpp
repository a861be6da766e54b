/*
 * Holds what the save dialogs work with: the stored choices and their controls, checks of folders
 * and names, the loop that writes a list of pictures, and the dialogs' base class. OnInit loads
 * the form and fills it from the stored choices, OnControlEvent keeps the fields in step with the
 * controls, and OnOk checks the folder, stores the choices and sets m_RunPending. RunConfirmed
 * then has RunBatchSave build one SaveItem per picture and pass the list to RunSaveLoop. The loop
 * calls back through the hooks, which derived dialogs override to supply names and settings and to
 * hear of written files.
 */
#include "SaveAsDlgBase.h"

#include <shlobj.h>
#include <shlwapi.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>

#include "AppGlobals.h"
#include "FileUtils.h"
#include "FormHelpers.h"
#include "ImageObject.h"
#include "ImageProperties.h"
#include "JpegQuality.h"
#include "ProgressDlg.h"
#include "Resources.h"
#include "Settings.h"
#include "WarningDlg.h"
#include "kroFileIO.h"

namespace saveas {

// The index is the row in comb_3 and the value is the code that is stored and passed to the saves,
// so the order must match the strings from 208 on. Row 1 stands for code 4, and
// ColorSpaceChoiceOf(4) gives 1 back.
const int kColorSpaceCodes[COLOR_SPACE_CHOICES] = {2, 4, 3, 8};

namespace {

const char kUser[] = "USER";

// A value outside the range gives the fallback, not the nearer bound.
int InRange(int value, int low, int high, int fallback) { return value >= low && value <= high ? value : fallback; }

// Used for the loop's keys, so that "A.JPG" and "a.jpg" count as one target.
std::string Lower(std::string s) {
    CharLowerBuffA(&s[0], (DWORD)s.size());
    return s;
}

// The batch progress window as the image model's saves see it.
// The saves report far more often than a user can see (the develop about a
// hundred times, the JPEG writer once a row), and every step repaints the
// window and handles its messages: the window is stepped at most every 50 ms
// (which keeps its Cancel button answering), and at the end of a file.
class ProgressSink : public BatchProgressSink {
public:
    explicit ProgressSink(CBatchProgressDlg* dialog) : m_Dialog(dialog), m_Last(-1), m_LastTick(0) {}
    void MoveTo(int position) override {
        if (!m_Dialog) return;
        const DWORD now = GetTickCount();
        // The unsigned difference stays right when the tick count wraps: from 0xFFFFFFF0 to 10 it
        // gives 26 ms. Position 100 is let through at once to show the end of a file.
        if (now - m_LastTick < 50 && position < 100) return;
        // An unchanged position is passed on only every 200 ms: the window still gets to handle
        // its messages in a long phase, but is not repainted for nothing.
        if (position == m_Last && now - m_LastTick < 200) return;
        m_Last = position;
        m_LastTick = now;
        m_Dialog->Step(nullptr, position);
    }
    int IsCancelled() override { return m_Dialog ? m_Dialog->IsCancelled() : 0; }
    void Restart() {
        // -1 matches no position, so the last value of the previous file cannot hold back the
        // first report of the next one.
        m_Last = -1;
        m_LastTick = GetTickCount();
    }

private:
    CBatchProgressDlg* m_Dialog;
    int m_Last;
    DWORD m_LastTick;
};

}  // namespace

int ColorSpaceChoiceOf(int code) {
    for (int i = 0; i < COLOR_SPACE_CHOICES; ++i)
        if (kColorSpaceCodes[i] == code) return i;
    // An unknown code falls back to the first row.
    return 0;
}

void ReadSaveChoices(SaveChoices* out) {
    if (!out) return;
    *out = SaveChoices();
    out->SizeIndex = InRange(ReadSaveImageSize(), 0, SIZE_CHOICES - 1, 0);
    out->FileType = InRange(ReadSaveFileType(), 0, TYPE_CHOICES - 1, 0);
    const int quality = ReadSaveFileQuality();
    // Quality is drawn to the nearer bound, unlike the choices above, which fall back to 0.
    out->Quality = quality < 0 ? 0 : quality > QUALITY_MAX ? QUALITY_MAX : quality;
    const int space = ReadSaveColorSpace();
    // Going to the row and back replaces an unknown code with a valid one: 7 gives row 0 and so
    // code 2.
    out->ColorSpace = kColorSpaceCodes[ColorSpaceChoiceOf(space)];
    char folder[MAX_PATH] = "";
    ReadSavePath(folder, sizeof folder);
    // A stored folder that can no longer be used is dropped here; InitFolder takes the documents
    // folder when Folder is empty.
    if (folder[0] && IsUsableDirectory(folder)) lstrcpynA(out->Folder, folder, MAX_PATH);
}

void WriteSaveChoices(const SaveChoices& c) {
    WriteSaveOptions(c.SizeIndex, c.ColorSpace, c.FileType, c.Quality);
    WriteSavePath(c.Folder);
}

// Gives 0 for a missing root, and the callers in turn skip a control that is not found, so a form
// may lack some of them.
KROOBJ Find(KROOBJ root, const char* name) {
    return root ? (KROOBJ)KroCall(root, KRO_FIND_CHILD, 1, (intptr_t)name) : 0;
}

std::string TextOf(KROOBJ control) {
    if (!control) return "";
    // The first call, with no buffer, asks for the length; the second fills a buffer with room for
    // the terminator. For "abc" that is 3, then 4 bytes, and the resize brings the string back to
    // 3.
    const int length = (int)KroCall(control, KRO_GET_TEXT, 0, 0);
    if (length <= 0) return "";
    std::string text((size_t)length + 1, '\0');
    KroCall(control, KRO_GET_TEXT, length + 1, (intptr_t)&text[0]);
    text.resize(strlen(text.c_str()));
    return text;
}

void FillChoiceCombos(KROOBJ root, const SaveChoices& c) {
    // Each combo takes its texts from consecutive string ids. The four colour spaces use 208 to
    // 211, right up to 212 where comb_4 begins, so a further choice needs ids of its own.
    struct { const char* Name; int FirstString, Count, Selected; } combos[3] = {
        {"comb_2", 205, SIZE_CHOICES, c.SizeIndex},
        {"comb_3", 208, COLOR_SPACE_CHOICES, ColorSpaceChoiceOf(c.ColorSpace)},
        {"comb_4", 212, TYPE_CHOICES, c.FileType}};
    for (auto& combo : combos) {
        KROOBJ control = Find(root, combo.Name);
        if (!control) continue;
        KroCall(control, KRO_LIST_CLEAR);
        for (int i = 0; i < combo.Count; ++i) {
            char text[260];
            lstrcpynA(text, GetResString(combo.FirstString + i), sizeof text);
            KroCall(control, KRO_LIST_INSERT, -1, (intptr_t)text);
        }
        KroCall(control, KRO_LIST_SET_SELECTION, combo.Selected);
    }
    ShowQualityGroup(root, c.FileType);
}

void InitQualityBar(KROOBJ root, int quality) {
    if (KROOBJ bar = Find(root, "hscrl_5")) {
        KroScrollInfo info = {32, KRO_SIF_RANGE | KRO_SIF_POS | KRO_SIF_PAGE, 0, QUALITY_MAX + 1, quality, 1, 1, 0};
        KroCall(bar, KRO_SCROLL_SET_INFO, (intptr_t)&info);
        KroCall(bar, KRO_SCROLL_SET_POS, quality);
    }
    char text[16];
    snprintf(text, sizeof text, "%d", quality);
    // The bar's position and the figure on its thumb are set separately, so both must be given the
    // same value.
    if (KROOBJ thumb = Find(root, "thumb")) KroCall(thumb, KRO_SET_TEXT, (intptr_t)text);
}

// Only type 0, JPEG, has a quality to choose. Hiding the group changes the form's height, so
// OnControlEvent refits the window afterwards.
void ShowQualityGroup(KROOBJ root, int fileType) {
    if (KROOBJ group = Find(root, "cata_115")) KroCall(group, KRO_SHOW, fileType == 0 ? 1 : 0);
}

std::string MegapixelText(int width, int height) {
    char text[128];
    // Counts three samples per pixel: 6000 x 4000 gives 72.0 and 400 x 300 gives 0.36. The cast
    // comes first so that the product is worked out in double and cannot overflow an int.
    const double mp = (double)width * height * 3 * 0.000001;
    // Small pictures keep a figure that is not 0.0, as the print dialog shows them.
    snprintf(text, sizeof text, mp >= 1 ? "  %.1f MP (%d x %d x %d)" : "  %.2f MP (%d x %d x %d)", mp, width, height, 3);
    return text;
}

// The buffer must hold MAX_PATH characters. It is left empty when the folder cannot be found, and
// FALSE means that a missing folder is not created.
void DocumentsFolder(char* out) {
    out[0] = 0;
    if (!SHGetSpecialFolderPathA(nullptr, out, CSIDL_PERSONAL, FALSE)) out[0] = 0;
}

void TakeFolderText(KROOBJ edit, char* folder) {
    std::string text = TextOf(edit);
    lstrcpynA(folder, text.c_str(), MAX_PATH);
    char full[MAX_PATH] = "";
    // The full path replaces the typed text only when it could be made; otherwise the text stays
    // as typed and the caller's folder check decides on it.
    if (folder[0] && GetCheckedFullPath(folder, full)) lstrcpynA(folder, full, MAX_PATH);
}

// With a unique number of 0, GetTempFileNameA really creates the file, so success shows that the
// folder takes new files. The probe is deleted at once.
int ProbeWritableFolder(const char* folder) {
    char probe[MAX_PATH] = "";
    if (GetTempFileNameA(folder, "S", 0, probe)) {
        DeleteFileA(probe);
        return 1;
    }
    const DWORD error = GetLastError();
    // Only errors that speak against the folder itself give 0. Others, such as a full disk, count
    // as writable and are left for the save to report.
    return error == ERROR_ACCESS_DENIED || error == ERROR_WRITE_PROTECT || error == ERROR_DIRECTORY ||
                   error == ERROR_PATH_NOT_FOUND || error == ERROR_FILE_NOT_FOUND
               ? 0
               : 1;
}

int IsPlainFileName(const char* name) {
    if (!name || !name[0]) return 0;
    // Separators and the colon would lead out of the chosen folder, to another directory, drive or
    // stream.
    if (strpbrk(name, "\\/:*?\"<>|")) return 0;
    // Refuses two dots in a row anywhere, so "a..b" is turned down too.
    if (strstr(name, "..")) return 0;
    // Names made of dots and blanks only are no names to the file system.
    if (strspn(name, ". ") == strlen(name)) return 0;
    return IsValidFileNameChars(name) ? 1 : 0;
}

// The out buffer must hold MAX_PATH characters and is empty after a failure. A folder that ends in
// a separator, such as "C:\", gets no second one.
int JoinTarget(const char* folder, const char* name, char* out) {
    if (!out) return 0;
    out[0] = 0;
    if (!folder || !folder[0] || !name || !name[0]) return 0;
    const size_t f = strlen(folder);
    const bool separator = folder[f - 1] != '\\' && folder[f - 1] != '/';
    // A path that is too long is refused, not cut, since a shortened name would be a different
    // file. At most 259 characters fit beside the terminator.
    if (f + (separator ? 1 : 0) + strlen(name) >= MAX_PATH) return 0;
    snprintf(out, MAX_PATH, "%s%s%s", folder, separator ? "\\" : "", name);
    return 1;
}

int ShowMessage(HWND owner, int layout, int stringId, const char* detail) {
    CWarningDlg box(owner, 43, layout);
    char line[1024];
    lstrcpynA(line, GetResString(stringId), sizeof line);
    box.SetMessage(1, line);
    if (detail) box.SetMessage(2, detail);
    return box.RunModal();
}

// Takes Windows error codes as well as the save's own codes and turns them into one line of text
// for the message box.
std::string SaveFailureReason(int code) {
    char text[600] = "";
    switch (code) {
    case SAVE_ERROR_DISK_FULL: lstrcpynA(text, GetResString(226), sizeof text); break;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
    case ERROR_SHARING_VIOLATION: {
        char system[400] = "";
        // Without IGNORE_INSERTS a system text with placeholders would ask for arguments that are
        // not passed here.
        FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, (DWORD)code, 0, system,
                       sizeof system, nullptr);
        lstrcpynA(text, system, sizeof text);
        break;
    }
    case ERROR_PATH_NOT_FOUND:
    case ERROR_FILE_NOT_FOUND:
    case KRO_IO_ERR_OPEN: lstrcpynA(text, GetResString(1143), sizeof text); break;
    default: {
        char format[260];
        lstrcpynA(format, GetResString(1147), sizeof format);
        snprintf(text, sizeof text, format, code);
        // Only a positive number can be a Windows error with a system text; -1, for example, is
        // shown as the bare number.
        if (code > 0) {
            char system[400] = "";
            if (FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, (DWORD)code, 0,
                               system, sizeof system, nullptr))
                snprintf(text + strlen(text), sizeof text - strlen(text), " %s", system);
        }
    }
    }
    // The system's texts end with a line break.
    size_t n = strlen(text);
    while (n && (text[n - 1] == '\r' || text[n - 1] == '\n' || text[n - 1] == ' ')) text[--n] = 0;
    return text;
}

// Writes the items one after another and returns how many were written; their paths are added to
// saved when it is given. In the loop, continue passes to the next item and break ends the run,
// and both leave the files already written in place.
int RunSaveLoop(HWND owner, CBatchProgressDlg* progress, const std::vector<SaveItem>& items, const char* folder,
                const SaveRunOptions& options, SaveLoopHooks* hooks, std::vector<std::string>* saved) {
    char format[260];
    lstrcpynA(format, GetResString(41), sizeof format);
    const int count = (int)items.size();
    bool yesToAll = false, started = false;
    std::vector<std::string> taken;   // lower-case targets of this run
    ProgressSink sink(progress);
    // The record reports to the sink, and the same pair serves the develop and the save of each
    // file, so both must live until the loop is over.
    DevelopProgress record = DialogProgress(&sink);
    int written = 0;
    const int quality = options.Quality < 0 ? 0 : options.Quality > QUALITY_MAX ? QUALITY_MAX : options.Quality;

    // A file that could not be saved: its reason; the user chooses whether
    // the run goes on (there is nothing to choose after the last one).
    auto failed = [&](int index, const char* target, const std::string& reason) {
        char format2[260], line[1024];
        lstrcpynA(format2, GetResString(1140), sizeof format2);
        snprintf(line, sizeof line, format2, target, reason.c_str());
        // With 3 items, index 2 is the last (3 - 2 < 2), while index 1 still has one after it. For
        // the last one the result is false whatever is answered, which simply ends the loop.
        const bool last = count - index < 2;
        CWarningDlg box(owner, 43, last ? WARNING_LAYOUT_MESSAGE : WARNING_LAYOUT_QUESTION);
        box.SetMessage(1, line);
        if (!last) box.SetMessage(2, GetResString(1141));
        const int answer = box.RunModal();
        return !last && answer == WARNING_YES;
    };
    auto reasonOf = [](int stringId) { return std::string(GetResString(stringId)); };

    for (int i = 0; i < count; ++i) {
        // Cancel is asked for only after Start has been called on the progress window.
        if (started && progress && progress->IsCancelled()) break;
        const SaveItem& item = items[i];
        if (!item.Image || item.Name.empty()) continue;
        char target[MAX_PATH] = "";
        // The names come from the dialogs' hooks, so they are checked here again whatever the
        // dialog did before.
        if (!IsPlainFileName(item.Name.c_str())) {
            if (!failed(i, item.Name.c_str(), reasonOf(1148))) break;
            continue;
        }
        if (!JoinTarget(folder, item.Name.c_str(), target)) {
            if (!failed(i, item.Name.c_str(), reasonOf(1145))) break;
            continue;
        }

        const std::string key = Lower(target);
        const bool takenInRun = std::find(taken.begin(), taken.end(), key) != taken.end();
        const bool exists = GetFileAttributesA(target) != INVALID_FILE_ATTRIBUTES;
        // A target already taken in this run is asked about even after "yes to all": that answer
        // is for older files, and here one picture of the run would replace another.
        if (takenInRun || (exists && !yesToAll)) {
            CWarningDlg box(owner, 43, count - i < 2 ? WARNING_LAYOUT_QUESTION : WARNING_LAYOUT_ALL);
            box.SetMessage(1, GetResString(takenInRun ? 1146 : 66));
            box.SetMessage(2, target);
            const int answer = box.RunModal();
            if (answer == WARNING_CANCEL) break;
            // After No the target is not added to the taken list, so a later item with the same
            // name gets the question about an existing file, not the one about this run.
            if (answer == WARNING_NO) continue;
            if (answer == WARNING_YES_TO_ALL) yesToAll = true;
        }
        taken.push_back(key);

        char text[300];
        snprintf(text, sizeof text, format, i + 1, count);
        if (progress) {
            progress->SetAlbumImage(item.Image);
            // The flag is used instead of i == 0 because the first items may have been skipped
            // before they got this far.
            if (!started) progress->Start(100, 1, text);
            else progress->Step(text, 0);
        }
        // The text has just been shown, so the sink's clock starts from here and its first report
        // waits its 50 ms.
        sink.Restart();
        started = true;

        char source[MAX_PATH] = "";
        CImageObject::GetFilePath(item.Image, source, sizeof source);
        // Looked at before anything is written: a source that has been moved or deleted gets its
        // own reason instead of a general failure.
        if (GetFileAttributesA(source) == INVALID_FILE_ATTRIBUTES) {
            if (!failed(i, target, reasonOf(47))) break;
            continue;
        }
        const DWORD attributes = GetFileAttributesA(target);
        // Agreeing to replace the file does not lift its read-only attribute, so such a target is
        // reported and left alone.
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY)) {
            if (!failed(i, target, reasonOf(1142))) break;
            continue;
        }
        // The folder is checked for each file, since a drive or share can go away while the run is
        // on.
        if (!IsUsableDirectory(folder)) {
            if (!failed(i, target, reasonOf(1143))) break;
            continue;
        }

        // Stays -1 for an ordinary picture when there are no hooks, and the item is then reported
        // as failed.
        int code = -1;
        if (CImageObject::IsRaw(item.Image)) {
            // A copy, because the items are const and the develop takes a pointer it may write
            // through. The catalogue hook below gets this same block.
            AdjustSettings settings = item.Settings;
            KROOBJ out = DevelopImageForOutput(item.Image, &settings, options.SizeIndex, options.FileType,
                                               item.PresetName.c_str(), &record, options.WriteBack,
                                               JpegQualityOfIndex(quality));
            if (!out) {
                // Cancel is tested first, so that a develop the user stopped is not reported as an
                // error.
                if (sink.IsCancelled()) break;
                const bool gone = GetFileAttributesA(source) == INVALID_FILE_ATTRIBUTES;
                if (!failed(i, target, reasonOf(gone ? 47 : 1144))) break;
                continue;
            }
            // Follows the develop and not the save, so the hook is told of the settings even when
            // writing the target fails afterwards.
            if (options.WriteBack && hooks) hooks->OnUpdateCatalog(source, &settings);
            code = SaveDevelopedImage(out, options.FileType, quality, target, &record);
            Kro0Release(out);
        } else if (hooks) {
            code = hooks->SaveOrdinary(item.Image, target);
        }
        if (code == 0) {
            ++written;
            if (saved) saved->push_back(target);
            if (hooks) hooks->OnAfterSave(target);
            continue;
        }
        // The user's own cancel ends the run without a message.
        if (code == KRO_IO_ERR_CANCELLED || sink.IsCancelled()) break;
        if (code == SAVE_ERROR_DISK_FULL) {
            // Another file would only fill the same disk again.
            ShowMessage(owner, WARNING_LAYOUT_MESSAGE, 226, nullptr);
            break;
        }
        // A folder that has vanished is named as the reason, since the code alone might show only
        // a symptom.
        if (!IsUsableDirectory(folder)) {
            if (!failed(i, target, reasonOf(1143))) break;
            continue;
        }
        if (!failed(i, target, SaveFailureReason(code))) break;
    }
    // The breaks lead here too, so a started progress window gets this call however the loop
    // ended; one that was never started is left alone.
    if (progress && started) progress->OnEscape();
    return written;
}

}  // namespace saveas

using namespace saveas;

// ---------------------------------------------------------------------------
// CSaveAsDlgBase

namespace {
// The count of 8 is repeated in the constructor's call and must change with the list. The name
// edit sedt_11 is not in it; CSaveAsDlg sets its own handler for that one.
const char* const kHandlerNames[8] = {"Btn_SelectFolder", "chck_1", "comb_2", "comb_3",
                                      "comb_4",           "butn_1", "butn_2", "hscrl_5"};
}  // namespace

CSaveAsDlgBase::CSaveAsDlgBase(HWND parent, int titleId, const char* formName)
    : CSaveDlgCommon(parent, kHandlerNames, 8), m_TitleId(titleId), PresetIndex(0), AdjustMode(0),
      CheckLabelKind(0), ThreeLayerText(0) {
    lstrcpynA(m_FormName, formName ? formName : "", sizeof m_FormName);
}

CSaveAsDlgBase::~CSaveAsDlgBase() = default;

void CSaveAsDlgBase::RunConfirmed() { RunBatchSave(); }

void CSaveAsDlgBase::OnInit() {
    // A derived OnInit carries on after this returns, so it must test m_FormRoot itself.
    if (!LoadForm(m_FormName)) {
        EndModal(2);
        return;
    }
    BindHandlers(1);
    SizeToContent();
    SetTitleFromString(m_TitleId);
    FillCombos();
    InitQualityBar();
}

void CSaveAsDlgBase::OnActivate() {}

void CSaveAsDlgBase::ShowMegapixelText(const char* name) {
    std::string text;
    if (!ThreeLayerText) {
        text = GetResString(203);
    } else {
        SIZE size = {0, 0};
        // The base's GetImageSize leaves the size alone, so a dialog that sets ThreeLayerText must
        // override it or the text shows 0 x 0.
        GetImageSize(&size);
        text = MegapixelText(size.cx, size.cy);
    }
    if (KROOBJ v = Control("view_52")) KroCall(v, KRO_SET_TEXT, (intptr_t)text.c_str());
    if (name)
        if (KROOBJ v = Control("view_511")) KroCall(v, KRO_SET_TEXT, (intptr_t)name);
}

void CSaveAsDlgBase::SetupSaveSettingCheck() {
    KROOBJ check = Control("chck_1");
    if (!check) return;
    KroCall(check, KRO_SET_TEXT, (intptr_t)GetResString(CheckLabelKind < 2 ? 16 : 15));
    // SaveSetting comes in as the permission to write back and goes out as the state of the box.
    // With 1 coming in and a stored 0, the box is enabled but clear and SaveSetting ends as 0.
    const int allowed = SaveSetting;
    KroCall(check, KRO_ENABLE, allowed ? 1 : 0);
    KroCall(check, KRO_CHECK_RADIO, allowed && ReadProfileInt("USER", "bCheckSaveSetting", 1, g_SettingsFile) ? 1 : 0);
    char path[MAX_PATH] = "";
    const int writable = !Images.empty() && Images[0] && CImageObject::GetFilePath(Images[0], path, sizeof path) &&
                         IsFileWritable(path);
    // The settings go into the picture's own file, so a file that cannot be written overrides the
    // permission and the stored choice.
    if (!(allowed && writable)) {
        KroCall(check, KRO_ENABLE, 0);
        KroCall(check, KRO_CHECK_RADIO, 0);
    }
    SaveSetting = (int)KroCall(check, KRO_GET_CHECK);
}

void CSaveAsDlgBase::FillCombos() {
    SaveChoices c;
    ReadSaveChoices(&c);
    SizeIndex = c.SizeIndex;
    ColorSpace = c.ColorSpace;
    FileType = c.FileType;
    FillChoiceCombos(m_FormRoot, c);
}

void CSaveAsDlgBase::InitFolder() {
    SaveChoices c;
    ReadSaveChoices(&c);
    // ReadSaveChoices has already dropped a folder that cannot be used, so a filled one can be
    // taken as it is.
    if (c.Folder[0]) lstrcpynA(Folder, c.Folder, MAX_PATH);
    else DocumentsFolder(Folder);
    if (KROOBJ edit = Control("sedt_1")) KroCall(edit, KRO_SET_TEXT, (intptr_t)Folder);
}

void CSaveAsDlgBase::InitQualityBar() {
    SaveChoices c;
    ReadSaveChoices(&c);
    Quality = c.Quality;
    // The qualifier is needed: the method has the same name and would hide the free function.
    saveas::InitQualityBar(m_FormRoot, Quality);
}

void CSaveAsDlgBase::WriteSettings() {
    SaveChoices c;
    c.SizeIndex = SizeIndex;
    c.ColorSpace = ColorSpace;
    c.FileType = FileType;
    c.Quality = Quality;
    lstrcpynA(c.Folder, Folder, MAX_PATH);
    WriteSaveChoices(c);
}

void CSaveAsDlgBase::GetImageSize(SIZE*) {}

void CSaveAsDlgBase::OnOk() {
    TakeFolderText(Control("sedt_1"), Folder);
    if (!IsUsableDirectory(Folder) || !ProbeWritableFolder(Folder)) {
        ShowMessage(m_hWnd, WARNING_LAYOUT_MESSAGE, 44, nullptr);
        return;
    }
    WriteSettings();
    CollectImages();
    // Set before EndModal so that it is in place when the dialog returns; a run that is refused
    // above leaves it untouched.
    m_RunPending = 1;
    EndModal(1);
}

// Defaults for dialogs that do not override the hooks. With this one the items get no name, and
// the loop passes over them.
int CSaveAsDlgBase::GetOutputName(char*, int) { return 0; }
int CSaveAsDlgBase::CollectImages() { return 0; }
int CSaveAsDlgBase::GetPresetName(int, char*, int) { return 0; }
int CSaveAsDlgBase::ApplyPreset(const char*, AdjustSettings*) { return 0; }
void CSaveAsDlgBase::OnAfterSave(const char*) {}
void CSaveAsDlgBase::OnUpdateCatalog(const char*, const AdjustSettings*) {}
void CSaveAsDlgBase::OnFileTypeChanged() {}

void CSaveAsDlgBase::FillSettings(KROOBJ, AdjustSettings* settings, std::string* presetName) {
    memset(settings, 0, sizeof *settings);
    presetName->clear();
    // PresetIndex is one below the index GetPresetName takes: -1 stands for entry 0, the first.
    if (AdjustMode == ADJUST_CUSTOM && PresetIndex >= -1) {
        char name[300] = "";
        if (GetPresetName(PresetIndex + 1, name, sizeof name)) {
            ApplyPreset(name, settings);
            *presetName = name;
        }
    }
    // Set after ApplyPreset, which fills the whole block, so the dialog's mode and colour space
    // win over the preset's.
    settings->Mode = AdjustMode;
    settings->ColorSpace = ColorSpace;
    settings->ChangeMask |= ADJUST_CHANGE_COLOR_SPACE;
}

int CSaveAsDlgBase::MakeTargetPath(char* out, const char* name) const { return JoinTarget(Folder, name, out); }

// Gives the picture's file name with the extension of the chosen type, so "D:\in\shot.dng" becomes
// "shot.jpg" for type 0. The result is empty when it returns 0.
int CSaveAsDlgBase::MakeDefaultName(KROOBJ image, char* out, int size, int fileType) {
    if (!out || size <= 0) return 0;
    out[0] = 0;
    char path[MAX_PATH] = "", bare[MAX_PATH] = "", name[MAX_PATH] = "", ext[8] = "";
    if (!image || !CImageObject::GetFilePath(image, path, sizeof path)) return 0;
    if (!GetFileNameWithExtension(path, name, sizeof name)) return 0;
    RemoveFileExtension(name, bare, sizeof bare);
    DefaultSaveExtension(ext, sizeof ext, fileType != 0);
    snprintf(out, (size_t)size, "%s.%s", bare, ext);
    return 1;
}

int CSaveAsDlgBase::RunBatchSave() {
    std::vector<SaveItem> items;
    for (KROOBJ image : Images) {
        SaveItem item;
        item.Image = image;
        if (image) {
            char name[MAX_PATH + 8] = "";
            if (GetOutputName(name, sizeof name)) item.Name = name;
            FillSettings(image, &item.Settings, &item.PresetName);
        }
        // A null picture is added too, so that the "n of m" count keeps to the whole list; the
        // loop skips it.
        items.push_back(item);
    }
    SaveRunOptions options;
    options.SizeIndex = SizeIndex;
    options.FileType = FileType;
    options.Quality = Quality;
    options.WriteBack = SaveSetting;
    m_Saved.clear();
    RunSaveLoop(m_hParent, m_Progress, items, Folder, options, this, &m_Saved);
    // Returns 1 however the run went; what was really written is in m_Saved.
    return 1;
}

void CSaveAsDlgBase::OnControlEvent(const char* name, KROOBJ sender, int event, intptr_t data) {
    auto is = [name](const char* n) { return lstrcmpiA(name, n) == 0; };
    if (is("chck_1") && event == KRO_EV_CLICK) {
        SaveSetting = (int)KroCall(sender, KRO_GET_CHECK);
    } else if ((is("comb_2") || is("comb_3") || is("comb_4")) &&
               (event == KRO_EV_COMBO_SELCHANGE || event == KRO_EV_COMBO_CHOSEN)) {
        const int index = (int)KroCall(sender, KRO_LIST_GET_SELECTION);
        // A negative index means that nothing is selected, so the fields keep their values.
        if (index < 0) return;
        if (is("comb_2")) SizeIndex = index < SIZE_CHOICES ? index : 0;
        // The field holds the code and not the row: row 2 gives 3.
        if (is("comb_3")) ColorSpace = kColorSpaceCodes[index < COLOR_SPACE_CHOICES ? index : 0];
        if (is("comb_4")) {
            const int type = index < TYPE_CHOICES ? index : 0;
            // Choosing the same type again must not reach OnFileTypeChanged, which would rewrite
            // the name the user typed.
            if (type == FileType) return;
            FileType = type;
        }
        ShowQualityGroup(m_FormRoot, FileType);
        RefitWindow();
        // Comes last because the override works out the new extension from FileType, which is set
        // by now.
        if (is("comb_4")) OnFileTypeChanged();
    }
}
