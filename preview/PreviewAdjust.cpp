// The preview window's adjustment: the blocks of the three modes and what
// a newly displayed image goes through before it is shown.
#include "PreviewWindow.h"

#include "KroUI.h"
#include "Viewpane.h"

int CPreviewWindow::GetAdjustSettings(int mode, AdjustSettings* out) const {
    if (!out) return 0;
    switch (mode) {
    case ADJUST_AS_SHOT: *out = m_AsShot; return 1;
    case ADJUST_AUTO: *out = m_Auto; return 1;
    case ADJUST_CUSTOM: *out = m_Custom; return 1;
    default: return 0;
    }
}

void CPreviewWindow::StoreAdjustSettings(const AdjustSettings* block, int flag) {
    if (!block) return;
    if (block->ChangeMask == ADJUST_CHANGE_WHITE_BALANCE) m_Custom.WhiteBalance = block->WhiteBalance;
    else m_Custom = *block;
    m_Custom.Mode = ADJUST_CUSTOM;
    if (flag) m_AdjustMode = ADJUST_CUSTOM;
}

void CPreviewWindow::SetViewImage(KROOBJ image, int fit) {
    if (!m_View) return;
    KroCall(m_View, KRO_VIEW_SET_IMAGE, (intptr_t)image);
    KroCall(m_View, KRO_VIEW_SET_FIT, fit ? 1 : 0, 0);
    KroCall(m_View, KRO_VIEW_REDRAW);
}

