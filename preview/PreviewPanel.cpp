// The preview window's side of its adjustment panel: making, showing,
// refreshing and deleting it, and passing it the window's events.
#include "PreviewWindow.h"

#include "AdjustPanel.h"
#include "KroUI.h"
#include "PreviewWindowManager.h"

// Makes the panel on demand and passes events on to it. A panel whose window could not be made is
// deleted at once and m_Panel goes back to null, so a later call tries again. Where there is a
// manager, its shown flag decides whether panels appear, not the state of this window's panel.
void CPreviewWindow::ShowAdjustPanel(int show, int activate) {
    if (!m_Panel && !show) return;
    if (!m_Panel) {
        m_Panel = new CAdjustPanel(this);
        if (!m_Panel->GetWindow()) {
            delete m_Panel;
            m_Panel = nullptr;
            return;
        }
    }
    // The shared mask goes in before the panel is shown; hiding leaves the mask alone.
    if (show && m_Manager) m_Panel->ApplyExpandMask(m_Manager->GetExpandMask());
    m_Panel->Show(show);
    if (show && activate && m_Panel->GetWindow()) SetActiveWindow(m_Panel->GetWindow());
}

// Without a manager the panel's own visibility decides, and a panel not yet made counts as hidden,
// so the first toggle makes and shows it.
void CPreviewWindow::ToggleAdjustPanel() {
    ShowAdjustPanel(m_Manager ? !m_Manager->IsAdjustPanelShown() : !(m_Panel && IsWindowVisible(m_Panel->GetWindow())),
                    1);
}

int CPreviewWindow::AdjustPanelHandler(KROOBJ, int event, intptr_t, void* context) {
    CPreviewWindow* self = (CPreviewWindow*)context;
    if (!self || event != KRO_EV_CLICK) return 0;
    self->ToggleAdjustPanel();
    return 1;
}

// Makes the panel even while panels are hidden. Only a panel that already existed is refreshed
// here, with its white balance reloaded.
void CPreviewWindow::OnPanelImageLoaded() {
    if (m_Destroying || !m_hWnd) return;
    if (!m_Panel) {
        m_Panel = new CAdjustPanel(this);
        if (!m_Panel->GetWindow()) {
            delete m_Panel;
            m_Panel = nullptr;
            return;
        }
    } else {
        m_Panel->Refresh(m_Raw, 1);
    }
    // A window that opens while panels are shown shows its own panel.
    if (m_Manager && m_Manager->IsAdjustPanelShown() && m_Manager->GetActiveWindow() == this)
        ShowAdjustPanel(1, 0);
}

void CPreviewWindow::RefreshAdjustPanelState(int reloadWhiteBalance) {
    if (m_Panel) m_Panel->Refresh(m_Raw, reloadWhiteBalance);
}

void CPreviewWindow::OnPanelRenderShown() {
    if (m_Panel) m_Panel->OnRenderShown();
}

// The histogram tables are freed directly when there is no panel to pass the call to.
void CPreviewWindow::InvalidatePanelHistogram() {
    if (m_Panel) m_Panel->InvalidateHistogram();
    else FreeHistogramTables();
}

void CPreviewWindow::SetPanelColorGains(double r, double g, double b) {
    if (m_Panel) m_Panel->SetColorGains(r, g, b);
}

int CPreviewWindow::ToggleAdjustPanelWarning() {
    if (!m_Panel) return 0;
    m_Panel->ToggleWarning();
    return 1;
}

void CPreviewWindow::DestroyAdjustPanel() {
    delete m_Panel;
    // Null again, so the other methods skip the panel and ShowAdjustPanel can make a new one.
    m_Panel = nullptr;
}
