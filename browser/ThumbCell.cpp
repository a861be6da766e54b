// One thumbnail cell: its template copy, its image and the layout of its
// controls for the list's view mode.
#include "ThumbCell.h"

#include "ImageObject.h"
#include "ImageProperties.h"
#include "KroUI.h"
#include "ThumbList.h"

#include <ctype.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <utility>

namespace {

// Cell heights and image areas of the view modes 0..4.
const int kCellHeight[CThumbList::VIEW_MODE_COUNT] = {60, 124, 254, 384, 134};
// Side of the square box the picture is scaled into, by mode. Each stays below the cell height of
// the same mode, which LayoutControls relies on for the room around the picture.
const int kAreaSize[CThumbList::VIEW_MODE_COUNT] = {52, 82, 192, 322, 82};

// Background state index of "cata_113" in the larger modes and in the detail view.
const int kStateLarge = 5;
const int kStateDetail = 2;

// A mode out of range falls back to 0, so that the table lookups stay within their bounds.
int ClampMode(int mode) { return mode >= 0 && mode < CThumbList::VIEW_MODE_COUNT ? mode : 0; }

// 1536 gives "1.5 KB". GetSizeText reads the unit back from the last two letters, so a change of
// the units here has to be made there as well.
void FormatFileSize(unsigned long long size, char* out, size_t cap) {
    if (size < 1024) snprintf(out, cap, "%d B", (int)size);
    else if (size < 1048576) snprintf(out, cap, "%.1f KB", (double)size / 1024.0);
    else snprintf(out, cap, "%.2f MB", (double)size / 1048576.0);
}

}  // namespace

int CThumbCell::CellHeightOfMode(int mode) { return kCellHeight[ClampMode(mode)]; }

void CThumbCell::ImageAreaOfMode(int mode, int* width, int* height) {
    int s = kAreaSize[ClampMode(mode)];
    if (width) *width = s;
    if (height) *height = s;
}

namespace {

// Entry i names the control that Find stores in C[i], so the order must follow the enumeration of
// CThumbCellControls.
const char* const kControlNames[CThumbCellControls::COUNT] = {
    "Viewpane1", "cata_k7r", "cata_jpeg", "cata_tiff", "cata_116", "butn_Close1", "butn_Close11", "cata_1161",
    "butn_Close13", "butn_Close111", "butn_Close12", "butn_Close121", "view_22", "cata_111", "cata_1114",
    "cata_1117", "cata_1110", "cata_1111", "cata_12", "cata_114", "cata_118", "cata_113", "cata_119",
    "cata_1115", "view_21"};
const char* const kTextNames[CThumbCellControls::TEXT_COUNT] = {
    "view_21", "view_22", "view_23", "view_24", "view_25", "view_26",
    "view_27", "view_28", "view_29", "view_30", "view_31"};
// Indexes into kTextNames and the Text arrays: T21 is 0 and stands for "view_21", so both lists
// must keep the same order.
enum { T21, T22, T23, T24, T25, T26, T27, T28, T29, T30, T31 };

// The controls whose shown flag the cell sets.
const int kShownControls[] = {
    CThumbCellControls::VIEW, CThumbCellControls::PLACE_K7R, CThumbCellControls::PLACE_JPEG,
    CThumbCellControls::PLACE_TIFF, CThumbCellControls::FRAME_LAND, CThumbCellControls::LOCK_LAND,
    CThumbCellControls::MARK_LAND, CThumbCellControls::FRAME_PORT, CThumbCellControls::LOCK_PORT,
    CThumbCellControls::MARK_PORT, CThumbCellControls::GROUP_111, CThumbCellControls::GROUP_1117,
    CThumbCellControls::HIGHLIGHT, CThumbCellControls::BADGE, CThumbCellControls::DETAIL};

KROOBJ FindIn(KROOBJ root, const char* name) {
    return root ? (KROOBJ)KroCall(root, KRO_FIND_CHILD, 1, (intptr_t)name) : 0;
}

// The colour goes to the event sink of the badge's owner; if any link of that chain is absent,
// nothing is posted.
void PostColour(KROOBJ badge, uint32_t rgb) {
    if (!badge) return;
    KROOBJ owner = (KROOBJ)KroCall(badge, KRO_GET_OWNER);
    KROOBJ sink = owner ? (KROOBJ)KroCall(owner, KRO_GET_EVENT_SINK) : 0;
    if (!sink) return;
    int32_t colour = (int32_t)rgb;  // 0xRRGGBB, read when the notification is posted
    KroNotify record = {(int32_t)sizeof(KroNotify), 0x3FFFFFFF, 0x3FFFFFFF, KRO_NOTIFY_BACKGROUND, &colour, {0, 0}};
    KroCall(sink, KRO_POST_NOTIFY, (intptr_t)&record);
}

}  // namespace

// A name that is not found leaves 0 in its slot, which is why the writers test each control before
// using it.
void CThumbCellControls::Find(KROOBJ root) {
    Root = root;
    for (int i = 0; i < COUNT; i++) C[i] = FindIn(root, kControlNames[i]);
    for (int i = 0; i < TEXT_COUNT; i++) Text[i] = FindIn(root, kTextNames[i]);
}

// Builds the record that later writes are compared with. Positions and sizes start as UNSET
// because they are not read from the template: they count as known once the cell has written them.
void CThumbCellLook::Read(const CThumbCellControls& c) {
    for (int i = 0; i < CThumbCellControls::COUNT; i++) {
        Shown[i] = -1;
        Pos[i].A = Pos[i].B = UNSET;
        Size[i].A = Size[i].B = UNSET;
    }
    // The copy is not in any window yet: what is visible now is what the
    // template shows. A control inside a hidden group is made hidden itself,
    // so that its flag alone says what it shows once the group is shown.
    for (int i : kShownControls) {
        // A control that is absent keeps -1, which SyncDisplay takes as nothing to copy.
        if (!c.C[i]) continue;
        int on = KroCall(c.C[i], KRO_IS_VISIBLE) ? 1 : 0;
        KroCall(c.C[i], KRO_SHOW, on);
        Shown[i] = (signed char)on;
    }
    KroContainerState st = {0, 0, 0, 0};
    if (c.C[CThumbCellControls::STATE] && KroCall(c.C[CThumbCellControls::STATE], KRO_GET_CONTAINER_STATE, (intptr_t)&st))
        StateIndex = st.ImageIndex;
    // Negative means no colour has been posted yet; a 0xRRGGBB value can't be negative.
    Colour = -1;
}

// Takes over the reference to copy, which the destructor releases. The flags and texts found in
// the copy become the starting record, so that the first cell bound to it writes just what
// differs.
CThumbCellDisplay::CThumbCellDisplay(KROOBJ copy) : Copy(copy) {
    if (!Copy) return;
    KroCall(Copy, KRO_SET_EVENT_CALLBACK, 0, 0);
    Controls.Find(Copy);
    Look.Read(Controls);
    for (int i = 0; i < CThumbCellControls::TEXT_COUNT; i++) {
        char text[1024] = "";
        if (Controls.Text[i]) KroCall(Controls.Text[i], KRO_GET_TEXT, (intptr_t)sizeof text, (intptr_t)text);
        text[sizeof text - 1] = 0;
        Texts[i] = text;
    }
}

CThumbCellDisplay::~CThumbCellDisplay() {
    // Comes before the release, because Unbind still reaches the view control inside the copy.
    if (Cell) Cell->Unbind();
    Kro0Release(Copy);
    Copy = 0;
}

CThumbCell::CThumbCell(KROOBJ templateCopy) : m_TemplateCopy(templateCopy) {
    if (!m_TemplateCopy) return;
    KroCall(m_TemplateCopy, KRO_SET_EVENT_CALLBACK, 0, 0);
    m_Own.Find(m_TemplateCopy);
    m_Look.Read(m_Own);
}

CThumbCell::~CThumbCell() {
    // The display's view may still show m_Image, so it is detached before the image's reference is
    // given up.
    Unbind();
    Kro0Release(m_Image);
    m_Image = 0;
    Kro0Release(m_TemplateCopy);
    m_TemplateCopy = 0;
}

// Without a template or control the result is 0 and out is left as it was. A size above 0x7FFFFFFF
// is cut to that, and the last byte is forced to zero whatever the control wrote.
int CThumbCell::GetControlText(KROOBJ control, char* out, size_t size) const {
    if (!out || size == 0) return 0;
    if (!m_TemplateCopy || !control) return 0;
    out[0] = 0;
    KroCall(control, KRO_GET_TEXT, (intptr_t)(size > 0x7FFFFFFF ? 0x7FFFFFFF : size), (intptr_t)out);
    out[size - 1] = 0;
    return 1;
}

// ---------------------------------------------------------------------------
// The writes of the cell's state

void CThumbCell::Show(int control, int show) {
    KROOBJ c = m_Own.C[control];
    if (!c) return;
    // Brought to 0 or 1, since the records hold those values and the comparison with the display's
    // record below is by equality.
    show = show ? 1 : 0;
    KroCall(c, KRO_SHOW, show);
    m_Look.Shown[control] = (signed char)show;
    if (m_Display && m_Display->Look.Shown[control] != show) {
        if (KROOBJ d = m_Display->Controls.C[control]) KroCall(d, KRO_SHOW, show);
        m_Display->Look.Shown[control] = (signed char)show;
    }
}

// The cell's own record of what it showed or hid: the album and the window
// above the cell do not count, so a cell laid out while out of view (or its
// album hidden) comes out the same.
int CThumbCell::IsShown(int control) const {
    // A flag of -1, neither read nor set so far, counts as hidden.
    if (!m_Own.C[control]) return 0;
    return m_Look.Shown[control] > 0 ? 1 : 0;
}

void CThumbCell::Place(int control, int x, int y) {
    KROOBJ c = m_Own.C[control];
    if (!c) return;
    KroPoint p = {x, y};
    KroCall(c, KRO_SET_POSITION, (intptr_t)&p);
    // Recorded even when no display is bound, so that SyncDisplay can bring a later one to the
    // same place.
    m_Look.Pos[control] = {x, y};
    if (m_Display && (m_Display->Look.Pos[control].A != x || m_Display->Look.Pos[control].B != y)) {
        if (KROOBJ d = m_Display->Controls.C[control]) KroCall(d, KRO_SET_POSITION, (intptr_t)&p);
        // Updated even if the display lacks the control; otherwise the same difference would be
        // found again on each call.
        m_Display->Look.Pos[control] = {x, y};
    }
}

void CThumbCell::Resize(int control, int w, int h) {
    KROOBJ c = m_Own.C[control];
    if (!c) return;
    KroSize s = {w, h};
    KroCall(c, KRO_SET_SIZE, (intptr_t)&s);
    m_Look.Size[control] = {w, h};
    // The cell's own control is written on each call, the display's just when the size differs
    // from its record, which spares the window needless work.
    if (m_Display && (m_Display->Look.Size[control].A != w || m_Display->Look.Size[control].B != h)) {
        if (KROOBJ d = m_Display->Controls.C[control]) KroCall(d, KRO_SET_SIZE, (intptr_t)&s);
        m_Display->Look.Size[control] = {w, h};
    }
}

void CThumbCell::SetStateIndex(int index) {
    KROOBJ c = m_Own.C[K::STATE];
    if (!c) return;
    KroContainerState st = {0, 0, 0, 0};
    // The whole state is read first so that the fields other than ImageIndex are written back
    // unchanged. If the read fails, neither the record nor the display is touched.
    if (!KroCall(c, KRO_GET_CONTAINER_STATE, (intptr_t)&st)) return;
    st.ImageIndex = index;
    KroCall(c, KRO_SET_CONTAINER_STATE, (intptr_t)&st);
    m_Look.StateIndex = index;
    if (m_Display && m_Display->Look.StateIndex != index) {
        KROOBJ d = m_Display->Controls.C[K::STATE];
        KroContainerState ds = {0, 0, 0, 0};
        if (d && KroCall(d, KRO_GET_CONTAINER_STATE, (intptr_t)&ds)) {
            ds.ImageIndex = index;
            KroCall(d, KRO_SET_CONTAINER_STATE, (intptr_t)&ds);
        }
        m_Display->Look.StateIndex = index;
    }
}

void CThumbCell::SetText(int text, const char* value) {
    KROOBJ c = m_Own.Text[text];
    if (!value) value = "";
    if (c) KroCall(c, KRO_SET_TEXT, (intptr_t)value);
    // Compared by content with the display's last known text. The cell keeps no such record of its
    // own: SyncDisplay reads the texts back from the template's controls.
    if (m_Display && m_Display->Texts[text] != value) {
        if (KROOBJ d = m_Display->Controls.Text[text]) KroCall(d, KRO_SET_TEXT, (intptr_t)value);
        m_Display->Texts[text] = value;
    }
}

void CThumbCell::PostBadgeColor(uint32_t rgb) {
    if (!m_Own.C[K::BADGE]) return;
    PostColour(m_Own.C[K::BADGE], rgb);
    m_Look.Colour = (int32_t)rgb;
    // The cell's own badge gets each colour posted; the display's badge gets it when it differs
    // from the last one recorded there.
    if (m_Display && m_Display->Look.Colour != (int32_t)rgb) {
        PostColour(m_Display->Controls.C[K::BADGE], rgb);
        m_Display->Look.Colour = (int32_t)rgb;
    }
}

// ---------------------------------------------------------------------------
// Binding to a display

void CThumbCell::ShowPicture() {
    // The picture goes to the bound display's view and never to the template copy's, so an unbound
    // cell has nothing to do here.
    KROOBJ view = m_Display ? m_Display->Controls.C[K::VIEW] : 0;
    if (!view) return;
    // The display's view is set up once; each of these lays the view out
    // and invalidates its window again.
    if (!m_Display->ViewReady) {
        KroCall(view, KRO_VIEW_OPTION_4, 1);
        KroCall(view, KRO_VIEW_SET_FIT, 1);
        m_Display->ViewReady = true;
    }
    // A new image (or the same one with other pixels) is laid out and drawn anew.
    KroCall(view, KRO_VIEW_SET_IMAGE, m_Image ? (intptr_t)m_Image : 0);
}

// Brings a display that may have shown another cell to this cell's record, writing what differs. A
// value this cell has not recorded is skipped and stays as the display had it.
void CThumbCell::SyncDisplay() {
    CThumbCellDisplay* d = m_Display;
    if (!d) return;
    for (int i : kShownControls) {
        if (m_Look.Shown[i] < 0 || d->Look.Shown[i] == m_Look.Shown[i]) continue;
        if (d->Controls.C[i]) KroCall(d->Controls.C[i], KRO_SHOW, (intptr_t)m_Look.Shown[i]);
        d->Look.Shown[i] = m_Look.Shown[i];
    }
    for (int i = 0; i < K::COUNT; i++) {
        const CThumbCellLook::Pair& p = m_Look.Pos[i];
        // A alone tells whether the pair was ever written, as both halves are set together.
        if (p.A != CThumbCellLook::UNSET && (d->Look.Pos[i].A != p.A || d->Look.Pos[i].B != p.B)) {
            KroPoint at = {p.A, p.B};
            if (d->Controls.C[i]) KroCall(d->Controls.C[i], KRO_SET_POSITION, (intptr_t)&at);
            d->Look.Pos[i] = p;
        }
        const CThumbCellLook::Pair& s = m_Look.Size[i];
        if (s.A != CThumbCellLook::UNSET && (d->Look.Size[i].A != s.A || d->Look.Size[i].B != s.B)) {
            KroSize size = {s.A, s.B};
            if (d->Controls.C[i]) KroCall(d->Controls.C[i], KRO_SET_SIZE, (intptr_t)&size);
            d->Look.Size[i] = s;
        }
    }
    if (m_Look.StateIndex != CThumbCellLook::UNSET && d->Look.StateIndex != m_Look.StateIndex) {
        KroContainerState ds = {0, 0, 0, 0};
        KROOBJ c = d->Controls.C[K::STATE];
        if (c && KroCall(c, KRO_GET_CONTAINER_STATE, (intptr_t)&ds)) {
            ds.ImageIndex = m_Look.StateIndex;
            KroCall(c, KRO_SET_CONTAINER_STATE, (intptr_t)&ds);
        }
        d->Look.StateIndex = m_Look.StateIndex;
    }
    if (m_Look.Colour >= 0 && d->Look.Colour != m_Look.Colour) {
        PostColour(d->Controls.C[K::BADGE], (uint32_t)m_Look.Colour);
        d->Look.Colour = m_Look.Colour;
    }
    for (int i = 0; i < K::TEXT_COUNT; i++) {
        // Same buffer size and termination as in the display's constructor, so a long text is cut
        // at the same place on both sides and doesn't look changed.
        char text[1024] = "";
        if (m_Own.Text[i]) KroCall(m_Own.Text[i], KRO_GET_TEXT, (intptr_t)sizeof text, (intptr_t)text);
        text[sizeof text - 1] = 0;
        if (d->Texts[i] == text) continue;
        if (d->Controls.Text[i]) KroCall(d->Controls.Text[i], KRO_SET_TEXT, (intptr_t)text);
        d->Texts[i] = text;
    }
    // Needed on each sync, since Unbind emptied the view when the display left its previous cell.
    ShowPicture();
}

// Keeps the pairing one to one: this cell leaves its old display, and the new display's old cell
// is detached. A null display, or one without a copy, leaves the cell unbound.
void CThumbCell::Bind(CThumbCellDisplay* display) {
    if (display == m_Display) return;
    Unbind();
    if (!display || !display->Copy) return;
    if (display->Cell) display->Cell->Unbind();
    // Both pointers are set before the layout below, because the write methods reach the display
    // through m_Display.
    m_Display = display;
    display->Cell = this;
    // Laid out for the mode first (the writes reach the display), then
    // whatever else differs from what the display showed before.
    if (m_Owner && m_Owner->GetViewMode() != m_LaidOutMode) ApplyViewMode();
    SyncDisplay();
}

// May be called at any time, also twice. It clears both sides of the pairing and takes the picture
// off the view, but leaves the display's other controls and their record for the next cell to
// compare with.
void CThumbCell::Unbind() {
    CThumbCellDisplay* d = m_Display;
    if (!d) return;
    m_Display = nullptr;
    d->Cell = nullptr;
    if (KROOBJ view = d->Controls.C[K::VIEW]) KroCall(view, KRO_VIEW_SET_IMAGE, 0);
}

// ---------------------------------------------------------------------------

void CThumbCell::SetImage(KROOBJ image, int refresh, int redraw) {
    // The reference passes to the cell even when it has no controls, so that
    // the cell still answers for its file (and nothing leaks).
    if (image) m_IsRaw = CImageObject::GetFileType(image) == IMAGE_TYPE_K7R ? 1 : 0;
    KROOBJ view = m_Display ? m_Display->Controls.C[K::VIEW] : 0;
    // The view lets go of the old picture before its reference is released below.
    if (view) KroCall(view, KRO_VIEW_SET_IMAGE, 0);
    KROOBJ old = m_Image;
    m_Image = image;
    if (old && old != image) Kro0Release(old);
    // No view mode equals -1, so the next Bind lays the cell out again for the new picture's
    // proportions.
    m_LaidOutMode = -1;
    if (!m_TemplateCopy || !m_Own.C[K::VIEW]) return;
    // Comes before the test of the view, because the texts and flags are kept in the template copy
    // even while no display is bound.
    if (refresh) RefreshInfo();
    if (!view) return;
    if (m_Image) KroCall(view, KRO_VIEW_SET_IMAGE, (intptr_t)m_Image);
    KroCall(view, KRO_VIEW_OPTION_4, 1);
    if (redraw) KroCall(view, KRO_VIEW_REDRAW);
}

int CThumbCell::ShowPlaceholder(int show) {
    // The layout sizes the frame differently when the picture is hidden, so a layout made before
    // this switch no longer holds.
    m_LaidOutMode = -1;
    Show(K::VIEW, show ? 0 : 1);
    Show(K::GROUP_1117, show ? 1 : 0);
    // By now the picture and the placeholder group have already been switched; 0 just says that
    // the type controls could not be set.
    if (!m_Own.C[K::PLACE_JPEG] || !m_Own.C[K::PLACE_TIFF] || !m_Own.C[K::PLACE_K7R]) return 0;
    // The three flags compare one value with different types, so at most one of them is shown.
    int type = show ? GetFileType() : 0;
    Show(K::PLACE_JPEG, type == IMAGE_TYPE_JPEG);
    Show(K::PLACE_TIFF, type == IMAGE_TYPE_TIFF);
    Show(K::PLACE_K7R, type == IMAGE_TYPE_K7R);
    return 1;
}

void CThumbCell::RefreshInfo() {
    if (!m_Image) return;
    KroSize size = {0, 0};
    KroCall(m_Image, KRO_IMAGE_GET_INFO, (intptr_t)&size);
    // A square picture counts as landscape.
    int landscape = size.Width >= size.Height;
    Show(K::FRAME_LAND, landscape);
    Show(K::FRAME_PORT, !landscape);
    // A turn from one orientation to the other changes the frame and the offsets, so the recorded
    // layout is dropped.
    if (m_Portrait != !landscape) m_LaidOutMode = -1;
    m_Portrait = !landscape;

    if (m_Own.C[K::TYPE_LABEL]) {
        const char* label = nullptr;
        uint32_t colour = 0;  // 0xRRGGBB
        switch (GetFileType()) {
        case IMAGE_TYPE_JPEG: label = "JPG"; colour = 0x6AC578; break;
        case IMAGE_TYPE_TIFF: label = "TIF"; colour = 0xD4A184; break;
        case IMAGE_TYPE_K7R:  label = "K7R"; colour = 0x79AFC9; break;
        default: break;
        }
        // A type outside the three keeps the label and the badge colour as they were.
        if (label) {
            SetText(T22, label);
            PostBadgeColor(colour);
        }
    }

    char path[MAX_PATH];
    CImageObject::GetFilePath(m_Image, path, sizeof path);
    const char* slash = strrchr(path, '\\');
    // A path without a backslash is shown whole.
    SetText(T21, slash ? slash + 1 : path);

    int locked = IsLocked(), marked = IsMarked();
    // Each orientation has its own lock and mark controls; the pair of the present orientation is
    // written and the other is left alone.
    Show(landscape ? K::LOCK_LAND : K::LOCK_PORT, locked);
    Show(landscape ? K::MARK_LAND : K::MARK_PORT, marked);

    char date[64] = "", time[64] = "";
    if (!CImageObject::FormatDateTimeOriginal(m_Image, date, sizeof date, time, sizeof time)) date[0] = time[0] = 0;
    SetText(T23, date);
    SetText(T24, time);
    struct Formatter { int Text; int (*Fn)(KROOBJ, char*, size_t); };
    const Formatter formatters[] = {
        {T25, CImageObject::FormatFNumber},   {T26, CImageObject::FormatShutterSpeed},
        {T27, CImageObject::FormatIsoSpeed},  {T28, CImageObject::GetResolutionText},
        {T30, CImageObject::FormatFocalLength},
    };
    for (const Formatter& f : formatters) {
        char text[128] = "";
        // A formatter that fails gives an empty text, so that no value of the previous picture
        // stays behind.
        if (!f.Fn(m_Image, text, sizeof text)) text[0] = 0;
        SetText(f.Text, text);
    }

    char sizeText[32] = "";
    WIN32_FILE_ATTRIBUTE_DATA data;
    // The size is that of the file on disk at this moment; if it can't be read, the text becomes
    // empty.
    if (path[0] && GetFileAttributesExA(path, GetFileExInfoStandard, &data))
        FormatFileSize(((unsigned long long)data.nFileSizeHigh << 32) | data.nFileSizeLow, sizeText, sizeof sizeText);
    SetText(T29, sizeText);

    char program[64] = "";
    CImageObject::GetExposureProgramText(m_Image, program, sizeof program);
    char letter[2] = {0, 0};
    // The program is reduced to its first letter if that is A, M, P or S; a text starting with
    // anything else leaves the field empty.
    if (program[0] == 'A' || program[0] == 'M' || program[0] == 'P' || program[0] == 'S') letter[0] = program[0];
    SetText(T31, letter);
}

void CThumbCell::ApplyViewMode() {
    // Without an image or owner nothing is laid out and m_LaidOutMode stays, so a later Bind tries
    // again.
    if (!m_Image || !m_Owner || !m_Own.C[K::VIEW]) return;
    int mode = m_Owner->GetViewMode();
    if (mode == 0) {
        Show(K::BADGE, 0);
        Show(K::FRAME_LAND, 0);
        Show(K::FRAME_PORT, 0);
        Show(K::DETAIL, 0);
        Show(K::GROUP_111, 0);
    } else {
        // Mode 0 doesn't pass here and keeps the state index that was set last.
        SetStateIndex(mode == 4 ? kStateDetail : kStateLarge);
        Show(K::BADGE, 1);
        Show(K::FRAME_LAND, !m_Portrait);
        Show(K::FRAME_PORT, m_Portrait);
        Show(K::DETAIL, mode == 4);
        Show(K::GROUP_111, 1);
    }
    // Has to follow the flags above, because the layout asks IsShown about the frames and the name
    // row.
    LayoutControls(mode);
    m_LaidOutMode = mode;
    ShowPicture();
}

void CThumbCell::LayoutControls(int mode) {
    mode = ClampMode(mode);
    const int H = kCellHeight[mode];
    int AW = 0, AH = 0;
    ImageAreaOfMode(mode, &AW, &AH);
    const int pictureShown = IsShown(K::VIEW);
    int w = 0, hFrame = 0, h = 0;
    if (pictureShown) {
        KroSize is = {0, 0};
        // With no image both sides stay 0.
        if (m_Image) KroCall(m_Image, KRO_IMAGE_GET_INFO, (intptr_t)&is);
        long long iw = is.Width > 0 ? is.Width : 0, ih = is.Height > 0 ? is.Height : 0;
        long long num, den;
        // Compares the proportions by cross-multiplying, in 64 bits so that large pictures don't
        // overflow. In mode 1 a 6000 x 4000 picture is bound by the width, 82 / 6000, and comes
        // out 82 x 54. A picture smaller than the box is enlarged.
        if (iw * AH >= ih * AW) { num = AW; den = iw; }
        else { num = AH; den = ih; }
        // Reached with 0 when the picture has no size; the division then gives a 0 x 0 picture.
        if (den == 0) den = 1;
        w = (int)(num * iw / den);
        h = (int)(num * ih / den);
        // The picture and its frame take their sizes; the frame also holds the
        // room above and below the picture.
        Resize(K::VIEW, w, h);
        // Mode 0 has the frame hug the picture. In mode 1 a picture 54 high leaves 35 on each
        // side: (35 - 17) / 2 is 9, twice that plus 34 is 52, and the frame gets 124 - 52 = 72.
        hFrame = mode == 0 ? h : H - (2 * (((H - h) / 2 - 17) / 2) + 34);
        Resize(K::FRAME, w, hFrame);
    } else {
        // With the picture hidden the frame is a square: 46 in mode 0, and in mode 1 124 - (2 * 12
        // + 30) = 70.
        int s = mode == 0 ? 46 : H - (2 * (((H - 46) / 2 - 15) / 2) + 30);
        Resize(K::FRAME, s, s);
        w = hFrame = s;
    }
    // The frame is centred in a square of the cell's height, not in the cell's full width. For the
    // 82 x 72 frame in mode 1 that gives x = 21 and y = 26.
    const int x = (H - w) / 2, y = (H - hFrame) / 2;

    // The picture group: its horizontal offset from the layout; the template
    // keeps it at the frame's top, which is y.
    Place(K::GROUP_1110, x > 1 ? x : 1, y);

    const int portraitShown = IsShown(K::FRAME_PORT);
    // Beside a portrait frame the offset is about half of the room left of it: x = 35 gives (35 -
    // 15) / 2 - 1 = 9. A small x would turn negative, hence the clamp.
    int x2 = portraitShown ? (x - 15) / 2 - 1 : x;
    if (x2 < 0) x2 = 0;
    // The name row sits below the frame.
    Place(K::GROUP_111, 0, y + hFrame + 2);
    // Only the horizontal offset of the badge and name: its vertical one stays.
    if (m_Own.C[K::GROUP_1111]) {
        // The present position is read first because Place writes both coordinates.
        KroPoint p = {0, 0};
        KroCall(m_Own.C[K::GROUP_1111], KRO_GET_POSITION, (intptr_t)&p);
        Place(K::GROUP_1111, x2, p.Y);
    }

    int y2 = IsShown(K::FRAME_LAND) ? y - 15 : y;
    // In mode 0 the group moves close to the top edge: at 2 for a portrait, 9 above the picture
    // otherwise, so a picture at y = 13 gives 4.
    if (pictureShown && mode == 0) y2 = m_Portrait ? 2 : y2 - 9;
    if (y2 < 0) y2 = 0;
    Place(K::GROUP_1114, x2, y2);

    const int nameShown = IsShown(K::GROUP_111);
    // With the picture and the name row shown, this is measured from the image box and not from
    // the frame, so it doesn't vary with the picture's proportions: (124 - 82) / 2 - 15 = 6 in
    // mode 1.
    int y3 = pictureShown ? (nameShown ? (H - AH) / 2 - 15 : y) : (nameShown ? y - 15 : y);
    if (y3 < 0) y3 = 0;
    Place(K::GROUP_1117, x2, y3);

    // The highlight and the cell itself cover the album's slot (the
    // display's root takes the slot's size from the slot).
    int cw = 0, ch = 0;
    CThumbList::ItemSizeOfMode(mode, &cw, &ch);
    // The name gets the room left in the cell beside the badge, so that a
    // long one ends at the cell's edge (with dots) instead of running out.
    if (nameShown && m_Own.C[K::NAME] && m_Own.C[K::BADGE_BOX]) {
        KroSize badge = {0, 0}, name = {0, 0};
        KroCall(m_Own.C[K::BADGE_BOX], KRO_GET_PREFERRED_SIZE, (intptr_t)&badge);
        KroCall(m_Own.C[K::NAME], KRO_GET_PREFERRED_SIZE, (intptr_t)&name);
        // With a slot 140 wide, x2 at 21 and a badge of 30, the name gets 140 - 21 - 30 - 5 = 84.
        // A badge that fills the slot leaves a width of 0.
        int room = cw - x2 - badge.Width - 3 - 2;
        Resize(K::NAME, room > 0 ? room : 0, name.Height);
    }
    Resize(K::HIGHLIGHT, cw, ch);
    if (m_TemplateCopy) {
        KroSize s = {cw, ch};
        KroCall(m_TemplateCopy, KRO_SET_SIZE, (intptr_t)&s);
    }
}

// The flag lives in the cell's own record, so it outlasts a change of display.
int CThumbCell::IsHighlighted() const { return IsShown(K::HIGHLIGHT); }

void CThumbCell::ShowHighlight(int on) { Show(K::HIGHLIGHT, on); }

// This and the getters below read the template copy's controls, so they answer without a display,
// with the texts written last.
int CThumbCell::GetName(char* out, size_t size) const { return GetControlText(m_Own.Text[T21], out, size); }
int CThumbCell::GetDateText(char* out, size_t size) const { return GetControlText(m_Own.Text[T23], out, size); }
int CThumbCell::GetTimeText(char* out, size_t size) const { return GetControlText(m_Own.Text[T24], out, size); }
int CThumbCell::GetFNumberText(char* out, size_t size) const { return GetControlText(m_Own.Text[T25], out, size); }
int CThumbCell::GetShutterText(char* out, size_t size) const { return GetControlText(m_Own.Text[T26], out, size); }

int CThumbCell::GetResolutionText(char* out, size_t size) const {
    // Cleared up front, so that a missing control gives an empty text rather than an untouched
    // buffer.
    if (out && size) out[0] = 0;
    return GetControlText(m_Own.Text[T28], out, size);
}

// Turns the shown size back into bytes, with the rounding of the shown text: a file of 1500 bytes
// reads "1.5 KB" and comes back as "1536.00 B".
int CThumbCell::GetSizeText(char* out, size_t size) const {
    if (!out || size == 0) return 0;
    char text[1024] = "";
    if (!GetControlText(m_Own.Text[T29], text, sizeof text)) {
        out[0] = 0;
        return 0;
    }
    double value = atof(text);
    size_t n = strlen(text);
    if (n >= 2) {
        // A plain size such as "500 B" has a space before its last letter, matches neither unit
        // and keeps its value.
        char a = (char)toupper((unsigned char)text[n - 2]), b = (char)toupper((unsigned char)text[n - 1]);
        if (a == 'M' && b == 'B') value *= 1048576.0;
        else if (a == 'K' && b == 'B') value *= 1024.0;
    }
    snprintf(out, size, "%.2f B", value);
    return 1;
}

// 0 stands for no image as well as for a width that could not be read.
int CThumbCell::GetImageWidth() const {
    int32_t v = 0;
    if (!m_Image || !CImageObject::GetWidth(m_Image, &v, 0)) return 0;
    return v;
}

int CThumbCell::GetImageHeight() const {
    int32_t v = 0;
    if (!m_Image || !CImageObject::GetHeight(m_Image, &v, 0)) return 0;
    return v;
}

int CThumbCell::IsLocked() const { return m_Image ? CImageObject::IsReadOnly(m_Image) : 0; }
int CThumbCell::IsMarked() const { return m_Image ? (CImageObject::GetMark(m_Image) ? 1 : 0) : 0; }
int CThumbCell::GetFileType() const { return m_Image ? (int)KroCall(m_Image, KRO_IMAGE_GET_FILE_TYPE) : 0; }

// An index outside 0..4 reads as 0, which can't be told from a stored 0; SetValue reports such an
// index by returning 0.
int CThumbCell::GetValue(int index) const { return index >= 0 && index < 5 ? m_Values[index] : 0; }

int CThumbCell::SetValue(int index, int value) {
    if (index < 0 || index >= 5) return 0;
    m_Values[index] = value;
    return 1;
}
