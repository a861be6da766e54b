// The manager's side of the adjustment panels: one position, one expand mask,
// and only the active window's panel shown.
#include "PreviewWindowManager.h"

#include "AdjustPanel.h"
#include "PreviewWindow.h"

namespace {
// Keeps the panel state that the manager shares and pushes it to the panels of the windows in
// m_Windows. Moves and mask changes reach hidden panels too, not just the active one.
// ShowActiveAdjustPanel acts only while m_AdjustShown is set, and HideAdjustPanels clears that
// flag. Windows without a panel are skipped.
const int kAllSections = CAdjustPanel::SECTION_MODE | CAdjustPanel::SECTION_TONE | CAdjustPanel::SECTION_HISTOGRAM |
                         CAdjustPanel::SECTION_COLOUR | CAdjustPanel::SECTION_SAVE;
}  // namespace

void CPreviewWindowManager::MoveAdjustPanels(POINT position) {
    // Stored before the guard: a call that arrives while the loop below is moving panels still
    // records its position but starts no second loop.
    m_AdjustPos = position;
    if (m_MovingPanels) return;
    ++m_MovingPanels;
    for (CPreviewWindow* w : m_Windows) {
        CAdjustPanel* panel = w ? w->GetAdjustPanel() : nullptr;
        HWND hwnd = panel ? panel->GetWindow() : nullptr;
        if (!hwnd) continue;
        RECT r;
        GetWindowRect(hwnd, &r);
        if (r.left == position.x && r.top == position.y) continue;
        SetWindowPos(hwnd, nullptr, position.x, position.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        InvalidateRect(hwnd, nullptr, TRUE);
    }
    --m_MovingPanels;
}

void CPreviewWindowManager::HideAdjustPanels() {
    for (CPreviewWindow* w : m_Windows) {
        CAdjustPanel* panel = w ? w->GetAdjustPanel() : nullptr;
        if (panel && panel->GetWindow()) ShowWindow(panel->GetWindow(), SW_HIDE);
    }
    m_AdjustShown = 0;
}

void CPreviewWindowManager::SetPanelsExpandMask(int mask) {
    m_ExpandMask = mask;
    for (CPreviewWindow* w : m_Windows) {
        CAdjustPanel* panel = w ? w->GetAdjustPanel() : nullptr;
        if (panel) panel->ApplyExpandMask(mask);
    }
}

// Shows the active window's panel without activating it and hides the others. SetPanelsExpandMask
// stores the mask unfiltered, so the comparison cuts it down to kAllSections first; bits outside
// the known sections don't count as a difference.
void CPreviewWindowManager::ShowActiveAdjustPanel() {
    if (!m_AdjustShown || !m_Active) return;
    for (CPreviewWindow* w : m_Windows) {
        CAdjustPanel* panel = w ? w->GetAdjustPanel() : nullptr;
        if (!panel || !panel->GetWindow()) continue;
        // A panel takes the shared mask when it is shown.
        if (w == m_Active && panel->GetExpandMask() != (m_ExpandMask & kAllSections)) panel->ApplyExpandMask(m_ExpandMask);
        ShowWindow(panel->GetWindow(), w == m_Active ? SW_SHOWNA : SW_HIDE);
    }
}
