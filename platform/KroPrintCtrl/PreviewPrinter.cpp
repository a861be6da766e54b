/*
 * Runs one print job from start to end within a single call. Print first settles everything that
 * can fail without the printer (manager, frames, files, page range), then opens the DC and the
 * document and asks the provider for one picture at a time. Files, provider and options are read
 * from the preview once, before the first provider call. JobDc cleans up on every return after
 * that.
 */
#include "PreviewPrinter.h"

#include <string>
#include <vector>

#include "PictureDraw.h"
#include "PrintPreview.h"

namespace {

// A printer DC deleted on scope exit; a started document not ended is aborted.
class JobDc {
public:
    explicit JobDc(HDC dc) : dc_(dc) {}
    ~JobDc() {
        // AbortDoc needs the DC, so it comes before DeleteDC.
        if (started_) AbortDoc(dc_);
        if (dc_) DeleteDC(dc_);
    }
    JobDc(const JobDc&) = delete;
    JobDc& operator=(const JobDc&) = delete;
    HDC Get() const { return dc_; }
    bool Start(const char* name) {
        DOCINFOA di = {sizeof di, name, nullptr, nullptr, 0};
        started_ = StartDocA(dc_, &di) > 0;
        return started_;
    }
    bool End() {
        // Cleared before EndDoc, so the destructor does not abort a document that was already
        // ended, even when EndDoc fails.
        started_ = false;
        return EndDoc(dc_) > 0;
    }

private:
    HDC dc_;
    bool started_ = false;
};

}  // namespace

int CPreviewPrinter::Print(const KroPrintJob* job) {
    CQenPrintManager* manager = m_Preview.Manager();
    if (!manager) return KRO_PRINT_ERR_NO_MANAGER;
    if (manager->GetPrinterCount() < 1) return KRO_PRINT_ERR_NO_PRINTER;
    QenFrame probe;
    // The result is used as the template's number of frames, though there is room for one here;
    // the vector below is sized from it.
    int n = manager->GetFrames(&probe, 1);
    if (n == QPM_ERR_NO_TEMPLATE) return KRO_PRINT_ERR_NO_TEMPLATE;
    if (n < 0) return KRO_PRINT_ERR_NO_PRINTER;
    std::vector<QenFrame> frames(n);
    if (n > 0) manager->GetFrames(frames.data(), n);
    const std::vector<std::string> files = m_Preview.Files();   // the provider may pump messages
    KroPrintProvider provider = m_Preview.Provider();
    void* context = m_Preview.ProviderContext();
    if (frames.empty() || files.empty() || !provider) return KRO_PRINT_ERR_NOTHING;
    // Rounded up: 10 files on 4 frames make (10 + 3) / 4 = 3 pages.
    int pages = (int)((files.size() + frames.size() - 1) / frames.size());
    // Zero and negative bounds mean the whole range, and a last page past the end is cut to the
    // end. With 3 pages, a first page of 5 leaves 5 > 3 and nothing is printed.
    int first = (job && job->FirstPage > 0) ? job->FirstPage : 1;
    int last = (job && job->LastPage > 0 && job->LastPage < pages) ? job->LastPage : pages;
    if (first > last) return KRO_PRINT_ERR_NOTHING;
    bool rotate = m_Preview.AutoRotate(), names = m_Preview.Names() && manager->HasCaptions();
    int copies = m_Preview.Copies();

    JobDc dc(manager->CreatePrinterDC());
    if (!dc.Get()) return KRO_PRINT_ERR_NO_PRINTER;
    std::string docName = files[0].substr(files[0].find_last_of("\\/") + 1);
    if (!dc.Start(docName.c_str())) return KRO_PRINT_ERR_START_DOC;
    // Collated copies: the whole set of pages, then the set again.
    for (int copy = 0; copy < copies; ++copy) {
        for (int page = first; page <= last; ++page) {
            if (StartPage(dc.Get()) <= 0) return KRO_PRINT_ERR_PAGE;
            for (size_t i = 0; i < frames.size(); ++i) {
                // Page 2 with 4 frames starts at file 4, so its second frame (i = 1) takes file 5.
                size_t index = (size_t)(page - 1) * frames.size() + i;
                if (index >= files.size()) break;
                const RECT& f = frames[i].Picture;
                int32_t box[2] = {f.right - f.left, f.bottom - f.top};
                bool turn = false;
                if (rotate) {
                    int32_t size[2] = {0, 0};
                    PrintImageRequest q = {0, KRO_PREVIEW_REQ_SIZE, files[index].c_str(), size, nullptr};
                    // A 4000 x 3000 picture for a 600 x 800 frame is turned: it is asked for in an
                    // 800 x 600 box and fills the frame after the rotation. Square pictures are
                    // never turned, and without a usable size the picture stays as it is.
                    if (provider(&q, context) && size[0] > 0 && size[1] > 0)
                        turn = (size[0] > size[1]) != (box[0] > box[1]) && size[0] != size[1];
                    if (turn) std::swap(box[0], box[1]);
                }
                KROOBJ image = 0;
                PrintImageRequest r = {0, KRO_PREVIEW_REQ_IMAGE, files[index].c_str(), box, &image};
                provider(&r, context);
                kroprint::PictureBits bits;
                // Success is judged by the image object and its pixels, not by the provider's
                // return value.
                bool ok = image && kroprint::ReadPicture(image, turn, &bits);
                if (image) Kro0Release(image);
                // A picture that did not come leaves its frame empty; the page still prints.
                if (ok) kroprint::DrawFitted(dc.Get(), f, bits);
                if (names) kroprint::DrawCaption(dc.Get(), frames[i].Caption, files[index]);
            }
            if (EndPage(dc.Get()) <= 0) return KRO_PRINT_ERR_PAGE;
        }
    }
    return dc.End() ? KRO_PRINT_OK : KRO_PRINT_ERR_END_DOC;
}
