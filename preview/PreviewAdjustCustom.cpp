// The preview window's custom settings: the list "comb_custom" of the
// program's custom-setting store, choosing, saving and deleting entries, the
// manager's events that keep every window's list in step, writing the
// settings into a raw file, the choices kept in the settings file, and the
// import and export of custom-settings files.
#include "PreviewWindow.h"

#include <commdlg.h>
#include <stdio.h>
#include <string.h>

#include "CustomSettings.h"
#include "FileUtils.h"
#include "ImageObject.h"
#include "ImageProperties.h"
#include "KroUI.h"
#include "ModalHook.h"
#include "PreviewWindowManager.h"
#include "RawDevelop.h"
#include "ResourceIds.h"
#include "Resources.h"
#include "Settings.h"
#include "WarningDlg.h"

namespace {

const int kStrNoCustom = 88;
const int kStrImportTitle = 83;
const int kStrExportTitle = 84;
const int kStrImportDone = 77;
const int kStrImportFailed = 78;
const int kStrExportDone = 79;
const int kStrExportFailed = 80;
const int kStrImportBoxTitle = 81;
const int kStrExportBoxTitle = 82;
const int kStrImportFilter = 114;
const int kStrExportFilter = 115;
const int kStrTitle = 43;
// Why an import or a write did not happen (shown under the Part's own line).
const int kStrImportUnreadable = 1230;
const int kStrImportTooMany = 1231;
const int kStrImportNameTooLong = 1232;
const int kStrImportBadValue = 1233;
const int kStrImportStoreFull = 1234;
const int kStrWriteReadOnly = 1235;
const int kStrWriteGone = 1236;
const int kStrWriteFailed = 1237;
const int kStrCustomMissing = 1238;

// The text for no chosen entry. It is also stored in m_CustomName and compared with strcmp, so
// every place has to take it from here.
const char* NoCustomText() {
    const char* t = GetResString(kStrNoCustom);
    return t && t[0] ? t : "Default";
}

// A file dialog's filter from the string table: "|" separates the parts.
void MakeFilter(int stringId, char* out, size_t size) {
    // One byte is held back because the dialog's filter list ends with two zero bytes: in a buffer
    // of 512 at most 510 characters are copied and the second zero lands on byte 511. "A|*.a|"
    // turns into the strings A and *.a followed by the end mark.
    lstrcpynA(out, GetResString(stringId), (int)size - 1);
    if (!out[0]) lstrcpynA(out, "XML files (*.xml)|*.xml|All files (*.*)|*.*|", (int)size - 1);
    size_t n = strlen(out);
    out[n + 1] = 0;
    for (size_t i = 0; i < n; ++i)
        if (out[i] == '|') out[i] = 0;
}

}  // namespace

// ---------------------------------------------------------------------------
// The list

int CPreviewWindow::GetCustomCount() const { return GetCustomSettingStore().GetCount(); }

int CPreviewWindow::ComboSelection() const {
    KROOBJ combo = Control("comb_custom");
    return combo ? (int)KroCall(combo, KRO_LIST_GET_SELECTION) : -1;
}

void CPreviewWindow::SetComboText(const char* text) {
    if (KROOBJ combo = Control("comb_custom")) {
        // The selection is cleared because the text belongs to no row; GetCurrentCustomSetting and
        // SaveAdjustChoices then see no chosen entry.
        KroCall(combo, KRO_LIST_SET_SELECTION, -1);
        KroCall(combo, KRO_SET_TEXT, (intptr_t)(text ? text : ""));
    }
}

// Row i of the combo is entry i + 1 of the store, since entry 0 is not listed: with 3 entries rows
// 0 and 1 are valid and row 2 gives 0. The name is copied before the values are read, so after a 0
// name may already be filled.
int CPreviewWindow::GetCustomSettingAt(char* name, int length, AdjustSettings* block, int comboIndex) const {
    CCustomSettingStore& store = GetCustomSettingStore();
    if (comboIndex < 0 || comboIndex + 1 >= store.GetCount()) return 0;
    char text[CUSTOM_SETTING_NAME_CHARS + 1] = "";
    if (!store.GetName(comboIndex + 1, text, sizeof text)) return 0;
    if (name && length > 0) lstrcpynA(name, text, length);
    if (block) {
        *block = m_Custom;
        if (!store.GetSettings(text, block)) return 0;
        SanitizeAdjustValues(block);
    }
    return 1;
}

// Returns the chosen row, or -1 for no usable choice; in that case name gets the combo's visible
// text and block the window's own custom values.
int CPreviewWindow::GetCurrentCustomSetting(char* name, int length, AdjustSettings* block) const {
    const int selected = ComboSelection();
    if (selected >= 0 && GetCustomSettingAt(name, length, block, selected)) return selected;
    if (name && length > 0) {
        name[0] = 0;
        if (KROOBJ combo = Control("comb_custom")) KroCall(combo, KRO_GET_TEXT, length, (intptr_t)name);
    }
    if (block) *block = m_Custom;
    return -1;
}

// Lists the store's names from entry 1 on; with takeBlock, a store without
// named entries gives the custom block entry 0's values.
void CPreviewWindow::FillCustomList(int takeBlock) {
    KROOBJ combo = Control("comb_custom");
    if (!combo) return;
    CCustomSettingStore& store = GetCustomSettingStore();
    KroCall(combo, KRO_LIST_CLEAR);
    const int count = store.GetCount();
    if (count < 2) {
        SetComboText(NoCustomText());
        CustomSetting entry;
        if (takeBlock && store.GetEntry(0, &entry)) {
            CopyAdjustValues(&m_Custom, &entry.Settings);
            SanitizeAdjustValues(&m_Custom);
        }
        if (takeBlock) m_Custom.Mode = ADJUST_CUSTOM;
        EnableControl("comb_custom", 0);
        return;
    }
    // The rows have to keep the store's order, because GetCustomSettingAt finds an entry by its
    // row number.
    for (int i = 1; i < count; ++i) {
        char text[CUSTOM_SETTING_NAME_CHARS + 1] = "";
        if (store.GetName(i, text, sizeof text)) KroCall(combo, KRO_LIST_INSERT, -1, (intptr_t)text);
    }
}

// The custom controls for the shown file: an ordinary file works on the
// store's current block; a raw file lists the store and takes the values of
// the chosen name (a name the store lost falls back to neutral values).
void CPreviewWindow::SetupCustomControls() {
    KROOBJ combo = Control("comb_custom");
    CCustomSettingStore& store = GetCustomSettingStore();
    // The block is taken once per file: the controls are set up again after
    // every result, and the user's changes since must stay.
    const int newFile = strcmp(m_CustomSetupFor, m_Path) != 0;
    // Noted before the branches below, several of which return early, so each of them counts as
    // the one setup for this path.
    lstrcpynA(m_CustomSetupFor, m_Path, sizeof m_CustomSetupFor);
    if (!m_Raw) {
        if (KROOBJ c = combo) KroCall(c, KRO_SHOW, 0);
        if (!newFile) return;
        AdjustSettings current;
        if (store.GetCurrent(&current)) {
            SanitizeAdjustValues(&current);
            m_Custom = current;
        }
        m_Custom.Mode = ADJUST_CUSTOM;
        return;
    }
    if (!combo) return;
    KroCall(combo, KRO_SHOW, 1);
    if (KROOBJ edit = (KROOBJ)KroCall(combo, KRO_FIND_CHILD, 0, (intptr_t)"cedt")) {
        KroCall(edit, KRO_TEXT_OPTION_10, 1);
        KroCall(edit, KRO_TEXT_OPTION_9, 0);
    }
    if (!newFile) {
        // Only the list is brought up to date; the chosen name stays chosen.
        RefillCustomCombo(0);
        return;
    }
    FillCustomList(1);
    // With fewer than two entries FillCustomList has already set the text, disabled the combo and
    // taken entry 0's values.
    if (store.GetCount() < 2) return;
    EnableControl("comb_custom", m_AdjustMode == ADJUST_CUSTOM);
    // From 1 on the name is a listed entry and its row is one less: entry 3 is row 2. Below 0 it
    // was not found.
    const int e = store.Find(m_CustomName);
    if (e >= 1) {
        CustomSetting entry;
        if (store.GetEntry(e, &entry)) {
            CopyAdjustValues(&m_Custom, &entry.Settings);
            SanitizeAdjustValues(&m_Custom);
        }
        m_Custom.Mode = ADJUST_CUSTOM;
        KroCall(combo, KRO_LIST_SET_SELECTION, e - 1);
        KroCall(combo, KRO_SET_TEXT, (intptr_t)m_CustomName);
        return;
    }
    SetComboText(NoCustomText());
    // The no-choice text itself is not a lost name; m_Custom then keeps its values and no message
    // appears.
    if (e < 0 && strcmp(m_CustomName, NoCustomText()) != 0) {
        // The chosen setting is no longer stored (deleted elsewhere, or a
        // settings file naming one that never was): neutral values, said once.
        lstrcpynA(m_CustomName, NoCustomText(), sizeof m_CustomName);
        AdjustSettings neutral = MakeNeutralAdjustSettings();
        CopyAdjustValues(&m_Custom, &neutral);
        m_Custom.Mode = ADJUST_CUSTOM;
        // The name was reset above, so a later setup finds nothing lost; outside the custom mode
        // the reset is silent.
        if (m_AdjustMode == ADJUST_CUSTOM) ShowAdjustMessage(kStrCustomMissing, nullptr);
    }
}

// Refills the list and chooses the current name again; with compare, a
// chosen entry whose values another window changed is dropped unless this
// window is the active one.
void CPreviewWindow::RefillCustomCombo(int compare) {
    KROOBJ combo = Control("comb_custom");
    if (!combo || !m_Raw) return;
    char text[CUSTOM_SETTING_NAME_CHARS + 1] = "";
    // The text is read before the list is cleared, and the entry is then looked up by it, since
    // its row may have moved.
    KroCall(combo, KRO_GET_TEXT, sizeof text, (intptr_t)text);
    FillCustomList(0);
    const int found = GetCustomCount() >= 2 ? (int)KroCall(combo, KRO_COMBO_FIND, -1, (intptr_t)text) : -1;
    if (found >= 0) {
        KroCall(combo, KRO_LIST_SET_SELECTION, found);
        GetCustomSettingAt(m_CustomName, sizeof m_CustomName, nullptr, found);
    } else {
        SetComboText(NoCustomText());
        lstrcpynA(m_CustomName, NoCustomText(), sizeof m_CustomName);
    }
    EnableControl("comb_custom", m_AdjustMode == ADJUST_CUSTOM && GetCustomCount() >= 2);
    if (compare && m_AdjustMode == ADJUST_CUSTOM && found >= 0) {
        AdjustSettings chosen;
        const int active = m_Manager && m_Manager->GetActiveWindow() == this;
        // m_Custom is not touched: the window keeps its picture and only gives up the name, which
        // no longer describes its values. Without a manager the window counts as not active.
        if (GetCustomSettingAt(nullptr, 0, &chosen, found) && SettingsDiffer(&chosen, &m_Custom) && !active) {
            SetComboText(NoCustomText());
            lstrcpynA(m_CustomName, NoCustomText(), sizeof m_CustomName);
        }
    }
    RefreshAdjustPanel();
}

// A row from 0 on loads that entry into m_Custom and renders again. A negative index only resets
// the name and the text, keeps the values and renders nothing; flag matters just in this case. On
// success the panel is left to the caller, as OnCustomComboEvent shows.
void CPreviewWindow::SelectCustomSetting(int comboIndex, int flag) {
    KROOBJ combo = Control("comb_custom");
    if (comboIndex >= 0) {
        AdjustSettings block;
        char name[CUSTOM_SETTING_NAME_CHARS + 1] = "";
        if (!GetCustomSettingAt(name, sizeof name, &block, comboIndex)) {
            // The entry left the store meanwhile: neutral values, and the user is told.
            lstrcpynA(m_CustomName, NoCustomText(), sizeof m_CustomName);
            SetComboText(NoCustomText());
            AdjustSettings neutral = MakeNeutralAdjustSettings();
            CopyAdjustValues(&m_Custom, &neutral);
            m_Custom.Mode = ADJUST_CUSTOM;
            ShowAdjustMessage(kStrCustomMissing, nullptr);
            RefreshAdjustPanel();
            StartRerender(0);
            return;
        }
        if (combo) KroCall(combo, KRO_LIST_SET_SELECTION, comboIndex);
        lstrcpynA(m_CustomName, name, sizeof m_CustomName);
        CopyAdjustValues(&m_Custom, &block);
        m_Custom.Mode = ADJUST_CUSTOM;
        StartRerender(0);
        return;
    }
    lstrcpynA(m_CustomName, NoCustomText(), sizeof m_CustomName);
    SetComboText(NoCustomText());
    if (flag) RefreshAdjustPanel();
}

void CPreviewWindow::OnCustomComboEvent(int event) {
    KROOBJ combo = Control("comb_custom");
    if (!combo) return;
    if (event == KRO_EV_COMBO_CHOSEN) {
        const int chosen = (int)KroCall(combo, KRO_LIST_GET_SELECTION);
        GetCustomSettingAt(m_CustomName, sizeof m_CustomName, nullptr, chosen);
        SelectCustomSetting(chosen, 1);
        RefreshAdjustPanel();
    } else if (event == KRO_EV_COMBO_RESTORE) {
        const int found = (int)KroCall(combo, KRO_COMBO_FIND, -1, (intptr_t)m_CustomName);
        if (found >= 0) KroCall(combo, KRO_LIST_SET_SELECTION, found);
        else SetComboText(NoCustomText());
    }
}

int CPreviewWindow::CustomComboHandler(KROOBJ, int event, intptr_t, void* context) {
    CPreviewWindow* self = (CPreviewWindow*)context;
    if (!self || (event != KRO_EV_COMBO_CHOSEN && event != KRO_EV_COMBO_RESTORE)) return 0;
    self->OnCustomComboEvent(event);
    return 1;
}

// Returns the store index, not the combo row, or -1 when the name is empty, the block is null or
// the store refuses it.
int CPreviewWindow::SaveCustomSetting(const char* name, const AdjustSettings* block) {
    if (!name || !name[0] || !block) return -1;
    AdjustSettings copy = *block;
    SanitizeAdjustValues(&copy);
    const int index = GetCustomSettingStore().Set(name, &copy);
    if (index < 0) return -1;
    // The store lives in "Setting.xml": a saved setting survives a crash.
    GetCustomSettingStore().Save(nullptr);
    FillCustomList(0);
    // Index 0 is not in the list, so there is no row to choose for it.
    if (index > 0) {
        if (KROOBJ combo = Control("comb_custom")) KroCall(combo, KRO_LIST_SET_SELECTION, index - 1);
        GetCustomSettingAt(m_CustomName, sizeof m_CustomName, nullptr, index - 1);
        CopyAdjustValues(&m_Custom, &copy);
    }
    EnableControl("comb_custom", m_AdjustMode == ADJUST_CUSTOM && GetCustomCount() >= 2);
    // Told last, with the name chosen and m_Custom equal to the saved block: RefillCustomCombo(1)
    // would otherwise find a difference and drop the choice in a window that is not active.
    if (m_Manager) m_Manager->OnCustomSettingsChanged();
    return index;
}

// Takes the combo row but deletes by name, which is fetched first from entry comboIndex + 1. The
// list is not refilled here: that is the work of OnCustomSettingDeleted, called directly when
// there is no manager to pass the news on.
int CPreviewWindow::DeleteCustomSetting(int comboIndex) {
    if (comboIndex < 0) return 0;
    char name[CUSTOM_SETTING_NAME_CHARS + 1] = "";
    if (!GetCustomSettingStore().GetName(comboIndex + 1, name, sizeof name) || comboIndex + 1 <= 0) return 0;
    if (!GetCustomSettingStore().Delete(name)) return 0;
    GetCustomSettingStore().Save(nullptr);
    if (m_Manager) m_Manager->OnCustomSettingDeleted();
    else OnCustomSettingDeleted();
    return 1;
}

void CPreviewWindow::OnCustomSettingsChanged() { RefillCustomCombo(1); }

void CPreviewWindow::RefreshAdjustPanel() {
    // Comes first because it renews m_SettingsEqual for the current mode. SetAdjustMode calls this
    // method, so neither step may call SetAdjustMode with its panel flag set, or the calls would
    // never end.
    UpdateModeControls();
    RefreshAdjustPanelState(1);
}

void CPreviewWindow::OnCustomSettingDeleted() { RefillCustomCombo(0); }

void CPreviewWindow::OnFileSettingsWritten(const char* path) {
    if (!path || !m_Path[0] || lstrcmpiA(path, m_Path) != 0) return;
    UpdateSettingsEqual();
}

void CPreviewWindow::ShowAdjustMessage(int stringId, const char* detail) {
    if (!m_hWnd || m_Destroying) return;
    CWarningDlg box(m_hWnd, kStrTitle, WARNING_LAYOUT_MESSAGE);
    char line[300];
    // Without detail the format has a single %s and the extra argument is ignored. The line is cut
    // at 299 characters.
    snprintf(line, sizeof line, detail ? "%s\n%s" : "%s", GetResString(stringId), detail ? detail : "");
    box.SetMessage(1, line);
    box.RunModal();
}

// ---------------------------------------------------------------------------
// Writing the settings into the raw file

int CPreviewWindow::WriteSettingsToRawFile() {
    KROOBJ shown = m_CleanImage ? m_CleanImage : m_DisplayedImage;
    if (!m_Raw || !shown || !m_SourceImage || !m_Path[0]) return 0;
    const DWORD attributes = GetFileAttributesA(m_Path);
    // Tested before the read-only bit: INVALID_FILE_ATTRIBUTES has every bit set, so a missing
    // file would otherwise be reported as read-only.
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        ShowAdjustMessage(kStrWriteGone, m_Path);
        return 0;
    }
    // A file made read-only (locked) since it was opened is not written: the
    // raw library would lift the attribute for the write.
    if ((attributes & FILE_ATTRIBUTE_READONLY) || !IsFileWritable(m_Path)) {
        ShowAdjustMessage(kStrWriteReadOnly, m_Path);
        UpdateControls();
        return 0;
    }
    AdjustSettings block;
    if (!GetAdjustSettings(m_AdjustMode, &block)) return 0;
    SanitizeAdjustValues(&block);
    // Whatever mode the values came from, once written they are the file's own.
    block.Mode = ADJUST_AS_SHOT;
    // The file goes first: when the write fails, the images in memory keep their old values and no
    // window is told.
    if (!CImageObject::SaveRawAdjustments(m_SourceImage, &block)) {
        ShowAdjustMessage(kStrWriteFailed, m_Path);
        return 0;
    }
    // The images take the block before the notice below, because OnFileSettingsWritten compares
    // the settings with the as-shot values read from the shown image, and only then can the save
    // button go off.
    CImageObject::StoreAdjustments(shown, &block);
    if (m_DisplayedImage != shown) CImageObject::StoreAdjustments(m_DisplayedImage, &block);
    if (m_Manager) {
        m_Manager->ApplyStoredSettings(m_Path, &block);
        m_Manager->OnFileSettingsWritten(m_Path);
    } else {
        OnFileSettingsWritten(m_Path);
    }
    RefreshInfoWindow();
    return 1;
}

// ---------------------------------------------------------------------------
// Choices kept in the settings file

void CPreviewWindow::SaveAdjustChoices() {
    // A window that has not taken a file yet has no choices of its own to keep.
    if (!Control("comb_custom") || !m_Path[0]) return;
    if (m_Raw) WriteRawAdjustMode(m_AdjustMode);
    else WriteNormalAdjustMode(m_AdjustMode);
    CCustomSettingStore& store = GetCustomSettingStore();
    if (m_Raw) {
        char text[CUSTOM_SETTING_NAME_CHARS + 1] = "";
        if (KROOBJ combo = Control("comb_custom")) KroCall(combo, KRO_GET_TEXT, sizeof text, (intptr_t)text);
        char name[CUSTOM_SETTING_NAME_CHARS + 1] = "";
        const int selected = ComboSelection();
        // A name is written only in custom mode, with a listed row chosen and a text other than
        // the no-choice one. Otherwise, also in as-shot or automatic mode, the no-choice text is
        // written and entry 0 takes m_Custom, from where FillCustomList(1) gets it back when there
        // are no named entries.
        if (m_AdjustMode == ADJUST_CUSTOM && strcmp(text, NoCustomText()) != 0 && selected >= 0 &&
            store.GetName(selected + 1, name, sizeof name)) {
            WriteCurrentCustomSetting(name);
        } else {
            WriteCurrentCustomSetting(NoCustomText());
            if (store.GetCount() >= 1) store.SetAt(0, &m_Custom);
        }
    } else {
        // Read back by GetCurrent in SetupCustomControls when an ordinary file is taken next.
        store.SetCurrent(&m_Custom);
    }
    WriteClippingWarning(m_ClipWarning, m_ClipShadow, m_ClipHighlight);
    WriteEyedropperCheck(GetEyedropperMode());
}

// ---------------------------------------------------------------------------
// Import and export

int CPreviewWindow::ImportCustomSettingsFrom(const char* path) {
    // Preset, so a failure for which the import names no reason is reported as unreadable.
    int error = CUSTOM_IMPORT_UNREADABLE;
    const int ok = GetCustomSettingStore().Import(path, &error);
    // Saved only after a successful import, so a failed one does not rewrite the settings file.
    if (ok) GetCustomSettingStore().Save(nullptr);
    if (m_hWnd && !m_Destroying) {
        CWarningDlg box(m_hWnd, kStrImportBoxTitle, WARNING_LAYOUT_MESSAGE);
        char text[600];
        lstrcpynA(text, GetResString(ok ? kStrImportDone : kStrImportFailed), sizeof text);
        if (!ok) {
            int why = kStrImportUnreadable;
            if (error == CUSTOM_IMPORT_TOO_MANY) why = kStrImportTooMany;
            else if (error == CUSTOM_IMPORT_NAME_TOO_LONG) why = kStrImportNameTooLong;
            else if (error == CUSTOM_IMPORT_BAD_VALUE) why = kStrImportBadValue;
            else if (error == CUSTOM_IMPORT_STORE_FULL) why = kStrImportStoreFull;
            char line[300];
            // The reason text is itself the format and gets one int: CUSTOM_SETTING_NAME_CHARS for
            // the name error, CUSTOM_SETTING_MAX for the others. A text in the string table may
            // therefore hold at most one %d.
            snprintf(line, sizeof line, GetResString(why),
                     why == kStrImportNameTooLong ? (int)CUSTOM_SETTING_NAME_CHARS : (int)CUSTOM_SETTING_MAX);
            const size_t n = strlen(text);
            snprintf(text + n, sizeof text - n, "\n%s", line);
        }
        box.SetMessage(1, text);
        box.RunModal();
    }
    // Outside the window check above, so the lists are renewed even when no box could be shown.
    if (ok && m_Manager) m_Manager->OnCustomSettingsChanged();
    else if (ok) OnCustomSettingsChanged();
    return ok;
}

int CPreviewWindow::ExportCustomSettingsTo(const char* path) {
    // An empty path must not reach the store: Save(nullptr) is how the other methods write the
    // program's own settings file.
    const int ok = path && path[0] ? GetCustomSettingStore().Save(path) : 0;
    if (m_hWnd && !m_Destroying) {
        CWarningDlg box(m_hWnd, kStrExportBoxTitle, WARNING_LAYOUT_MESSAGE);
        box.SetMessage(1, GetResString(ok ? kStrExportDone : kStrExportFailed));
        box.RunModal();
    }
    return ok;
}

namespace {

// Runs the open or save dialog for a custom-settings file with the other
// windows of the program disabled; 0 when it was cancelled.
int AskForSettingsFile(HWND owner, int save, char* path, size_t size) {
    char filter[512];
    MakeFilter(save ? kStrExportFilter : kStrImportFilter, filter, sizeof filter);
    char title[256];
    lstrcpynA(title, GetResString(save ? kStrExportTitle : kStrImportTitle), sizeof title);
    // The dialog takes the buffer's first contents as the suggested file name, so it has to be
    // empty, not undefined.
    path[0] = 0;
    OPENFILENAMEA ofn;
    memset(&ofn, 0, sizeof ofn);
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = owner;
    ofn.lpstrFilter = filter;
    // The index counts from 1: saving starts with the first filter pair and opening with the
    // second, which in MakeFilter's fallback text are *.xml and *.*.
    ofn.nFilterIndex = save ? 1 : 2;
    ofn.lpstrFile = path;
    ofn.nMaxFile = (DWORD)size;
    ofn.lpstrTitle = title[0] ? title : nullptr;
    ofn.lpstrDefExt = "xml";
    ofn.Flags = save ? (OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY | OFN_PATHMUSTEXIST)
                     : (OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST);
    // No return may be added between the two calls, or the program's other windows would stay
    // disabled.
    DisableProcessWindows((intptr_t)owner);
    const BOOL chosen = save ? GetSaveFileNameA(&ofn) : GetOpenFileNameA(&ofn);
    RestoreProcessWindows((intptr_t)owner);
    return chosen && path[0] ? 1 : 0;
}

}  // namespace

int CPreviewWindow::ImportCustomSettings() {
    char path[MAX_PATH];
    // Cancelling gives 0 without a message, the same value as a failed import.
    if (!AskForSettingsFile(m_hWnd, 0, path, sizeof path)) return 0;
    return ImportCustomSettingsFrom(path);
}

int CPreviewWindow::ExportCustomSettings() {
    char path[MAX_PATH];
    if (!AskForSettingsFile(m_hWnd, 1, path, sizeof path)) return 0;
    return ExportCustomSettingsTo(path);
}
