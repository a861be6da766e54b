/*
 * Carries the part of the save-as dialogs that runs the same way for each: form events arrive at
 * HandlerProc, which offers them to OnSharedEvent first and passes the rest to the derived
 * dialog's OnControlEvent. A derived dialog binds its controls with BindHandlers(1) and sets
 * m_RunPending before ending with 1, which RunModal needs to start the run.
 */
#include "SaveDlgCommon.h"

#include <stdio.h>

#include "FolderBrowserDlg.h"
#include "FormHelpers.h"
#include "ProgressDlg.h"

using namespace saveas;

CSaveDlgCommon::CSaveDlgCommon(HWND parent, const char* const* names, int nameCount)
    : CDialogBase(1), m_HandlerRoot(0), m_Progress(nullptr), SaveSetting(0), SizeIndex(0), ColorSpace(2),
      FileType(0), Quality(8), m_RunPending(0), m_HandlerNames(names), m_HandlerCount(nameCount) {
    m_hParent = parent;
    Folder[0] = 0;
    m_Progress = new CBatchProgressDlg(parent, 1);
}

// The handlers carry this object as their context, so they are unbound before anything is torn
// down.
CSaveDlgCommon::~CSaveDlgCommon() {
    BindHandlers(0);
    delete m_Progress;
}

INT_PTR CSaveDlgCommon::RunModal() {
    m_RunPending = 0;
    const INT_PTR result = CDialogBase::RunModal();
    // Both conditions count: a result of 1 without m_RunPending starts no run.
    if (result == 1 && m_RunPending) {
        m_RunPending = 0;
        RunConfirmed();
    }
    return result;
}

KROOBJ CSaveDlgCommon::Control(const char* name) const { return Find(m_FormRoot, name); }

void CSaveDlgCommon::OnEnter() { OnOk(); }

void CSaveDlgCommon::OnEscape() { EndCancelled(); }

void CSaveDlgCommon::EndCancelled() { EndModal(2); }

void CSaveDlgCommon::RefitWindow() { formhelpers::RefitToForm(m_hWnd, m_FormRoot); }

void CSaveDlgCommon::BindHandlers(int bind) {
    formhelpers::BindHandlers(&m_HandlerRoot, m_FormRoot, m_HandlerNames, m_HandlerCount, HandlerProc, this, bind);
}

int CSaveDlgCommon::HandlerProc(KROOBJ sender, int event, intptr_t data, void* context) {
    CSaveDlgCommon* self = static_cast<CSaveDlgCommon*>(context);
    if (!self) return 0;
    char name[64] = "";
    KroCall(sender, KRO_GET_NAME, sizeof name, (intptr_t)name);
    if (!self->OnSharedEvent(name, event, data)) self->OnControlEvent(name, sender, event, data);
    return 1;
}

// A shared control's event returns 1 even when it is ignored, so OnControlEvent sees no event of
// these controls.
int CSaveDlgCommon::OnSharedEvent(const char* name, int event, intptr_t data) {
    auto is = [name](const char* n) { return lstrcmpiA(name, n) == 0; };
    if (is("Btn_SelectFolder")) {
        if (event != KRO_EV_CLICK) return 1;
        std::string text = TextOf(Control("sedt_1"));
        // The typed text is taken first, so the browser starts there and a cancel keeps it.
        lstrcpynA(Folder, text.c_str(), MAX_PATH);
        CFolderBrowserDlg browser(m_hWnd, Folder);
        if (browser.RunModal() == 1) lstrcpynA(Folder, browser.m_FolderPath, MAX_PATH);
        if (KROOBJ edit = Control("sedt_1")) KroCall(edit, KRO_SET_TEXT, (intptr_t)Folder);
        return 1;
    }
    if (is("hscrl_5")) {
        if (event != KRO_EV_SCROLL_STEP && event != KRO_EV_SCROLL_TRACK && event != KRO_EV_SCROLL_END) return 1;
        const int pos = (int)data;
        // Clamped to 0..QUALITY_MAX: -2 becomes 0 and 20 becomes 13.
        Quality = pos < 0 ? 0 : pos > QUALITY_MAX ? QUALITY_MAX : pos;
        char text[16];
        snprintf(text, sizeof text, "%d", Quality);
        if (KROOBJ thumb = Control("thumb")) KroCall(thumb, KRO_SET_TEXT, (intptr_t)text);
        return 1;
    }
    if (is("butn_1")) {
        if (event == KRO_EV_CLICK) OnOk();
        return 1;
    }
    if (is("butn_2")) {
        if (event == KRO_EV_CLICK) EndCancelled();
        return 1;
    }
    return 0;
}
