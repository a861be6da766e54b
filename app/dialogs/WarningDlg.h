// The program's shared message and question box.
#pragma once
#include "DialogBase.h"

// What the box answers (RunModal).
enum WarningResult {
    WARNING_CANCEL = 0,      // stop or cancel (also Esc, the close box, and a box that could not be shown)
    WARNING_YES = 1,         // yes, OK or overwrite
    WARNING_YES_TO_ALL = 2,
    WARNING_NO = 3           // no or skip
};

// Which parts of "warning.wui" show.
enum WarningLayout {
    WARNING_LAYOUT_SECOND_LINE = 0,  // the second line and the OK button
    WARNING_LAYOUT_QUESTION = 1,     // both lines, yes / no / cancel
    WARNING_LAYOUT_MESSAGE = 2,      // the first line and the OK button: the plain message
    WARNING_LAYOUT_ALL = 3           // both lines, yes / yes to all / no / cancel (overwrite)
};

class CWarningDlg : public CDialogBase {
public:
    // titleId: string-table item of the title.
    CWarningDlg(HWND parent, int titleId, int layout);
    ~CWarningDlg() override;

    // line 1 sets the first line, any other value the second; cut to 259 characters.
    void SetMessage(int line, const char* text);
    // A WarningResult. A box that could not be shown answers WARNING_CANCEL,
    // never yes.
    int RunModal();

    void OnInit() override;
    void OnEnter() override;
    void OnEscape() override;

    KROOBJ m_Holder;
    int    m_Layout;
    char   m_Line1[260];
    char   m_Line2[260];
    int    m_TitleId;

private:
    static int ButtonProc(KROOBJ sender, int event, intptr_t data, void* context);
};

// The system's text for GetLastError() as the first line of a message box
// titled with string 38, over the main window. Answers the box's result.
int ShowLastError();
