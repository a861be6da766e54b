// The slide show settings dialog ("Reelshow.wui"): the transition, the
// seconds per picture and the loop switch, kept in the "Slide Show" section
// of the settings file and written back only when the dialog is confirmed.
#pragma once
#include "DialogBase.h"

// The transitions the slide show offers, in the order of the settings' index.
struct SlideEffect {
    char Name[48];    // the slide-show engine's effect name
    int  StringId;    // the name shown in the dialog
    int  Parameter;   // the engine's effect parameter
};
enum { SLIDE_EFFECT_COUNT = 5, SLIDE_SECONDS_MIN = 1, SLIDE_SECONDS_MAX = 10 };
extern const SlideEffect g_SlideEffects[SLIDE_EFFECT_COUNT];

// Stored values brought into range before they index anything: an effect
// outside the table becomes the nearest entry, seconds outside 1..10 the
// nearest bound, any loop value other than 0 means 1.
int ClampSlideEffect(int effect);
int ClampSlideSeconds(int seconds);
int ClampSlideLoop(int loop);

class CSlideSetupDlg : public CDialogBase {
public:
    explicit CSlideSetupDlg(HWND parent);   // reads the three settings
    ~CSlideSetupDlg() override;

    void OnInit() override;
    void OnEnter() override;    // the three fields from the controls, written; ends with 1
    void OnEscape() override;   // ends with 2, writes nothing

    int Effect;    // index into g_SlideEffects
    int Seconds;   // 1..10
    int Loop;      // 0 or 1

private:
    static int ButtonProc(KROOBJ sender, int event, intptr_t data, void* context);
    KROOBJ m_OkButton;
    KROOBJ m_CancelButton;
    KROOBJ m_EffectCombo;
    KROOBJ m_SecondsCombo;
    KROOBJ m_LoopCheck;
    // Effects whose name has no text are left out of the list, so list
    // positions and table indexes can differ: the table index of each position.
    int m_EffectOfItem[SLIDE_EFFECT_COUNT];
    int m_EffectItems;
};
