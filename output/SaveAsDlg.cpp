/*
 * Runs the save-as dialog for the picture of one preview window, from the proposed name to the
 * written file. OnInit fills the form after the base has loaded it and read the stored choices.
 * OnOk checks folder, name and path length, then ends the dialog with m_RunPending set. The saving
 * itself waits for RunConfirmed, which reads the name from the edit again and sends a raw picture
 * through the base's save loop and another through the window's own save. Folder, FileType,
 * SizeIndex, ColorSpace and Quality are the state both ways share.
 */
#include "SaveAsDlg.h"

#include <stdio.h>
#include <string.h>

#include "AppGlobals.h"
#include "BrowserFrame.h"
#include "CustomSettings.h"
#include "FileUtils.h"
#include "FormHelpers.h"
#include "ImageObject.h"
#include "ImageProperties.h"
#include "PreviewWindow.h"
#include "Resources.h"
#include "Settings.h"
#include "WarningDlg.h"

using namespace saveas;

namespace {

// The length is tested first so that the pointer cannot start before the string. For "photo.JPG"
// and ".jpg" the comparison starts at 9 - 4 = 5 and matches, as case is ignored.
bool EndsWithNoCase(const std::string& s, const char* tail) {
    const size_t n = strlen(tail);
    return s.size() >= n && lstrcmpiA(s.c_str() + s.size() - n, tail) == 0;
}

}  // namespace

// A null window is accepted here; OnInit then ends the dialog with 2.
CSaveAsDlg::CSaveAsDlg(CPreviewWindow* window, int rawSource)
    : CSaveAsDlgBase(window ? window->GetHwnd() : nullptr, 48, "Save_As.wui"), m_NameHandlerRoot(0),
      IsRawSource(rawSource), m_Window(window), CustomSettings(), m_WriteBack(0) {
    // A value below 2 picks string 16 for chck_1 in SetupSaveSettingCheck.
    CheckLabelKind = 1;
    // Makes ShowMegapixelText work out its figure from GetImageSize instead of showing string 203.
    ThreeLayerText = 1;
    memset(&CustomSettings, 0, sizeof CustomSettings);
    if (m_Window) {
        char name[300] = "";
        m_Window->GetCurrentCustomSetting(name, sizeof name, &CustomSettings);
        if (m_Window->GetSourceImage()) Images.push_back(m_Window->GetSourceImage());
    }
}

// The entry set in OnInit carries this object as its context, so it is overwritten with null
// pointers before the form's reference is given back.
CSaveAsDlg::~CSaveAsDlg() {
    if (m_NameHandlerRoot) {
        HandlerEntry none = {"sedt_11", nullptr, nullptr};
        KroCall(m_NameHandlerRoot, KRO_SET_HANDLERS, 1, (intptr_t)&none);
        Kro0Release(m_NameHandlerRoot);
    }
}

CBrowserFrame* CSaveAsDlg::MainFrame() {
    // The main window keeps its object in its window's user data.
    return g_MainWnd && IsWindow(g_MainWnd) ? (CBrowserFrame*)GetWindowLongPtrA(g_MainWnd, GWLP_USERDATA) : nullptr;
}

// Does nothing with the edit's events; the name is read from the control when it is needed.
int CSaveAsDlg::NameHandlerProc(KROOBJ, int, intptr_t, void*) { return 1; }

void CSaveAsDlg::OnInit() {
    CSaveAsDlgBase::OnInit();
    // The base only returns when the form did not load, so m_FormRoot has to be tested again
    // before it is used.
    if (!m_FormRoot || !m_Window || Images.empty()) {
        EndModal(2);
        return;
    }
    // The extra reference keeps the form alive until the destructor has taken the handler off
    // again.
    m_NameHandlerRoot = Kro0Retain(m_FormRoot);
    HandlerEntry entry = {"sedt_11", NameHandlerProc, this};
    KroCall(m_NameHandlerRoot, KRO_SET_HANDLERS, 1, (intptr_t)&entry);

    char path[MAX_PATH] = "", name[MAX_PATH] = "";
    CImageObject::GetFilePath(Images[0], path, sizeof path);
    GetFileNameWithExtension(path, name, sizeof name);
    ShowMegapixelText(name);
    if (IsRawSource) {
        SetupAdjustLine();
    } else {
        if (KROOBJ line = Control("cata_11")) KroCall(line, KRO_SHOW, 0);
        SizeToContent();
    }
    InitFolder();
    char output[MAX_PATH + 8] = "";
    // FileType was set by FillCombos in the base's OnInit, so the proposed name already has the
    // extension of the stored type.
    MakeDefaultName(Images[0], output, sizeof output, FileType);
    SetOutputName(output);
}

void CSaveAsDlg::SetupAdjustLine() {
    // At this point SaveSetting means "there is something to write back"; SetupSaveSettingCheck
    // below reads it so and replaces it with the check box's state.
    SaveSetting = m_Window->IsSameAsFile() ? 0 : 1;
    AdjustMode = m_Window->GetAdjustMode();
    if (AdjustMode < ADJUST_AS_SHOT || AdjustMode > ADJUST_CUSTOM) AdjustMode = ADJUST_AS_SHOT;
    char text[600] = "";
    if (AdjustMode == ADJUST_AUTO) {
        lstrcpynA(text, GetResString(49), sizeof text);
    } else if (AdjustMode == ADJUST_AS_SHOT) {
        lstrcpynA(text, GetResString(50), sizeof text);
    } else {
        char name[300] = "";
        AdjustSettings block;
        memset(&block, 0, sizeof block);
        PresetIndex = m_Window->GetCurrentCustomSetting(name, sizeof name, &block);
        // The name is looked for in three places: the window's current preset, the window's own
        // custom name, and last the first entry of the store. It also becomes m_CustomName, which
        // FillSettings hands to the save.
        if (PresetIndex < 0 || !name[0]) {
            const char* current = m_Window->GetCurrentCustomName();
            if (current && current[0]) lstrcpynA(name, current, sizeof name);
            else GetCustomSettingStore().GetName(0, name, sizeof name);
        }
        m_CustomName = name;
        char label[260];
        lstrcpynA(label, GetResString(51), sizeof label);
        snprintf(text, sizeof text, "%s - %s", label, name);
    }
    if (KROOBJ view = Control("view_61")) KroCall(view, KRO_SET_TEXT, (intptr_t)text);
    SetupSaveSettingCheck();
}

void CSaveAsDlg::GetImageSize(SIZE* size) {
    if (!size) return;
    // Without a picture the size stays 0 x 0 instead of being left unset.
    size->cx = size->cy = 0;
    if (Images.empty() || !Images[0]) return;
    int32_t w = 0, h = 0;
    CImageObject::GetWidth(Images[0], &w, 1);
    CImageObject::GetHeight(Images[0], &h, 1);
    size->cx = w;
    size->cy = h;
}

void CSaveAsDlg::SetOutputName(const char* name) {
    KROOBJ edit = Control("sedt_11");
    if (!edit) return;
    KroCall(edit, KRO_EDIT_SET_LIMIT, MAX_PATH);
    KroCall(edit, KRO_SET_TEXT, (intptr_t)(name ? name : ""));
    if (m_hWnd) UpdateWindow(m_hWnd);
}

// Takes the extension without its dot. Type 0 is JPEG and any other value counts as TIFF.
int CSaveAsDlg::IsMatchingExtension(const char* extension, int fileType) {
    if (!extension) return 0;
    if (fileType != 0) return lstrcmpiA(extension, "tiff") == 0 || lstrcmpiA(extension, "tif") == 0;
    return lstrcmpiA(extension, "jpeg") == 0 || lstrcmpiA(extension, "jpg") == 0;
}

int CSaveAsDlg::MakeOutputName(char* out, int size, const char* name, int fileType) {
    if (!out || size <= 0) return 0;
    const char* dot = name ? strrchr(name, '.') : nullptr;
    // Only the part after the last dot counts. With type 0, "a.jpg" stays, while "a.tif" becomes
    // "a.tif.jpg"; that is why OnFileTypeChanged strips the old extension first.
    if (dot && IsMatchingExtension(dot + 1, fileType)) {
        snprintf(out, (size_t)size, "%s", name);
    } else {
        char ext[8];
        DefaultSaveExtension(ext, sizeof ext, fileType != 0);
        snprintf(out, (size_t)size, "%s.%s", name ? name : "", ext);
    }
    return 1;
}

void CSaveAsDlg::OnFileTypeChanged() {
    std::string name = TextOf(Control("sedt_11"));
    // Just one known extension is taken off: after a change to JPEG, "a.jpg.tif" is cut to
    // "a.jpg", which already fits and stays. An ending that is not in the list is kept as part of
    // the name.
    for (const char* tail : {".jpeg", ".jpg", ".tiff", ".tif"})
        if (EndsWithNoCase(name, tail)) {
            name.resize(name.size() - strlen(tail));
            break;
        }
    char out[MAX_PATH + 8];
    MakeOutputName(out, sizeof out, name.c_str(), FileType);
    SetOutputName(out);
}

// Returns 0 for an empty edit as well; RunBatchSave then leaves the item's name empty and the loop
// passes over it.
int CSaveAsDlg::GetOutputName(char* buffer, int size) {
    if (!buffer || size <= 0) return 0;
    std::string text = TextOf(Control("sedt_11"));
    lstrcpynA(buffer, text.c_str(), size);
    return buffer[0] ? 1 : 0;
}

int CSaveAsDlg::CollectImages() {
    Images.clear();
    if (m_Window && m_Window->GetSourceImage()) Images.push_back(m_Window->GetSourceImage());
    return (int)Images.size();
}

int CSaveAsDlg::GetPresetName(int index, char* buffer, int size) {
    return buffer && size > 0 && GetCustomSettingStore().GetName(index, buffer, (size_t)size) ? 1 : 0;
}

// The name plays no part: the result is the block read from the window in the constructor. The
// base's FillSettings comes here when the window could not give its own block.
int CSaveAsDlg::ApplyPreset(const char* name, AdjustSettings* settings) {
    if (!settings) return 0;
    *settings = CustomSettings;
    (void)name;
    return 1;
}

void CSaveAsDlg::FillSettings(KROOBJ image, AdjustSettings* settings, std::string* presetName) {
    // The window's own block of its mode: what the user sees is what is saved.
    memset(settings, 0, sizeof *settings);
    if (!m_Window || !m_Window->GetAdjustSettings(AdjustMode, settings)) {
        CSaveAsDlgBase::FillSettings(image, settings, presetName);
        return;
    }
    // Mode and colour space come from the dialog, not from the window's block, so a colour space
    // chosen in comb_3 wins. The mask bit is added to those the block already has.
    settings->Mode = AdjustMode;
    settings->ColorSpace = ColorSpace;
    settings->ChangeMask |= ADJUST_CHANGE_COLOR_SPACE;
    *presetName = AdjustMode == ADJUST_CUSTOM ? m_CustomName : std::string();
}

void CSaveAsDlg::OnOk() {
    TakeFolderText(Control("sedt_1"), Folder);
    if (!IsUsableDirectory(Folder) || !ProbeWritableFolder(Folder)) {
        ShowMessage(m_hWnd, WARNING_LAYOUT_MESSAGE, 44, nullptr);
        return;
    }
    char typed[MAX_PATH + 8] = "", name[MAX_PATH + 16] = "";
    GetOutputName(typed, sizeof typed);
    MakeOutputName(name, sizeof name, typed, FileType);
    // RunConfirmed takes the name from the edit again, so the completed name must be put there, or
    // the file would be saved without its extension.
    if (strcmp(name, typed) != 0 && strlen(name) < MAX_PATH) SetOutputName(name);
    // The typed text is tested as well because an empty one has become just an extension, such as
    // ".jpg", which is not made of dots and blanks only.
    if (!IsPlainFileName(typed) || !IsPlainFileName(name)) {
        ShowMessage(m_hWnd, WARNING_LAYOUT_MESSAGE, 53, nullptr);
        return;
    }
    // The whole path with its separator must fit, and so must the save's
    // temporary file beside it ("Save" and a number, ".tmp").
    char target[MAX_PATH];
    // The second test limits the folder by itself: 244 characters pass (244 + 15 = 259), 245 do
    // not, however short the name is.
    if (!JoinTarget(Folder, name, target) || strlen(Folder) + 1 + 14 >= MAX_PATH) {
        ShowMessage(m_hWnd, WARNING_LAYOUT_MESSAGE, 52, nullptr);
        return;
    }
    KROOBJ check = Control("chck_1");
    const int checked = check && KroCall(check, KRO_IS_ENABLED) && KroCall(check, KRO_GET_CHECK) ? 1 : 0;
    // A disabled box shows no choice of the user's, so the stored one is left as it was.
    if (check && KroCall(check, KRO_IS_ENABLED)) {
        char value[16];
        snprintf(value, sizeof value, "%d", (int)KroCall(check, KRO_GET_CHECK));
        WriteProfileText("USER", "bCheckSaveSetting", value, g_SettingsFile);
    }
    WriteSettings();
    CollectImages();
    // The window writes its adjustment into the raw file itself and tells
    // every window of the file; the loop need not write it again.
    SaveSetting = 0;
    // Kept apart from SaveSetting, which RunBatchSave passes on as the loop's write-back option.
    m_WriteBack = checked;
    m_RunPending = 1;
    EndModal(1);
}

void CSaveAsDlg::RunConfirmed() {
    if (Images.empty()) return;
    if (m_WriteBack && m_Window) m_Window->WriteSettingsToRawFile();
    // Both the flag given to the constructor and the picture itself must say raw; otherwise the
    // window's own save is used.
    if (IsRawSource && CImageObject::IsRaw(Images[0])) RunBatchSave();
    else SaveViaPreview();
}

// The loop's hook for pictures that are not raw. 0 means written, -1 is reported as a failure, and
// the cancelled code ends the loop without a message.
int CSaveAsDlg::SaveOrdinary(KROOBJ, const char* target) {
    if (!m_Window) return -1;
    if (m_Window->SaveImage(FileType, SizeIndex, ColorSpace, target, Quality, 1, 0)) return 0;
    // The window has shown why already; the loop must not say it again.
    return KRO_IO_ERR_CANCELLED;
}

int CSaveAsDlg::SaveViaPreview() {
    char name[MAX_PATH + 8] = "", target[MAX_PATH] = "";
    if (!m_Window || !GetOutputName(name, sizeof name) || !MakeTargetPath(target, name)) return 0;
    HWND owner = m_hParent;
    if (GetFileAttributesA(target) != INVALID_FILE_ATTRIBUTES) {
        // The lambda closes the question's scope, so the box is destroyed before the save starts.
        const int answer = [&] {
            CWarningDlg box(owner, 43, WARNING_LAYOUT_QUESTION);
            box.SetMessage(1, GetResString(66));
            box.SetMessage(2, target);
            return box.RunModal();
        }();
        if (answer == WARNING_CANCEL || answer == WARNING_NO) return 0;
    }
    char source[MAX_PATH] = "";
    CImageObject::GetFilePath(Images[0], source, sizeof source);
    if (GetFileAttributesA(source) == INVALID_FILE_ATTRIBUTES) {
        ShowMessage(owner, WARNING_LAYOUT_MESSAGE, 47, nullptr);
        return 0;
    }
    const DWORD attributes = GetFileAttributesA(target);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY)) {
        char format[260], line[1024];
        lstrcpynA(format, GetResString(1140), sizeof format);
        // String 1140 serves as the format, so its text must take two strings: the path, then the
        // reason.
        snprintf(line, sizeof line, format, target, GetResString(1142));
        CWarningDlg box(owner, 43, WARNING_LAYOUT_MESSAGE);
        box.SetMessage(1, line);
        box.RunModal();
        return 0;
    }
    if (!m_Window->SaveImage(FileType, SizeIndex, ColorSpace, target, Quality, 1, 0)) return 0;
    m_Saved.push_back(target);
    OnAfterSave(target);
    return 1;
}

void CSaveAsDlg::OnAfterSave(const char* path) {
    CBrowserFrame* frame = MainFrame();
    // The browser gets the new file only when the save went into the folder it is showing.
    if (!frame || !path || !formhelpers::SameFolder(Folder, frame->m_CurrentFolder)) return;
    frame->AddFiles(std::vector<std::string>{path});
}

void CSaveAsDlg::OnUpdateCatalog(const char* path, const AdjustSettings*) {
    if (m_Window) m_Window->OnFileSettingsWritten(path);
}
