/*
 * Lets the user choose the slide show's transition, seconds per picture and looping, and holds the
 * table of transitions with the clamps for stored values. The constructor reads and clamps the
 * settings, then OnInit loads the form, fits the window to it and shows the values in the
 * controls. Button clicks arrive in ButtonProc, which hands them to the same OnEnter and OnEscape
 * handlers the dialog overrides. The fields change and the settings are written only in OnEnter;
 * the modal result is 1 for confirmed and 2 for cancelled.
 */
#include "SlideSetupDlg.h"

#include <string.h>

#include "KroUI.h"
#include "Resources.h"
#include "Settings.h"

// The stored setting is a position in this table, so reordering rows changes what an existing
// setting selects. A further row needs SLIDE_EFFECT_COUNT raised too.
const SlideEffect g_SlideEffects[SLIDE_EFFECT_COUNT] = {
    {"TSTZoom", 61, 17},
    {"TSTFade", 62, 0},
    {"TSTRoll", 63, 1},
    {"TSTPageTurn", 64, 5},
    {"TSTDiamond", 65, 17},
};

namespace {
const int kTitleString = 54;
}  // namespace

// With five entries, 7 becomes 4 and -1 becomes 0.
int ClampSlideEffect(int effect) {
    return effect < 0 ? 0 : (effect >= SLIDE_EFFECT_COUNT ? SLIDE_EFFECT_COUNT - 1 : effect);
}
int ClampSlideSeconds(int seconds) {
    return seconds < SLIDE_SECONDS_MIN ? SLIDE_SECONDS_MIN : (seconds > SLIDE_SECONDS_MAX ? SLIDE_SECONDS_MAX : seconds);
}
int ClampSlideLoop(int loop) { return loop ? 1 : 0; }

CSlideSetupDlg::CSlideSetupDlg(HWND parent)
    : CDialogBase(1), Effect(1), Seconds(5), Loop(0), m_OkButton(0), m_CancelButton(0), m_EffectCombo(0),
      m_SecondsCombo(0), m_LoopCheck(0), m_EffectOfItem(), m_EffectItems(0) {
    m_hParent = parent;
    int effect = 1, duration = 5, loop = 0;
    ReadSlideSettings(&effect, &duration, &loop);
    // Clamping here keeps Effect a valid table index and Seconds a valid list position before
    // OnInit uses them.
    Effect = ClampSlideEffect(effect);
    Seconds = ClampSlideSeconds(duration);
    Loop = ClampSlideLoop(loop);
}

CSlideSetupDlg::~CSlideSetupDlg() {}

void CSlideSetupDlg::OnInit() {
    if (!LoadForm("Reelshow.wui")) return;
    SetTitleFromString(kTitleString);

    // The window at the form's preferred size plus its frame, centred on the screen.
    RECT window = {0, 0, 0, 0}, client = {0, 0, 0, 0};
    WINDOWINFO info = {};
    info.cbSize = sizeof info;
    // The two branches give the client rectangle in different coordinates, screen or client. That
    // does not matter, since only widths and heights are taken from it.
    if (GetWindowInfo(m_hWnd, &info)) {
        window = info.rcWindow;
        client = info.rcClient;
    } else {
        GetWindowRect(m_hWnd, &window);
        GetClientRect(m_hWnd, &client);
    }
    KroSize size = {client.right - client.left, client.bottom - client.top};
    KroCall(m_FormRoot, KRO_GET_PREFERRED_SIZE, (intptr_t)&size);
    KroCall(m_FormRoot, KRO_SET_SIZE, (intptr_t)&size);
    KroCall(m_FormRoot, KRO_RELAYOUT);
    // The frame is the outer size minus the client size. A 320 x 240 window with a 304 x 201
    // client area has a frame of 16 x 39, so a preferred size of 400 x 300 gives a 416 x 339
    // window.
    int width = size.Width + (window.right - window.left) - (client.right - client.left);
    int height = size.Height + (window.bottom - window.top) - (client.bottom - client.top);
    HDC screen = GetDC(nullptr);
    int screenW = screen ? GetDeviceCaps(screen, HORZRES) : 0, screenH = screen ? GetDeviceCaps(screen, VERTRES) : 0;
    if (screen) ReleaseDC(nullptr, screen);
    // A window larger than the screen would get a negative origin; it is placed at 0 instead so
    // that its top left corner stays reachable. The same happens when no screen DC is available.
    int left = (screenW - width) / 2, top = (screenH - height) / 2;
    MoveWindow(m_hWnd, left < 0 ? 0 : left, top < 0 ? 0 : top, width, height, TRUE);

    auto find = [this](const char* name) { return (KROOBJ)KroCall(m_FormRoot, KRO_FIND_CHILD, 1, (intptr_t)name); };
    m_OkButton = find("Btn_CopyCameraImages1");
    m_CancelButton = find("Btn_CopyCameraImages2");
    m_EffectCombo = find("comb_1");
    m_SecondsCombo = find("comb_11");
    m_LoopCheck = find("chck_1");
    if (m_OkButton) KroCall(m_OkButton, KRO_SET_EVENT_CALLBACK, (intptr_t)ButtonProc, (intptr_t)this);
    if (m_CancelButton) KroCall(m_CancelButton, KRO_SET_EVENT_CALLBACK, (intptr_t)ButtonProc, (intptr_t)this);

    if (m_EffectCombo) {
        KroCall(m_EffectCombo, KRO_LIST_CLEAR);
        m_EffectItems = 0;
        int selected = -1;
        for (int i = 0; i < SLIDE_EFFECT_COUNT; ++i) {
            char text[256];
            lstrcpynA(text, GetResString(g_SlideEffects[i].StringId), sizeof text);   // a shared buffer
            if (!text[0]) continue;
            // The position advances only after a successful insert, which keeps m_EffectOfItem in
            // step with the list. If entry 1 had no text, the map would be {0, 2, 3, 4}, and an
            // Effect of 1 would leave selected at -1.
            if (!KroCall(m_EffectCombo, KRO_LIST_INSERT, m_EffectItems, (intptr_t)text)) continue;
            if (i == Effect) selected = m_EffectItems;
            m_EffectOfItem[m_EffectItems++] = i;
        }
        KroCall(m_EffectCombo, KRO_LIST_SET_SELECTION, selected);
    }
    if (m_SecondsCombo) {
        KroCall(m_SecondsCombo, KRO_LIST_CLEAR);
        for (int s = SLIDE_SECONDS_MIN; s <= SLIDE_SECONDS_MAX; ++s) {
            char text[4];
            wsprintfA(text, "%d", s);
            KroCall(m_SecondsCombo, KRO_LIST_INSERT, s - SLIDE_SECONDS_MIN, (intptr_t)text);
        }
        // List positions start at 0 and seconds at 1, so 5 seconds selects position 4; OnEnter
        // adds the minimum back.
        KroCall(m_SecondsCombo, KRO_LIST_SET_SELECTION, Seconds - SLIDE_SECONDS_MIN);
    }
    if (m_LoopCheck) KroCall(m_LoopCheck, KRO_CHECK_RADIO, Loop);
}

void CSlideSetupDlg::OnEnter() {
    // Without a form there are no controls to read, so confirming counts as cancelling and writes
    // nothing.
    if (!m_FormRoot) {
        EndModal(2);
        return;
    }
    if (m_EffectCombo) {
        int item = (int)KroCall(m_EffectCombo, KRO_LIST_GET_SELECTION);
        // With no valid selection the value read by the constructor stays and is written back.
        if (item >= 0 && item < m_EffectItems) Effect = m_EffectOfItem[item];
    }
    if (m_SecondsCombo) {
        int item = (int)KroCall(m_SecondsCombo, KRO_LIST_GET_SELECTION);
        if (item >= 0 && item <= SLIDE_SECONDS_MAX - SLIDE_SECONDS_MIN) Seconds = item + SLIDE_SECONDS_MIN;
    }
    if (m_LoopCheck) Loop = KroCall(m_LoopCheck, KRO_GET_CHECK) ? 1 : 0;
    WriteSlideSettings(Effect, Seconds, Loop);
    EndModal(1);
}

void CSlideSetupDlg::OnEscape() { EndModal(2); }

// The context is the dialog pointer that OnInit passed along when it registered this callback.
int CSlideSetupDlg::ButtonProc(KROOBJ sender, int event, intptr_t, void* context) {
    CSlideSetupDlg* self = (CSlideSetupDlg*)context;
    if (event != KRO_EV_CLICK || !self) return 0;
    if (sender == self->m_OkButton) self->OnEnter();
    else if (sender == self->m_CancelButton) self->OnEscape();
    return 0;
}
