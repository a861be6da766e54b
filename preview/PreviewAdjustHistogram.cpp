// The preview window's histogram: counted from the picture under the
// clipping overlay (or the displayed one), with the warning thresholds' bands.
#include "PreviewWindow.h"

#include <new>

#include "Histogram.h"

KROHBLK CPreviewWindow::BuildHistogram(int width, int height) {
    KROOBJ image = m_CleanImage ? m_CleanImage : m_DisplayedImage;
    if (!image) return 0;
    if (!m_Histogram) m_Histogram = new (std::nothrow) CHistogram();
    if (!m_Histogram) return 0;
    return m_Histogram->GetBitmap(image, m_ClipShadow, m_ClipHighlight, width, height);
}

void CPreviewWindow::FreeHistogramTables() {
    if (m_Histogram) m_Histogram->Free();
}

void CPreviewWindow::DestroyHistogram() {
    delete m_Histogram;
    m_Histogram = nullptr;
}
