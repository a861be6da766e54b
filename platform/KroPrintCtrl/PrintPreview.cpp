/*
 * Holds one control's state, fetches the shown page's pictures and paints them. Most changes end
 * in Forget, which drops the pictures, raises m_Generation and posts WM_PREVIEW_LOAD. Load then
 * asks the provider and stores the pixels by path in m_Pictures, from which Paint draws. Layout
 * caches the manager's frames and metrics until m_LayoutValid is cleared. Because the provider may
 * pump messages, m_Loading and m_Printing bar a second run, and a changed m_Generation tells a
 * running load that its work is out of date.
 */
#include "PrintPreview.h"

#include <stdio.h>
#include <string.h>

#include <utility>

#include "PreviewControl.h"
#include "PreviewPrinter.h"

namespace {

// Posted to the control's window after each change: the pictures of the
// shown page are fetched from there, never while painting.
const UINT WM_PREVIEW_LOAD = WM_USER + 53;

// A memory DC with a bitmap for double-buffered painting.
class BackBuffer {
public:
    // The bitmap is made for the target DC, because a new memory DC holds a monochrome bitmap and
    // would yield another one. The members are initialised in the order they are declared, which
    // old_ relies on.
    BackBuffer(HDC target, int w, int h)
        : dc_(CreateCompatibleDC(target)), bmp_(CreateCompatibleBitmap(target, w, h)), old_(SelectObject(dc_, bmp_)) {}
    ~BackBuffer() {
        // The bitmap must leave the DC before it can be deleted.
        SelectObject(dc_, old_);
        DeleteObject(bmp_);
        DeleteDC(dc_);
    }
    BackBuffer(const BackBuffer&) = delete;
    BackBuffer& operator=(const BackBuffer&) = delete;
    HDC Dc() const { return dc_; }

private:
    HDC dc_;
    HBITMAP bmp_;
    HGDIOBJ old_;
};

void Fill(HDC dc, const RECT& r, COLORREF c) {
    HBRUSH b = CreateSolidBrush(c);
    FillRect(dc, &r, b);
    DeleteObject(b);
}

void Outline(HDC dc, const RECT& r, COLORREF c) {
    HBRUSH b = CreateSolidBrush(c);
    FrameRect(dc, &r, b);
    DeleteObject(b);
}

}  // namespace

CPrintPreview::CPrintPreview(KROOBJ control) : m_Control(control) {}

CPrintPreview::~CPrintPreview() = default;

// Takes over settings, file list and page, but not the window, the pictures, the cached layout or
// the load flags: those belong to one control, and the copy builds its own.
void CPrintPreview::CopyFrom(const CPrintPreview& o) {
    m_Manager = o.m_Manager;
    m_Provider = o.m_Provider;
    m_ProviderContext = o.m_ProviderContext;
    m_Files = o.m_Files;
    m_Page = o.m_Page;
    m_Copies = o.m_Copies;
    m_AutoRotate = o.m_AutoRotate;
    m_Names = o.m_Names;
    m_Unit = o.m_Unit;
    m_WaitText = o.m_WaitText;
    m_PreviewMax[0] = o.m_PreviewMax[0];
    m_PreviewMax[1] = o.m_PreviewMax[1];
    m_MaxImages = o.m_MaxImages;
    m_Kept = o.m_Kept;
}

// An empty result is cached too, so a manager without a template is not asked again at every
// paint. Whoever changes the manager, the template or the paper has to clear m_LayoutValid. The
// metrics are zeroed first; with no manager they stay zero and PageRect gives an empty rectangle.
bool CPrintPreview::Layout() {
    if (m_LayoutValid) return !m_Frames.empty();
    m_Frames.clear();
    m_Captions = false;
    memset(&m_Metrics, 0, sizeof m_Metrics);
    if (m_Manager && m_Manager->GetPageMetrics(&m_Metrics) == 1) {
        int n = m_Manager->GetFrames(nullptr, 0);
        if (n > 0) {
            m_Frames.resize(n);
            m_Manager->GetFrames(m_Frames.data(), n);
        }
        m_Captions = m_Manager->HasCaptions() != 0;
    }
    m_LayoutValid = true;
    return !m_Frames.empty();
}

int CPrintPreview::FramesPerPage() {
    Layout();
    return (int)m_Frames.size();
}

int CPrintPreview::PageCount() {
    int per = FramesPerPage();
    // Without frames or files there are 0 pages; this test also keeps the division below from
    // dividing by zero.
    if (per <= 0 || m_Files.empty()) return 0;
    return (int)((m_Files.size() + per - 1) / per);
}

// The files and the page number stay; what goes is the pixels. Raising m_Generation makes a
// LoadBatch that is waiting in the provider discard its result. The window is not erased because
// Paint covers all of it.
void CPrintPreview::Forget() {
    m_Pictures.clear();
    ++m_Generation;
    RequestLoad();
    if (m_Wnd) InvalidateRect(m_Wnd, nullptr, FALSE);
}

void CPrintPreview::RequestLoad() {
    // Several changes in a row share one posted message. If posting fails the flag stays false,
    // and the next change tries again.
    if (!m_Wnd || m_LoadPosted) return;
    m_LoadPosted = PostMessageA(m_Wnd, WM_PREVIEW_LOAD, 0, 0) != 0;
}

void CPrintPreview::TurnTo(int page) {
    int count = PageCount();
    // The upper bound comes first: with no pages, count - 1 is -1 and the next line brings it back
    // to 0.
    if (page >= count) page = count - 1;
    if (page < 0) page = 0;
    if (page == m_Page) return;
    m_Page = page;
    Forget();
    // Fired last, so a callback that asks for the page already gets the new one. m_Page counts
    // from 0, the event from 1.
    Kro0FireEvent(m_Control, KRO_PREVIEW_EV_PAGE_CHANGED, m_Page + 1);
}

// Paint and LoadBatch both place the page with this, so pictures are asked for at the scale they
// are shown. The right margin has room for the 4-pixel shadow and the bottom one for the paper
// size line. A client area smaller than the margins gives an empty rectangle.
RECT CPrintPreview::PageRect(const RECT& client) const {
    RECT box = {client.left + 10, client.top + 10, client.right - 14, client.bottom - 26};
    if (m_Metrics.PaperWidth <= 0 || m_Metrics.PaperHeight <= 0) return {0, 0, 0, 0};
    return kroprint::FitInto(box, m_Metrics.PaperWidth, m_Metrics.PaperHeight);
}

void CPrintPreview::Load() {
    // The provider pumps messages: the control must outlive a form closed meanwhile.
    KROOBJ self = Kro0Retain(m_Control);
    LoadBatch();
    Kro0Release(self);   // may delete this: nothing may follow
}

void CPrintPreview::LoadBatch() {
    // Cleared before any work, so a change made while the provider runs can post a new request.
    m_LoadPosted = false;
    // A load message pumped by the provider enters here a second time and stops at m_Loading; the
    // outer run asks for another load at its end if the generation moved.
    if (!m_Wnd || m_Loading || m_Printing || !m_Provider || !Layout()) return;
    RECT client;
    GetClientRect(m_Wnd, &client);
    RECT page = PageRect(client);
    if (page.right <= page.left) return;
    // Screen pixels per unit of the paper: a page shown 300 wide for a paper width of 4800 gives
    // 0.0625, so a frame 2400 wide asks for 150 pixels.
    double scale = (double)(page.right - page.left) / m_Metrics.PaperWidth;
    // What the shown page still lacks, with the box each picture is asked for.
    struct Want { std::string Path; int W, H; bool Rotate; };
    // The paths are copied, because m_Files can be replaced while the provider runs.
    std::vector<Want> want;
    size_t first = (size_t)m_Page * m_Frames.size();
    for (size_t i = 0; i < m_Frames.size() && first + i < m_Files.size(); ++i) {
        const std::string& path = m_Files[first + i];
        if (m_Pictures.count(path)) continue;
        bool dup = false;
        // Pictures are stored by path, so a file that stands in several frames is fetched once,
        // with the box of the first of them.
        for (const Want& w : want) dup = dup || w.Path == path;
        if (dup) continue;
        const RECT& f = m_Frames[i].Picture;
        int w = (int)((f.right - f.left) * scale + 0.5), h = (int)((f.bottom - f.top) * scale + 0.5);
        // Each side is limited by itself: 600 x 300 with the default maximum becomes 400 x 300.
        // The floor of 8 keeps tiny windows from asking for empty pictures.
        if (w > m_PreviewMax[0]) w = m_PreviewMax[0];
        if (h > m_PreviewMax[1]) h = m_PreviewMax[1];
        if (w < 8) w = 8;
        if (h < 8) h = 8;
        want.push_back({path, w, h, false});
    }
    if (want.empty()) return;
    m_Loading = true;
    unsigned gen = m_Generation;
    // Sizes first: a picture turned to its frame is asked for with the box turned too.
    if (m_AutoRotate) {
        for (size_t i = 0; i < want.size(); ++i) {
            int size[2] = {0, 0};
            PrintImageRequest r = {0, KRO_PREVIEW_REQ_SIZE, want[i].Path.c_str(), size, nullptr};
            if (m_Provider(&r, m_ProviderContext) && size[0] > 0 && size[1] > 0) {
                size_t slot = 0;
                for (size_t k = 0; k < m_Frames.size() && first + k < m_Files.size(); ++k)
                    if (m_Files[first + k] == want[i].Path) { slot = k; break; }
                const RECT& f = m_Frames[slot].Picture;
                bool frameWide = (f.right - f.left) > (f.bottom - f.top);
                // A 3000 x 2000 picture in an upright frame gives true != false and is turned; a
                // square picture never is.
                want[i].Rotate = (size[0] > size[1]) != frameWide && size[0] != size[1];
                if (want[i].Rotate) std::swap(want[i].W, want[i].H);
            }
            // The list, page or window size changed during the call, so the remaining sizes are of
            // no use and no batch is begun.
            if (gen != m_Generation) break;
        }
    }
    if (gen == m_Generation) {
        int32_t batch[2] = {(int32_t)want.size(), 0};
        PrintImageRequest begin = {0, KRO_PREVIEW_REQ_BATCH_BEGIN, want[0].Path.c_str(), batch, nullptr};
        m_Provider(&begin, m_ProviderContext);
        for (const Want& w : want) {
            int32_t box[2] = {w.W, w.H};
            KROOBJ image = 0;
            PrintImageRequest r = {0, KRO_PREVIEW_REQ_IMAGE, w.Path.c_str(), box, &image};
            m_Provider(&r, m_ProviderContext);
            // The provider pumps messages: the list may have changed meanwhile.
            if (gen == m_Generation && image) {
                Picture p;
                // A picture that cannot be read is not stored: its frame keeps the wait text, and
                // the next load asks for it again.
                if (kroprint::ReadPicture(image, w.Rotate, &p.Bits)) m_Pictures[w.Path] = std::move(p);
                if (m_Wnd) InvalidateRect(m_Wnd, nullptr, FALSE);
            }
            // The image is owned here once delivered, so it is released even when it came too late
            // to be used.
            if (image) Kro0Release(image);
            if (gen != m_Generation) break;
        }
        PrintImageRequest end = {0, KRO_PREVIEW_REQ_BATCH_END, want[0].Path.c_str(), batch, nullptr};
        m_Provider(&end, m_ProviderContext);
    }
    m_Loading = false;
    // Work cut short by a change is taken up by a fresh message, which sees the new list, page and
    // size.
    if (gen != m_Generation) RequestLoad();
}

// Draws from the back to the front with what is already there and never calls the provider; frames
// whose picture has not come show the wait text.
void CPrintPreview::Paint(HDC dc, const RECT& client) {
    Fill(dc, client, RGB(128, 128, 128));
    Layout();
    RECT page = PageRect(client);
    if (page.right <= page.left) return;
    RECT shadow = {page.left + 4, page.top + 4, page.right + 4, page.bottom + 4};
    Fill(dc, shadow, RGB(64, 64, 64));
    Fill(dc, page, RGB(255, 255, 255));
    double scale = (double)(page.right - page.left) / m_Metrics.PaperWidth;
    auto toScreen = [&](const RECT& r) {
        // Frame positions are shifted by the metrics' offset before scaling. With scale 0.1 and
        // OffsetX 100, a left edge of 200 lands 30 pixels inside the page.
        RECT s = {page.left + (LONG)((r.left + m_Metrics.OffsetX) * scale + 0.5),
                  page.top + (LONG)((r.top + m_Metrics.OffsetY) * scale + 0.5),
                  page.left + (LONG)((r.right + m_Metrics.OffsetX) * scale + 0.5),
                  page.top + (LONG)((r.bottom + m_Metrics.OffsetY) * scale + 0.5)};
        return s;
    };
    size_t first = (size_t)m_Page * m_Frames.size();
    for (size_t i = 0; i < m_Frames.size(); ++i) {
        RECT f = toScreen(m_Frames[i].Picture);
        Outline(dc, f, RGB(208, 208, 208));
        // Frames past the last file keep their outline, so a partly filled last page still shows
        // the template.
        if (first + i >= m_Files.size()) continue;
        const std::string& path = m_Files[first + i];
        auto it = m_Pictures.find(path);
        if (it != m_Pictures.end()) {
            kroprint::DrawFitted(dc, f, it->second.Bits);
        } else if (!m_WaitText.empty()) {
            SetBkMode(dc, TRANSPARENT);
            SetTextColor(dc, RGB(128, 128, 128));
            HGDIOBJ old = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
            DrawTextA(dc, m_WaitText.c_str(), -1, &f, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS);
            SelectObject(dc, old);
        }
        if (m_Captions && m_Names) kroprint::DrawCaption(dc, toScreen(m_Frames[i].Caption), path);
    }
    // The paper's size under the page, in the unit asked for.
    char text[64];
    // Paper size over dots per inch gives inches: 4960 at 600 dpi is 8.27 in, shown as 210 mm.
    double w = m_Metrics.PaperWidth / (double)m_Metrics.DpiX, h = m_Metrics.PaperHeight / (double)m_Metrics.DpiY;
    if (m_Unit == 1) snprintf(text, sizeof text, "%.2f x %.2f in", w, h);
    else snprintf(text, sizeof text, "%.0f x %.0f mm", w * 25.4, h * 25.4);
    RECT line = {client.left, page.bottom + 6, client.right, client.bottom};
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(255, 255, 255));
    HGDIOBJ old = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
    DrawTextA(dc, text, -1, &line, DT_CENTER | DT_TOP | DT_SINGLELINE);
    SelectObject(dc, old);
}

// A result of 0 with handled left true means a known code that was refused or had nothing to do;
// an unknown code sets handled to false.
intptr_t CPrintPreview::Op(int code, intptr_t a, intptr_t b, bool* handled) {
    *handled = true;
    switch (code) {
    case KRO_PREVIEW_ATTACH:
        m_Manager = (CQenPrintManager*)a;
        m_LayoutValid = false;
        m_Page = 0;
        Forget();
        return m_Manager ? 1 : 0;
    case KRO_PREVIEW_SET_PROPERTY:
        switch ((int)a) {
        case KRO_PREVIEW_PROP_AUTO_ROTATE: m_AutoRotate = b != 0; Forget(); return 1;
        case KRO_PREVIEW_PROP_NAMES: m_Names = b != 0; if (m_Wnd) InvalidateRect(m_Wnd, nullptr, FALSE); return 1;
        case KRO_PREVIEW_PROP_UNIT: m_Unit = (b == 1) ? 1 : 2; return 1;
        // The text is cut to 259 characters, and a null pointer clears it.
        case KRO_PREVIEW_PROP_WAIT_TEXT: m_WaitText = b ? std::string((const char*)b).substr(0, 259) : ""; return 1;
        case KRO_PREVIEW_PROP_PREVIEW_MAX: {
            const int32_t* v = (const int32_t*)b;
            // Both sides are checked before either is stored, so a refused call leaves the old box
            // in force.
            if (!v || v[0] < 8 || v[1] < 8 || v[0] > 8192 || v[1] > 8192) return 0;
            m_PreviewMax[0] = v[0];
            m_PreviewMax[1] = v[1];
            Forget();
            return 1;
        }
        case KRO_PREVIEW_PROP_MAX_IMAGES: {
            const int32_t* v = (const int32_t*)b;
            if (!v || *v < 1) return 0;
            // Takes effect with the next SET_FILES; the list already held is not shortened.
            m_MaxImages = *v;
            return 1;
        }
        case 4: case 11: case 14: case 25: case 27: case 28: case 29:
            m_Kept[(int)a] = b;
            return 1;
        default:
            return 0;
        }
    case KRO_PREVIEW_TURN_PAGE: {
        int before = m_Page;
        if (a == KRO_PREVIEW_NEXT_PAGE) TurnTo(m_Page + 1);
        else if (a == KRO_PREVIEW_PREVIOUS_PAGE) TurnTo(m_Page - 1);
        else return 0;
        return m_Page != before ? 1 : 0;
    }
    case KRO_PREVIEW_SET_FILES: {
        const KroPathList* list = (const KroPathList*)a;
        // A null or empty list is a valid way to clear the preview.
        m_Files.clear();
        if (list && list->Count > 0 && list->Paths) {
            // The limit counts the entries looked at, also null and empty ones that are skipped:
            // with a limit of 3, the list a, "", b, c keeps a and b.
            for (int i = 0; i < list->Count && i < m_MaxImages; ++i)
                if (list->Paths[i] && *list->Paths[i]) m_Files.push_back(std::string(list->Paths[i]).substr(0, 1023));
        }
        int before = m_Page;
        // Set directly and not through TurnTo, which returns early when the page is already 0 and
        // would then keep the old pictures.
        m_Page = 0;
        Forget();
        if (before != 0) Kro0FireEvent(m_Control, KRO_PREVIEW_EV_PAGE_CHANGED, 1);
        return 1;
    }
    case KRO_PREVIEW_GET_PAGES: {
        int count = PageCount();
        // The number of pages can have shrunk since the page was last set, so it is brought into
        // range before it is reported.
        if (m_Page >= count) m_Page = count > 0 ? count - 1 : 0;
        if (b) *(int32_t*)b = count > 0 ? m_Page + 1 : 0;
        return count;
    }
    case KRO_PREVIEW_OP_10:
        // Before a new list: the pictures of the old one go.
        m_Pictures.clear();
        // Stops a running load from storing pictures of the old list. Unlike Forget, this posts no
        // load; SET_FILES does that.
        ++m_Generation;
        if (m_Wnd) InvalidateRect(m_Wnd, nullptr, FALSE);
        return 1;
    case KRO_PREVIEW_TEMPLATE_CHANGED: {
        m_LayoutValid = false;
        int before = m_Page;
        int count = PageCount();
        // 20 files on 4 frames may stand at page 5 (index 4); a template with 10 frames leaves 2
        // pages, so the index drops to 1 and the event reports page 2.
        if (m_Page >= count) m_Page = count > 0 ? count - 1 : 0;
        Forget();
        if (before != m_Page) Kro0FireEvent(m_Control, KRO_PREVIEW_EV_PAGE_CHANGED, m_Page + 1);
        return 1;
    }
    case KRO_PREVIEW_PRINT: {
        int32_t* status = (int32_t*)b;
        int r;
        // Both runs call the provider, which may pump messages, so a print request can arrive in
        // the middle of either.
        if (m_Loading || m_Printing) {
            r = KRO_PRINT_ERR_BUSY;
        } else {
            // Keeps the control alive if its form is closed during the job, so m_Printing can
            // still be reset and the status written.
            KROOBJ self = Kro0Retain(m_Control);
            m_Printing = true;
            m_LayoutValid = false;   // the printer's paper may have changed since the last layout
            r = CPreviewPrinter(*this).Print((const KroPrintJob*)a);
            m_Printing = false;
            if (status) *status = r;
            Kro0Release(self);   // may delete this: nothing may follow
            return r == KRO_PRINT_OK ? 1 : 0;
        }
        if (status) *status = r;
        return r == KRO_PRINT_OK ? 1 : 0;
    }
    case KRO_PREVIEW_SET_PROVIDER:
        m_Provider = (KroPrintProvider)a;
        m_ProviderContext = (void*)b;
        Forget();
        return 1;
    case KRO_PREVIEW_SET_COPIES:
        if (a < 1 || a > 999) return 0;
        m_Copies = (int)a;
        return 1;
    case KRO_PREVIEW_SIZE_CHANGED:
        Forget();
        return 1;
    default:
        *handled = false;
        return 0;
    }
}

void CPrintPreview::AttachWindow(HWND hwnd) {
    m_Wnd = hwnd;
    if (hwnd) {
        // The window keeps the control's handle and not this pointer; WindowProc looks the state
        // up anew for each message.
        SetWindowLongPtrA(hwnd, GWLP_USERDATA, (LONG_PTR)m_Control);
        // A message posted to an earlier window does not reach this one, so the flag starts
        // afresh. The request fetches pictures for files that were set before the window existed.
        m_LoadPosted = false;
        RequestLoad();
    }
}

LRESULT CALLBACK CPrintPreview::WindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    KROOBJ control = (KROOBJ)GetWindowLongPtrA(hwnd, GWLP_USERDATA);
    CPrintPreview* p = control ? kroprint::PreviewOf(control) : nullptr;
    switch (msg) {
    case WM_ERASEBKGND:
        // Reports the background as erased, since the paint copies a full buffer over it; erasing
        // first would flicker.
        return 1;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        // BeginPaint and EndPaint run even without a state, because they validate the region;
        // otherwise Windows would keep sending WM_PAINT.
        HDC dc = BeginPaint(hwnd, &ps);
        RECT client;
        GetClientRect(hwnd, &client);
        if (p && client.right > 0 && client.bottom > 0) {
            BackBuffer back(dc, client.right, client.bottom);
            p->Paint(back.Dc(), client);
            BitBlt(dc, 0, 0, client.right, client.bottom, back.Dc(), 0, 0, SRCCOPY);
        }
        EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_SIZE:
        // Pictures are asked for at the size they are shown.
        if (p) p->Forget();
        return 0;
    case WM_PREVIEW_LOAD:
        if (p) p->Load();
        return 0;
    case WM_DESTROY:
        // The state outlives its window and may already be attached to another one, which must
        // stay.
        if (p && p->m_Wnd == hwnd) p->m_Wnd = nullptr;
        // Later messages to this window find no control and no longer touch the state.
        SetWindowLongPtrA(hwnd, GWLP_USERDATA, 0);
        return 0;
    default:
        return DefWindowProcA(hwnd, msg, wp, lp);
    }
}
