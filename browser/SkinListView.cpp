/*
 * Runs a two-column list view that draws no scroll bars of its own and ties it to two separate bar
 * objects. Create subclasses the window, and ListProc finds the object again through a window
 * property. A bar's event goes through BarEventProc to OnBarMoved, which scrolls the list and then
 * has SyncScrollBars copy the list's real state back to both bars. The row methods do not do this,
 * so a caller that adds or deletes rows calls SyncScrollBars itself. The window may go before the
 * object: m_hWnd is then null and the methods do nothing.
 */
#include "SkinListView.h"

#include <commctrl.h>
#include <string.h>

#include <initializer_list>

#include "KroUI.h"
#include "Resources.h"

namespace {

const char kSelfProperty[] = "LumoraSkinListView";
const int kColumnWidth = 170;

}  // namespace

CSkinListView::CSkinListView() : m_hWnd(nullptr), m_OldProc(nullptr), m_HBar(0), m_VBar(0) {}

CSkinListView::~CSkinListView() {
    for (KROOBJ bar : {m_HBar, m_VBar}) {
        if (!bar) continue;
        // The callback holds a bare pointer to this object, and a bar may live on through other
        // references, so it is cleared before the release.
        KroCall(bar, KRO_SET_EVENT_CALLBACK, 0, 0);
        Kro0Release(bar);
    }
    if (m_hWnd && IsWindow(m_hWnd)) {
        // Unhooked before DestroyWindow, so that the messages of the destruction no longer reach
        // this object.
        if (m_OldProc) SetWindowLongPtrA(m_hWnd, GWLP_WNDPROC, (LONG_PTR)m_OldProc);
        RemovePropA(m_hWnd, kSelfProperty);
        DestroyWindow(m_hWnd);
    }
}

int CSkinListView::Create(DWORD style, const RECT& rect, HWND parent) {
    INITCOMMONCONTROLSEX icc = {sizeof icc, ICC_LISTVIEW_CLASSES};
    InitCommonControlsEx(&icc);
    m_hWnd = CreateWindowExA(0, WC_LISTVIEWA, "", style, rect.left, rect.top, rect.right - rect.left,
                             rect.bottom - rect.top, parent, nullptr, GetModuleHandleA(nullptr), nullptr);
    if (!m_hWnd) return 0;
    SendMessageA(m_hWnd, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT,
                 LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT);
    // Set before the procedure is swapped: ListProc needs the property to find the list's old
    // procedure.
    SetPropA(m_hWnd, kSelfProperty, (HANDLE)this);
    m_OldProc = (WNDPROC)SetWindowLongPtrA(m_hWnd, GWLP_WNDPROC, (LONG_PTR)ListProc);
    // The frame changed: the list gives up its non-client area now.
    SetWindowPos(m_hWnd, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
    for (int column = 0; column < 2; ++column) {
        char title[260];
        lstrcpynA(title, GetResString(column == 0 ? 36 : 37), sizeof title);
        LVCOLUMNA c = {};
        c.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT | LVCF_SUBITEM;
        c.fmt = LVCFMT_LEFT;
        c.cx = kColumnWidth;
        c.pszText = title;
        c.iSubItem = column;
        // The message returns the new column's index, or -1. On failure the window stays, and the
        // destructor destroys it.
        if (SendMessageA(m_hWnd, LVM_INSERTCOLUMNA, column, (LPARAM)&c) != column) return 0;
    }
    return 1;
}

void CSkinListView::AttachScrollBars(KROOBJ horizontal, KROOBJ vertical, HWND listWindow) {
    if (listWindow) m_hWnd = listWindow;
    // Kept alive with a reference: the form goes with the dialog's window,
    // before this object lets go of the bars' callbacks.
    Kro0Release(m_HBar);
    Kro0Release(m_VBar);
    m_HBar = horizontal ? Kro0Retain(horizontal) : 0;
    m_VBar = vertical ? Kro0Retain(vertical) : 0;
    if (m_HBar) KroCall(m_HBar, KRO_SET_EVENT_CALLBACK, (intptr_t)BarEventProc, (intptr_t)this);
    if (m_VBar) KroCall(m_VBar, KRO_SET_EVENT_CALLBACK, (intptr_t)BarEventProc, (intptr_t)this);
}

void CSkinListView::SyncScrollBars() {
    if (!m_hWnd) return;
    for (int bar = SB_HORZ; bar <= SB_VERT; ++bar) {
        KROOBJ control = bar == SB_HORZ ? m_HBar : m_VBar;
        if (!control) continue;
        SCROLLINFO si = {sizeof si, SIF_ALL};
        // A list that never needed the bar has no scroll information: one
        // position, nothing to scroll.
        if (!GetScrollInfo(m_hWnd, bar, &si)) si.nMin = si.nMax = si.nPos = si.nTrackPos = 0, si.nPage = 1;
        // A page larger than the range is cut to it: positions 0 to 9 with a page of 12 give a
        // page of 10.
        if ((int)si.nPage > si.nMax - si.nMin + 1) si.nPage = si.nMax - si.nMin + 1;
        // Windows counts nMax as the last position, while the bar is given one more: 0 to 9 with a
        // page of 4 is passed as 0, 10 and 4.
        KroScrollInfo info = {32, KRO_SIF_ALL, si.nMin, si.nMax + 1, si.nPos, (int32_t)si.nPage, 1, (int32_t)si.nPage};
        KroCall(control, KRO_SCROLL_SET_INFO, (intptr_t)&info);
        KroCall(control, KRO_SHOW, 1);
    }
}

void CSkinListView::OnBarMoved(KROOBJ bar, int position) {
    if (!m_hWnd) return;
    if (bar == m_HBar) {
        SendMessageA(m_hWnd, LVM_CANCELEDITLABEL, 0, 0);
        int current = GetScrollPos(m_hWnd, SB_HORZ);
        SendMessageA(m_hWnd, LVM_SCROLL, position - current, 0);
    } else if (bar == m_VBar) {
        int current = GetScrollPos(m_hWnd, SB_VERT);
        // On input the left field names the part of the item wanted; the call then overwrites it
        // with the rectangle.
        RECT item = {LVIR_BOUNDS};
        int rowHeight = SendMessageA(m_hWnd, LVM_GETITEMRECT, 0, (LPARAM)&item) ? item.bottom - item.top : 0;
        // Vertical positions count rows, but LVM_SCROLL takes a distance in pixels: from row 3 to
        // row 8 at 17 pixels a row is 85. An empty list has no item to measure, so nothing
        // scrolls.
        if (rowHeight > 0) SendMessageA(m_hWnd, LVM_SCROLL, 0, (position - current) * rowHeight);
    }
    // The list may stop short of the position asked for, so the bars are set from where it really
    // is.
    SyncScrollBars();
}

int CSkinListView::BarEventProc(KROOBJ sender, int event, intptr_t data, void* context) {
    CSkinListView* self = (CSkinListView*)context;
    if (self && (event == KRO_EV_SCROLL_STEP || event == KRO_EV_SCROLL_END)) self->OnBarMoved(sender, (int)data);
    return 0;
}

LRESULT CALLBACK CSkinListView::ListProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    CSkinListView* self = (CSkinListView*)GetPropA(hwnd, kSelfProperty);
    // Read before the WM_NCDESTROY branch clears m_OldProc, since that message must still reach
    // the old procedure.
    WNDPROC old = self ? self->m_OldProc : nullptr;
    // No non-client area: the list draws no frame or scroll bars of its own.
    if (msg == WM_NCCALCSIZE) return 1;
    if (msg == WM_NCDESTROY && self) {
        RemovePropA(hwnd, kSelfProperty);
        SetWindowLongPtrA(hwnd, GWLP_WNDPROC, (LONG_PTR)old);
        self->m_hWnd = nullptr;
        self->m_OldProc = nullptr;
    }
    return old ? CallWindowProcA(old, hwnd, msg, wParam, lParam) : DefWindowProcA(hwnd, msg, wParam, lParam);
}

void CSkinListView::DeleteAllRows() {
    if (m_hWnd) SendMessageA(m_hWnd, LVM_DELETEALLITEMS, 0, 0);
}

int CSkinListView::AddRow(const char* oldName, const char* newName) {
    if (!m_hWnd) return -1;
    char text[260];
    lstrcpynA(text, oldName ? oldName : "", sizeof text);
    LVITEMA item = {};
    item.mask = LVIF_TEXT;
    // The row goes in at the end, but a list with a sorting style may place it elsewhere, so the
    // second column is set through the index returned.
    item.iItem = GetRowCount();
    item.pszText = text;
    int row = (int)SendMessageA(m_hWnd, LVM_INSERTITEMA, 0, (LPARAM)&item);
    if (row < 0) return -1;
    SetText(row, 1, newName);
    return row;
}

int CSkinListView::SetText(int row, int column, const char* text) {
    if (!m_hWnd) return 0;
    char copy[260];
    // The structure wants a writable buffer, hence the copy; text beyond 259 bytes is cut off.
    lstrcpynA(copy, text ? text : "", sizeof copy);
    LVITEMA item = {};
    item.iSubItem = column;
    item.pszText = copy;
    return SendMessageA(m_hWnd, LVM_SETITEMTEXTA, row, (LPARAM)&item) ? 1 : 0;
}

int CSkinListView::GetText(int row, int column, char* out, int size) const {
    if (!out || size < 1) return 0;
    // Emptied first, so a caller that ignores a result of 0 still reads a valid string. An empty
    // cell also gives an empty string, but returns 1.
    out[0] = 0;
    if (!m_hWnd || row < 0 || row >= GetRowCount()) return 0;
    LVITEMA item = {};
    item.iSubItem = column;
    item.pszText = out;
    item.cchTextMax = size;
    SendMessageA(m_hWnd, LVM_GETITEMTEXTA, row, (LPARAM)&item);
    out[size - 1] = 0;
    return 1;
}

int CSkinListView::GetRowCount() const {
    return m_hWnd ? (int)SendMessageA(m_hWnd, LVM_GETITEMCOUNT, 0, 0) : 0;
}
