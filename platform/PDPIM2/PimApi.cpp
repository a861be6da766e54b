// The ordinal entry points of PDPIM2.DLL: one session per opened file, with an
// input pass that collects the rows and an output pass that hands out the
// corrected rows.
#include "PDPIM2.h"
#include "PimBlock.h"
#include "PimCorrection.h"

#include <new>
#include <vector>

namespace {

// Largest picture a session takes (pixels); beyond it a pass is refused.
constexpr uint64_t kMaxPixels = 120ull * 1000 * 1000;

// The flags carry the pass order: an input pass opens, fills pixels and closes, corrected turns
// true, and then output may open. pixels holds the caller's rows as RGB until PimEndInput corrects
// them in place. mode is read only at that moment, so changing it later affects the next input
// pass and not the picture already corrected.
struct PimSession {
    uint32_t magic = 0x4D495053;  // guards against foreign handles
    pdpim::PimParams params;
    int mode = PIM_MODE_FULL;
    int input = 0;                // PIM_INPUT_YCC or PIM_INPUT_RGB once set
    PimDimension dim = {0, 0, 0};
    std::vector<uint8_t> pixels;  // RGB, rows packed
    int rowsIn = 0;
    bool inputOpen = false, corrected = false, outputOpen = false;
    // rowsOut counts rows handed out, rowsReady those released but not yet fetched. While output
    // is open their sum stays within dim.height.
    int rowsOut = 0, rowsReady = 0;
};

// Gives null for a null handle or a magic that does not match; callers turn that into
// PIM_ERR_PARAM.
PimSession* Session(PIMHANDLE h) {
    PimSession* s = static_cast<PimSession*>(h);
    return s && s->magic == 0x4D495053 ? s : nullptr;
}

// The products are taken in 64 bits so that large sides cannot wrap: 70000 x 70000 is
// 4,900,000,000 and is refused, where a 32-bit product would overflow. The stride must hold three
// bytes per pixel, so a width of 100 needs at least 300.
bool ValidDimension(const PimDimension* d) {
    if (!d || d->width <= 0 || d->height <= 0) return false;
    if ((uint64_t)d->width * (uint64_t)d->height > kMaxPixels) return false;
    return (int64_t)d->stride >= (int64_t)d->width * 3;
}

bool ValidQuality(int q) { return q == 100 || q == 200; }

}  // namespace

extern "C" {

// The file is read and closed here; the session keeps just the parsed parameters. The handle is
// nulled before the other steps that can fail, and the caller ends a session with PimClose.
int PimOpen(const char* path, PIMHANDLE* handle) {
    if (!handle) return PIM_ERR_PARAM;
    *handle = nullptr;
    if (!path) return PIM_ERR_PARAM;
    pdpim::PimParams params;
    int rc = pdpim::ReadFileParams(path, &params);
    if (rc != PIM_OK) return rc;
    PimSession* s = new (std::nothrow) PimSession;
    if (!s) return PIM_ERR_MEMORY;
    s->params = params;
    *handle = s;
    return PIM_OK;
}

int PimClose(PIMHANDLE handle) {
    PimSession* s = Session(handle);
    if (!s) return PIM_ERR_PARAM;
    s->magic = 0;
    delete s;
    return PIM_OK;
}

int PimSetInput(PIMHANDLE handle, int code) {
    PimSession* s = Session(handle);
    if (!s) return PIM_ERR_PARAM;
    // PimPutRow picks its conversion by this code for each row, so it must not change within a
    // pass.
    if (s->inputOpen) return PIM_ERR_INPUT;
    // The answer is the interface level for that input: YCC rows are taken at
    // level 4, RGB rows at level 0.
    if (code == PIM_INPUT_YCC) { s->input = code; return 4; }
    if (code == PIM_INPUT_RGB) { s->input = code; return 0; }
    return PIM_ERR_CODE;
}

int PimGetInfoType(PIMHANDLE handle, int* type) {
    PimSession* s = Session(handle);
    if (!s || !type) return PIM_ERR_PARAM;
    *type = s->params.infoType;
    return PIM_OK;
}

int PimSetMode(PIMHANDLE handle, int mode) {
    PimSession* s = Session(handle);
    if (!s) return PIM_ERR_PARAM;
    if (mode != PIM_MODE_BASIC && mode != PIM_MODE_FULL) return PIM_ERR_CODE;
    s->mode = mode;
    return PIM_OK;
}

int PimBeginInput(PIMHANDLE handle, const PimDimension* dim, int quality) {
    PimSession* s = Session(handle);
    if (!s || !ValidDimension(dim)) return PIM_ERR_PARAM;
    if (!ValidQuality(quality)) return PIM_ERR_CODE;
    // Input and output share the pixels buffer, so a new input pass has to wait until output is
    // closed.
    if (s->input == 0 || s->inputOpen || s->outputOpen) return PIM_ERR_INPUT;
    // Allocated before dim and the flags change, so they keep their values when memory runs out.
    // The exception is caught here because it must not leave an extern "C" function. At the pixel
    // limit this takes 360,000,000 bytes.
    try {
        s->pixels.assign((size_t)dim->width * (size_t)dim->height * 3, 0);
    } catch (const std::bad_alloc&) {
        return PIM_ERR_MEMORY;
    }
    s->dim = *dim;
    s->rowsIn = 0;
    s->inputOpen = true;
    s->corrected = false;
    return PIM_OK;
}

int PimPutRow(PIMHANDLE handle, const uint8_t* row) {
    PimSession* s = Session(handle);
    if (!s || !row) return PIM_ERR_PARAM;
    // Rows arrive top down without an index; one beyond the height would be written past the end
    // of pixels.
    if (!s->inputOpen || s->rowsIn >= s->dim.height) return PIM_ERR_INPUT;
    uint8_t* dst = s->pixels.data() + (size_t)s->rowsIn * (size_t)s->dim.width * 3;
    if (s->input == PIM_INPUT_YCC) {
        for (int x = 0; x < s->dim.width; ++x) pdpim::YccToRgb(row + x * 3, dst + x * 3);
    } else {
        for (int i = 0; i < s->dim.width * 3; ++i) dst[i] = row[i];
    }
    ++s->rowsIn;
    return PIM_OK;
}

int PimEndInput(PIMHANDLE handle) {
    PimSession* s = Session(handle);
    if (!s) return PIM_ERR_PARAM;
    if (!s->inputOpen) return PIM_ERR_INPUT;
    // The pass closes even when rows are missing. corrected then stays false, and the caller has
    // to start again with PimBeginInput.
    s->inputOpen = false;
    if (s->rowsIn != s->dim.height) return PIM_ERR_INCOMPLETE;
    pdpim::CorrectImage(s->pixels.data(), s->dim.width, s->dim.height, s->params, s->mode == PIM_MODE_FULL);
    s->corrected = true;
    return PIM_OK;
}

int PimBeginOutput(PIMHANDLE handle, const PimDimension* dim, int quality) {
    PimSession* s = Session(handle);
    if (!s || !dim) return PIM_ERR_PARAM;
    if (!ValidQuality(quality)) return PIM_ERR_CODE;
    // There is no scaling, so the output size must equal the input size. corrected stays set after
    // an output pass, which lets the same picture be handed out again.
    if (!s->corrected || s->outputOpen || dim->width != s->dim.width || dim->height != s->dim.height)
        return PIM_ERR_OUTPUT;
    s->outputOpen = true;
    s->rowsOut = 0;
    s->rowsReady = 0;
    return PIM_OK;
}

int PimRowsReady(PIMHANDLE handle, const uint8_t* inputRow) {
    PimSession* s = Session(handle);
    if (!s) return PIM_ERR_PARAM;
    if (!s->outputOpen) return PIM_ERR_OUTPUT;
    // The whole picture was corrected at the end of the input pass: each input
    // row releases the output row of the same place.
    int left = s->dim.height - s->rowsOut - s->rowsReady;
    // With a height of 3, three calls answer 1 and the fourth 0, whether or not rows are fetched
    // in between, since PimGetRow only moves a row from rowsReady to rowsOut.
    int n = left > 0 ? 1 : 0;
    s->rowsReady += n;
    return n;
}

int PimGetRow(PIMHANDLE handle, uint8_t* row) {
    PimSession* s = Session(handle);
    if (!s || !row) return PIM_ERR_PARAM;
    if (!s->outputOpen) return PIM_ERR_OUTPUT;
    // Each fetch uses up one release made by PimRowsReady, which also keeps src within the
    // picture.
    if (s->rowsReady <= 0) return PIM_ERR_NOROW;
    const uint8_t* src = s->pixels.data() + (size_t)s->rowsOut * (size_t)s->dim.width * 3;
    for (int i = 0; i < s->dim.width * 3; ++i) row[i] = src[i];
    ++s->rowsOut;
    --s->rowsReady;
    return PIM_OK;
}

int PimEndOutput(PIMHANDLE handle) {
    PimSession* s = Session(handle);
    if (!s) return PIM_ERR_PARAM;
    if (!s->outputOpen) return PIM_ERR_OUTPUT;
    s->outputOpen = false;
    return s->rowsOut == s->dim.height ? PIM_OK : PIM_ERR_INCOMPLETE;
}

}  // extern "C"
