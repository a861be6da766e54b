// The preview window's commands: the menu commands and their states, the
// tool bar and status per file, the title and information line, previous
// and next through the main window's list, mark, lock, delete, rotate, print,
// and the file events the manager passes on.
#include "PreviewWindow.h"

#include <shlwapi.h>
#include <stdio.h>
#include <string.h>

#include "BrowserFrame.h"
#include "FileUtils.h"
#include "AdjustPanel.h"
#include "ImageFileOps.h"
#include "ImageObject.h"
#include "ImageProperties.h"
#include "KroUI.h"
#include "PreviewMessages.h"
#include "PreviewWindowManager.h"
#include "PrintCommand.h"
#include "SaveFileParamDlg.h"
#include "ResourceIds.h"
#include "Resources.h"
#include "SmallDialogs.h"
#include "ThumbCell.h"
#include "ThumbList.h"
#include "Viewpane.h"
#include "WarningDlg.h"

namespace {

const int kStrListPosition = 105;
const int kStrRulersOn = 106;   // "clipping warning on" title pair: 106 on, 107 off
// kStrPanelShown, kStrMarked and kStrReadOnly each start a pair: the id itself is the text for the
// set state, id + 1 the text for the unset one.
const int kStrPanelShown = 108;
const int kStrMarked = 110;
const int kStrReadOnly = 112;
// The two tooltip pairs run the other way round: the id itself is used while the mark or lock is
// off, id + 1 while it is on.
const int kStrMarkTip = 31;
const int kStrLockTip = 33;
const int kStrPreviewTitle = 196;
const int kStrIso = 235;
const int kStrTitle = 43;
const int kStrNoMoreWindows = 233;
const int kStrWriteSettingsTitle = 59;

void Enable(HMENU menu, UINT id, bool on) { EnableMenuItem(menu, id, MF_BYCOMMAND | (on ? MF_ENABLED : MF_GRAYED)); }

// Appends "  piece" to the line when the piece is not empty, keeping the line
// inside its buffer.
void AppendPiece(char* line, size_t size, const char* piece, const char* gap = "  ") {
    if (!piece || !piece[0]) return;
    size_t n = strlen(line);
    // With no room for even one more character the line stays as it is; this also keeps size - n
    // above 1 below.
    if (n + 1 >= size) return;
    // The gap goes only between pieces, so "a" and then "b" give "a  b" with no leading blanks.
    // snprintf cuts a piece that is too long and still terminates the line. The caller must have
    // terminated the line before the first call.
    snprintf(line + n, size - n, "%s%s", n ? gap : "", piece);
}

}  // namespace

// Replaces only the caption of a menu item; its check mark and grey state stay, because
// MIIM_STRING is the only mask bit set. An empty resource string leaves the old caption, and
// longer ones are cut to 255 characters.
void CPreviewWindow::SetMenuText(HMENU menu, UINT id, int stringId) {
    if (!menu) return;
    char text[256];
    lstrcpynA(text, GetResString(stringId), sizeof text);
    if (!text[0]) return;
    MENUITEMINFOA info;
    memset(&info, 0, sizeof info);
    info.cbSize = sizeof info;
    info.fMask = MIIM_STRING;
    info.dwTypeData = text;
    SetMenuItemInfoA(menu, id, FALSE, &info);
}

// ---------------------------------------------------------------------------
// Commands

int CPreviewWindow::OnCommand(int id, LPARAM) {
    // Menu state may be out of date when a command arrives, so the cases that need a picture, a
    // writable file or a permitted render test for it again here instead of relying on the greying
    // done in OnInitMenu.
    switch (id) {
    case ID_EXIT:
        // Closing is posted, not sent, so this handler returns before the main window starts to
        // close.
        if (m_MainWindow && m_MainWindow->m_hWnd) PostMessageA(m_MainWindow->m_hWnd, WM_CLOSE, 0, 0);
        break;
    case ID_ROTATE_CW:
        Rotate(0);
        break;
    case ID_ROTATE_CCW:
        Rotate(1);
        break;
    case ID_MARK:
        if (m_MainWindow && m_DisplayedImage && m_Raw && IsShownFileWritable()) {
            CPreviewManagerLock lock(m_Manager);
            // The new mark is the opposite of the one on the source image: marked sends 0,
            // unmarked sends 1. The manager lock lasts to the end of this block.
            m_MainWindow->SetMarkByPath(m_Path, CImageObject::GetMark(m_SourceImage) ? 0 : 1);
        }
        break;
    case ID_LOCK:
        if (m_MainWindow && m_DisplayedImage && IsShownFileWritable()) {
            CPreviewManagerLock lock(m_Manager);
            const int locked = CImageObject::IsReadOnly(m_SourceImage);
            m_MainWindow->SetLockByPath(m_Path, locked ? 0 : 1);
            // Uses the state from before the toggle: a file that was locked is now to be unlocked,
            // so Delete becomes available, and the reverse.
            EnableControl("Btn_Delete", locked ? 1 : 0);
        }
        break;
    case ID_DELETE:
        if (m_MainWindow && m_DisplayedImage && IsShownFileWritable() && !CImageObject::IsReadOnly(m_SourceImage)) {
            CDelFilesDlg confirm(m_hWnd, 1);
            // The question is asked before the manager lock is taken, so the lock is not held
            // while the user decides.
            if (confirm.RunModal() == 1) {
                char list[MAX_PATH + 2];
                // The buffer is two bytes longer than the longest path and zeroed first, so the
                // single path is followed by at least two zero bytes and ends the list.
                memset(list, 0, sizeof list);
                lstrcpynA(list, m_Path, MAX_PATH);
                // The removal reaches this window through OnFileRemoved.
                CPreviewManagerLock lock(m_Manager);
                m_MainWindow->RemoveFiles(list, 1, 1, 0);
            }
        }
        break;
    case ID_OPEN_PREVIEW_NEW:
        if (m_DisplayedImage && m_SourceImage && m_Manager) {
            CPreviewManagerLock lock(m_Manager);
            // Either branch leaves one reference owned by this block, which the release at its end
            // gives back. A raw file, or one not turned, shares the source image; otherwise a
            // separate image is made with the window's turn reversed, so m_Rotation 90 asks for
            // -90.
            KROOBJ image = m_Raw || !m_Rotation ? Kro0Retain(m_SourceImage) : RotateImageObject(m_SourceImage, -m_Rotation, 0);
            CPreviewWindow* w = image ? m_Manager->CreatePreviewWindow(m_Raw, this) : nullptr;
            if (!w && image) {
                CWarningDlg box(m_hWnd, kStrTitle, WARNING_LAYOUT_MESSAGE);
                box.SetMessage(1, GetResString(kStrNoMoreWindows));
                box.RunModal();
            } else if (w) {
                lstrcpynA(w->m_Title, m_Title, MAX_PATH);
                lstrcpynA(w->m_Info, m_Info, sizeof w->m_Info);
                // Tells UpdateTitleAndInfo in the new window to keep the copied information line
                // instead of building it again, so it must be set before the image is handed over.
                w->m_TitleCached = 1;
                // The position, the controls and the load follow only when the new window accepted
                // the image.
                if (w->SetImage(image, m_ListIndex)) {
                    w->SetListPosition(m_ListIndex, m_ListCount);
                    w->UpdateControls();
                    w->StartLoad();
                }
            }
            // Reached whether or not a window was created. A null image means neither branch above
            // ran.
            Kro0Release(image);
        }
        break;
    case ID_USER_MANUAL:
        if (m_MainWindow) m_MainWindow->OpenUserManual(m_hWnd);
        break;
    case ID_PREVIEW_ABOUT:
        if (m_MainWindow) m_MainWindow->ShowAbout(m_hWnd);
        break;
    case ID_PREVIEW_WEB_PAGE:
        if (m_MainWindow) m_MainWindow->OpenWebPage();
        break;
    case ID_PREVIEW_PRINT_SETUP:
        RunPrinterSetup(m_hWnd);
        break;
    case ID_PREVIEW_PRINT:
        // Printing needs both a displayed picture and permission to render, the same test that
        // enables the menu item and the button.
        if (m_RenderAllowed && m_DisplayedImage) {
            CPrintCommand command(nullptr, this);
            command.Run();
        }
        break;
    case ID_PREVIEW_CLOSE:
        PostMessageA(m_hWnd, WM_CLOSE, 0, 0);
        break;
    case ID_PREVIOUS_FILE:
        ShowPrevious();
        break;
    case ID_NEXT_FILE:
        ShowNext();
        break;
    case ID_RULERS:
        if (IsImageUsable(m_DisplayedImage)) ToggleRulers();
        break;
    case ID_ZOOM_IN:
        if (KROOBJ b = Control("Btn_ZoomIn"))
            if (KroCall(b, KRO_IS_ENABLED)) OnZoomInClick();
        break;
    case ID_ZOOM_OUT:
        if (KROOBJ b = Control("Btn_ZoomOut"))
            if (KroCall(b, KRO_IS_ENABLED)) OnZoomOutClick();
        break;
    case ID_WRITE_SETTINGS_TO_FILE:
        // There is something to write only for a raw file in a mode other than as shot whose
        // settings differ from the file's, as m_SettingsEqual tells. With a writable file the
        // dialog asks first.
        if (m_Raw && m_DisplayedImage && m_AdjustMode != ADJUST_AS_SHOT && !m_SettingsEqual && IsShownFileWritable()) {
            CSaveFileParamDlg ask(m_hWnd, kStrWriteSettingsTitle, "SaveFileParam.wui");
            ask.SetPreview(this);
            ask.RunModal();
        } else if (m_Raw && m_DisplayedImage && m_AdjustMode != ADJUST_AS_SHOT && !m_SettingsEqual) {
            // Locked or gone since the controls were set: say so instead of nothing.
            WriteSettingsToRawFile();
        }
        break;
    case ID_MODE_AS_SHOT:
    case ID_MODE_AUTO:
    case ID_MODE_CUSTOM:
        if (m_RenderAllowed && IsImageUsable(m_DisplayedImage)) {
            // The three mode ids must stay consecutive and in the order of the adjust modes, since
            // the distance from ID_MODE_AS_SHOT is the mode: 0 for as shot, 1 for auto, 2 for
            // custom. OnInitMenu relies on the same order.
            SetAdjustMode(id - ID_MODE_AS_SHOT, 1);
            UpdateModeControls();
            StartRerender(0);
        }
        break;
    case ID_CLIPPING_WARNING:
        // The panel's check box toggles it; without a panel the window does it itself.
        if (IsImageUsable(m_DisplayedImage) && !ToggleAdjustPanelWarning()) {
            SetClippingWarning(!m_ClipWarning, m_ClipShadow, m_ClipHighlight);
            ToggleClippingOverlay();
        }
        break;
    case ID_ADJUST_PANEL:
        ToggleAdjustPanel();
        break;
    case ID_FILE_INFO:
        ToggleInfoWindow();
        break;
    case ID_SAVE_AS:
        OnSaveImageAsClick();
        break;
    case ID_IMPORT_SETTINGS:
        ImportCustomSettings();
        break;
    case ID_EXPORT_SETTINGS:
        ExportCustomSettings();
        break;
    default:
        break;
    }
    // Each id gives 1, unknown ones included.
    return 1;
}

// Brings the whole menu in line with the window's present state: check marks, greying and
// captions. It reads state and changes nothing but the menu, so GetMenuItemState can call it at
// will.
void CPreviewWindow::OnInitMenu(HMENU menu) {
    if (!menu) return;
    CheckMenuItem(menu, ID_MODE_AS_SHOT, MF_BYCOMMAND | MF_UNCHECKED);
    CheckMenuItem(menu, ID_MODE_AUTO, MF_BYCOMMAND | MF_UNCHECKED);
    CheckMenuItem(menu, ID_MODE_CUSTOM, MF_BYCOMMAND | MF_UNCHECKED);
    // The three marks are cleared first so that exactly one mode shows as checked. The id is the
    // as-shot id plus the mode number.
    CheckMenuItem(menu, ID_MODE_AS_SHOT + m_AdjustMode, MF_BYCOMMAND | MF_CHECKED);
    // Commands that come with later additions stay greyed until they land.
    const bool usable = IsImageUsable(m_DisplayedImage) != 0;
    // Changing the mode starts a new render, so a usable picture alone is not enough.
    const bool modes = usable && m_RenderAllowed;
    // Saving follows the state of its tool bar button, which EnableAdjustControls switches on and
    // off.
    Enable(menu, ID_SAVE_AS, modes && Control("Btn_SaveImageAs") && KroCall(Control("Btn_SaveImageAs"), KRO_IS_ENABLED));
    Enable(menu, ID_ADJUST_PANEL, true);
    CheckMenuItem(menu, ID_ADJUST_PANEL, MF_BYCOMMAND | (GetAdjustPanel() && GetAdjustPanel()->GetWindow() &&
                                                         IsWindowVisible(GetAdjustPanel()->GetWindow())
                                                             ? MF_CHECKED
                                                             : MF_UNCHECKED));
    Enable(menu, ID_FILE_INFO, true);
    CheckMenuItem(menu, ID_CLIPPING_WARNING, MF_BYCOMMAND | (usable && m_ClipWarning ? MF_CHECKED : MF_UNCHECKED));
    Enable(menu, ID_MODE_AS_SHOT, modes);
    Enable(menu, ID_MODE_AUTO, modes);
    Enable(menu, ID_MODE_CUSTOM, modes);
    Enable(menu, ID_CLIPPING_WARNING, usable);
    Enable(menu, ID_IMPORT_SETTINGS, true);
    Enable(menu, ID_EXPORT_SETTINGS, true);
    Enable(menu, ID_WRITE_SETTINGS_TO_FILE, m_Raw && m_DisplayedImage && m_AdjustMode != ADJUST_AS_SHOT &&
                                                !m_SettingsEqual && IsShownFileWritable());
    Enable(menu, ID_RULERS, usable);
    CheckMenuItem(menu, ID_RULERS, MF_BYCOMMAND | (usable && m_RulersShown ? MF_CHECKED : MF_UNCHECKED));
    Enable(menu, ID_ROTATE_CW, usable && m_RenderAllowed);
    Enable(menu, ID_ROTATE_CCW, usable && m_RenderAllowed);
    // Without a usable picture the caption keeps its last text; the item is grey then anyway.
    if (usable) SetMenuText(menu, ID_CLIPPING_WARNING, m_ClipWarning ? 106 : 107);
    SetMenuText(menu, ID_MODE_AS_SHOT, m_Raw ? 104 : 102);
    SetMenuText(menu, ID_ADJUST_PANEL, m_Manager && m_Manager->IsAdjustPanelShown() ? kStrPanelShown : kStrPanelShown + 1);
    Enable(menu, ID_PREVIOUS_FILE, m_ListIndex > 0);
    // The index counts from zero: in a list of 5, index 4 is the last file and 4 + 1 equals the
    // count, so Next is grey.
    Enable(menu, ID_NEXT_FILE, m_ListCount != m_ListIndex + 1);
    Enable(menu, ID_PREVIEW_PRINT, m_RenderAllowed && m_DisplayedImage);
    Enable(menu, ID_PREVIEW_PRINT_SETUP, true);
    if (m_DisplayedImage) {
        if (m_Raw) SetMenuText(menu, ID_MARK, CImageObject::GetMark(m_SourceImage) ? kStrMarked : kStrMarked + 1);
        SetMenuText(menu, ID_LOCK, CImageObject::IsReadOnly(m_SourceImage) ? kStrReadOnly : kStrReadOnly + 1);
    }
    // Asked once and shared by the three items below, because each call looks at the file again.
    const bool writable = m_DisplayedImage && IsShownFileWritable();
    Enable(menu, ID_MARK, writable && m_Raw && m_MainWindow);
    Enable(menu, ID_LOCK, writable && m_MainWindow);
    Enable(menu, ID_DELETE, writable && m_MainWindow && !CImageObject::IsReadOnly(m_SourceImage));
    Enable(menu, ID_ZOOM_IN, Control("Btn_ZoomIn") && KroCall(Control("Btn_ZoomIn"), KRO_IS_ENABLED));
    Enable(menu, ID_ZOOM_OUT, Control("Btn_ZoomOut") && KroCall(Control("Btn_ZoomOut"), KRO_IS_ENABLED));
    Enable(menu, ID_OPEN_PREVIEW_NEW, m_DisplayedImage && m_SourceImage);
}

// Returns the menu flags of one item, such as MF_GRAYED and MF_CHECKED, or -1 without a menu or
// such an item. The menu is refreshed first, so the answer fits the present state and not the last
// time the menu was opened.
int CPreviewWindow::GetMenuItemState(int id) {
    if (!m_Menu) return -1;
    OnInitMenu(m_Menu);
    UINT state = GetMenuState(m_Menu, id, MF_BYCOMMAND);
    return state == (UINT)-1 ? -1 : (int)state;
}

// Asks the file system on each call instead of remembering the answer, so a file that was locked
// or removed in the meantime is noticed. Without a displayed picture or a path the answer is 0.
int CPreviewWindow::IsShownFileWritable() const {
    if (!m_DisplayedImage || !m_Path[0]) return 0;
    return IsFileWritable(m_Path) ? 1 : 0;
}

// Reads the lock from the thumbnail at the window's list position. SetMarkAndLockIcons falls back
// on it while there is no source image; without a list or cell it gives 0.
int CPreviewWindow::IsItemLocked() const {
    CThumbList* list = m_MainWindow ? m_MainWindow->GetThumbList() : nullptr;
    CThumbCell* cell = list ? list->GetItem(m_ListIndex) : nullptr;
    return cell ? cell->IsLocked() : 0;
}

int CPreviewWindow::IsItemMarked() const {
    CThumbList* list = m_MainWindow ? m_MainWindow->GetThumbList() : nullptr;
    CThumbCell* cell = list ? list->GetItem(m_ListIndex) : nullptr;
    return cell ? cell->IsMarked() : 0;
}

void CPreviewWindow::SetMarkAndLockIcons() {
    // Before a picture is displayed the file counts as writable, so the icons can already show
    // what the thumbnail knows. The buttons below still demand a displayed picture.
    const int writable = m_DisplayedImage ? IsShownFileWritable() : 1;
    const int locked = m_SourceImage ? CImageObject::IsReadOnly(m_SourceImage) : IsItemLocked();
    // Only a raw source image is asked for its mark; other files take the mark from the thumbnail
    // cell.
    const int marked = m_SourceImage && m_Raw ? (CImageObject::GetMark(m_SourceImage) ? 1 : 0) : IsItemMarked();
    EnableControl("view_211", locked && writable);
    EnableControl("view_21", marked && writable);
    // The pictures draw the same enabled or not: they show only while they apply.
    if (KROOBJ c = Control("view_211")) KroCall(c, KRO_SHOW, locked && writable ? 1 : 0);
    if (KROOBJ c = Control("view_21")) KroCall(c, KRO_SHOW, marked && writable ? 1 : 0);
    if (KROOBJ b = Control("Btn_Mark")) KroCall(b, KRO_SET_TOOLTIP, (intptr_t)GetResString(marked ? kStrMarkTip + 1 : kStrMarkTip));
    if (KROOBJ b = Control("Btn_Lock")) KroCall(b, KRO_SET_TOOLTIP, (intptr_t)GetResString(locked ? kStrLockTip + 1 : kStrLockTip));
    EnableControl("Btn_Delete", writable && !locked && m_MainWindow && m_DisplayedImage);
    EnableControl("Btn_Mark", writable && m_Raw && m_MainWindow && m_DisplayedImage);
    EnableControl("Btn_Lock", writable && m_MainWindow && m_DisplayedImage);
}

// Refreshes the position text, the buttons and the information window after the file or its place
// in the list changed. It also makes a hidden window visible, so calling it has an effect beyond
// the controls.
void CPreviewWindow::UpdateControls() {
    if (!m_Form) return;
    char text[64];
    // A count of zero is treated as one, so a lone file at index 0 reads as 1 of 1 and Next is
    // disabled.
    const int count = m_ListCount > 0 ? m_ListCount : 1;
    char format[64];
    lstrcpynA(format, GetResString(kStrListPosition), sizeof format);
    // A string without a number field could not show the position, so a plain "%d / %d" takes its
    // place.
    if (!strstr(format, "%d")) lstrcpyA(format, "%d / %d");
    snprintf(text, sizeof text, format, m_ListIndex + 1, count);
    if (KROOBJ v = Control("view_1")) KroCall(v, KRO_SET_TEXT, (intptr_t)text);
    const int writable = m_DisplayedImage ? IsShownFileWritable() : 1;
    EnableControl("Btn_Next", count != m_ListIndex + 1);
    EnableControl("Btn_Previous", m_ListIndex != 0);
    SetMarkAndLockIcons();
    EnableControl("Btn_RotateCW", m_RenderAllowed && writable && IsImageUsable(m_DisplayedImage));
    EnableControl("Btn_RotateCCW", m_RenderAllowed && writable && IsImageUsable(m_DisplayedImage));
    EnableControl("Btn_Print", m_RenderAllowed && m_DisplayedImage);
    SetupCustomControls();
    UpdateModeControls();
    EnableControl("Btn_Information", 1);
    EnableControl("Btn_AdjustmentControls", m_DisplayedImage && IsImageUsable(m_DisplayedImage));
    if (m_hWnd && !IsWindowVisible(m_hWnd)) ShowWindow(m_hWnd, SW_SHOW);
    RefreshInfoWindow();
}

// Switches the picture tools off and on again as a group. Switching on is not a plain reversal:
// rotation, the custom list and the save buttons return only when their own conditions hold.
void CPreviewWindow::EnableAdjustControls(int on) {
    EnableControl("cata_18", on);
    EnableControl("radg_adjustmode", on);
    // The custom list needs a raw file in custom mode and at least two entries, since with one
    // there is nothing to choose.
    EnableControl("comb_custom", on && m_Raw && m_AdjustMode == ADJUST_CUSTOM && GetCustomCount() >= 2);
    // Off disables both save buttons outright; on leaves the decision to UpdateModeControls, which
    // knows the mode.
    if (!on) {
        EnableControl("butn_savesettimg", 0);
        EnableControl("Btn_SaveFile", 0);
    } else {
        UpdateModeControls();
    }
    EnableControl("Btn_SaveImageAs", on);
    EnableControl("Btn_AdjustmentControls", on);
    EnableControl("Btn_ZoomIn", on);
    EnableControl("Btn_ZoomOut", on);
    EnableControl("Btn_Fitin", on);
    // No picture counts as not writable here, unlike in UpdateControls, so rotation stays off.
    const int writable = m_DisplayedImage ? IsShownFileWritable() : 0;
    EnableControl("Btn_RotateCCW", on && writable && m_RenderAllowed);
    EnableControl("Btn_RotateCW", on && writable && m_RenderAllowed);
    // The text is cleared in both directions, and only then is the zoom shown again when switching
    // on.
    if (KROOBJ v = Control("view_2")) KroCall(v, KRO_SET_TEXT, (intptr_t)"");
    if (on) {
        ShowZoomPercent();
    } else if (m_ReadoutTip.Window()) {
        ShowWindow(m_ReadoutTip.Window(), SW_HIDE);
    }
}

// Rebuilds the window title on each call, but the information line only while m_TitleCached is 0.
// Pieces the image cannot supply are left out, so the line has no fixed number of parts.
void CPreviewWindow::UpdateTitleAndInfo() {
    if (!m_SourceImage) return;
    const char* name = PathFindFileNameA(m_Path);
    // The title: "<program preview title> - <file name>", bounded by its buffer.
    snprintf(m_Title, sizeof m_Title, "%s - %s", GetResString(kStrPreviewTitle), name);
    if (m_hWnd) SetWindowTextA(m_hWnd, m_Title);
    if (!m_TitleCached) {
        // The line is built apart and copied to m_Info at the end. Both have the same size, so the
        // copy loses nothing.
        char line[sizeof m_Info];
        line[0] = 0;
        AppendPiece(line, sizeof line, name);
        char date[64] = "", time[64] = "";
        // A time without a date is not shown.
        if (CImageObject::FormatDateTimeOriginal(m_SourceImage, date, sizeof date, time, sizeof time) && date[0]) {
            char both[160];
            snprintf(both, sizeof both, "%s  %s", date, time);
            AppendPiece(line, sizeof line, both);
        }
        char piece[256];
        if (CImageObject::FormatFNumber(m_SourceImage, piece, sizeof piece)) AppendPiece(line, sizeof line, piece);
        if (CImageObject::FormatShutterSpeed(m_SourceImage, piece, sizeof piece)) AppendPiece(line, sizeof line, piece);
        if (CImageObject::FormatIsoSpeed(m_SourceImage, piece, sizeof piece) && piece[0]) {
            char iso[300];
            snprintf(iso, sizeof iso, "%s %s", GetResString(kStrIso), piece);
            AppendPiece(line, sizeof line, iso);
        }
        // Only programs whose text starts with A, M, P or S are shown. strchr also finds the
        // terminating zero, so an empty text would pass it; the second test rules that out.
        if (CImageObject::GetExposureProgramText(m_SourceImage, piece, sizeof piece) &&
            strchr("AMPS", piece[0]) && piece[0]) {
            AppendPiece(line, sizeof line, piece);
        }
        double bias = 0;
        // A bias of zero is left out as it says nothing.
        if (CImageObject::GetExposureBias(m_SourceImage, &bias) && bias != 0 &&
            CImageObject::FormatExposureBias(m_SourceImage, piece, sizeof piece) && piece[0]) {
            char paren[300];
            snprintf(paren, sizeof paren, "(%s)", piece);
            // The empty gap attaches the bias directly to the piece before it: "P" and "(x)"
            // become "P(x)".
            AppendPiece(line, sizeof line, paren, "");
        }
        if (CImageObject::FormatFocalLength(m_SourceImage, piece, sizeof piece)) AppendPiece(line, sizeof line, piece);
        if (CImageObject::GetResolutionText(m_SourceImage, piece, sizeof piece)) AppendPiece(line, sizeof line, piece);
        WIN32_FILE_ATTRIBUTE_DATA data;
        if (GetFileAttributesExA(m_Path, GetFileExInfoStandard, &data)) {
            // The size comes as two 32-bit halves; the high one must be widened before the shift,
            // or files of 4 GB and more would come out wrong.
            const uint64_t bytes = ((uint64_t)data.nFileSizeHigh << 32) | data.nFileSizeLow;
            // 1572864 bytes read as "1.50 MB", 2048 as "2.0 KB" and 1023 as "1023 B". The cast in
            // the last case loses nothing, as the value is below 1024.
            if (bytes >= 1048576u) snprintf(piece, sizeof piece, "%.2f MB", bytes / 1048576.0);
            else if (bytes >= 1024u) snprintf(piece, sizeof piece, "%.1f KB", bytes / 1024.0);
            else snprintf(piece, sizeof piece, "%d B", (int)bytes);
            AppendPiece(line, sizeof line, piece);
        }
        lstrcpynA(m_Info, line, sizeof m_Info);
    }
    SetStatusText(m_Info);
}

// ---------------------------------------------------------------------------
// Previous and next

void CPreviewWindow::SetListPosition(int index, int count) {
    // A negative index becomes 0 and an empty count 1, so the position text stays sensible.
    m_ListIndex = index < 0 ? 0 : index;
    m_ListCount = count > 0 ? count : 1;
    UpdateControls();
}

// Walks from the given index in steps of +1 or -1 to the first cell that has an image. A start
// outside the list ends the loop at once with -1, so callers can pass index - 1 or index + 1
// unchecked. The step must not be zero.
int CPreviewWindow::FindListItem(int from, int step) const {
    CThumbList* list = m_MainWindow ? m_MainWindow->GetThumbList() : nullptr;
    if (!list) return -1;
    const int n = list->GetCount();
    for (int i = from; i >= 0 && i < n; i += step) {
        CThumbCell* cell = list->GetItem(i);
        if (cell && cell->GetImage()) return i;
    }
    return -1;
}

// Shows one list item: the image is set first, then the controls, then loading starts. When the
// item has no image there is nothing to show, so the window asks itself to close.
int CPreviewWindow::ShowListItem(int index) {
    CThumbList* list = m_MainWindow ? m_MainWindow->GetThumbList() : nullptr;
    CThumbCell* cell = list && index >= 0 ? list->GetItem(index) : nullptr;
    if (!cell || !cell->GetImage()) {
        PostMessageA(m_hWnd, WM_CLOSE, 0, 0);
        return 0;
    }
    if (!SetImage(cell->GetImage(), index)) return 0;
    UpdateControls();
    StartLoad();
    return 1;
}

int CPreviewWindow::ShowPrevious() {
    CPreviewManagerLock lock(m_Manager);
    // The choices belong to the file still shown, so they are saved before ShowListItem replaces
    // it. The wait keeps the workers from running on while the image is exchanged.
    SaveAdjustChoices();
    WaitForWorkers();
    int index = FindListItem(m_ListIndex - 1, -1);
    // Nothing before: search from the present place onwards. At index 0 the first search starts at
    // -1 and fails, and this one finds item 0 itself if it has an image, so the same file is shown
    // again.
    if (index < 0) index = FindListItem(m_ListIndex, 1);
    if (index < 0) {
        PostMessageA(m_hWnd, WM_CLOSE, 0, 0);
        return 0;
    }
    return ShowListItem(index);
}

int CPreviewWindow::ShowNext() {
    CPreviewManagerLock lock(m_Manager);
    SaveAdjustChoices();
    WaitForWorkers();
    int index = FindListItem(m_ListIndex + 1, 1);
    // The mirror of ShowPrevious: in a list of 5 at index 4 the search from 5 fails, and the one
    // from 4 backwards takes over.
    if (index < 0) index = FindListItem(m_ListIndex, -1);
    if (index < 0) {
        PostMessageA(m_hWnd, WM_CLOSE, 0, 0);
        return 0;
    }
    return ShowListItem(index);
}

// ---------------------------------------------------------------------------
// Rotation

void CPreviewWindow::Rotate(int counterClockwise) {
    if (!m_ViewReady || !IsImageUsable(m_DisplayedImage) || !m_SourceImage || !m_RenderAllowed) return;
    // Positive angles turn counterclockwise.
    const int angle = counterClockwise ? 90 : -90;
    if (m_Raw) {
        // A raw file's turn goes through the manager's queue, and m_Rotation is left alone. Quick
        // repeated turns of one file can then be added up before they are carried out.
        if (m_Manager) m_Manager->QueueRotate(m_Path, angle);
        return;
    }
    // Keeps the turn within 0 to 359. From 0, clockwise gives -90, which % leaves negative; adding
    // 360 makes it 270. From 270, counterclockwise gives 360 and so 0.
    m_Rotation = ((m_Rotation + angle) % 360 + 360) % 360;
    RotateData(angle, 0);
    RotateAndRender(angle, 0);
    RefreshInfoWindow();
}

// ---------------------------------------------------------------------------
// File events

void CPreviewWindow::OnFileRemoved(const char* removedPath) {
    // The comparison is case-sensitive here, as for marks and locks; OnFileRenamed ignores case.
    if (!removedPath || strcmp(removedPath, m_Path) != 0) return;
    char path[MAX_PATH];
    lstrcpynA(path, removedPath, MAX_PATH);
    if (m_ListCount <= 0) {
        PostMessageA(m_hWnd, WM_CLOSE, 0, 0);
        return;
    }
    // The list no longer holds the file: the one that took its place (or the
    // one before it, for the last) is shown.
    CThumbList* list = m_MainWindow ? m_MainWindow->GetThumbList() : nullptr;
    const int count = list ? list->GetCount() : 0;
    // A missing list ends here too, so the search below can use the list pointer without a test.
    if (count <= 0) {
        PostMessageA(m_hWnd, WM_CLOSE, 0, 0);
        return;
    }
    m_ListCount = count;
    WaitForWorkers();
    // Any listed item but the removed file, from the same place on, else before it.
    auto other = [&](int from, int step) {
        // Skips cells that still carry the removed path or cannot give one, and goes on from the
        // next index, so the removed file is not opened again.
        for (int i = FindListItem(from, step); i >= 0; i = FindListItem(i + step, step)) {
            char itemPath[MAX_PATH] = "";
            CThumbCell* cell = list->GetItem(i);
            if (cell && CImageObject::GetFilePath(cell->GetImage(), itemPath, sizeof itemPath) &&
                strcmp(itemPath, path) != 0)
                return i;
        }
        return -1;
    };
    // Removing the last of 5 files leaves index 4 with a count of 4, so the search starts at 3.
    const int start = m_ListIndex < count ? m_ListIndex : count - 1;
    int index = other(start, 1);
    if (index < 0) index = other(start, -1);
    if (index >= 0) ShowListItem(index);
    else PostMessageA(m_hWnd, WM_CLOSE, 0, 0);
}

void CPreviewWindow::OnFileRenamed(const char* oldPath, const char* newPath) {
    if (!oldPath || !newPath || lstrcmpiA(oldPath, m_Path) != 0) return;
    if (m_SourceImage) CImageObject::SetFilePath(m_SourceImage, newPath);
    if (m_DisplayedImage) CImageObject::SetFilePath(m_DisplayedImage, newPath);
    // The cache path follows the new name only while the picture is in the cache.
    if (m_InCache) lstrcpynA(m_CachePath, newPath, MAX_PATH);
    lstrcpynA(m_Path, newPath, MAX_PATH);
    // The information line starts with the file name, so it has to be built again, even one copied
    // from another window.
    m_TitleCached = 0;
    UpdateTitleAndInfo();
}

void CPreviewWindow::OnFileMarked(const char* path, int mark) {
    if (!path || strcmp(path, m_Path) != 0) return;
    if (m_SourceImage && m_Raw) CImageObject::SetMark(m_SourceImage, mark, 0);
    // Source and displayed picture may be one object, which is then marked only once.
    if (m_DisplayedImage && m_DisplayedImage != m_SourceImage && m_Raw) CImageObject::SetMark(m_DisplayedImage, mark, 0);
    // Has to come after the marks are set, because for raw files the icons are read from the
    // source image.
    SetMarkAndLockIcons();
    UpdateInfoMarkIcon();
}

void CPreviewWindow::OnFileLocked(const char* path, int locked) {
    if (!path || strcmp(path, m_Path) != 0) return;
    // The new state is not taken from the argument: the icons ask the source image, or the
    // thumbnail when there is none.
    SetMarkAndLockIcons();
    UpdateInfoLockIcon();
    (void)locked;
}
