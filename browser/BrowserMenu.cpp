// The main window's menu states (WM_INITMENU) and the album's context menu.
// A command is chosen only when its menu item would be enabled: OnCommand
// asks the same rules, so a command that arrives while its item is greyed
// does nothing.
#include "BrowserFrame.h"

#include <string.h>
#include <vector>

#include "AppGlobals.h"
#include "FileUtils.h"
#include "KroUI.h"
#include "ResourceIds.h"
#include "Resources.h"
#include "ThumbList.h"

namespace {

enum { kStrMenuUnmark = 89, kStrMenuMark = 90, kStrMenuUnlock = 91, kStrMenuLock = 92 };

const int kViewCommands[CBrowserFrame::VIEW_MODE_COUNT] = {ID_VIEW_SMALLEST, ID_VIEW_SMALL, ID_VIEW_MEDIUM,
                                                           ID_VIEW_LARGE, ID_VIEW_DETAIL};

// Item ids of a menu and its sub-menus.
void CollectIds(HMENU menu, std::vector<UINT>* ids) {
    int n = GetMenuItemCount(menu);
    for (int i = 0; i < n; ++i) {
        if (HMENU sub = GetSubMenu(menu, i)) {
            CollectIds(sub, ids);
            continue;
        }
        UINT id = GetMenuItemID(menu, i);
        if (id != 0 && id != (UINT)-1) ids->push_back(id);
    }
}

}  // namespace

int CBrowserFrame::IsControlEnabled(KROOBJ control) {
    return control && KroCall(control, KRO_IS_ENABLED) ? 1 : 0;
}

int CBrowserFrame::IsCommandEnabled(int id) {
    int count = GetItemCount();
    int sel = m_List ? m_List->GetSelectedCount() : 0;
    switch (id) {
    case ID_OPEN_PREVIEW:
    case ID_OPEN_PREVIEW_NEW:
    case ID_SELECT_ALL:
    case ID_SELECT_MARKED:
    case ID_SELECT_LOCKED:
    case ID_INVERT_SELECTION:
        return count > 0;
    case ID_PRINT:
        return count > 0;
    case ID_SAVE_AS:
        return IsControlEnabled(m_BtnSaveImageAs);
    case ID_SLIDE_SHOW:
        return count > 0;
    case ID_BATCH_RENAME:
        return count > 0 && m_LoadComplete;
    case ID_SELECT_NONE:
        return sel > 0;
    case ID_ROTATE_CW:
    case ID_ROTATE_CCW:
        return IsControlEnabled(m_RotateGroup);
    case ID_MARK:
        return IsControlEnabled(m_BtnMark);
    case ID_LOCK:
        return IsControlEnabled(m_BtnLock);
    case ID_DELETE:
        return IsControlEnabled(m_BtnDelete);
    case ID_EDIT_PASTE:
    case ID_PASTE:
        return ClipboardFileCount() > 0 && IsBrowsableFolder(m_CurrentFolder);
    case ID_EDIT_COPY:
    case ID_EDIT_CUT:
    case ID_COPY:
    case ID_CUT:
        return sel > 0;
    case ID_RENAME:
        return m_RightClickedIndex >= 0 && m_LoadComplete;
    case ID_SHOW_JPEG_ONLY:
    case ID_SHOW_TIFF_ONLY:
        return !(m_ShowFlag == 1 || m_ShowFlag == 2);
    case ID_SHOW_MARKED:
    case ID_SHOW_UNMARKED:
        return !(m_ShowOnlyK7R == 1 || m_ShowOnlyK7R == 2);
    case ID_EXIT:
    case ID_PRINT_SETUP:
    case ID_VIEW_SMALLEST:
    case ID_VIEW_SMALL:
    case ID_VIEW_MEDIUM:
    case ID_VIEW_LARGE:
    case ID_VIEW_DETAIL:
    case ID_SHOW_RAW_ONLY:
    case ID_SHOW_ALL:
    case ID_SHOW_LOCKED:
    case ID_SHOW_UNLOCKED:
    case ID_SORT_NAME:
    case ID_SORT_TYPE:
    case ID_SORT_SIZE:
    case ID_SORT_DATE:
    case ID_SORT_NONE:
    case ID_SORT_REVERSE:
    case ID_SORT_REVERSE_2:
    case ID_REFRESH:
    case ID_MONITOR_CHECK:
    case ID_USER_MANUAL:
    case ID_ABOUT:
    case ID_WEB_PAGE:
    case ID_FILE_INFO:
        return 1;
    default:
        // 40021..40023 stay greyed.
        return 0;
    }
}

void CBrowserFrame::InitMenu(HMENU menu) {
    if (!menu) return;
    // The button states the menu follows are brought up to date first.
    UpdateToolbar();
    std::vector<UINT> ids;
    CollectIds(menu, &ids);
    for (UINT id : ids) {
        // The Mark and Lock texts name what the command will do.
        if (id == ID_MARK && IsControlEnabled(m_BtnMark))
            ModifyMenuA(menu, ID_MARK, MF_BYCOMMAND | MF_STRING, ID_MARK,
                        GetResString(AllSelectedMarked() ? kStrMenuUnmark : kStrMenuMark));
        if (id == ID_LOCK && IsControlEnabled(m_BtnLock))
            ModifyMenuA(menu, ID_LOCK, MF_BYCOMMAND | MF_STRING, ID_LOCK,
                        GetResString(AllSelectedLocked() ? kStrMenuUnlock : kStrMenuLock));
        int enabled = (id == ID_RESERVED_1 || id == ID_RESERVED_2 || id == ID_RESERVED_3) && m_GreyReserved
                          ? 0
                          : IsCommandEnabled((int)id);
        EnableMenuItem(menu, id, MF_BYCOMMAND | (enabled ? MF_ENABLED : (MF_GRAYED | MF_DISABLED)));
        int checked = -1;
        for (int m = 0; m < VIEW_MODE_COUNT; ++m)
            if ((int)id == kViewCommands[m]) checked = (m == m_ShowMode);
        if (id == ID_SHOW_RAW_ONLY) checked = m_ShowOnlyK7R == 0;
        if (id == ID_SHOW_JPEG_ONLY) checked = enabled && m_ShowOnlyK7R == 1;
        if (id == ID_SHOW_TIFF_ONLY) checked = enabled && m_ShowOnlyK7R == 2;
        if (id >= ID_SHOW_ALL && id <= ID_SHOW_UNLOCKED) checked = (int)id - ID_SHOW_ALL == m_ShowFlag;
        if (id >= ID_SORT_NAME && id <= ID_SORT_NONE) checked = (int)id - ID_SORT_NAME == m_SortStyle;
        if (id == ID_SORT_REVERSE) checked = m_SortInvert;
        if (checked >= 0) CheckMenuItem(menu, id, MF_BYCOMMAND | (checked ? MF_CHECKED : MF_UNCHECKED));
    }
}

void CBrowserFrame::GetAlbumClientRect(RECT* rect) const {
    SetRectEmpty(rect);
    if (!m_List || !m_List->GetAlbum()) return;
    KROOBJ album = m_List->GetAlbum();
    KroSize size = {0, 0};
    KroCall(album, KRO_GET_SIZE, (intptr_t)&size);
    // Positions are relative to the parent: summed up to the form root,
    // whose origin is the client area's.
    int x = 0, y = 0;
    for (KROOBJ c = album; c && KroCall(c, KRO_GET_PARENT); c = (KROOBJ)KroCall(c, KRO_GET_PARENT)) {
        KroPoint p = {0, 0};
        KroCall(c, KRO_GET_POSITION, (intptr_t)&p);
        x += p.X;
        y += p.Y;
    }
    SetRect(rect, x, y, x + size.Width, y + size.Height);
}

void CBrowserFrame::ShowContextMenu(POINT client) {
    if (!m_List) return;
    if (g_BrowserListCtrl) KroCall(g_BrowserListCtrl, KRO_SEND_COMMAND, 13);
    m_RightClickedIndex = -1;
    RECT album;
    GetAlbumClientRect(&album);
    if (!PtInRect(&album, client)) return;

    POINT inAlbum = {client.x - album.left, client.y - album.top};
    int index = m_List->IndexAtPoint(inAlbum);
    m_RightClickedIndex = index;
    if (index < 0) {
        m_List->SelectAll(0);
    } else if (!m_List->IsSelected(index)) {
        m_List->SelectAll(0);
        m_List->SetSelectionRange(index, index, 1);
    }
    UpdateSelectionStatus();

    HMENU bar = g_ResourceModule.LoadMenu(IDM_ALBUM_CONTEXT);
    if (!bar) return;
    HMENU menu = GetSubMenu(bar, 0);
    int count = GetItemCount();
    int sel = m_List->GetSelectedCount();
    struct Rule { UINT Id; int Enabled; };
    const Rule rules[] = {
        {ID_PASTE, IsCommandEnabled(ID_PASTE)},
        {ID_COPY, sel > 0},
        {ID_CUT, sel > 0},
        {ID_OPEN_PREVIEW, count > 0},
        {ID_OPEN_PREVIEW_NEW, count > 0},
        {ID_PRINT, IsControlEnabled(m_BtnPrint)},
        {ID_SLIDE_SHOW, IsControlEnabled(m_BtnReelshow)},
        {ID_ROTATE_CCW, IsControlEnabled(m_RotateGroup)},
        {ID_ROTATE_CW, IsControlEnabled(m_RotateGroup)},
        {ID_RENAME, index >= 0 && m_LoadComplete},
    };
    for (const Rule& r : rules)
        EnableMenuItem(menu, r.Id, MF_BYCOMMAND | (r.Enabled ? MF_ENABLED : MF_GRAYED));
    POINT screen = client;
    ClientToScreen(m_hWnd, &screen);
    TrackPopupMenu(menu, TPM_RIGHTBUTTON | TPM_HORPOSANIMATION, screen.x, screen.y, 0, m_hWnd, nullptr);
    DestroyMenu(bar);
}
