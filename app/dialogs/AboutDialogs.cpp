/*
 * Runs three modal windows: a splash, an about box and a licence viewer opened from the about box.
 * OnInit loads a form and registers static callbacks that get the dialog as their context; the
 * destructors take them off again. In the licence viewer, layout events recompute the scroll
 * range, while wheel and scroll bar events go through ScrollTo, which keeps the position in
 * bounds. The handler tables are file-wide, so instances of one dialog share them.
 */
#include "AboutDialogs.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <string>

#include "DialogUtil.h"
#include "FileClipboard.h"
#include "FileUtils.h"
#include "KroUI.h"
#include "Resources.h"

namespace {

const char* const kSplashControls[] = {"view", "view51", "view52", "vcata", "hcata", "hcata1", "hcata2"};
const int kSplashControlCount = 7;

HandlerEntry g_SplashHandlers[1] = {{nullptr, nullptr, nullptr}};
// ButtonProc is a private static member and cannot be named here, so OnInit fills in the
// callbacks. The tables have no end mark: a new row also needs the counts passed to Bind and
// Unbind raised.
HandlerEntry g_AboutHandlers[] = {{"Butn_ok", nullptr, nullptr}, {"Butn_Text", nullptr, nullptr}};
HandlerEntry g_LicenseHandlers[] = {
    {"Butn_text1", nullptr, nullptr}, {"Butn_text", nullptr, nullptr}, {"scrl", nullptr, nullptr}};

// Size in bytes, closing zero included. OnInit and CopyText both use it, so a text that could be
// loaded also fits the clipboard block.
const int kLicenseTextMax = 51200;
const int kLicenseLineStep = 10;

bool IsNamed(KROOBJ control, const char* name) {
    char n[64];
    dlgutil::NameOf(control, n, sizeof n);
    return lstrcmpiA(n, name) == 0;
}

}  // namespace

// ---- version text ----

int FormatVersionText(const char* modulePath, char* out, int size) {
    if (!out || size <= 0) return 0;
    out[0] = 0;
    char version[260];
    if (GetModuleFileVersion(modulePath, version, sizeof version) <= 0) return 0;
    int numbers[4] = {0, 0, 0, 0};
    int n = 0;
    for (char* part = strtok(version, "."); part && n < 4; part = strtok(nullptr, ".")) numbers[n++] = atoi(part);
    int len = snprintf(out, (size_t)size, "v%d.%d Release (%d)", numbers[0], numbers[1], numbers[3]);
    return len < 0 ? 0 : len;
}

void ShowVersionText(KROOBJ formRoot) {
    char path[MAX_PATH];
    DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
    // A return of MAX_PATH means the path was cut, and a cut path would name another file.
    if (n == 0 || n >= MAX_PATH) return;
    char text[64];
    if (FormatVersionText(path, text, sizeof text) <= 0) return;
    dlgutil::SetText(formRoot, "view", text);
}

// ---- CSplashDlg ----

CSplashDlg::CSplashDlg(HWND parent, int periodMs) : CDialogBase(1), m_Holder(0), m_Period(periodMs) {
    m_hParent = parent;
    memset(m_Bound, 0, sizeof m_Bound);
}

CSplashDlg::~CSplashDlg() {
    // The timer stops first and the callbacks go next, because they still carry this; the form is
    // released last.
    if (m_Holder) KroCall(m_Holder, KRO_TIMER_STOP);
    for (KROOBJ c : m_Bound)
        if (c) KroCall(c, KRO_SET_EVENT_CALLBACK, 0, 0);
    if (m_Holder) {
        KroCall(m_Holder, KRO_SET_EVENT_CALLBACK, 0, 0);
        Kro0Release(m_Holder);
        m_Holder = 0;
    }
}

int CSplashDlg::RunModal() {
    INT_PTR r = CDialogBase::RunModal();
    return r == 1 ? 1 : 2;
}

void CSplashDlg::OnInit() {
    LONG_PTR style = GetWindowLongPtrA(m_hWnd, GWL_STYLE);
    SetWindowLongPtrA(m_hWnd, GWL_STYLE, style & (LONG_PTR)0xFF30FFFF);
    LONG_PTR ex = GetWindowLongPtrA(m_hWnd, GWL_EXSTYLE);
    SetWindowLongPtrA(m_hWnd, GWL_EXSTYLE, ex & ~(LONG_PTR)WS_EX_DLGMODALFRAME);
    SetWindowPos(m_hWnd, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    if (!LoadForm("splash.wui")) {
        // Neither a timer nor a press could close a splash without its form.
        EndModal(2);
        return;
    }
    KroCall(m_FormRoot, KRO_SET_HANDLERS, 0, (intptr_t)g_SplashHandlers);
    // Holds a reference of its own, so the destructor can still stop the timer and clear the
    // callback on the form.
    m_Holder = Kro0Retain(m_FormRoot);
    KroCall(m_FormRoot, KRO_SET_EVENT_CALLBACK, (intptr_t)SplashEventProc, (intptr_t)this);
    for (int i = 0; i < kSplashControlCount; ++i) {
        m_Bound[i] = dlgutil::Find(m_FormRoot, kSplashControls[i]);
        if (m_Bound[i]) KroCall(m_Bound[i], KRO_SET_EVENT_CALLBACK, (intptr_t)SplashEventProc, (intptr_t)this);
    }
    // With a period of 2 or less no timer is started, and the splash waits for a press.
    if (m_Period > 2) KroCall(m_FormRoot, KRO_TIMER_START, m_Period);
    SizeToContent();
    SetTitleFromString(192);
    ShowVersionText(m_FormRoot);
}

void CSplashDlg::Close() {
    if (m_Holder) KroCall(m_Holder, KRO_TIMER_STOP);
    EndModal(2);
}

// The splash ignores Enter and Esc.
void CSplashDlg::OnEnter() {}
void CSplashDlg::OnEscape() {}

int CSplashDlg::SplashEventProc(KROOBJ, int event, intptr_t, void* context) {
    CSplashDlg* self = (CSplashDlg*)context;
    if (self && (event == KRO_EV_TIMER || event == KRO_EV_MOUSE_DOWN)) self->Close();
    return 0;
}

// ---- CAboutDlg ----

CAboutDlg::CAboutDlg(HWND parent) : CDialogBase(1), m_Holder(0) { m_hParent = parent; }

CAboutDlg::~CAboutDlg() { dlgutil::Unbind(g_AboutHandlers, 2, &m_Holder); }

int CAboutDlg::RunModal() { return CDialogBase::RunModal() == 1 ? 1 : 2; }

void CAboutDlg::OnInit() {
    if (!LoadForm("about.wui")) return;
    for (HandlerEntry& e : g_AboutHandlers) e.Callback = ButtonProc;
    dlgutil::Bind(m_FormRoot, g_AboutHandlers, 2, this, &m_Holder);
    SizeToContent();
    SetTitleFromString(230);
    ShowVersionText(m_FormRoot);
}

void CAboutDlg::OnEnter() { EndModal(1); }

void CAboutDlg::OnEscape() { EndModal(2); }

int CAboutDlg::ButtonProc(KROOBJ sender, int event, intptr_t, void* context) {
    CAboutDlg* self = (CAboutDlg*)context;
    if (event != KRO_EV_CLICK || !self) return 0;
    if (IsNamed(sender, "Butn_ok")) {
        self->EndModal(1);
    } else {
        // Butn_Text is the only other row in the table, so any other click opens the licence. The
        // modal call blocks inside this handler, and the about box stays open meanwhile.
        CLicenseTextDlg text(self->m_hWnd);
        text.RunModal();
    }
    return 0;
}

// ---- the licence text ----

int LoadLicenseText(char* out, int size) {
    if (!out || size <= 0) return 0;
    out[0] = 0;
    char folder[MAX_PATH];
    if (!GetUiFolder(folder, sizeof folder)) return 0;
    // No separator is added here, so the folder must already end in one.
    std::string path = std::string(folder) + "License.txt";
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return 0;
    std::string bytes;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0 && bytes.size() < 4u * 1024 * 1024) bytes.append(buf, n);
    fclose(f);
    if (bytes.size() >= 3 && (unsigned char)bytes[0] == 0xEF && (unsigned char)bytes[1] == 0xBB &&
        (unsigned char)bytes[2] == 0xBF)
        bytes.erase(0, 3);
    // The file is UTF-8; lines end in CR LF on the screen and the clipboard.
    std::string text;
    text.reserve(bytes.size() + bytes.size() / 32);
    // Each CR is dropped and one is put before each LF, so "a\nb" and "a\r\nb" both become
    // "a\r\nb"; a lone CR disappears.
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\r') continue;
        if (bytes[i] == '\n') text += '\r';
        text += bytes[i];
    }
    int wn = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), (int)text.size(), nullptr, 0);
    if (wn <= 0) return 0;
    std::wstring wide((size_t)wn, L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.c_str(), (int)text.size(), &wide[0], wn);
    // One byte is kept back for the closing zero. A text too long for the rest fails as a whole
    // and gives an empty result instead of a cut one.
    int an = WideCharToMultiByte(CP_ACP, 0, wide.c_str(), wn, out, size - 1, nullptr, nullptr);
    if (an <= 0) {
        out[0] = 0;
        return 0;
    }
    out[an] = 0;
    return an;
}

CLicenseTextDlg::CLicenseTextDlg(HWND parent)
    : CDialogBase(1), m_Holder(0), m_FirstLayout(1), m_Range(0), m_View(0), m_Position(0), m_TextHeight(0),
      m_VisibleHeight(0) {
    m_hParent = parent;
}

CLicenseTextDlg::~CLicenseTextDlg() {
    // The view is not in the handler table, so its callback is removed separately.
    if (m_View) KroCall(m_View, KRO_SET_EVENT_CALLBACK, 0, 0);
    dlgutil::Unbind(g_LicenseHandlers, 3, &m_Holder);
}

int CLicenseTextDlg::RunModal() { return CDialogBase::RunModal() == 1 ? 1 : 2; }

void CLicenseTextDlg::OnInit() {
    if (!LoadForm("License.wui")) return;
    m_View = dlgutil::Find(m_FormRoot, "view1");
    std::string text((size_t)kLicenseTextMax, '\0');
    if (m_View && LoadLicenseText(&text[0], kLicenseTextMax) > 0) KroCall(m_View, KRO_SET_TEXT, (intptr_t)text.c_str());
    for (HandlerEntry& e : g_LicenseHandlers) e.Callback = ButtonProc;
    dlgutil::Bind(m_FormRoot, g_LicenseHandlers, 3, this, &m_Holder);
    if (m_View) KroCall(m_View, KRO_SET_EVENT_CALLBACK, (intptr_t)ViewEventProc, (intptr_t)this);
    SizeToContent();
    SetTitleFromString(231);
    if (m_View) Kro0SetGValue(KRO_GVALUE_FOCUS, m_View);
}

void CLicenseTextDlg::OnEnter() { EndModal(1); }

void CLicenseTextDlg::OnEscape() { EndModal(2); }

void CLicenseTextDlg::UpdateRange() {
    KROOBJ area = dlgutil::Find(m_FormRoot, "hcata1");
    KROOBJ bar = dlgutil::Find(m_FormRoot, "scrl");
    if (!m_View || !area) return;
    KroSize text = {0, 0}, visible = {0, 0};
    KroCall(m_View, KRO_GET_SIZE, (intptr_t)&text);
    KroCall(area, KRO_GET_SIZE, (intptr_t)&visible);
    // The text's place in the area when it is not scrolled: its top margin is
    // kept below the last line too.
    KroPoint at = {0, 0};
    KroContainerState state = {0, 0, 0, 0};
    KroCall(m_View, KRO_GET_POSITION, (intptr_t)&at);
    KroCall(area, KRO_GET_CONTAINER_STATE, (intptr_t)&state);
    // at.Y moves with the scrolling, and OffsetY is negative once scrolled: at.Y -90 with OffsetY
    // -100 gives top 10.
    int top = at.Y - state.OffsetY;
    if (top < 0) top = 0;
    int extent = top + text.Height + top;
    // ScrollTo below changes the container, which may raise another layout event; unchanged sizes
    // end that here. The new sizes are therefore stored before ScrollTo is called.
    if (!m_FirstLayout && extent == m_TextHeight && visible.Height == m_VisibleHeight) return;
    m_FirstLayout = 0;
    m_TextHeight = extent;
    m_VisibleHeight = visible.Height;
    // Positions run from 0 to exactly the part of the text below the area:
    // the last position shows the text's end at the bottom, whatever its height.
    m_Range = extent > visible.Height ? extent - visible.Height : 0;
    // At least 1, so the bar gets no empty page when the area has no height. With top 10, text
    // height 500 and visible height 200, the extent is 520, m_Range 320 and the bar's upper limit
    // 320 + 200 = 520.
    int page = visible.Height > 1 ? visible.Height : 1;
    if (m_Position > m_Range) m_Position = m_Range;
    if (bar) {
        KroScrollInfo info = {32, KRO_SIF_ALL, 0, m_Range + page, m_Position, page, kLicenseLineStep, visible.Height};
        KroCall(bar, KRO_SCROLL_SET_INFO, (intptr_t)&info);
        KroCall(bar, KRO_ENABLE, m_Range > 0 ? 1 : 0);
    }
    ScrollTo(m_Position);
}

// The one place that moves the text: it clamps, shifts the container and then brings the bar in
// line. With m_Range 320, a request for 400 becomes 320 and OffsetY -320; a request for -10
// becomes 0.
void CLicenseTextDlg::ScrollTo(int pos) {
    if (pos < 0) pos = 0;
    if (pos > m_Range) pos = m_Range;
    m_Position = pos;
    if (KROOBJ area = dlgutil::Find(m_FormRoot, "hcata1")) {
        KroContainerState state = {0, 0, 0, 0};
        KroCall(area, KRO_GET_CONTAINER_STATE, (intptr_t)&state);
        if (state.OffsetY != -pos) {
            state.OffsetY = -pos;
            KroCall(area, KRO_SET_CONTAINER_STATE, (intptr_t)&state);
        }
    }
    if (KROOBJ bar = dlgutil::Find(m_FormRoot, "scrl")) KroCall(bar, KRO_SCROLL_SET_POS, pos);
}

int CLicenseTextDlg::CopyText() {
    if (!m_View) return 0;
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, kLicenseTextMax);
    if (!block) return 0;
    char* p = (char*)GlobalLock(block);
    if (p) KroCall(m_View, KRO_GET_TEXT, kLicenseTextMax, (intptr_t)p);
    GlobalUnlock(block);
    int ok = 0;
    if (p) {
        CFileClipboard clipboard;
        ok = clipboard.PutText(m_hWnd, block);
    }
    // The block stays owned here and is freed whether PutText succeeded or not, which relies on
    // PutText not keeping the handle.
    GlobalFree(block);
    return ok;
}

int CLicenseTextDlg::ButtonProc(KROOBJ sender, int event, intptr_t data, void* context) {
    CLicenseTextDlg* self = (CLicenseTextDlg*)context;
    if (!self) return 0;
    // The bar's events carry the wanted position in data and are handled before the click test,
    // which would drop them.
    if (IsNamed(sender, "scrl")) {
        if (event == KRO_EV_SCROLL_STEP || event == KRO_EV_SCROLL_TRACK || event == KRO_EV_SCROLL_END)
            self->ScrollTo((int)data);
        return 0;
    }
    if (event != KRO_EV_CLICK) return 0;
    if (IsNamed(sender, "Butn_text1")) self->EndModal(1);
    else if (IsNamed(sender, "Butn_text")) self->CopyText();
    return 0;
}

int CLicenseTextDlg::ViewEventProc(KROOBJ sender, int event, intptr_t data, void* context) {
    CLicenseTextDlg* self = (CLicenseTextDlg*)context;
    if (!self) return 0;
    if (event == KRO_EV_LAYOUT) {
        self->UpdateRange();
    } else if (event == KRO_EV_WHEEL) {
        int line = kLicenseLineStep;
        if (KROOBJ bar = dlgutil::Find(self->m_FormRoot, "scrl")) {
            KroScrollInfo info;
            memset(&info, 0, sizeof info);
            info.Size = sizeof info;
            info.Mask = KRO_SIF_ALL;
            if (KroCall(bar, KRO_SCROLL_GET_INFO, (intptr_t)&info) && info.Line > 0) line = info.Line;
        }
        self->ScrollTo(self->m_Position - (int)(data / 120) * line);
    } else if (event == KRO_EV_MOUSE_MOVE) {
        if (Kro0GetGValue(KRO_GVALUE_FOCUS) != sender) Kro0SetGValue(KRO_GVALUE_FOCUS, sender);
    }
    return 0;
}
