// The adjustment panel: its window, its form and the handlers of its controls.
#include "AdjustPanel.h"

#include <math.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>

#include <ole2.h>
#include <gdiplus.h>

#include "Application.h"
#include "FileUtils.h"
#include "ImageProperties.h"
#include "KroUI.h"
#include "PreviewWindow.h"
#include "PreviewWindowManager.h"
#include "Resources.h"
#include "ResourceIds.h"
#include "Settings.h"
#include "Viewpane.h"
#include "kro_ops.h"

namespace {

const char* const kFormFile = "Adjust_K7R.wui";
const int kStrNoCustomSetting = 88;   // "Default": no custom setting chosen
const int kStrNormalLayout = 101;
const int kStrRawLayout = 103;
const int kStrPanelClass = 200;
const int kShadowSize = 98;           // the shadow picture laid over the wheel
const int kWhiteBalanceAuto = 7;
const int kWhiteBalanceCustom = 6;
const int kWhiteBalanceCount = 10;
const COLORREF kNoHistogram = RGB(0xBE, 0xBE, 0xBE);

// Sections, their restore boxes and bits, in the order of the expand mask.
struct Section {
    const char* Name;
    const char* Box;
    int Bit;
};
// ApplyExpandMask, GetExpandMask, SectionHandler and ToggleSection all walk this table. A new
// section also needs a row for its box in BindHandlers, or clicks on the box do not arrive here.
const Section kSections[] = {
    {"cata_21", "chck_Restore1", CAdjustPanel::SECTION_MODE},
    {"cata_10", "chck_Restore11", CAdjustPanel::SECTION_TONE},
    {"cata_22", "chck_Restore121", CAdjustPanel::SECTION_HISTOGRAM},
    {"cata_51", "chck_Restore12", CAdjustPanel::SECTION_COLOUR},
    {"cata_13", "chck_Restore13", CAdjustPanel::SECTION_SAVE},
};

// The seven value sliders: their block value and change bit.
struct Slider {
    const char* Name;
    double AdjustSettings::*Value;
    uint32_t Bit;
};
// The order matters: the normal layout sets just the first kNormalSliderCount entries, so the fill
// light has to stay last.
const Slider kSliders[] = {
    {"hscrl_51", &AdjustSettings::Exposure, 0x01},  {"hscrl_511", &AdjustSettings::Contrast, 0x02},
    {"hscrl_512", &AdjustSettings::Blackness, 0x04}, {"hscrl_513", &AdjustSettings::Highlight, 0x08},
    {"hscrl_514", &AdjustSettings::Saturation, 0x10}, {"hscrl_515", &AdjustSettings::Sharpness, 0x20},
    {"hscrl_516", &AdjustSettings::FillLight, 0x40},
};
const int kRawSliderCount = 7;
const int kNormalSliderCount = 6;   // no fill light
const uint32_t kChangeColour = 0x80;
// The seven slider bits 0x01 to 0x40 together. The next bit, 0x80, is already the colour change,
// so an eighth slider could not simply take the following bit.
const uint32_t kChangeTone = 0x7F;
const uint32_t kChangeWhiteBalance = 0x100;

// Slider positions are tenths of a value; a value read from a file that sits
// a rounding error below a tenth still lands on that tenth.
int PositionOfValue(double v) {
    double p = v * 10.0;
    // The cast below cuts towards zero, so the nudge goes away from zero. 0.29999999999 becomes
    // 2.9999999999, which alone would give 2; with the nudge it gives 3, and the negative value
    // gives -3.
    p += p < 0 ? -1e-6 : 1e-6;
    // Values beyond the slider's range stop at its ends: 2.7 gives position 20 and -3.5 gives -20.
    p = std::max(-20.0, std::min(20.0, p));
    return (int)p;
}

// Slider values are computed as a position times 0.1, and 3 * 0.1 is not the same double as 0.3.
// The tolerance is far below one slider step of 0.1, so two different steps still differ.
bool SameValue(double a, double b) { return fabs(a - b) < 1e-9; }

// The lists are filled and searched with the names from here, so both sides must use this function
// to match. An index out of range gives an empty text.
const char* PanelWhiteBalanceName(int index) {
    if (index < 0 || index >= kWhiteBalanceCount) return "";
    // Loaded at start-up from strings 123 to 132; a program that did not load them reads the strings.
    if (g_WhiteBalanceNames[index][0]) return g_WhiteBalanceNames[index];
    // One buffer per index, so a pointer returned for one name stays good when another name is
    // fetched.
    static char names[kWhiteBalanceCount][256];
    lstrcpynA(names[index], GetResString(123 + index), sizeof names[index]);
    return names[index];
}

// A packed 24-bit DIB in a heap block, stretched into a rectangle of dc.
bool DrawDibBlock(HDC dc, KROHBLK block, int x, int y, int w, int h) {
    // kroHeapSize answers 0 for an invalid handle, so one comparison refuses dead blocks as well
    // as blocks with no room for pixels behind the header.
    if (!block || kroHeapSize(0, block) <= (intptr_t)sizeof(BITMAPINFOHEADER)) return false;
    const BITMAPINFOHEADER* bih = (const BITMAPINFOHEADER*)kroHeapLock(0, block, 0);
    if (!bih) return false;
    bool ok = false;
    if (bih->biSize >= sizeof(BITMAPINFOHEADER) && bih->biBitCount == 24 && bih->biWidth > 0 && bih->biHeight != 0) {
        // A packed 24-bit DIB has no colour table here, so the pixels start right behind the
        // header.
        const BYTE* bits = (const BYTE*)bih + bih->biSize;
        // A negative height marks a top-down bitmap. The source height for StretchDIBits is made
        // positive, while the header keeps its sign and with it the row order.
        int sh = bih->biHeight < 0 ? -bih->biHeight : bih->biHeight;
        SetStretchBltMode(dc, COLORONCOLOR);
        ok = StretchDIBits(dc, x, y, w, h, 0, 0, bih->biWidth, sh, bits, (const BITMAPINFO*)bih, DIB_RGB_COLORS,
                           SRCCOPY) != 0;
    }
    // This is reached for a refused format too. A lock left behind would make kroHeapRealloc
    // refuse the block from then on.
    kroHeapUnlock(0, block, 0);
    return ok;
}

// A missing control gives 0 by 0, which the callers catch with the same test as an empty area.
KroSize SizeOf(KROOBJ c) {
    KroSize s = {0, 0};
    if (c) KroCall(c, KRO_GET_SIZE, (intptr_t)&s);
    return s;
}

}  // namespace

// ---------------------------------------------------------------------------
// Construction

CAdjustPanel::CAdjustPanel(CPreviewWindow* owner)
    : m_Form(0), m_hWnd(nullptr), m_Owner(owner), m_Raw(1), m_Block(MakeNeutralAdjustSettings()), m_WaitTime(1),
      m_Warning(0), m_Shadow(0), m_Highlight(255), m_Eyedropper(0), m_Dragging(0), m_SkipRefresh(0),
      m_LastPoint{0, 0}, m_WheelView(0), m_WheelImage(0), m_Stores(0), m_Refreshing(0),
      m_Stale(0) {
    m_Block.ColorAdjustR = m_Block.ColorAdjustG = m_Block.ColorAdjustB = 1.0;
    m_Block.ColorSpace = 2;
    m_Block.WhiteBalance = kWhiteBalanceAuto;
    // This has to come before CreatePanelWindow, whose first Refresh hands the wait time to the
    // sliders.
    m_WaitTime = ReadAdjustScrollWaitTime();
    m_ChosenName = GetResString(kStrNoCustomSetting);
    CreatePanelWindow();
}

// Builds the window, then the form in it, then the wheel view, and ends with a first Refresh. An
// early return leaves m_hWnd or m_Form at 0, which the other methods test before they use them.
void CAdjustPanel::CreatePanelWindow() {
    char className[256];
    lstrcpynA(className, GetResString(kStrPanelClass), sizeof className);
    if (!className[0]) lstrcpynA(className, "LumoraAdjustPanel", sizeof className);
    HINSTANCE inst = GetModuleHandleA(nullptr);
    WNDCLASSEXA wc;
    // A window class is registered once per process, so a second panel finds the class of the
    // first and skips the registration.
    if (!GetClassInfoExA(inst, className, &wc)) {
        memset(&wc, 0, sizeof wc);
        wc.cbSize = sizeof wc;
        wc.style = CS_DBLCLKS;
        wc.lpfnWndProc = WindowProc;
        wc.cbWndExtra = 16;
        wc.hInstance = inst;
        wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
        wc.lpszClassName = className;
        if (!RegisterClassExA(&wc)) return;
    }
    HWND ownerWnd = m_Owner ? m_Owner->GetHwnd() : nullptr;
    m_hWnd = CreateWindowExA(WS_EX_TOOLWINDOW, className, "", WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_CAPTION | WS_SYSMENU,
                             0, 0, 260, 400, ownerWnd, nullptr, inst, this);
    if (!m_hWnd) return;
    // Until this is set, WindowProc finds no panel and leaves the creation messages to
    // DefWindowProcA. From here on messages reach OnMessage, including the WM_MOVE and WM_SIZE
    // that Place causes while the form is still being set up.
    SetWindowLongPtrA(m_hWnd, GWLP_USERDATA, (LONG_PTR)this);
    KROOBJ root = CreateUiSurface(m_hWnd, kFormFile, 0);
    if (!root) return;   // an empty window; nothing else works without the form
    // The panel keeps a reference of its own to the form; the destructor gives it back.
    m_Form = Kro0Retain(root);
    BindHandlers(1);
    Place();
    m_Raw = m_Owner ? m_Owner->IsRaw() : 1;
    m_WheelView = Find("cdfa_112");
    if (m_WheelView) {
        // An image without pixels: the view shows only what the panel paints.
        m_WheelImage = Kro0CreateObj(KRO_CLASS_IMAGE);
        if (m_WheelImage) KroCall(m_WheelView, KRO_VIEW_SET_IMAGE, (intptr_t)m_WheelImage);
        // The view now holds a plain pointer to this panel, so the destructor has to take the
        // callback away before the object goes.
        KroCall(m_WheelView, KRO_VIEW_SET_CALLBACK, (intptr_t)WheelViewProc, (intptr_t)this);
        if (HDC dc = (HDC)KroCall(m_WheelView, KRO_VIEW_GET_DC)) DrawWheel(dc);
    }
    if (Refresh(m_Raw, 1)) Relayout();
}

// The order counts: the view and the controls first lose their pointers to this panel, then the
// surface is detached and the window destroyed, and the references to the image and the form are
// released last.
CAdjustPanel::~CAdjustPanel() {
    if (m_WheelView) {
        KroCall(m_WheelView, KRO_VIEW_SET_CALLBACK, 0, 0);
        KroCall(m_WheelView, KRO_VIEW_SET_IMAGE, 0);
    }
    if (m_Form) BindHandlers(0);
    if (m_hWnd) {
        CSurfaceManage::DetachSurface(m_hWnd);
        // With the user data cleared, the messages DestroyWindow sends go to DefWindowProcA and
        // not into a half-destroyed panel.
        SetWindowLongPtrA(m_hWnd, GWLP_USERDATA, 0);
        DestroyWindow(m_hWnd);
        m_hWnd = nullptr;
    }
    Kro0Release(m_WheelImage);
    Kro0Release(m_Form);
}

// One table serves both directions. With bind 0 the same names get null callbacks and a null
// context, so no control that was bound keeps a pointer to the panel.
void CAdjustPanel::BindHandlers(int bind) {
    void* ctx = bind ? this : nullptr;
    KroEventCallback section = bind ? SectionHandler : nullptr;
    KroEventCallback slider = bind ? SliderHandler : nullptr;
    KroEventCallback button = bind ? ButtonHandler : nullptr;
    KroEventCallback combo = bind ? ComboHandler : nullptr;
    KroEventCallback threshold = bind ? ThresholdHandler : nullptr;
    const HandlerEntry table[] = {
        {"chck_Restore1", section, ctx},     {"chck_Restore13", section, ctx},
        {"chck_Restore12", section, ctx},    {"chck_Restore11", section, ctx},
        {"chck_Restore121", section, ctx},   {"hscrl_51", slider, ctx},
        {"hscrl_511", slider, ctx},          {"hscrl_512", slider, ctx},
        {"hscrl_513", slider, ctx},          {"hscrl_514", slider, ctx},
        {"hscrl_515", slider, ctx},          {"hscrl_516", slider, ctx},
        {"radg_11", bind ? ModeHandler : nullptr, ctx},
        {"cdfa_111", bind ? HistogramHandler : nullptr, ctx},
        {"Btn_SaveK7RSetting", button, ctx}, {"Btn_SaveFile", button, ctx},
        {"comb_11", combo, ctx},             {"butn_1", button, ctx},
        {"butn_6", button, ctx},             {"butn_Help11", button, ctx},
        {"butn_Help1", button, ctx},         {"chck_1", button, ctx},
        {"hscrl_5161", threshold, ctx},      {"hscrl_51611", threshold, ctx},
        {"chck_2", button, ctx},             {"comb_111", combo, ctx},
    };
    // A row added or removed stops the build until this number is changed along with it.
    static_assert(sizeof table / sizeof table[0] == 26, "the panel binds 26 controls");
    KroCall(m_Form, KRO_SET_HANDLERS, (intptr_t)(sizeof table / sizeof table[0]), (intptr_t)table);
}

// The form's preferred size plus the frame, at the manager's position, kept
// on the work area.
void CAdjustPanel::Place() {
    if (!m_hWnd || !m_Form) return;
    POINT pos = {0, 0};
    CPreviewWindowManager* manager = m_Owner ? m_Owner->GetManager() : nullptr;
    if (manager) manager->GetAdjustPanelPosition(&pos);
    KroSize pref = {0, 0};
    KroCall(m_Form, KRO_GET_PREFERRED_SIZE, (intptr_t)&pref);
    RECT frame = {0, 0, pref.Width, pref.Height};
    // AdjustWindowRectEx turns the client rectangle into the window rectangle and moves its left
    // and top below zero, which is why the size is later taken as right minus left and bottom
    // minus top.
    AdjustWindowRectEx(&frame, (DWORD)GetWindowLongA(m_hWnd, GWL_STYLE), FALSE,
                       (DWORD)GetWindowLongA(m_hWnd, GWL_EXSTYLE));
    KroCall(m_Form, KRO_SET_SIZE, (intptr_t)&pref);
    KroCall(m_Form, KRO_RELAYOUT);
    RECT work;
    if (SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0)) {
        // The top left corner is held between the work area's own corner and 100 pixels before its
        // far edges, so a piece of the panel can be grabbed. In a work area from 0 to 1920, x =
        // 2500 becomes 1820 and x = -300 becomes 0.
        pos.x = std::max((LONG)pos.x, work.left);
        pos.x = std::min((LONG)pos.x, work.right - 100);
        pos.y = std::max((LONG)pos.y, work.top);
        pos.y = std::min((LONG)pos.y, work.bottom - 100);
    }
    SetWindowPos(m_hWnd, nullptr, pos.x, pos.y, frame.right - frame.left, frame.bottom - frame.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

// The window follows "cata_117": it grows or shrinks to the left of its right edge.
void CAdjustPanel::Relayout() {
    if (!m_hWnd || !m_Form) return;
    KROOBJ body = Find("cata_117");
    if (!body) return;
    KroSize pref = {0, 0};
    KroCall(body, KRO_GET_PREFERRED_SIZE, (intptr_t)&pref);
    RECT frame = {0, 0, pref.Width, pref.Height};
    AdjustWindowRectEx(&frame, (DWORD)GetWindowLongA(m_hWnd, GWL_STYLE), FALSE,
                       (DWORD)GetWindowLongA(m_hWnd, GWL_EXSTYLE));
    int w = frame.right - frame.left, h = frame.bottom - frame.top;
    RECT now;
    GetWindowRect(m_hWnd, &now);
    KroCall(m_Form, KRO_SET_SIZE, (intptr_t)&pref);
    KroCall(m_Form, KRO_RELAYOUT);
    // With the right edge at 1260 and a new width of 300 the window moves to x = 960, and its top
    // stays. An unchanged size skips the call and the move and size messages that come with it.
    if (now.right - now.left != w || now.bottom - now.top != h)
        SetWindowPos(m_hWnd, nullptr, now.right - w, now.top, w, h, SWP_NOZORDER | SWP_NOACTIVATE);
    InvalidateRect(m_hWnd, nullptr, TRUE);
}

// Controls are looked up by name at each use and not cached. A missing form or name gives 0, which
// the small setters below pass on as 0 and Refresh takes as a failure.
KROOBJ CAdjustPanel::Find(const char* name) const {
    return m_Form ? (KROOBJ)KroCall(m_Form, KRO_FIND_CHILD, 1, (intptr_t)name) : 0;
}

// Shows or hides one control of the form; the overload with a single int shows or hides the whole
// panel.
int CAdjustPanel::Show(const char* name, int shown) {
    KROOBJ c = Find(name);
    return c ? (int)KroCall(c, KRO_SHOW, shown ? 1 : 0) : 0;
}

int CAdjustPanel::Enable(const char* name, int enabled) {
    KROOBJ c = Find(name);
    return c ? (int)KroCall(c, KRO_ENABLE, enabled ? 1 : 0) : 0;
}

int CAdjustPanel::SetText(const char* name, const char* text) {
    KROOBJ c = Find(name);
    return c ? (int)KroCall(c, KRO_SET_TEXT, (intptr_t)text) : 0;
}

int CAdjustPanel::SetCheck(const char* name, int checked) {
    KROOBJ c = Find(name);
    return c ? (int)KroCall(c, KRO_CHECK_RADIO, checked ? 1 : 0) : 0;
}

// A value slider: the wait time, the range of -2.0 to +2.0 in tenths and the value's "thumb" text.
int CAdjustPanel::SetSlider(const char* name, double value) {
    KROOBJ c = Find(name);
    if (!c) return 0;
    KroCall(c, KRO_SCROLL_SET_WAIT, m_WaitTime);
    // -20 is the lowest position and 41 the number of positions, which makes 20 the highest.
    KroScrollInfo si = {32, 63, -20, 41, PositionOfValue(value), 1, 1, 1};
    KroCall(c, KRO_SCROLL_SET_INFO, (intptr_t)&si);
    char text[32];
    // The text comes from the clamped position and not from the value, so the thumb agrees with
    // where it stands: a value of 2.7 reads 2.0.
    snprintf(text, sizeof text, "%.1f", si.Pos * 0.1);
    KROOBJ thumb = (KROOBJ)KroCall(c, KRO_FIND_CHILD, 1, (intptr_t)"thumb");
    if (thumb) KroCall(thumb, KRO_SET_TEXT, (intptr_t)text);
    return 1;
}

int CAdjustPanel::SetThresholdSlider(const char* name, int value) {
    KROOBJ c = Find(name);
    if (!c) return 0;
    // 256 positions from 0 cover the thresholds 0 to 255.
    KroScrollInfo si = {32, 63, 0, 256, value, 1, 1, 1};
    KroCall(c, KRO_SCROLL_SET_INFO, (intptr_t)&si);
    char text[16];
    snprintf(text, sizeof text, "%d", value);
    KROOBJ thumb = (KROOBJ)KroCall(c, KRO_FIND_CHILD, 1, (intptr_t)"thumb");
    if (thumb) KroCall(thumb, KRO_SET_TEXT, (intptr_t)text);
    return 1;
}

// Any mode other than 0 and 1 selects the custom radio. OnModeRadio maps the same three names back
// to modes, so the two have to change together.
int CAdjustPanel::SelectModeRadio(int mode) {
    const char* name = mode == 0 ? "rado_13" : mode == 1 ? "rado_1" : "rado_121";
    return SetCheck(name, 1);
}

int CAdjustPanel::IsFileWritable() const {
    // With no image on display there is no file to ask about, so the answer is yes and the
    // callers' other conditions decide.
    if (!m_Owner || !m_Owner->GetDisplayedImage()) return 1;
    // The :: is needed to reach the free function, because the member of the same name hides it.
    return ::IsFileWritable(m_Owner->GetPath()) ? 1 : 0;
}

// ---------------------------------------------------------------------------
// Refresh

int CAdjustPanel::Refresh(int raw, int reloadWhiteBalance) {
    // During a wheel drag m_Block holds the user's unfinished edit, and loading the owner's values
    // would overwrite it.
    if (!m_Form || !m_Owner || m_Dragging) return 0;
    // A one-time skip set at the end of a wheel drag. Whichever of Refresh and OnRenderShown comes
    // first uses it up.
    if (m_SkipRefresh) {
        m_SkipRefresh = 0;
        return 0;
    }
    // Filling the controls can raise the same events as the user does, and the handlers ignore
    // those while m_Refreshing is above zero. The destructor lowers the count on each of the many
    // early returns below; a count left raised would make the sliders and lists deaf.
    struct Guard {
        int& Flag;
        explicit Guard(int& f) : Flag(f) { ++Flag; }
        ~Guard() { --Flag; }
    } guard(m_Refreshing);
    m_Stale = 0;
    m_Raw = raw ? 1 : 0;
    int mode = m_Owner->GetAdjustMode();
    AdjustSettings block;
    // When the owner has no settings for the mode, the panel keeps the values it had.
    if (m_Owner->GetAdjustSettings(mode, &block)) m_Block = block;
    if (m_Raw) {
        if (!Enable("cata_10", 1) || !Enable("cata_51", 1)) return 0;
        if (reloadWhiteBalance) {
            AdjustSettings asShot;
            // Here the white balance comes from the settings of mode 0, whatever mode is active.
            // FillWhiteBalanceList may still replace it with the index it reads from the image.
            if (m_Owner->GetAdjustSettings(0, &asShot)) m_Block.WhiteBalance = asShot.WhiteBalance;
        }
        for (int i = 0; i < kRawSliderCount; ++i)
            if (!SetSlider(kSliders[i].Name, m_Block.*kSliders[i].Value)) return 0;
        for (const char* heading : {"cata_Exposure", "cata_Shadow", "cata_Highlight", "cata_K7Rill"})
            if (!Show(heading, 1)) return 0;
        if (!FillCustomList() || !FillWhiteBalanceList()) return 0;
        if (!SelectModeRadio(m_Block.Mode)) return 0;
        if (!SetText("view_13", GetResString(kStrRawLayout))) return 0;
        if (!Show("butn_1", 1) || !Show("butn_6", 1) || !Show("cata_4", 1)) return 0;
        if (!Show("Btn_SaveK7RSetting", 1) || !Show("Btn_SaveFile", 0)) return 0;
        UpdateWriteButton();
        Enable("comb_111", IsFileWritable());
        // The wheel takes its gains before the redraw, because both the picture and the density
        // text are made from them.
        m_Wheel.SetGains(m_Block.ColorAdjustR, m_Block.ColorAdjustG, m_Block.ColorAdjustB);
        RedrawWheel();
    } else {
        for (const char* s : {"cata_10", "cata_51", "cata_21", "cata_13"})
            if (!Enable(s, 1)) return 0;
        for (int i = 0; i < kNormalSliderCount; ++i)
            if (!SetSlider(kSliders[i].Name, m_Block.*kSliders[i].Value)) return 0;
        for (const char* heading : {"cata_Exposure", "cata_Shadow", "cata_Highlight"})
            if (!Show(heading, 1)) return 0;
        if (!Show("cata_K7Rill", 0) || !Show("comb_11", 0) || !Show("cata_112", 0)) return 0;
        if (!SelectModeRadio(m_Block.Mode)) return 0;
        if (!SetText("view_13", GetResString(kStrNormalLayout))) return 0;
        if (!FillWhiteBalanceList()) return 0;
        if (!Show("butn_1", 0) || !Show("butn_6", 0) || !Show("cata_4", 0)) return 0;
        if (!Show("Btn_SaveK7RSetting", 0) || !Show("Btn_SaveFile", 1)) return 0;
        // Without a usable image the sections enabled above are disabled again and the refresh
        // ends early but counts as done. The clipping values and thresholds are left as they were.
        if (!m_Owner->IsImageUsable(m_Owner->GetDisplayedImage())) {
            for (const char* s : {"cata_10", "cata_51", "cata_21", "cata_13"}) Enable(s, 0);
            SetCheck("chck_2", 0);
            Relayout();
            return 1;
        }
        UpdateWriteButton();
        m_Wheel.SetGains(m_Block.ColorAdjustR, m_Block.ColorAdjustG, m_Block.ColorAdjustB);
        RedrawWheel();
    }
    m_Owner->GetClippingWarning(&m_Warning, &m_Shadow, &m_Highlight);
    m_Eyedropper = m_Owner->GetEyedropperMode();
    if (!SetCheck("chck_1", m_Warning) || !SetCheck("chck_2", m_Eyedropper)) return 0;
    if (!SetThresholdSlider("hscrl_51611", m_Shadow) || !SetThresholdSlider("hscrl_5161", m_Highlight)) return 0;
    char text[16];
    // The thresholds also appear as separate texts: view_101 for the highlight and view_10 for the
    // shadow. OnThreshold updates the same pairs.
    snprintf(text, sizeof text, "%d", m_Highlight);
    if (!SetText("view_101", text)) return 0;
    snprintf(text, sizeof text, "%d", m_Shadow);
    if (!SetText("view_10", text)) return 0;
    // This comes last because the controls shown or hidden above can change the preferred size the
    // window follows.
    Relayout();
    return 1;
}

// Runs when a render is on display and does as little as possible: a hidden panel is just marked
// stale, a panel that differs from the owner is refreshed, and otherwise only the write button is
// brought up to date. Edits made in the panel itself normally take that last path, so the lists
// are not rebuilt at each slider step.
void CAdjustPanel::OnRenderShown() {
    if (!m_Form || !m_Owner || m_Dragging) return;
    // As in Refresh: the render right after a wheel drag leaves the wheel's values alone.
    if (m_SkipRefresh) {
        m_SkipRefresh = 0;
        return;
    }
    if (!m_hWnd || !IsWindowVisible(m_hWnd)) {
        // The mark is resolved by WM_SHOWWINDOW, or by the next render that finds the panel
        // visible.
        m_Stale = 1;
        return;
    }
    const int raw = m_Owner->IsRaw() ? 1 : 0;
    if (m_Stale || raw != m_Raw || !ShowsOwnerValues()) {
        Refresh(raw, 0);
        return;
    }
    UpdateWriteButton();
}

// An edit or a write changes whether the settings equal those in the file, so the button needs a
// look even when the values shown are current. In the normal layout an unusable image leaves the
// button as Refresh set it.
void CAdjustPanel::UpdateWriteButton() {
    if (m_Raw) {
        // A raw file's write button also waits for the load.
        const int loaded = m_Owner->GetDisplayedImage() && !m_Owner->IsLoading();
        Enable("Btn_SaveK7RSetting", loaded && !m_Owner->IsSameAsFile() && IsFileWritable());
    } else if (m_Owner->IsImageUsable(m_Owner->GetDisplayedImage())) {
        EnableSaveButton(m_Owner->IsSameAsFile());
    }
}

// Tells whether the controls still match the owner. No settings from the owner counts as a
// mismatch, which leads OnRenderShown to a full Refresh.
int CAdjustPanel::ShowsOwnerValues() const {
    AdjustSettings block;
    if (!m_Owner->GetAdjustSettings(m_Owner->GetAdjustMode(), &block)) return 0;
    if (block.Mode != m_Block.Mode) return 0;
    // Compared exactly, without the tolerance of SameValue: the smallest difference makes the
    // panel load the owner's values.
    for (int i = 0; i < ADJUST_VALUE_COUNT; ++i)
        if (GetAdjustValue(block, i) != GetAdjustValue(m_Block, i)) return 0;
    // Only a raw file's white balance is the window's (and shown in the list).
    if (m_Raw && block.WhiteBalance != m_Block.WhiteBalance) return 0;
    int warning = 0, shadow = 0, highlight = 0;
    m_Owner->GetClippingWarning(&warning, &shadow, &highlight);
    return warning == m_Warning && shadow == m_Shadow && highlight == m_Highlight &&
           m_Owner->GetEyedropperMode() == m_Eyedropper;
}

// The preview window's custom settings (raw layout).
int CAdjustPanel::FillCustomList() {
    KROOBJ combo = Find("comb_11");
    if (!combo) return 0;
    if (KROOBJ edit = (KROOBJ)KroCall(combo, KRO_FIND_CHILD, 1, (intptr_t)"cedt")) {
        KroCall(edit, KRO_TEXT_OPTION_10, 1);
        KroCall(edit, KRO_TEXT_OPTION_9, 0);
    }
    Show("comb_11", 1);
    Show("cata_112", 1);
    KroCall(combo, KRO_LIST_CLEAR);
    m_ChosenName = GetResString(kStrNoCustomSetting);
    // A count of 4 gives three combo items, 0 to 2, for the store's entries 1 to 3. The max turns
    // a count of 0 into no items instead of -1.
    int entries = std::max(0, m_Owner->GetCustomCount() - 1);   // combo item j is the store's entry j + 1
    char name[264];
    for (int j = 0; j < entries; ++j) {
        name[0] = 0;
        if (!m_Owner->GetCustomSettingAt(name, sizeof name, nullptr, j)) break;
        KroCall(combo, KRO_LIST_INSERT, -1, (intptr_t)name);
    }
    // The combo is asked for its count because the loop above can stop before it reaches entries.
    int count = (int)KroCall(combo, KRO_LIST_COUNT);
    if (count == 0) {
        KroCall(combo, KRO_SET_TEXT, (intptr_t)m_ChosenName.c_str());
        Enable("butn_6", 0);
    } else {
        char current[264] = "";
        int chosen = m_Owner->GetCurrentCustomSetting(current, sizeof current, nullptr);
        // The owner's current index is used only when it names an item that is really in the list;
        // otherwise the selection is cleared and the default text stays.
        if (chosen >= 0 && chosen < count) {
            KroCall(combo, KRO_LIST_SET_SELECTION, chosen);
            char text[264] = "";
            KroTextBuffer tb = {(int32_t)sizeof text, text};
            if (KroCall(combo, KRO_LIST_GET_ITEM_TEXT, chosen, (intptr_t)&tb)) m_ChosenName = text;
            KroCall(combo, KRO_SET_TEXT, (intptr_t)m_ChosenName.c_str());
        } else {
            KroCall(combo, KRO_LIST_SET_SELECTION, -1);
            KroCall(combo, KRO_SET_TEXT, (intptr_t)m_ChosenName.c_str());
        }
        // Zero items were dealt with above, so deleting is possible from two entries on.
        Enable("butn_6", count != 1);
    }
    Enable("comb_11", m_Block.Mode == ADJUST_CUSTOM);
    return 1;
}

// The ten white-balance names (Custom only when the file or the panel uses it).
int CAdjustPanel::FillWhiteBalanceList() {
    KROOBJ combo = Find("comb_111");
    if (!combo) return 0;
    KroCall(combo, KRO_LIST_CLEAR);
    KROOBJ image = m_Owner->GetDisplayedImage();
    int fileIndex = kWhiteBalanceAuto;
    if (image) CImageObject::GetWhiteBalanceIndex(image, &fileIndex, 1);
    for (int i = 0; i < kWhiteBalanceCount; ++i) {
        // Leaving Custom out moves the later names up: name 7 then sits at list position 6. This
        // is why the lists are searched by text and a list position must not be taken for a
        // white-balance index.
        if (i == kWhiteBalanceCustom && m_Block.WhiteBalance != kWhiteBalanceCustom && fileIndex != kWhiteBalanceCustom)
            continue;
        KroCall(combo, KRO_LIST_INSERT, -1, (intptr_t)PanelWhiteBalanceName(i));
    }
    int current = m_Block.WhiteBalance;
    // When the image reports a current index, that one wins over the value in the block, and the
    // selection below follows it.
    if (image && CImageObject::GetWhiteBalanceIndex(image, &current, 0)) m_Block.WhiteBalance = current;
    int found = (int)KroCall(combo, KRO_COMBO_FIND, -1, (intptr_t)PanelWhiteBalanceName(m_Block.WhiteBalance));
    KroCall(combo, KRO_LIST_SET_SELECTION, found);
    for (const char* s : {"cata_1121", "cata_19", "cata_17"}) Show(s, m_Raw);
    return 1;
}

// ---------------------------------------------------------------------------
// Interfaces for the preview window and the manager

void CAdjustPanel::Show(int flag) {
    // With a manager, hiding goes through it and covers its adjustment panels; without one only
    // this window is hidden. SW_SHOWNA shows the panel without taking the activation from the
    // window in use.
    CPreviewWindowManager* manager = m_Owner ? m_Owner->GetManager() : nullptr;
    if (manager) manager->SetAdjustPanelShown(flag ? 1 : 0);
    if (!flag) {
        if (manager) manager->HideAdjustPanels();
        else if (m_hWnd) ShowWindow(m_hWnd, SW_HIDE);
        return;
    }
    if (m_hWnd && !IsWindowVisible(m_hWnd)) ShowWindow(m_hWnd, SW_SHOWNA);
}

void CAdjustPanel::ApplyExpandMask(int mask) {
    for (const Section& s : kSections) {
        int shown = (mask & s.Bit) == s.Bit;
        Show(s.Name, shown);
        // The box has the opposite sense of the mask bit: a checked box means a collapsed section,
        // so it gets the negation of shown.
        SetCheck(s.Box, !shown);
    }
    Relayout();
}

int CAdjustPanel::GetExpandMask() const {
    int mask = 0;
    for (const Section& s : kSections) {
        KROOBJ c = Find(s.Name);
        KROOBJ box = Find(s.Box);
        // A section counts as shown unless its box says it is collapsed.
        if (c && !(box && KroCall(box, KRO_GET_CHECK))) mask |= s.Bit;
    }
    return mask;
}

void CAdjustPanel::PublishExpandMask() {
    CPreviewWindowManager* manager = m_Owner ? m_Owner->GetManager() : nullptr;
    if (manager) manager->SetPanelsExpandMask(GetExpandMask());
}

// The gains pass through the wheel and are read back, so the block holds the values the wheel
// itself reports. Mode, mask and gains must all be in the block before SelectMode, which stores it
// and starts the render.
void CAdjustPanel::SetColorGains(double r, double g, double b) {
    m_Wheel.SetGains(r, g, b);
    GainsFromWheel();
    m_Block.Mode = ADJUST_CUSTOM;
    m_Block.ChangeMask = kChangeColour;
    SelectMode(ADJUST_CUSTOM);
    RedrawWheel();
}

void CAdjustPanel::ToggleWarning() {
    // The window's thresholds may have changed since the last refresh.
    if (m_Owner) m_Owner->GetClippingWarning(&m_Warning, &m_Shadow, &m_Highlight);
    // Here the command comes from outside the check box, so the flag is flipped and the box set to
    // match. In OnWarningCheck the box has changed first.
    m_Warning = !m_Warning;
    SetCheck("chck_1", m_Warning);
    if (!m_Owner) return;
    m_Owner->SetClippingWarning(m_Warning, m_Shadow, m_Highlight);
    m_Owner->ToggleClippingOverlay();
}

void CAdjustPanel::InvalidateHistogram() {
    // The tables go before the area is invalidated, so the paint that follows calls BuildHistogram
    // with the old ones already dropped.
    if (m_Owner) m_Owner->FreeHistogramTables();
    if (KROOBJ area = Find("cdfa_111")) KroCall(area, KRO_INVALIDATE);
}

void CAdjustPanel::EnableSaveButton(int sameAsFile) {
    // Settings equal to those in the file leave nothing to write, so the button is off, as it is
    // for a file that cannot be written.
    Enable(m_Raw ? "Btn_SaveK7RSetting" : "Btn_SaveFile", !sameAsFile && IsFileWritable());
}

// For the as-shot and automatic modes only the radio changes and the owner is left alone. The
// custom mode also hands m_Block to the owner and renders, so callers have to complete the block
// first.
void CAdjustPanel::SelectMode(int mode) {
    if (mode == ADJUST_AS_SHOT || mode == ADJUST_AUTO) {
        SelectModeRadio(mode);
        return;
    }
    if (mode != ADJUST_CUSTOM) return;
    SelectModeRadio(ADJUST_CUSTOM);
    if (!m_Owner) return;
    // The mode is switched, then the values are stored, and the render comes last so that it
    // starts with both in place.
    m_Owner->SetAdjustMode(ADJUST_CUSTOM, 0);
    m_Owner->StoreAdjustSettings(&m_Block, 1);
    ++m_Stores;
    m_Owner->StartRerender(1);
    if (m_Raw) {
        // Values changed by hand no longer stand for a named custom setting, so the choice goes
        // back to the default text and the owner's selection is cleared.
        m_ChosenName = GetResString(kStrNoCustomSetting);
        m_Owner->SelectCustomSetting(-1, 0);
    }
}

// ---------------------------------------------------------------------------
// Handlers

int CAdjustPanel::SectionHandler(KROOBJ sender, int event, intptr_t, void* context) {
    CAdjustPanel* self = (CAdjustPanel*)context;
    if (!self || event != KRO_EV_CLICK) return 0;
    // The sender is identified by comparing it with the control found under each box name; a click
    // from anything else is reported as not handled.
    for (const Section& s : kSections) {
        if (sender != self->Find(s.Box)) continue;
        self->ToggleSection(s.Name);
        return 1;
    }
    return 0;
}

void CAdjustPanel::ToggleSection(const char* section) {
    KROOBJ c = Find(section);
    if (!c) return;
    // The box has its new state already: checked means collapsed.
    for (const Section& s : kSections) {
        if (strcmp(s.Name, section) != 0) continue;
        KROOBJ box = Find(s.Box);
        int collapsed = box ? (int)KroCall(box, KRO_GET_CHECK) : 0;
        KroCall(c, KRO_SHOW, collapsed ? 0 : 1);
    }
    Relayout();
    PublishExpandMask();
}

// The result points into m_Block, so the caller changes the block directly through it. A slider
// that is not in the table, such as a threshold slider, gives null.
double* CAdjustPanel::ValueOfSlider(const char* name, uint32_t* bit) {
    for (const Slider& s : kSliders) {
        if (strcmp(s.Name, name) != 0) continue;
        if (bit) *bit = s.Bit;
        return &(m_Block.*s.Value);
    }
    return nullptr;
}

int CAdjustPanel::SliderHandler(KROOBJ sender, int event, intptr_t data, void* context) {
    CAdjustPanel* self = (CAdjustPanel*)context;
    if (!self || (event != KRO_EV_SCROLL_STEP && event != KRO_EV_SCROLL_TRACK && event != KRO_EV_SCROLL_END)) return 0;
    self->OnSlider(sender, data);
    return 1;
}

void CAdjustPanel::OnSlider(KROOBJ sender, intptr_t position) {
    // Positions set by Refresh itself must not be stored as if the user had chosen them.
    if (m_Refreshing) return;
    char name[64] = "";
    KroCall(sender, KRO_GET_NAME, sizeof name, (intptr_t)name);
    uint32_t bit = 0;
    double* value = ValueOfSlider(name, &bit);
    if (!value) return;
    // Position 7 stands for 0.7 and position -20 for -2.0, the reverse of PositionOfValue.
    double v = (int)position * 0.1;
    // Tracking and the end of a scroll can report the same position twice; the repeat would store
    // and render the same values again.
    if (SameValue(v, *value)) return;
    char text[32];
    snprintf(text, sizeof text, "%.1f", v);
    if (KROOBJ thumb = (KROOBJ)KroCall(sender, KRO_FIND_CHILD, 1, (intptr_t)"thumb"))
        KroCall(thumb, KRO_SET_TEXT, (intptr_t)text);
    *value = v;
    m_Block.Mode = ADJUST_CUSTOM;
    // The mask names just this slider, replacing whatever the previous edit left there.
    m_Block.ChangeMask = bit;
    SelectMode(ADJUST_CUSTOM);
}

int CAdjustPanel::ModeHandler(KROOBJ, int event, intptr_t data, void* context) {
    CAdjustPanel* self = (CAdjustPanel*)context;
    if (!self || event != KRO_EV_RADIO_CHOSEN || !data) return 0;
    self->OnModeRadio((const char*)data);
    return 1;
}

void CAdjustPanel::OnModeRadio(const char* radio) {
    int mode;
    if (lstrcmpiA(radio, "rado_13") == 0) mode = ADJUST_AS_SHOT;
    else if (lstrcmpiA(radio, "rado_1") == 0) mode = ADJUST_AUTO;
    else if (lstrcmpiA(radio, "rado_121") == 0) mode = ADJUST_CUSTOM;
    else return;
    if (!m_Owner) return;
    // Unlike SelectMode this does not store m_Block: a click on a radio changes which settings are
    // used and not the values in them.
    m_Owner->SetAdjustMode(mode, 1);
    m_Owner->StartRerender(1);
}

int CAdjustPanel::HistogramHandler(KROOBJ, int event, intptr_t data, void* context) {
    CAdjustPanel* self = (CAdjustPanel*)context;
    if (!self || event != KRO_EV_PAINT || !data) return 0;
    KroPaintEvent* paint = (KroPaintEvent*)data;
    if (self->PaintHistogram(paint)) paint->Result = 1;
    return 1;
}

// The preview window's histogram for the area's size, stretched into it.
int CAdjustPanel::PaintHistogram(KroPaintEvent* paint) {
    KROOBJ area = Find("cdfa_111");
    if (!area || !paint->Dc) return 0;
    KroPoint pos = {0, 0};
    KroCall(area, KRO_GET_POSITION, (intptr_t)&pos);
    KroSize size = SizeOf(area);
    RECT r = {paint->Rect.Left, paint->Rect.Top, paint->Rect.Right, paint->Rect.Bottom};
    int w = r.right - r.left, h = r.bottom - r.top;
    // An empty rectangle needs no painting and still counts as painted.
    if (w <= 0 || h <= 0) return 1;
    // The histogram is built for the size of the whole area and then stretched into the rectangle
    // of the paint event. The block is not freed here; DrawDibBlock just locks and unlocks it.
    KROHBLK bitmap = m_Owner && size.Width > 0 && size.Height > 0 ? m_Owner->BuildHistogram(size.Width, size.Height) : 0;
    // A missing or undrawable bitmap leaves a plain grey area, so old pixels do not stay behind.
    if (!bitmap || !DrawDibBlock(paint->Dc, bitmap, r.left, r.top, w, h)) {
        HBRUSH b = CreateSolidBrush(kNoHistogram);
        FillRect(paint->Dc, &r, b);
        DeleteObject(b);
    }
    return 1;
}

int CAdjustPanel::ButtonHandler(KROOBJ sender, int event, intptr_t, void* context) {
    CAdjustPanel* self = (CAdjustPanel*)context;
    if (!self || event != KRO_EV_CLICK) return 0;
    struct Entry {
        const char* Name;
        void (CAdjustPanel::*Fn)();
    };
    // Maps control names to methods. A new button needs a row here as well as one in BindHandlers:
    // the first gives the click its action, the second brings it here.
    const Entry entries[] = {
        {"Btn_SaveK7RSetting", &CAdjustPanel::OnSaveSettingsIntoFile},
        {"Btn_SaveFile", &CAdjustPanel::OnSaveFile},
        {"butn_1", &CAdjustPanel::OnSaveCustomSetting},
        {"butn_6", &CAdjustPanel::OnDeleteCustomSetting},
        {"butn_Help11", &CAdjustPanel::OnColourReset},
        {"butn_Help1", &CAdjustPanel::OnToneReset},
        {"chck_1", &CAdjustPanel::OnWarningCheck},
        {"chck_2", &CAdjustPanel::OnEyedropperCheck},
    };
    for (const Entry& e : entries) {
        if (sender != self->Find(e.Name)) continue;
        (self->*e.Fn)();
        return 1;
    }
    return 0;
}

void CAdjustPanel::OnSaveSettingsIntoFile() {
    if (m_Raw && m_Owner) m_Owner->ConfirmWriteSettingsToFile();
}

void CAdjustPanel::OnSaveFile() {
    if (!m_Raw && m_Owner) m_Owner->OnSaveFileClick();
}

void CAdjustPanel::OnSaveCustomSetting() {
    if (m_Owner) m_Owner->OpenSaveCustomSettingDialog();
}

void CAdjustPanel::OnDeleteCustomSetting() {
    if (m_Owner) m_Owner->OpenDeleteCustomSettingDialog();
}

void CAdjustPanel::OnColourReset() {
    m_Wheel.Reset();
    RedrawWheel();
    // Read after the reset, so the block gets the gains of the wheel's reset point and SelectMode
    // stores those.
    GainsFromWheel();
    m_Block.Mode = ADJUST_CUSTOM;
    m_Block.ChangeMask = kChangeColour;
    SelectMode(ADJUST_CUSTOM);
    if (!m_Raw) Refresh(0, 0);
}

void CAdjustPanel::OnToneReset() {
    // All seven values are cleared, in the normal layout too, where the fill light has no slider
    // on show. That matches kChangeTone, which covers all seven bits.
    for (const Slider& s : kSliders) m_Block.*s.Value = 0.0;
    m_Block.Mode = ADJUST_CUSTOM;
    m_Block.ChangeMask = kChangeTone;
    SelectMode(ADJUST_CUSTOM);
    // Refresh moves the sliders to the new values. It reads them from the owner, so it has to
    // follow SelectMode, which has just stored them there.
    Refresh(m_Raw, 1);
}

void CAdjustPanel::OnWarningCheck() {
    // The box has flipped itself; the warning follows it.
    KROOBJ box = Find("chck_1");
    int flag = box ? (int)KroCall(box, KRO_GET_CHECK) : !m_Warning;
    if (!m_Owner) return;
    // This call fetches the current thresholds but also overwrites m_Warning, so the box was read
    // before it and its state is put back afterwards.
    m_Owner->GetClippingWarning(&m_Warning, &m_Shadow, &m_Highlight);
    m_Warning = flag;
    m_Owner->SetClippingWarning(m_Warning, m_Shadow, m_Highlight);
    m_Owner->ToggleClippingOverlay();
}

void CAdjustPanel::OnEyedropperCheck() {
    KROOBJ box = Find("chck_2");
    m_Eyedropper = box ? (int)KroCall(box, KRO_GET_CHECK) : !m_Eyedropper;
    if (m_Owner) m_Owner->SetEyedropperMode(m_Eyedropper);
}

int CAdjustPanel::ComboHandler(KROOBJ sender, int event, intptr_t data, void* context) {
    CAdjustPanel* self = (CAdjustPanel*)context;
    if (!self || (event != KRO_EV_COMBO_CHOSEN && event != KRO_EV_COMBO_CLOSEUP && event != KRO_EV_COMBO_RESTORE))
        return 0;
    if (sender == self->Find("comb_11")) self->OnCustomList(event, data);
    else if (sender == self->Find("comb_111")) self->OnWhiteBalanceList(event, data);
    return 1;
}

// A choice is applied and returns at once. A restore puts back the text of the last choice, or the
// default when that name is no longer listed, and then gives the focus back, as a plain close
// does.
void CAdjustPanel::OnCustomList(int event, intptr_t index) {
    KROOBJ combo = Find("comb_11");
    if (!combo || !m_Owner || m_Refreshing) return;
    if (event == KRO_EV_COMBO_CHOSEN) {
        char text[264] = "";
        KroTextBuffer tb = {(int32_t)sizeof text, text};
        if (index < 0 || !KroCall(combo, KRO_LIST_GET_ITEM_TEXT, index, (intptr_t)&tb)) return;
        m_ChosenName = text;
        m_Owner->SelectCustomSetting((int)index, 1);
        // The owner has the chosen setting selected by now, so Refresh brings its values into the
        // sliders and the wheel.
        Refresh(m_Raw, 1);
        return;
    }
    if (event == KRO_EV_COMBO_RESTORE) {
        int found = (int)KroCall(combo, KRO_COMBO_FIND, -1, (intptr_t)m_ChosenName.c_str());
        if (found >= 0) {
            KroCall(combo, KRO_LIST_SET_SELECTION, found);
        } else {
            m_ChosenName = GetResString(kStrNoCustomSetting);
            KroCall(combo, KRO_SET_TEXT, (intptr_t)m_ChosenName.c_str());
        }
    }
    FocusWheel();
}

void CAdjustPanel::OnWhiteBalanceList(int event, intptr_t index) {
    KROOBJ combo = Find("comb_111");
    if (!combo || !m_Owner || m_Refreshing) return;
    if (event == KRO_EV_COMBO_CHOSEN) {
        char text[1024] = "";
        KroTextBuffer tb = {(int32_t)sizeof text, text};
        if (index < 0 || !KroCall(combo, KRO_LIST_GET_ITEM_TEXT, index, (intptr_t)&tb)) return;
        // The text is turned back into an index because list positions shift when Custom is left
        // out. A text that matches no name leaves the automatic white balance.
        int wb = kWhiteBalanceAuto;
        for (int i = 0; i < kWhiteBalanceCount; ++i)
            if (strcmp(text, PanelWhiteBalanceName(i)) == 0) {
                wb = i;
                break;
            }
        m_Block.Mode = ADJUST_CUSTOM;
        m_Block.ChangeMask = kChangeWhiteBalance;
        // Kept in the block so that a later restore event finds the new name. The change itself
        // goes through the manager's queue with the file's path and not through SelectMode.
        m_Block.WhiteBalance = wb;
        if (CPreviewWindowManager* manager = m_Owner->GetManager()) manager->QueueApplySetting(m_Owner->GetPath(), wb);
        return;
    }
    if (event == KRO_EV_COMBO_RESTORE) {
        int found = (int)KroCall(combo, KRO_COMBO_FIND, -1, (intptr_t)PanelWhiteBalanceName(m_Block.WhiteBalance));
        KroCall(combo, KRO_LIST_SET_SELECTION, found);
    }
    FocusWheel();
}

// After a list closed the keys go to the wheel again.
void CAdjustPanel::FocusWheel() {
    // Two kinds of focus are set: the form's own focus goes to the wheel view, and the Windows
    // focus to the panel window, whose WM_KEYDOWN leads to OnArrowKey.
    if (m_WheelView) Kro0SetGValue(KRO_GVALUE_FOCUS, m_WheelView);
    if (m_hWnd && IsWindowVisible(m_hWnd)) SetFocus(m_hWnd);
}

int CAdjustPanel::ThresholdHandler(KROOBJ sender, int event, intptr_t data, void* context) {
    CAdjustPanel* self = (CAdjustPanel*)context;
    if (!self || (event != KRO_EV_SCROLL_STEP && event != KRO_EV_SCROLL_TRACK && event != KRO_EV_SCROLL_END)) return 0;
    self->OnThreshold(sender == self->Find("hscrl_51611"), data);
    return 1;
}

void CAdjustPanel::OnThreshold(int shadow, intptr_t position) {
    if (m_Refreshing) return;
    int t = (int)position;
    char text[16];
    if (shadow) {
        // The shadow has to stay below the highlight: with a highlight of 200, a shadow dragged to
        // 230 is set to 199. The slider and the text are then written again, because the control
        // may stand where it was dragged.
        if (t >= m_Highlight) t = m_Highlight - 1;
        m_Shadow = t;
        SetThresholdSlider("hscrl_51611", t);
        snprintf(text, sizeof text, "%d", t);
        SetText("view_10", text);
    } else {
        // The same rule from the other side: with a shadow of 50, a highlight dragged to 30 is set
        // to 51.
        if (m_Shadow >= t) t = m_Shadow + 1;
        m_Highlight = t;
        SetThresholdSlider("hscrl_5161", t);
        snprintf(text, sizeof text, "%d", t);
        SetText("view_101", text);
    }
    if (m_Owner) {
        // Moving a threshold switches the warning on.
        if (!m_Warning) {
            m_Warning = 1;
            SetCheck("chck_1", 1);
        }
        m_Owner->SetClippingWarning(m_Warning, m_Shadow, m_Highlight);
        m_Owner->ToggleClippingOverlay();
    }
    InvalidateHistogram();
}

// ---------------------------------------------------------------------------
// The colour wheel

void CAdjustPanel::GainsFromWheel() {
    m_Wheel.GetGains(&m_Block.ColorAdjustR, &m_Block.ColorAdjustG, &m_Block.ColorAdjustB);
}

void CAdjustPanel::DrawWheel(HDC dc) {
    if (!dc || !m_WheelView) return;
    KroSize s = SizeOf(m_WheelView);
    if (s.Width <= 0 || s.Height <= 0) return;
    // The block stays with m_Wheel and is not freed here. Should it be 0, DrawDibBlock refuses it
    // and draws nothing.
    KROHBLK view = m_Wheel.RenderView(s.Width, s.Height);
    DrawDibBlock(dc, view, 0, 0, s.Width, s.Height);
    if (g_ShadowImage) {
        Gdiplus::Graphics g(dc);
        // The picture is drawn at its fixed size, whatever size the view has.
        g.DrawImage(g_ShadowImage, 0, 0, kShadowSize, kShadowSize);
    }
}

void CAdjustPanel::RedrawWheel() {
    if (!m_WheelView) return;
    char text[64] = "";
    m_Wheel.GetDensityText(text, sizeof text);
    SetText("view_22", text);
    KroCall(m_WheelView, KRO_VIEW_REDRAW);
}

intptr_t CAdjustPanel::WheelViewProc(KROOBJ, int event, intptr_t data, intptr_t, void* context) {
    CAdjustPanel* self = (CAdjustPanel*)context;
    return self ? self->OnWheelEvent(event, data) : 0;
}

intptr_t CAdjustPanel::OnWheelEvent(int event, intptr_t data) {
    // Only the mouse events carry a point in data; for the background event it is a device
    // context, so p must not be read there.
    const KroPoint* p = (const KroPoint*)data;
    switch (event) {
    case KRO_VIEW_EV_BACKGROUND:
        DrawWheel((HDC)data);
        return 1;
    case KRO_VIEW_EV_MOUSE_DOWN:
        if (!p) return 0;
        m_LastPoint.x = p->X;
        m_LastPoint.y = p->Y;
        Kro0SetGValue(KRO_GVALUE_CAPTURE, m_WheelView);
        // Set before the point is tracked, because tracking starts a render, and Refresh and
        // OnRenderShown must already see the drag and keep away from the block.
        m_Dragging = 1;
        TrackWheelPoint(m_LastPoint);
        // Tracking has just made the mode custom and dropped the chosen setting; refilling the
        // list shows that and enables it. Once at the start of the drag is enough, so the moves do
        // not repeat it.
        if (m_Raw) FillCustomList();
        return 1;
    case KRO_VIEW_EV_MOUSE_MOVE:
        if (!m_Dragging || !p) return 0;
        // A move event without a change of position would redraw and render again for nothing.
        if (p->X == m_LastPoint.x && p->Y == m_LastPoint.y) return 1;
        m_LastPoint.x = p->X;
        m_LastPoint.y = p->Y;
        TrackWheelPoint(m_LastPoint);
        return 1;
    case KRO_VIEW_EV_MOUSE_UP:
        if (!m_Dragging || !p) return 0;
        TrackWheelPoint({p->X, p->Y});
        m_Dragging = 0;
        // The render this drag started refreshes the panel; the wheel keeps its own point.
        m_SkipRefresh = 1;
        RedrawWheel();
        // The drag flag is already down here, so a WM_CAPTURECHANGED caused by giving up the
        // capture finds no drag to cancel.
        Kro0SetGValue(KRO_GVALUE_CAPTURE, 0);
        return 1;
    default:
        return 0;
    }
}

void CAdjustPanel::TrackWheelPoint(POINT p) {
    m_Wheel.SetPointFromPixel(p.x, p.y);
    // The wheel is painted straight into the view's device context, so the marker follows the
    // mouse without waiting for a paint event.
    if (HDC dc = (HDC)KroCall(m_WheelView, KRO_VIEW_GET_DC)) {
        KroSize s = SizeOf(m_WheelView);
        if (s.Width > 0 && s.Height > 0) {
            // Drawn off screen first so that the view never shows half a wheel.
            HDC mem = CreateCompatibleDC(dc);
            HBITMAP bmp = CreateCompatibleBitmap(dc, s.Width, s.Height);
            HGDIOBJ old = SelectObject(mem, bmp);
            DrawWheel(mem);
            BitBlt(dc, 0, 0, s.Width, s.Height, mem, 0, 0, SRCCOPY);
            // GDI does not delete a bitmap that is still selected, so the old one goes back in
            // first.
            SelectObject(mem, old);
            DeleteObject(bmp);
            DeleteDC(mem);
        }
    }
    char text[64] = "";
    m_Wheel.GetDensityText(text, sizeof text);
    SetText("view_22", text);
    GainsFromWheel();
    m_Block.Mode = ADJUST_CUSTOM;
    m_Block.ChangeMask = kChangeColour;
    SelectMode(ADJUST_CUSTOM);
}

// Arrow keys nudge the wheel's point a pixel at a time until a gain changes.
void CAdjustPanel::OnArrowKey(WPARAM key) {
    KROOBJ colour = Find("cata_51");
    if (!colour || !KroCall(colour, KRO_IS_VISIBLE) || !KroCall(colour, KRO_IS_ENABLED)) return;
    if (key != VK_LEFT && key != VK_UP && key != VK_RIGHT && key != VK_DOWN) return;
    POINT marker = {0, 0};
    m_Wheel.GetMarkerPixel((int*)&marker.x, (int*)&marker.y);
    // The last point is kept while it lies within 2 pixels of the marker on both axes, so small
    // steps add up over several key presses. With the marker at x = 50 a last point at 52 is kept,
    // while one at 53 starts again from the marker.
    if (abs(m_LastPoint.x - marker.x) >= 3 || abs(m_LastPoint.y - marker.y) >= 3) m_LastPoint = marker;
    double r0, g0, b0;
    m_Wheel.GetGains(&r0, &g0, &b0);
    // One pixel can be too little to change a gain, so a key press tries up to ten. The gains are
    // compared with those from before the press, and the first real change ends the loop.
    for (int i = 0; i < 10; ++i) {
        if (key == VK_LEFT) m_LastPoint.x--;
        else if (key == VK_UP) m_LastPoint.y--;
        else if (key == VK_RIGHT) m_LastPoint.x++;
        else m_LastPoint.y++;
        TrackWheelPoint(m_LastPoint);
        double r, g, b;
        m_Wheel.GetGains(&r, &g, &b);
        if (fabs(r - r0) >= 1e-10 || fabs(g - g0) >= 1e-10 || fabs(b - b0) >= 1e-10) break;
    }
}

// ---------------------------------------------------------------------------
// The window

LRESULT CALLBACK CAdjustPanel::WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    CAdjustPanel* self = (CAdjustPanel*)GetWindowLongPtrA(hwnd, GWLP_USERDATA);
    // The comparison with m_hWnd keeps messages away from a panel that is not fully tied to this
    // window.
    if (self && self->m_hWnd == hwnd) return self->OnMessage(msg, wParam, lParam);
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

LRESULT CAdjustPanel::OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_MOVE: {
        RECT r;
        GetWindowRect(m_hWnd, &r);
        CPreviewWindowManager* manager = m_Owner ? m_Owner->GetManager() : nullptr;
        // Moving this window reports the new corner to the manager, which Place later asks for the
        // position.
        if (manager) manager->MoveAdjustPanels({r.left, r.top});
        return 0;
    }
    case WM_SIZE:
        if (m_Form) {
            KroSize s = {LOWORD(lParam), HIWORD(lParam)};
            KroCall(m_Form, KRO_SET_SIZE, (intptr_t)&s);
        }
        return 0;
    case WM_SHOWWINDOW:
        // Renders shown while the panel was hidden left it as it was.
        if (wParam && m_Stale && m_Owner) Refresh(m_Owner->IsRaw() ? 1 : 0, 0);
        break;
    case WM_CLOSE:
        // Closing hides the panel. Returning 0 keeps the message from DefWindowProcA, which would
        // destroy the window while the object still uses it.
        Show(0);
        return 0;
    case WM_KEYDOWN:
        OnArrowKey(wParam);
        return 0;
    case WM_CAPTURECHANGED:
        // lParam is the window that gains the capture. When it is another one, the mouse-up may
        // not arrive, so the drag ends here; otherwise m_Dragging would block all later refreshes.
        // No skip is set, so the next render may update the wheel.
        if ((HWND)lParam != m_hWnd && m_Dragging) {
            Kro0SetGValue(KRO_GVALUE_CAPTURE, 0);
            m_Dragging = 0;
        }
        break;
    default:
        break;
    }
    // Messages that were not answered above are offered to the form, and those it does not take go
    // to DefWindowProcA. The event is ended in both cases, before the result is looked at.
    KroWinMsg m = {m_hWnd, msg, wParam, lParam};
    KroEvent ev;
    int taken = Kro0EventKind(&m, &ev) && Kro0DispatchEvent(&ev);
    Kro0EndUseEvent(&ev);
    if (taken) return 1;
    return DefWindowProcA(m_hWnd, msg, wParam, lParam);
}
