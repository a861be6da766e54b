// The adjustment panel: a tool window beside a preview window with the
// adjustment mode, the seven tone sliders, the colour wheel, the white
// balance, the custom settings, the clipping-warning thresholds, the
// histogram and the save buttons, on the form "Adjust_K7R.wui". It has a raw
// layout (K7R files) and a normal one (other pictures).
//
// Every change is written into the panel's own block and handed to the
// preview window, which stores it as its custom block and renders again; a
// white-balance choice goes through the manager's queue to every window of
// the file. The panel develops nothing itself. Its preview window creates it,
// refreshes it and deletes it; the manager shows only the active window's
// panel, keeps every panel at one position and gives all one expand mask.
#pragma once
#include <windows.h>
#include <stdint.h>

#include <string>

#include "AdjustSettings.h"
#include "ColorWheel.h"
#include "KroCore.h"
#include "KroUI.h"

class CPreviewWindow;

class CAdjustPanel {
public:
    // Sections of the form and their bits in the expand mask (a set bit: shown).
    enum {
        SECTION_MODE = 1,       // "cata_21"
        SECTION_TONE = 2,       // "cata_10"
        SECTION_HISTOGRAM = 4,  // "cata_22"
        SECTION_COLOUR = 8,     // "cata_51"
        SECTION_SAVE = 16       // "cata_13"
    };

    // Creates the (hidden) window beside the preview window and fills it.
    explicit CAdjustPanel(CPreviewWindow* owner);
    ~CAdjustPanel();
    CAdjustPanel(const CAdjustPanel&) = delete;
    CAdjustPanel& operator=(const CAdjustPanel&) = delete;

    HWND GetWindow() const { return m_hWnd; }
    KROOBJ GetForm() const { return m_Form; }

    // Rebuilds the panel from the preview window: 1, or 0 when a control of
    // the form is missing (the panel keeps its last state). Nothing while the
    // wheel is dragged; a refresh right after a wheel drag is skipped.
    int Refresh(int raw, int reloadWhiteBalance);
    // A new rendering of the preview window's picture is on the screen. A
    // render changes the histogram (invalidated with the new image) and
    // whether the settings still equal the file's; the rest is rebuilt only
    // when the window's values moved away from the panel's (a raw file's
    // auto values read from the result). A hidden panel is rebuilt when it
    // is shown next.
    void OnRenderShown();
    // 1 shows this panel (without activating it), 0 hides every panel; the
    // flag becomes the manager's "panels shown".
    void Show(int flag);
    // Shows the sections whose bit is set, collapses the others.
    void ApplyExpandMask(int mask);
    // The mask of the sections shown now.
    int GetExpandMask() const;
    // Gains from the grey-point picker: they become the wheel's (on its grid)
    // and the custom block's.
    void SetColorGains(double r, double g, double b);
    // The menu's clipping-warning command.
    void ToggleWarning();
    // A new picture is shown (or a threshold moved): the histogram is counted
    // again and redrawn.
    void InvalidateHistogram();
    // The shown save button is usable when sameAsFile is 0 and the file can be written.
    void EnableSaveButton(int sameAsFile);
    // 0 as shot, 1 auto (the radio only); 2 custom: the radio and the block
    // go to the preview window, which renders again.
    void SelectMode(int mode);

    // State read by tests.
    int IsRawLayout() const { return m_Raw; }
    const AdjustSettings& GetBlock() const { return m_Block; }
    const CColorWheel& GetWheel() const { return m_Wheel; }
    const char* GetChosenName() const { return m_ChosenName.c_str(); }
    // Value events handled and the stores they led to (each store asks for a render).
    int GetStoreCount() const { return m_Stores; }

private:
    static LRESULT CALLBACK WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
    LRESULT OnMessage(UINT msg, WPARAM wParam, LPARAM lParam);
    void CreatePanelWindow();
    void BindHandlers(int bind);
    void Place();
    void Relayout();
    void PublishExpandMask();
    KROOBJ Find(const char* name) const;
    int Show(const char* name, int shown);
    int Enable(const char* name, int enabled);
    int SetText(const char* name, const char* text);
    int SetCheck(const char* name, int checked);
    int SetSlider(const char* name, double value);
    int SetThresholdSlider(const char* name, int value);
    int SelectModeRadio(int mode);
    int FillCustomList();
    int FillWhiteBalanceList();
    int IsFileWritable() const;
    // The panel shows the preview window's mode, values and warning choices.
    int ShowsOwnerValues() const;
    // The write button (raw file) or save button (ordinary picture) as the window's state says.
    void UpdateWriteButton();
    void ToggleSection(const char* section);
    void FocusWheel();
    double* ValueOfSlider(const char* name, uint32_t* bit);
    void OnSlider(KROOBJ sender, intptr_t position);
    void OnThreshold(int shadow, intptr_t position);
    void OnModeRadio(const char* radio);
    void OnCustomList(int event, intptr_t index);
    void OnWhiteBalanceList(int event, intptr_t index);
    void OnColourReset();
    void OnToneReset();
    void OnWarningCheck();
    void OnEyedropperCheck();
    void OnSaveSettingsIntoFile();
    void OnSaveFile();
    void OnSaveCustomSetting();
    void OnDeleteCustomSetting();
    int PaintHistogram(KroPaintEvent* paint);
    intptr_t OnWheelEvent(int event, intptr_t data);
    void TrackWheelPoint(POINT p);
    void DrawWheel(HDC dc);
    void RedrawWheel();
    void OnArrowKey(WPARAM key);
    void GainsFromWheel();

    static int SectionHandler(KROOBJ sender, int event, intptr_t data, void* context);
    static int SliderHandler(KROOBJ sender, int event, intptr_t data, void* context);
    static int ModeHandler(KROOBJ sender, int event, intptr_t data, void* context);
    static int HistogramHandler(KROOBJ sender, int event, intptr_t data, void* context);
    static int ButtonHandler(KROOBJ sender, int event, intptr_t data, void* context);
    static int ComboHandler(KROOBJ sender, int event, intptr_t data, void* context);
    static int ThresholdHandler(KROOBJ sender, int event, intptr_t data, void* context);
    static intptr_t WheelViewProc(KROOBJ view, int event, intptr_t data, intptr_t extra, void* context);

    KROOBJ m_Form;            // root of "Adjust_K7R.wui", retained
    HWND m_hWnd;
    CPreviewWindow* m_Owner;
    int m_Raw;
    AdjustSettings m_Block;
    int m_WaitTime;
    int m_Warning;
    int m_Shadow;
    int m_Highlight;
    int m_Eyedropper;
    CColorWheel m_Wheel;
    int m_Dragging;
    int m_SkipRefresh;
    POINT m_LastPoint;
    std::string m_ChosenName;
    KROOBJ m_WheelView;       // "cdfa_112" (borrowed from the form)
    KROOBJ m_WheelImage;      // the view's image object, owned
    int m_Stores;
    int m_Refreshing;         // a refresh sets controls: their events change nothing
    int m_Stale;              // renders passed while hidden: rebuilt when shown
};
