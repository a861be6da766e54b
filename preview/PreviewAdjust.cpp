// The preview window's adjustment: the blocks of the three modes, the mode
// controls, whether the settings equal the file's own, the automatic values,
// and what a newly displayed image goes through before it is shown (the
// clipping overlay, the histogram's recount).
#include "PreviewWindow.h"

#include <math.h>
#include <string.h>
#include <vector>

#include "AdjustPanel.h"
#include "CustomSettings.h"
#include "FileUtils.h"
#include "ImageObject.h"
#include "ImageProperties.h"
#include "KroUI.h"
#include "PreviewWindowManager.h"
#include "RawDevelop.h"
#include "ResourceIds.h"
#include "Resources.h"
#include "Viewpane.h"

namespace {

const int kStrOrdinaryModeText = 101;
const int kStrOrdinaryAsShotMenu = 102;
const int kStrRawModeText = 103;
const int kStrRawAsShotMenu = 104;

// The overlay's colour of one pixel (bytes B, G, R); 0 keeps the pixel.
int ClipColour(int r, int g, int b, int shadow, int highlight, uint8_t out[3]) {
    // The weighted brightness is cut to a whole number before the test: (10, 20, 30) gives 3 + 11
    // + 4.5 = 18.5, so 18, which a shadow threshold of 19 marks and one of 18 leaves alone.
    const int l = (int)(0.3 * r + 0.55 * g + 0.15 * b);
    // Shadow wins over highlight: pure blue (0, 0, 255) has brightness 38, so with a shadow
    // threshold of 40 it is painted as shadow although its blue channel is full.
    if (l < shadow) {
        out[0] = 255, out[1] = 130, out[2] = 100;
        return 1;
    }
    if (r >= highlight || g >= highlight || b >= highlight) {
        out[0] = 0, out[1] = 0, out[2] = 220;
        return 1;
    }
    return 0;
}

}  // namespace

// ---------------------------------------------------------------------------
// Modes

void CPreviewWindow::SetAdjustMode(int mode, int updatePanel) {
    // mode indexes radios below, so the range check has to come first; a mode outside it leaves
    // everything as it was. This only switches the mode and the controls: a caller that wants the
    // picture to follow calls StartRerender, as OnAdjustModeRadio does.
    if (mode < ADJUST_AS_SHOT || mode > ADJUST_CUSTOM) return;
    m_AdjustMode = mode;
    static const char* const radios[] = {"rado_1", "rado_2", "rado_3"};
    if (KROOBJ r = Control(radios[mode])) KroCall(r, KRO_CHECK_RADIO, 1);
    EnableControl("comb_custom", mode == ADJUST_CUSTOM && GetCustomCount() >= 2);
    if (updatePanel) RefreshAdjustPanel();
}

void CPreviewWindow::OnAdjustModeRadio(const char* radioName) {
    if (!radioName) return;
    int mode = -1;
    if (!lstrcmpiA(radioName, "rado_1")) mode = ADJUST_AS_SHOT;
    else if (!lstrcmpiA(radioName, "rado_2")) mode = ADJUST_AUTO;
    else if (!lstrcmpiA(radioName, "rado_3")) mode = ADJUST_CUSTOM;
    if (mode < 0) return;
    SetAdjustMode(mode, 1);
    UpdateModeControls();
    StartRerender(0);
}

int CPreviewWindow::AdjustModeHandler(KROOBJ, int event, intptr_t data, void* context) {
    CPreviewWindow* self = (CPreviewWindow*)context;
    if (!self || event != KRO_EV_RADIO_CHOSEN || !data) return 0;
    self->OnAdjustModeRadio((const char*)data);
    return 1;
}

// ---------------------------------------------------------------------------
// Blocks

int CPreviewWindow::GetAdjustSettings(int mode, AdjustSettings* out) const {
    // Fills out with the block of mode, which need not be the current one. Mostly these are the
    // window's own blocks, but the as-shot values of a raw file are read from the shown image each
    // time. After a 0 for such a file out may already be overwritten, so it must not be used.
    if (!out) return 0;
    // The overlay carries no session: the picture under it does.
    KROOBJ shown = m_CleanImage ? m_CleanImage : m_DisplayedImage;
    switch (mode) {
    case ADJUST_AS_SHOT:
        if (m_Raw) {
            if (!shown) return 0;
            *out = MakeNeutralAdjustSettings();
            out->Mode = ADJUST_AS_SHOT;
            if (!CImageObject::GetRawAdjustments(shown, out)) return 0;
            SanitizeAdjustValues(out);
        } else {
            *out = m_AsShot;
        }
        break;
    case ADJUST_AUTO: *out = m_Auto; break;
    case ADJUST_CUSTOM: *out = m_Custom; break;
    default: return 0;
    }
    out->Mode = mode;
    // In all three modes a raw image's own white balance index replaces the stored one; the
    // block's value is kept when the image gives none.
    if (m_Raw && shown) {
        int index = out->WhiteBalance;
        if (CImageObject::GetWhiteBalanceIndex(shown, &index, 0)) out->WhiteBalance = index;
    }
    return 1;
}

// Takes a block in one of two ways. A custom block whose change mask is exactly the white balance
// updates just that choice in m_Custom and hands it to the images; any other block replaces the
// whole stored block of its mode. Neither way renders, and a block with an unknown mode is
// dropped.
void CPreviewWindow::StoreAdjustSettings(const AdjustSettings* block, int writeFlag) {
    if (!block) return;
    if (block->Mode == ADJUST_CUSTOM && block->ChangeMask == ADJUST_CHANGE_WHITE_BALANCE) {
        m_Custom.Mode = ADJUST_CUSTOM;
        m_Custom.ChangeMask = ADJUST_CHANGE_WHITE_BALANCE;
        m_Custom.WhiteBalance = block->WhiteBalance;
        if (!m_Raw) return;
        KROOBJ shown = m_CleanImage ? m_CleanImage : m_DisplayedImage;
        if (shown) CImageObject::SetWhiteBalance(shown, block->WhiteBalance, 0);
        if (m_DisplayedImage && m_DisplayedImage != shown) CImageObject::SetWhiteBalance(m_DisplayedImage, block->WhiteBalance, 0);
        if (m_SourceImage && m_SourceImage != shown) {
            // A locked (read-only) or vanished file is not written: the choice
            // stays in the window.
            const int write = writeFlag && m_Path[0] && IsFileWritable(m_Path) &&
                              !(GetFileAttributesA(m_Path) & FILE_ATTRIBUTE_READONLY);
            // For a vanished file GetFileAttributesA returns INVALID_FILE_ATTRIBUTES, whose bits
            // are all set, so the read-only test stops the write in that case too.
            CImageObject::SetWhiteBalance(m_SourceImage, block->WhiteBalance, write);
        }
        // The index is read back from the image, so m_Custom holds what the image reports rather
        // than what was asked for.
        int index = m_Custom.WhiteBalance;
        if (shown && CImageObject::GetWhiteBalanceIndex(shown, &index, 0)) m_Custom.WhiteBalance = index;
        RefreshInfoWindow();
        return;
    }
    AdjustSettings copy = *block;
    SanitizeAdjustValues(&copy);
    switch (block->Mode) {
    case ADJUST_AS_SHOT: m_AsShot = copy; break;
    case ADJUST_AUTO: m_Auto = copy; break;
    case ADJUST_CUSTOM: m_Custom = copy; break;
    default: break;
    }
}

int CPreviewWindow::SettingsDiffer(const AdjustSettings* a, const AdjustSettings* b) {
    if (!a || !b) return 1;
    for (int i = 0; i < ADJUST_VALUE_COUNT; ++i) {
        const double d = GetAdjustValue(*a, i) - GetAdjustValue(*b, i);
        // A NaN never counts as equal.
        if (!(fabs(d) <= ADJUST_EQUAL_TOLERANCE)) return 1;
    }
    return 0;
}

// Also 0 when the as-shot values cannot be read, for instance for a raw file without an image, so
// 0 does not prove that the values differ.
int CPreviewWindow::EqualsAsShot(const AdjustSettings* block) const {
    AdjustSettings asShot;
    if (!block || !GetAdjustSettings(ADJUST_AS_SHOT, &asShot)) return 0;
    return SettingsDiffer(block, &asShot) ? 0 : 1;
}

void CPreviewWindow::SetSettingsEqual(int flag) {
    m_SettingsEqual = flag ? 1 : 0;
    const int writable = m_DisplayedImage ? IsShownFileWritable() : 1;
    const int on = !m_SettingsEqual && writable;
    EnableControl(m_Raw ? "butn_savesettimg" : "Btn_SaveFile", on);
}

void CPreviewWindow::UpdateSettingsEqual() {
    AdjustSettings block;
    int flag = GetAdjustSettings(m_AdjustMode, &block) ? EqualsAsShot(&block) : 0;
    // A turn counts as a change for ordinary files only: 90 and -90 leave a remainder, while 360
    // leaves 0 and the comparison stands.
    if (!m_Raw && m_Rotation % 360 != 0) flag = 0;
    SetSettingsEqual(flag);
    // The panel's own save button follows the same state.
    if (m_Panel) m_Panel->EnableSaveButton(IsSameAsFile());
}

int CPreviewWindow::IsSameAsFile() const {
    // In as-shot mode the values are the file's own by definition, so rotation alone decides, and
    // for a raw file not even that. The other modes rely on the flag that SetSettingsEqual last
    // stored.
    if (m_AdjustMode == ADJUST_AS_SHOT) return m_Raw || m_Rotation % 360 == 0 ? 1 : 0;
    return m_DisplayedImage ? m_SettingsEqual : 0;
}

// Rebuilds m_Auto from neutral values, which therefore remain when nothing can be computed. A raw
// file takes the values from its image; an ordinary one has m_WorkImage analysed, and image itself
// then only has to be usable.
void CPreviewWindow::ComputeAutoSettings(KROOBJ image) {
    AdjustSettings a = MakeNeutralAdjustSettings();
    a.Mode = ADJUST_AUTO;
    if (m_Raw) {
        // Mode is ADJUST_AUTO going into the call, where GetAdjustSettings passes ADJUST_AS_SHOT,
        // and is set again below so that m_Auto keeps it whatever the call left there.
        // m_RawAutoKnown is set on success only, so SetViewImage tries again with the next image.
        if (image && CImageObject::GetRawAdjustments(image, &a)) {
            SanitizeAdjustValues(&a);
            m_RawAutoKnown = 1;
        }
        a.Mode = ADJUST_AUTO;
    } else if (IsImageUsable(image) && m_WorkImage && m_WorkWidth > 0 && m_WorkHeight > 0) {
        ProcessSettings s;
        memset(&s, 0, sizeof s);
        s.GainR = s.GainG = s.GainB = 1.0;
        if (AutoAdjustImage(m_WorkImage, m_WorkWidth, m_WorkHeight, &s)) {
            a.Exposure = s.Exposure;
            a.Blackness = s.Blackness;
            a.Contrast = s.Contrast;
            a.Highlight = s.Highlight;
            a.Saturation = s.Saturation;
            a.ColorAdjustR = s.GainR;
            a.ColorAdjustG = s.GainG;
            a.ColorAdjustB = s.GainB;
            SanitizeAdjustValues(&a);
        }
        a.Rotation = m_Rotation;
        // Remembered even when the analysis failed: SetViewImage compares it with m_WorkImage and
        // skips a work image already tried.
        m_AutoWorkImage = m_WorkImage;
    }
    m_Auto = a;
}

// ---------------------------------------------------------------------------
// Mode controls for the shown file

void CPreviewWindow::UpdateModeControls() {
    if (!m_Form) return;
    if (KROOBJ b = Control("butn_savesettimg")) KroCall(b, KRO_SHOW, m_Raw ? 1 : 0);
    if (KROOBJ b = Control("Btn_SaveFile")) KroCall(b, KRO_SHOW, m_Raw ? 0 : 1);
    if (KROOBJ v = Control("view_5")) {
        const char* text = GetResString(m_Raw ? kStrRawModeText : kStrOrdinaryModeText);
        if (text && text[0]) KroCall(v, KRO_SET_TEXT, (intptr_t)text);
    }
    SetMenuText(m_Menu, ID_MODE_AS_SHOT, m_Raw ? kStrRawAsShotMenu : kStrOrdinaryAsShotMenu);
    static const char* const radios[] = {"rado_1", "rado_2", "rado_3"};
    if (m_AdjustMode >= ADJUST_AS_SHOT && m_AdjustMode <= ADJUST_CUSTOM)
        if (KROOBJ r = Control(radios[m_AdjustMode])) KroCall(r, KRO_CHECK_RADIO, 1);
    const int usable = m_RenderAllowed && IsImageUsable(m_DisplayedImage);
    EnableControl("cata_18", usable);
    EnableControl("radg_adjustmode", usable);
    EnableControl("comb_custom", m_AdjustMode == ADJUST_CUSTOM && m_Raw && GetCustomCount() >= 2);
    // Both save buttons go off first. In as-shot mode the settings equal the file unless the
    // picture is turned; in another mode, which gets here when rendering is not allowed, the flag
    // keeps its earlier value.
    if (m_AdjustMode == ADJUST_AS_SHOT || !m_RenderAllowed) {
        EnableControl("butn_savesettimg", 0);
        EnableControl("Btn_SaveFile", 0);
        m_SettingsEqual = m_AdjustMode == ADJUST_AS_SHOT ? 1 : m_SettingsEqual;
        if (m_AdjustMode == ADJUST_AS_SHOT && !m_Raw && m_Rotation % 360 != 0 && m_RenderAllowed) {
            // A turned ordinary picture differs from its file: it can be saved.
            m_SettingsEqual = 0;
            EnableControl("Btn_SaveFile", IsShownFileWritable());
        }
        return;
    }
    AdjustSettings block;
    int flag = GetAdjustSettings(m_AdjustMode, &block) ? EqualsAsShot(&block) : 0;
    if (!m_Raw && m_Rotation % 360 != 0) flag = 0;
    SetSettingsEqual(flag);
}

// ---------------------------------------------------------------------------
// Clipping warning

void CPreviewWindow::SetClippingWarning(int on, int shadow, int highlight) {
    // Only stores the values; the picture changes when ToggleClippingOverlay or SetViewImage next
    // builds an overlay. The limits are held to 0..255: 300 becomes 255, which still marks full
    // channels, and a shadow limit of -5 becomes 0, which marks nothing.
    m_ClipWarning = on ? 1 : 0;
    m_ClipShadow = shadow < 0 ? 0 : shadow > 255 ? 255 : shadow;
    m_ClipHighlight = highlight < 0 ? 0 : highlight > 255 ? 255 : highlight;
}

void CPreviewWindow::GetClippingWarning(int* on, int* shadow, int* highlight) const {
    if (on) *on = m_ClipWarning;
    if (shadow) *shadow = m_ClipShadow;
    if (highlight) *highlight = m_ClipHighlight;
}

KROOBJ CPreviewWindow::MakeClippingOverlay(KROOBJ image) const {
    return MakeClippingOverlay(image, m_ClipShadow, m_ClipHighlight);
}

// Returns a new image the caller has to release, or 0 when the layer cannot be read, has another
// depth than 24 or 48 bits, or memory runs out. The layer's pixels are copied, marked and written
// into a fresh raster.
KROOBJ CPreviewWindow::MakeClippingOverlay(KROOBJ image, int shadow, int highlight) {
    if (!image) return 0;
    KROOBJ layer = (KROOBJ)KroCall(image, KRO_IMAGE_GET_LAYER, 1);
    if (!layer) return 0;
    const int depth = (int)KroCall(layer, KRO_RASTER_GET_BIT_DEPTH);
    if (depth != 24 && depth != 48) return 0;
    KroRect bounds = {0, 0, 0, 0};
    if (!KroCall(layer, KRO_RASTER_GET_BOUNDS, (intptr_t)&bounds)) return 0;
    const int w = bounds.Right - bounds.Left, h = bounds.Bottom - bounds.Top;
    if (w <= 0 || h <= 0) return 0;
    const int bytes = depth / 8;
    // Rows are padded to a multiple of 4 bytes: 5 pixels of 24 bits take 15 bytes and a stride of
    // 16.
    const size_t stride = ((size_t)w * bytes + 3) & ~(size_t)3;
    std::vector<uint8_t> pixels;
    try {
        pixels.resize(stride * (size_t)h);
    } catch (...) {
        return 0;
    }
    PixelBufferDesc desc = {1, pixels.data(), bounds.Left, bounds.Top, bounds.Right, bounds.Bottom, depth, (int32_t)stride};
    if (!KroCall(layer, KRO_RASTER_READ, (intptr_t)&desc)) return 0;
    for (int y = 0; y < h; ++y) {
        uint8_t* row = pixels.data() + stride * (size_t)y;
        for (int x = 0; x < w; ++x) {
            uint8_t* p = row + (size_t)x * bytes;
            // 48 bits: the high byte of each little-endian 16-bit sample.
            const int b = depth == 24 ? p[0] : p[1];
            const int g = depth == 24 ? p[1] : p[3];
            const int r = depth == 24 ? p[2] : p[5];
            uint8_t c[3];
            if (!ClipColour(r, g, b, shadow, highlight, c)) continue;
            if (depth == 24) {
                p[0] = c[0], p[1] = c[1], p[2] = c[2];
            } else {
                // Both bytes of a sample get the same value, which spreads 0..255 over the full
                // 16-bit range: 130 becomes 130 * 257 = 33410 and 255 becomes 65535.
                p[0] = p[1] = c[0];
                p[2] = p[3] = c[1];
                p[4] = p[5] = c[2];
            }
        }
    }
    KROOBJ raster = Kro0CreateObj(KRO_CLASS_RASTER);
    if (!raster) return 0;
    int ok = KroCall(raster, KRO_RASTER_SET_BIT_DEPTH, depth) && KroCall(raster, KRO_RASTER_SET_BOUNDS, (intptr_t)&bounds) &&
             KroCall(raster, KRO_RASTER_WRITE, (intptr_t)&desc);
    KROOBJ overlay = ok ? Kro0CreateObj(KRO_CLASS_BASE_IMAGE) : 0;
    if (overlay) {
        KroSize one = {1, 1};
        KroCall(overlay, KRO_IMAGE_SET_INFO, (intptr_t)&one);
        KroCall(overlay, KRO_IMAGE_LINK, (intptr_t)image);
        KroSize size = {0, 0};
        KroCall(image, KRO_IMAGE_GET_INFO, (intptr_t)&size);
        KroCall(overlay, KRO_IMAGE_SET_INFO, (intptr_t)&size);
        KroCall(overlay, KRO_IMAGE_SET_BIT_DEPTH, depth);
        if (!KroCall(overlay, KRO_IMAGE_SET_LAYER, 1, (intptr_t)raster)) {
            Kro0Release(overlay);
            overlay = 0;
        }
    }
    // Released whether or not the overlay was made, so no return may be added between its creation
    // and this line.
    Kro0Release(raster);
    return overlay;
}

// The state to keep: with an overlay displayed, m_CleanImage holds the picture under it; otherwise
// it is 0. Nothing happens while a render thread or job exists. With the warning on, a call also
// rebuilds an existing overlay, so moved thresholds take effect.
void CPreviewWindow::ToggleClippingOverlay() {
    if (m_RenderThread || m_RenderJob || !m_DisplayedImage) return;
    // The view lets go of its image before that image may be released below.
    if (m_View) KroCall(m_View, KRO_VIEW_SET_IMAGE, 0);
    if (m_ClipWarning) {
        if (m_CleanImage) {
            Kro0Release(m_DisplayedImage);   // the old overlay
            m_DisplayedImage = 0;
        } else {
            m_CleanImage = m_DisplayedImage;
            m_DisplayedImage = 0;
        }
        m_DisplayedImage = MakeClippingOverlay(m_CleanImage);
        if (!m_DisplayedImage) {
            m_DisplayedImage = m_CleanImage;
            m_CleanImage = 0;
        }
    } else if (m_CleanImage) {
        Kro0Release(m_DisplayedImage);
        m_DisplayedImage = m_CleanImage;
        m_CleanImage = 0;
    }
    if (m_View) {
        KroCall(m_View, KRO_VIEW_SET_IMAGE, (intptr_t)m_DisplayedImage);
        KroCall(m_View, KRO_VIEW_REDRAW);
    }
}

// ---------------------------------------------------------------------------
// A newly displayed image

void CPreviewWindow::SetViewImage(KROOBJ image, int fit) {
    // The caller has just made image the displayed image: an overlay of the
    // previous one is gone with it, the picture under it is let go here.
    if (m_CleanImage && m_CleanImage != image) Kro0Release(m_CleanImage);
    m_CleanImage = 0;
    if (image && m_Raw && (!m_RawAutoKnown || m_AdjustMode == ADJUST_AUTO)) ComputeAutoSettings(image);
    else if (image && m_WorkImage && m_WorkImage != m_AutoWorkImage) ComputeAutoSettings(image);
    if (m_ClipWarning && image && image == m_DisplayedImage) {
        if (KROOBJ overlay = MakeClippingOverlay(image)) {
            // From here on the caller's image lives in m_CleanImage and m_DisplayedImage is the
            // overlay, so a caller must read m_DisplayedImage again after this call.
            m_CleanImage = image;
            m_DisplayedImage = overlay;
            image = overlay;
        }
    }
    InvalidatePanelHistogram();
    if (!m_View) return;
    KroCall(m_View, KRO_VIEW_SET_IMAGE, (intptr_t)image);
    KroCall(m_View, KRO_VIEW_SET_FIT, fit ? 1 : 0, 0);
    KroCall(m_View, KRO_VIEW_REDRAW);
}
