/*
 * Shows one image's file, shooting and adjustment data in a tool window and copies the same data
 * to the clipboard as text. SetImage takes a reference to the image and, once a form exists,
 * refreshes the fields; Show creates the window on first use and hands the image to the picture
 * view. The fields are named controls listed in tables that also drive the labels and the
 * clipboard lines, so a change to a table affects all three. Closing hides the window and keeps
 * its form, and the position and shown state are passed on to the manager. The clipboard text is
 * read back from the controls, so they must be filled first.
 */
#include "FInfoDlg.h"

#include <shlwapi.h>
#include <stdio.h>
#include <string.h>

#include <new>

#include "AppGlobals.h"
#include "Application.h"
#include "FInfoDlgOwner.h"
#include "FileClipboard.h"
#include "ImageObject.h"
#include "ImageProperties.h"
#include "KroUI.h"
#include "PreviewWindowManager.h"
#include "PropertyFormat.h"
#include "ResourceIds.h"
#include "Resources.h"

namespace {

const char kWindowClass[] = "FInfoDlg";
const char kFormName[] = "Info.wui";

// String ids of the window's texts.
enum {
    kStrAsAutoSetting = 49,
    kStrNotAvailable = 116,
    kStrLabelName = 137,
    kStrNoInfoOne = 170,
    kStrNoInfoMany = 171,
    kStrNoInfoNone = 172,
    kStrTitle = 173,
    kStrMetering8Segment = 174,
    kStrMeteringAverage = 175,
    kStrMeteringCenter = 176,
    kStrAfSingle = 177,
    kStrAfOtherAuto = 178,
    kStrAfManual = 179,
    kStrAfOther = 180,
    kStrQualityMedium = 181,
    kStrQualityHigh = 182,
    kStrQualityLow = 183,
    kStrDriveSingle = 184,
    kStrDriveMulti = 185,
    kStrDriveTimer = 186,
    kStrDriveOther = 187,
    kStrEditRaw = 188,
    kStrEditNone = 189,
    kStrEditDated = 190,
    kStrEditOwn = 191,
    kStrTiff8 = 227,
    kStrTiff16 = 228,
};

// The value fields with the string id of their label, in the clipboard's order.
struct Field {
    // Besides naming the string, the id forms the label control's name for the first two tables:
    // 138 belongs to "labl_138".
    int LabelId;
    const char* Name;
};
const Field kFileAndShooting[] = {
    {138, "view_234"},    {139, "view_2321"},   {140, "view_2331"},   {141, "view_2311"},   {142, "view_212"},
    {143, "view_222"},    {144, "view_22114"},  {145, "view_221100"}, {146, "view_22121"},  {147, "view_22131"},
    {148, "view_22141"},  {149, "view_22151"},  {150, "view_22161"},  {151, "view_22171"},  {152, "view_22181"},
    {153, "view_22191"},  {154, "view_221101"}, {155, "view_221111"}, {156, "view_221121"}, {157, "view_221131"},
};
// The first seven entries follow the order of the getters in FillFields, which pairs them by
// index; the eighth is filled separately from the colour gains.
const Field kStored[] = {
    {159, "view_2231"},   {160, "view_22312"},   {161, "view_221151"}, {162, "view_2211512"},
    {163, "view_22116"},  {164, "view_221162"},  {165, "view_221221"}, {166, "view_2212212"},
};
// Matched by index with kOrdinaryOnlyLabels, whose control names do not follow the "labl_"
// pattern, so both arrays need the same length and order.
const Field kOrdinaryOnly[] = {
    {167, "view_2212213"}, {168, "view_22122121"}, {169, "view_22122131"},
};
// The labels of the rows that ordinary files alone have, hidden with their values.
const char* const kOrdinaryOnlyLabels[] = {"view_221222", "view_2212214", "view_2212221"};
const char* const kEditing[] = {"view_211", "view_2111", "view_2112"};
const char* const kIcons[] = {"view_mark", "view_lock", "view_transfer", "cata_8segment", "cata_average",
                              "cata_center", "cata_high", "cata_low", "cata_medium"};

// Any info window placed in this process: later ones go to the shared position.
bool g_InfoWindowPlaced = false;

// The text of a string id as an owned copy (GetResString's buffer is shared).
std::string Str(int id) { return GetResString(id); }

bool StartsWith(const char* text, const char* prefix) { return strncmp(text, prefix, strlen(prefix)) == 0; }

// The localised white-balance name of an English name (the names the
// program loaded at start-up, else the image model's copy of the same
// strings); other texts as they are.
std::string WhiteBalanceShown(const char* text) {
    int index = FindWhiteBalanceIndex(text);
    if (index < 0) return text;
    // An empty first character means no name was loaded for this index, and the image model is
    // asked instead.
    if (g_WhiteBalanceNames[index][0]) return std::string(g_WhiteBalanceNames[index]);
    char name[256];
    LocalWhiteBalanceName(index, name, sizeof name);
    // If no localised name can be had, the English text is shown rather than a blank.
    return name[0] ? std::string(name) : std::string(text);
}

// "+%.1f" for values from 0 up, else "%.1f".
void SignedTenths(double value, char* out, size_t size) { snprintf(out, size, value >= 0 ? "+%.1f" : "%.1f", value); }

// The file's size as the window shows it: whole bytes, kilobytes without
// decimals, or megabytes with two.
void FileSizeText(unsigned long long bytes, char* out, size_t size) {
    // The cast to int is reached for values below 1024 alone, so it loses nothing. 1023 gives
    // "1023 B", 1048575 is rounded up to "1024 KB", and 1572864 gives "1.50 MB".
    if (bytes < 1024) snprintf(out, size, "%d B", (int)bytes);
    else if (bytes < 1048576) snprintf(out, size, "%.0f KB", (double)bytes / 1024.0);
    else snprintf(out, size, "%.2f MB", (double)bytes / 1048576.0);
}

// The software text the editing line is judged by: the software tag, else the camera name.
bool SoftwareOrCamera(KROOBJ image, char* out, size_t size) {
    // The buffer is emptied first because the callers here use the text without looking at the
    // result. An empty software tag counts as none and leads to the camera name.
    out[0] = 0;
    if (CImageObject::GetSoftware(image, out, size) && out[0]) return true;
    return CImageObject::GetCameraName(image, out, size) != 0;
}

// Selects a font into a DC for the scope.
class FontInDc {
public:
    // With no DC or no font nothing is selected, m_Old stays null and the destructor has nothing
    // to restore.
    FontInDc(HDC dc, HFONT font) : m_Dc(dc), m_Old(dc && font ? SelectObject(dc, font) : nullptr) {}
    ~FontInDc() {
        if (m_Old) SelectObject(m_Dc, m_Old);
    }
    FontInDc(const FontInDc&) = delete;
    FontInDc& operator=(const FontInDc&) = delete;

private:
    HDC m_Dc;
    HGDIOBJ m_Old;
};

// A path shortened with an ellipsis to fit width pixels of the form's text font.
void CompactToWidth(char* path, int width) {
    // The screen's DC serves for measuring alone. The path is rewritten in place, and
    // PathCompactPathA expects a buffer of MAX_PATH characters.
    HDC dc = GetDC(nullptr);
    if (!dc) return;
    HFONT font = CreateFontA(-11, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "Tahoma");
    {
        // The inner scope puts the old font back before DeleteObject, since a font must not be
        // deleted while it is selected into a DC.
        FontInDc selected(dc, font);
        PathCompactPathA(dc, path, (UINT)(width > 8 ? width : 8));
    }
    if (font) DeleteObject(font);
    ReleaseDC(nullptr, dc);
}

}  // namespace

// Creates no window: that is left to the first Show, so an image can be set beforehand.
CFInfoDlg::CFInfoDlg(HWND parent, CPreviewWindowManager* manager)
    : CDialogBase(0), m_Manager(manager), m_Image(0), m_SelectionCount(0), m_ImageView(0), m_Bound(0) {
    m_hParent = parent;
    m_Path[0] = 0;
    m_Folder[0] = 0;
}

CFInfoDlg::~CFInfoDlg() {
    // Destroying the window unbinds the handlers and lets the surface go.
    if (m_hWnd && IsWindow(m_hWnd)) DestroyWindow(m_hWnd);
    m_hWnd = nullptr;
    Kro0Release(m_Image);
    m_Image = 0;
}

// ---------------------------------------------------------------------------
// Window and form

void CFInfoDlg::OnInit() {
    if (m_hWnd) return;
    HINSTANCE instance = g_hInstance ? g_hInstance : GetModuleHandleA(nullptr);
    WNDCLASSEXA wc;
    memset(&wc, 0, sizeof wc);
    wc.cbSize = sizeof wc;
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = WindowProc;
    wc.cbWndExtra = 16;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorA(nullptr, (LPCSTR)IDC_ARROW);
    wc.hbrBackground = (HBRUSH)(COLOR_BTNFACE + 1);
    wc.lpszClassName = kWindowClass;
    RegisterClassExA(&wc);   // already there from an earlier window: fine

    std::string title = Str(kStrTitle);
    HWND hwnd = CreateWindowExA(WS_EX_TOOLWINDOW, kWindowClass, title.c_str(), WS_CLIPSIBLINGS | WS_CAPTION | WS_SYSMENU,
                                0, 0, 100, 100, m_hParent, nullptr, instance, nullptr);
    if (!hwnd) return;
    m_hWnd = hwnd;
    // Messages sent during CreateWindowExA arrive before this pointer is set and go to
    // DefWindowProcA.
    SetWindowLongPtrA(hwnd, GWLP_USERDATA, (LONG_PTR)this);
    if (!LoadForm(kFormName)) {
        // Without its form the window would be an empty frame: none is kept.
        DestroyWindow(hwnd);
        m_hWnd = nullptr;
        m_FormRoot = 0;
        return;
    }
    // Binding and labelling look controls up through the form root, so both must follow a
    // successful LoadForm.
    BindHandlers(1);
    SetLabels();
    SizeToContent();
    m_ImageView = Control("imgc_1");
    if (m_ImageView) {
        KroCall(m_ImageView, KRO_VIEW_OPTION_4, 1);
        KroCall(m_ImageView, KRO_VIEW_SET_FIT, 1);
    }
    // SetImage skips the refresh while there is no form, so an image set before the window existed
    // is filled in here.
    Refresh();
}

void CFInfoDlg::SizeToContent() {
    if (!m_hWnd) return;
    SIZE size = FitFormToWindowSize();
    POINT shared = {0, 0};
    int held = m_Manager ? m_Manager->GetInfoWindowPosition(&shared, this) : 0;
    int left, top;
    // The first info window of the process is centred; later ones, or one for which the manager
    // reports a position, take the shared corner.
    if (g_InfoWindowPlaced || held) {
        left = shared.x;
        top = shared.y;
    } else {
        POINT centred = CentredOnDesktop(size);
        left = centred.x;
        top = centred.y;
        g_InfoWindowPlaced = true;
    }
    // A move sends WM_MOVE, whose handler passes the new corner to the manager. The check against
    // the monitors follows, because a shared corner may lie off all of them.
    MoveWindow(m_hWnd, left, top, size.cx, size.cy, TRUE);
    PlaceOnAMonitor();
}

// A shared position from another screen set-up (a monitor taken away) would
// leave the window where nobody can reach it: its caption is brought back
// onto the nearest monitor's work area.
void CFInfoDlg::PlaceOnAMonitor() {
    RECT r;
    if (!m_hWnd || !GetWindowRect(m_hWnd, &r)) return;
    // What matters is whether the caption can be grabbed, so a strip of its height is tested and
    // not the whole window.
    RECT caption = {r.left, r.top, r.right, r.top + GetSystemMetrics(SM_CYSMCAPTION) + 2};
    // With DEFAULTTONULL a caption that touches no monitor gives null, which leads straight to the
    // correction below.
    HMONITOR monitor = MonitorFromRect(&caption, MONITOR_DEFAULTTONULL);
    MONITORINFO info;
    info.cbSize = sizeof info;
    if (monitor && GetMonitorInfoA(monitor, &info)) {
        RECT seen;
        // At least a grip of the caption lies on the work area.
        if (IntersectRect(&seen, &caption, &info.rcWork) && seen.right - seen.left >= 40 && r.top >= info.rcWork.top)
            return;
    }
    monitor = MonitorFromRect(&r, MONITOR_DEFAULTTONEAREST);
    if (!monitor || !GetMonitorInfoA(monitor, &info)) return;
    const RECT& work = info.rcWork;
    LONG w = r.right - r.left, h = r.bottom - r.top;
    LONG x = r.left, y = r.top;
    // Right and bottom are corrected first, left and top last, so a window larger than the work
    // area keeps its upper left corner visible. With a work area from 0 to 1920 and a width of
    // 300, a left edge at 2500 becomes 1620.
    if (x + w > work.right) x = work.right - w;
    if (y + h > work.bottom) y = work.bottom - h;
    if (x < work.left) x = work.left;
    if (y < work.top) y = work.top;
    SetWindowPos(m_hWnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

KROOBJ CFInfoDlg::Control(const char* name) const {
    // Gives 0 without a form. SetText, ShowControl and TextOf all go through here, so they have no
    // effect before the form is loaded and after WM_DESTROY has cleared m_FormRoot.
    return m_FormRoot ? (KROOBJ)KroCall(m_FormRoot, KRO_FIND_CHILD, 1, (intptr_t)name) : 0;
}

void CFInfoDlg::SetText(const char* name, const char* text) {
    if (KROOBJ c = Control(name)) KroCall(c, KRO_SET_TEXT, (intptr_t)(text ? text : ""));
}

void CFInfoDlg::ShowControl(const char* name, int show) {
    if (KROOBJ c = Control(name)) KroCall(c, KRO_SHOW, show ? 1 : 0);
}

std::string CFInfoDlg::TextOf(const char* name) const {
    KROOBJ c = Control(name);
    if (!c) return std::string();
    char text[1024] = "";
    KroCall(c, KRO_GET_TEXT, sizeof text, (intptr_t)text);
    // The terminator is forced, so a text that fills the buffer ends after 1023 characters.
    text[sizeof text - 1] = 0;
    return text;
}

// The row labels come from the string table, like the clipboard's.
void CFInfoDlg::SetLabels() {
    char name[32];
    for (const Field& f : kFileAndShooting) {
        snprintf(name, sizeof name, "labl_%d", f.LabelId);
        SetText(name, Str(f.LabelId).c_str());
    }
    // Label 158 belongs to no Field entry, so it is set by itself and does not appear in the
    // clipboard text.
    SetText("labl_158", Str(158).c_str());
    for (const Field& f : kStored) {
        snprintf(name, sizeof name, "labl_%d", f.LabelId);
        SetText(name, Str(f.LabelId).c_str());
    }
    for (size_t i = 0; i < sizeof kOrdinaryOnly / sizeof kOrdinaryOnly[0]; ++i)
        SetText(kOrdinaryOnlyLabels[i], Str(kOrdinaryOnly[i].LabelId).c_str());
}

void CFInfoDlg::BindHandlers(int bind) {
    // m_Bound makes repeated calls harmless: binding twice or unbinding twice returns here, as
    // does a call without a form.
    if (!m_FormRoot || (bind ? m_Bound : !m_Bound)) return;
    // Unbinding sends the same two names with null callback and context, so no later event leads
    // back to this object.
    void* owner = bind ? this : nullptr;
    KroEventCallback handler = bind ? ButtonHandler : nullptr;
    const HandlerEntry table[] = {
        {"Btn_CopyToclipboard", handler, owner},
        {"Btn_Close", handler, owner},
    };
    KroCall(m_FormRoot, KRO_SET_HANDLERS, (intptr_t)(sizeof table / sizeof table[0]), (intptr_t)table);
    m_Bound = bind;
}

int CFInfoDlg::ButtonHandler(KROOBJ sender, int event, intptr_t, void* context) {
    CFInfoDlg* self = (CFInfoDlg*)context;
    if (!self || event != KRO_EV_CLICK || !sender) return 0;
    // The sender is compared with the controls looked up by name; an event from another control is
    // ignored.
    if (sender == self->Control("Btn_CopyToclipboard")) self->CopyToClipboard();
    else if (sender == self->Control("Btn_Close")) self->Close();
    return 0;
}

LRESULT CALLBACK CFInfoDlg::WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    CFInfoDlg* self = (CFInfoDlg*)GetWindowLongPtrA(hwnd, GWLP_USERDATA);
    // Both the stored pointer and the handle must match. Before the set-up in OnInit and after
    // WM_NCDESTROY, messages take the default path.
    if (self && self->m_hWnd == hwnd) return self->OnWindowMessage(msg, wParam, lParam);
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

LRESULT CFInfoDlg::OnWindowMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
    // The handle is copied because WM_NCDESTROY clears m_hWnd and still has to call DefWindowProcA
    // with it.
    HWND hwnd = m_hWnd;
    switch (msg) {
    case WM_MOVE: {
        RECT r;
        if (m_Manager && GetWindowRect(hwnd, &r)) {
            // The screen position of the whole window is passed on, not the client position that
            // WM_MOVE carries in lParam.
            POINT p = {r.left, r.top};
            m_Manager->MoveInfoWindows(p);
        }
        return 0;
    }
    case WM_SIZE:
        OnSize(LOWORD(lParam), HIWORD(lParam));
        return 0;
    case WM_CLOSE:
        // Returning 0 without the default handling keeps the window alive: DefWindowProcA would
        // destroy it, while OnEscape hides it for the next Show.
        OnEscape();
        return 0;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
        if (wParam == VK_ESCAPE) OnEscape();
        else if (wParam == VK_RETURN) OnEnter();
        // The key still goes to the default handling afterwards, which works because closing hides
        // the window and leaves its handle valid.
        return DefWindowProcA(hwnd, msg, wParam, lParam);
    case WM_COMMAND:
        OnCommand(hwnd, LOWORD(wParam), lParam);
        return 0;
    case WM_ACTIVATE:
        if (LOWORD(wParam) != WA_INACTIVE) OnActivate();
        return DefWindowProcA(hwnd, msg, wParam, lParam);
    case WM_DESTROY:
        // The owner's destruction takes this window with it: the form goes
        // with the surface, so nothing of it is used afterwards.
        BindHandlers(0);
        if (m_ImageView) KroCall(m_ImageView, KRO_VIEW_SET_IMAGE, 0);
        m_ImageView = 0;
        CSurfaceManage::DetachSurface(hwnd);
        m_FormRoot = 0;
        return 0;
    case WM_NCDESTROY:
        // This is the last message a window receives; with the stored pointer cleared, WindowProc
        // can no longer reach this object.
        SetWindowLongPtrA(hwnd, GWLP_USERDATA, 0);
        m_hWnd = nullptr;
        return DefWindowProcA(hwnd, msg, wParam, lParam);
    default:
        break;
    }
    KroWinMsg m = {hwnd, msg, wParam, lParam};
    KroEvent ev;
    // Other messages are offered to the form as events, and one that it takes skips the default
    // handling. Kro0EndUseEvent is called whether or not the event was taken.
    int taken = Kro0EventKind(&m, &ev) && Kro0DispatchEvent(&ev);
    Kro0EndUseEvent(&ev);
    if (taken) return 1;
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

int CFInfoDlg::OnCommand(HWND, int id, LPARAM) {
    if (id == ID_FILE_INFO) Close();
    else if (id == IDOK) OnEnter();
    else if (id == IDCANCEL) OnEscape();
    return 1;
}

void CFInfoDlg::OnActivate() {}

void CFInfoDlg::OnEnter() { Close(); }

void CFInfoDlg::OnEscape() { Close(); }

void CFInfoDlg::Close() {
    if (m_Manager) m_Manager->SetInfoWindowShown(0);
    // With a manager, Show(0) goes through HideInfoWindows and not through this window's handle.
    Show(0);
}

// ---------------------------------------------------------------------------
// Image and showing

void CFInfoDlg::SetImage(KROOBJ image, int selectionCount) {
    // The view gives up the old image before the reference to it is dropped. It gets the new one
    // in Show(1), so a caller that changes the image has to call Show again to see the picture.
    if (m_ImageView) KroCall(m_ImageView, KRO_VIEW_SET_IMAGE, 0);
    // The new image is retained before the old one is released, so setting the same image again
    // cannot drop its last reference.
    if (image) Kro0Retain(image);
    Kro0Release(m_Image);
    m_Image = image;
    // The count is used when there is no image, to choose the message that takes the place of the
    // fields.
    m_SelectionCount = selectionCount;
    m_Path[0] = 0;
    if (image && !CImageObject::GetFilePath(image, m_Path, sizeof m_Path)) m_Path[0] = 0;
    if (m_FormRoot) Refresh();
}

int CFInfoDlg::Show(int show) {
    if (show) {
        // The window is created on first use; the result is 0 when that fails, and the manager's
        // shown state is then left alone.
        if (!m_hWnd) OnInit();
        if (!m_hWnd) return 0;
        if (m_ImageView) {
            KroCall(m_ImageView, KRO_VIEW_SET_IMAGE, (intptr_t)m_Image);
            KroCall(m_ImageView, KRO_VIEW_SET_FIT, 1);
            KroCall(m_ImageView, KRO_VIEW_REDRAW);
        }
        if (!IsWindowVisible(m_hWnd)) {
            // SW_SHOWNA shows the window without activating it, so the keyboard focus stays where
            // it was.
            ShowWindow(m_hWnd, SW_SHOWNA);
            UpdateWindow(m_hWnd);
        }
    } else if (m_Manager) {
        m_Manager->HideInfoWindows();
    } else if (m_hWnd) {
        ShowWindow(m_hWnd, SW_HIDE);
    }
    if (m_Manager) m_Manager->SetInfoWindowShown(show ? 1 : 0);
    return 1;
}

void CFInfoDlg::UpdateMarkIcon() {
    // The mark is looked up for raw images alone; other files and an empty window hide the icon.
    ShowControl("view_mark", m_Image && CImageObject::IsRaw(m_Image) && CImageObject::GetMark(m_Image) != 0);
}

void CFInfoDlg::UpdateLockIcon() { ShowControl("view_lock", m_Image && CImageObject::IsReadOnly(m_Image)); }

void CFInfoDlg::Refresh() {
    const int hasImage = m_Image ? 1 : 0;
    // The two groups exclude each other: one holds the message for a missing image, the other the
    // data fields.
    ShowControl("cata_1113", !hasImage);
    ShowControl("cata_11", hasImage);
    if (KROOBJ copy = Control("Btn_CopyToclipboard")) KroCall(copy, KRO_ENABLE, hasImage);
    if (!hasImage) {
        // Without an image, a count of 1 or 0 has its own message and every other count takes the
        // one for several.
        int id = m_SelectionCount == 1 ? kStrNoInfoOne : m_SelectionCount == 0 ? kStrNoInfoNone : kStrNoInfoMany;
        SetText("view_24", Str(id).c_str());
    }
    if (m_hWnd) {
        std::string title = Str(kStrTitle);
        if (hasImage) {
            char text[MAX_PATH + 128];
            snprintf(text, sizeof text, "%s - %s", title.c_str(), PathFindFileNameA(m_Path));
            SetWindowTextA(m_hWnd, text);
        } else {
            SetWindowTextA(m_hWnd, title.c_str());
        }
    }
    if (hasImage) FillFields();
    else ClearFields();
}

void CFInfoDlg::ClearFields() {
    for (const Field& f : kFileAndShooting) SetText(f.Name, "");
    for (const Field& f : kStored) SetText(f.Name, "");
    for (const Field& f : kOrdinaryOnly) SetText(f.Name, "");
    for (const char* name : kEditing) SetText(name, "");
    for (const char* name : kIcons) ShowControl(name, 0);
    // The folder is kept outside the controls, so it is cleared separately to leave no trace of
    // the previous image.
    m_Folder[0] = 0;
}

void CFInfoDlg::ShowDataRows(int raw) {
    // This changes visibility alone; FillFields still sets the texts of hidden rows.
    for (const Field& f : kOrdinaryOnly) ShowControl(f.Name, !raw);
    for (const char* name : kOrdinaryOnlyLabels) ShowControl(name, !raw);
}

void CFInfoDlg::FillFields() {
    KROOBJ image = m_Image;
    const std::string na = Str(kStrNotAvailable);
    const int type = CImageObject::GetFileType(image);
    const int raw = type == IMAGE_TYPE_K7R;
    char text[512];
    char value[512];
    // Each lookup reports success in ok, and put shows the "not available" text when it failed, so
    // text may hold leftovers from an earlier field in that case.
    auto put = [&](const char* name, bool ok, const char* shown) { SetText(name, ok ? shown : na.c_str()); };

    // ---- the file ----
    SetText("view_234", type == IMAGE_TYPE_K7R ? "K7R" : type == IMAGE_TYPE_JPEG ? "JPEG" : "TIFF");
    int32_t width = 0, height = 0;
    if (CImageObject::GetWidth(image, &width, 0) && CImageObject::GetHeight(image, &height, 0) && width > 0 &&
        height > 0) {
        // Raw files count three values per pixel: 2268 x 1512 gives 10.3 MP and adds "X 3" to the
        // size. Values up to 1 get two decimals, so an ordinary 640 x 480 image shows 0.31 MP.
        double megapixels = (double)width * (double)height * (raw ? 3.0 : 1.0) / 1000000.0;
        if (raw)
            snprintf(text, sizeof text, megapixels > 1 ? "%.1f MP (%d X %d X %d)" : "%.2f MP (%d X %d X %d)",
                     megapixels, (int)width, (int)height, 3);
        else
            snprintf(text, sizeof text, megapixels > 1 ? "%.1f MP (%d X %d)" : "%.2f MP (%d X %d)", megapixels,
                     (int)width, (int)height);
        SetText("view_2321", text);
    } else {
        SetText("view_2321", na.c_str());
    }
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (m_Path[0] && GetFileAttributesExA(m_Path, GetFileExInfoStandard, &data)) {
        // The high half is widened before the shift, since shifting a 32-bit value by 32 bits is
        // undefined.
        FileSizeText(((unsigned long long)data.nFileSizeHigh << 32) | data.nFileSizeLow, text, sizeof text);
        SetText("view_2331", text);
    } else {
        SetText("view_2331", na.c_str());
    }
    lstrcpynA(m_Folder, m_Path, sizeof m_Folder);
    // Cutting at the last backslash turns "D:\Pics\a.jpg" into "D:\Pics"; a path without one has
    // no folder to show.
    if (char* slash = strrchr(m_Folder, '\\')) *slash = 0;
    else m_Folder[0] = 0;
    if (m_Folder[0]) {
        char shown[MAX_PATH];
        lstrcpynA(shown, m_Folder, sizeof shown);
        KROOBJ folderView = Control("view_2311");
        KroSize box = {0, 0};
        // Only the local copy is shortened. m_Folder keeps the full path for the tooltip and the
        // clipboard.
        if (folderView && KroCall(folderView, KRO_GET_SIZE, (intptr_t)&box) && box.Width > 0) CompactToWidth(shown, box.Width - 6);
        SetText("view_2311", shown);
        if (folderView) KroCall(folderView, KRO_SET_TOOLTIP, (intptr_t)m_Folder);
    } else {
        SetText("view_2311", na.c_str());
    }
    ShowControl("view_transfer", raw);
    UpdateMarkIcon();
    UpdateLockIcon();

    // ---- shooting data ----
    char date[64] = "", time[64] = "";
    bool ok = CImageObject::FormatDateTimeOriginal(image, date, sizeof date, time, sizeof time) != 0;
    snprintf(text, sizeof text, "%s  %s", date, time);
    put("view_212", ok, text);

    value[0] = 0;
    ok = CImageObject::GetExposureProgramText(image, value, sizeof value) != 0;
    // The first letter selects the string that is appended to the value; any other letter gives 0,
    // and the field shows "not available".
    int programId = value[0] == 'A' ? 8 : value[0] == 'M' ? 6 : value[0] == 'P' ? 9 : value[0] == 'S' ? 7 : 0;
    snprintf(text, sizeof text, "%s%s", value, programId ? Str(programId).c_str() : "");
    put("view_222", ok && programId, text);

    ok = CImageObject::FormatExposureBias(image, text, sizeof text) != 0;
    put("view_22114", ok, text);
    ok = CImageObject::FormatIsoSpeed(image, text, sizeof text) != 0;
    put("view_221100", ok, text);

    char current[256] = "", asShot[256] = "";
    ok = CImageObject::GetWhiteBalanceText(image, current, sizeof current, 0) != 0 && current[0];
    if (ok) {
        std::string shown = WhiteBalanceShown(current);
        // Current and as-shot names are compared in their untranslated form, and the second is
        // added only when it differs: "Sunlight" set on a picture taken with "Auto" shows as
        // "Sunlight (ex-Auto)", each name localised.
        if (CImageObject::GetWhiteBalanceText(image, asShot, sizeof asShot, 1) && asShot[0] &&
            strcmp(asShot, current) != 0)
            snprintf(text, sizeof text, "%s (ex-%s)", shown.c_str(), WhiteBalanceShown(asShot).c_str());
        else
            snprintf(text, sizeof text, "%s", shown.c_str());
    }
    put("view_22121", ok, text);

    ok = CImageObject::FormatFlash(image, text, sizeof text) != 0;
    put("view_22131", ok, text);
    ok = CImageObject::FormatShutterSpeed(image, text, sizeof text) != 0;
    put("view_22141", ok, text);
    ok = CImageObject::FormatFNumber(image, text, sizeof text) != 0;
    put("view_22151", ok, text);

    const char* meteringIcon = nullptr;
    value[0] = 0;
    ok = CImageObject::GetMeteringModeText(image, value, sizeof value) != 0;
    // The first character decides both text and icon. A mode that was read but is not recognised
    // is shown as it came, and all three icons are hidden.
    if (ok && value[0] == '8') {
        snprintf(text, sizeof text, "%s", Str(kStrMetering8Segment).c_str());
        meteringIcon = "cata_8segment";
    } else if (ok && value[0] == 'A') {
        snprintf(text, sizeof text, "%s", Str(kStrMeteringAverage).c_str());
        meteringIcon = "cata_average";
    } else if (ok && value[0] == 'C') {
        snprintf(text, sizeof text, "%s", Str(kStrMeteringCenter).c_str());
        meteringIcon = "cata_center";
    } else {
        snprintf(text, sizeof text, "%s", value);
    }
    put("view_22161", ok, text);
    for (const char* icon : {"cata_8segment", "cata_average", "cata_center"})
        ShowControl(icon, meteringIcon && strcmp(icon, meteringIcon) == 0);

    value[0] = 0;
    ok = CImageObject::GetAfModeText(image, value, sizeof value) != 0;
    // The fourth character separates single autofocus from the others, so "AF-S" takes the single
    // text. The length is checked first so that a short value is not judged by bytes behind its
    // end.
    int afId = value[0] == 'A' ? (strlen(value) >= 4 && value[3] == 'S' ? kStrAfSingle : kStrAfOtherAuto)
                               : value[0] == 'M' ? kStrAfManual : kStrAfOther;
    snprintf(text, sizeof text, "%s%s", value, Str(afId).c_str());
    put("view_22171", ok, text);

    ok = CImageObject::FormatFocalLength(image, text, sizeof text) != 0;
    put("view_22181", ok, text);

    const char* qualityIcon = nullptr;
    value[0] = 0;
    ok = CImageObject::GetResolutionText(image, value, sizeof value) != 0;
    // Works like the metering field: a known first letter gives a localised text and one icon,
    // anything else the text as read and no icon.
    if (ok && value[0] == 'H') {
        snprintf(text, sizeof text, "%s", Str(kStrQualityHigh).c_str());
        qualityIcon = "cata_high";
    } else if (ok && value[0] == 'L') {
        snprintf(text, sizeof text, "%s", Str(kStrQualityLow).c_str());
        qualityIcon = "cata_low";
    } else if (ok && value[0] == 'M') {
        snprintf(text, sizeof text, "%s", Str(kStrQualityMedium).c_str());
        qualityIcon = "cata_medium";
    } else {
        snprintf(text, sizeof text, "%s", value);
    }
    put("view_22191", ok, text);
    for (const char* icon : {"cata_high", "cata_low", "cata_medium"})
        ShowControl(icon, qualityIcon && strcmp(icon, qualityIcon) == 0);

    value[0] = 0;
    ok = CImageObject::GetDriveModeText(image, value, sizeof value) != 0;
    // A leading 1 or 2 is taken as a self-timer. Without a matching string the original text is
    // shown.
    int driveId = value[0] == '1' || value[0] == '2' ? kStrDriveTimer
                  : value[0] == 'M'                  ? kStrDriveMulti
                  : value[0] == 'S'                  ? kStrDriveSingle
                  : value[0] == 'U'                  ? kStrDriveOther
                                                     : 0;
    snprintf(text, sizeof text, "%s", driveId ? Str(driveId).c_str() : value);
    put("view_221101", ok, text);

    ok = CImageObject::GetCameraName(image, value, sizeof value) != 0;
    char serial[256] = "";
    // The serial number is added only when it can be read and is not empty, which avoids a
    // trailing space.
    if (ok && CImageObject::GetCameraSerial(image, serial, sizeof serial) && serial[0])
        snprintf(text, sizeof text, "%s %s", value, serial);
    else
        snprintf(text, sizeof text, "%s", value);
    put("view_221111", ok, text);

    text[0] = 0;
    ok = CImageObject::GetFirmwareVersion(image, text, sizeof text) != 0 && text[0];
    put("view_221121", ok, text);
    ok = CImageObject::GetUniqueId(image, text, sizeof text) != 0;
    put("view_221131", ok, text);

    // ---- editing ----
    if (raw) {
        SetText("view_211", Str(kStrEditRaw).c_str());
        SetText("view_2111", "");
        SetText("view_2112", "");
    } else {
        date[0] = time[0] = 0;
        bool dated = CImageObject::FormatDateTime(image, date, sizeof date, time, sizeof time) != 0;
        snprintf(text, sizeof text, "%s %s", date, time);
        SetText("view_2111", dated ? text : "");
        SoftwareOrCamera(image, value, sizeof value);
        // For ordinary files the edit date decides whether the picture counts as edited, and the
        // "VNT" prefix decides which wording is used. The software text appears for dated files
        // without that prefix.
        if (StartsWith(value, "VNT")) {
            SetText("view_211", Str(dated ? kStrEditOwn : kStrEditNone).c_str());
            SetText("view_2112", "");
        } else {
            SetText("view_211", Str(dated ? kStrEditDated : kStrEditNone).c_str());
            SetText("view_2112", dated ? value : "");
        }
    }

    // ---- the adjustment stored in the file ----
    int (*const stored[])(KROOBJ, double*) = {
        CImageObject::GetStoredExposure,  CImageObject::GetStoredContrast,   CImageObject::GetStoredBlackness,
        CImageObject::GetStoredHighlight, CImageObject::GetStoredSaturation, CImageObject::GetStoredSharpness,
        CImageObject::GetStoredFillLight,
    };
    // The index pairs each getter with the entry of kStored at the same place, so a getter added
    // or moved here needs the same change in that table.
    for (size_t i = 0; i < sizeof stored / sizeof stored[0]; ++i) {
        double v = 0;
        // v == v is false for a value that is not a number, which is then shown as not available.
        // Usable values get a sign: 0.5 becomes "+0.5".
        ok = stored[i](image, &v) != 0 && v == v;
        if (ok) SignedTenths(v, text, sizeof text);
        put(kStored[i].Name, ok, text);
    }
    double r = 1, g = 1, b = 1;
    ok = CImageObject::GetStoredColorGains(image, &r, &g, &b) != 0 && FormatCcFilterText(r, g, b, text, sizeof text);
    put("view_2212212", ok, text);

    ok = CImageObject::GetColorSpaceName(image, text, sizeof text) != 0;
    put("view_2212213", ok, text);
    value[0] = 0;
    ok = CImageObject::GetQualityText(image, value, sizeof value) != 0;
    // TIFF files have a choice of two texts: "48" in the quality text selects the 16-bit one,
    // three channels of 16 bits each, and everything else the 8-bit one.
    if (type != IMAGE_TYPE_K7R && type != IMAGE_TYPE_JPEG)
        SetText("view_22122121", Str(strstr(value, "48") ? kStrTiff16 : kStrTiff8).c_str());
    else
        put("view_22122121", ok, value);
    value[0] = 0;
    ok = CImageObject::GetSettingsLabel(image, value, sizeof value) != 0;
    put("view_22122131", ok, value[0] == 'A' ? Str(kStrAsAutoSetting).c_str() : value);
    // The visibility of the extra rows is set again on each fill, because the window is reused for
    // raw and ordinary files in turn.
    ShowDataRows(raw);
}

// ---------------------------------------------------------------------------
// Clipboard

std::string CFInfoDlg::BuildClipboardText() const {
    std::string text;
    if (!m_Image || !m_FormRoot) return text;
    auto line = [&](int labelId, const std::string& value) {
        text += Str(labelId);
        text += value;
        text += "\r\n";
    };
    line(kStrLabelName, PathFindFileNameA(m_Path));
    // The folder, label 141, comes from m_Folder because its control may hold the shortened path.
    // The other values are taken as displayed, including "not available".
    for (const Field& f : kFileAndShooting) line(f.LabelId, f.LabelId == 141 && m_Folder[0] ? m_Folder : TextOf(f.Name));
    const int raw = CImageObject::IsRaw(m_Image);
    char software[512];
    SoftwareOrCamera(m_Image, software, sizeof software);
    // An ordinary file without the "VNT" prefix ends here with 21 lines. A raw file goes on to 30
    // with the editing line and the eight stored values, and an ordinary file with the prefix to
    // 33 with its three extra rows.
    if (!raw && !StartsWith(software, "VNT")) return text;
    text += TextOf("view_211") + TextOf("view_2111") + TextOf("view_2112") + "\r\n";
    for (const Field& f : kStored) line(f.LabelId, TextOf(f.Name));
    if (!raw)
        for (const Field& f : kOrdinaryOnly) line(f.LabelId, TextOf(f.Name));
    return text;
}

int CFInfoDlg::CopyToClipboard() {
    std::string text = BuildClipboardText();
    // Without an image or a form the text is empty, and the clipboard is left untouched.
    if (text.empty()) return 0;
    // The clipboard needs movable global memory, and the extra byte holds the terminator that is
    // copied along with the text.
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, text.size() + 1);
    if (!block) return 0;
    char* p = (char*)GlobalLock(block);
    if (!p) {
        GlobalFree(block);
        return 0;
    }
    memcpy(p, text.c_str(), text.size() + 1);
    GlobalUnlock(block);
    CFileClipboard clipboard;
    int ok = clipboard.PutText(m_hWnd, block);
    // The block is freed here for both results of PutText.
    GlobalFree(block);
    return ok;
}

FInfoDlgOwner::~FInfoDlgOwner() {
    // Deleting the dialog destroys its window and releases its image; a null pointer is allowed,
    // so an owner whose window was never made needs no check.
    delete Dlg;
    Dlg = nullptr;
}
