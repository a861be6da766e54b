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
const int kAreaSize[CThumbList::VIEW_MODE_COUNT] = {52, 82, 192, 322, 82};

// Background state index of "cata_113" in the larger modes and in the detail view.
const int kStateLarge = 5;
const int kStateDetail = 2;

int ClampMode(int mode) { return mode >= 0 && mode < CThumbList::VIEW_MODE_COUNT ? mode : 0; }

void SetPosition(KROOBJ control, int x, int y) {
    if (!control) return;
    KroPoint p = {x, y};
    KroCall(control, KRO_SET_POSITION, (intptr_t)&p);
}

// A control's horizontal offset; its vertical offset stays where it is.
void SetHorizontalOffset(KROOBJ control, int x) {
    if (!control) return;
    KroPoint p = {0, 0};
    KroCall(control, KRO_GET_POSITION, (intptr_t)&p);
    p.X = x;
    KroCall(control, KRO_SET_POSITION, (intptr_t)&p);
}

void SetSize(KROOBJ control, int w, int h) {
    if (!control) return;
    KroSize s = {w, h};
    KroCall(control, KRO_SET_SIZE, (intptr_t)&s);
}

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

CThumbCell::CThumbCell(KROOBJ templateCopy) : m_TemplateCopy(templateCopy) {
    if (!m_TemplateCopy) return;
    KroCall(m_TemplateCopy, KRO_SET_EVENT_CALLBACK, 0, 0);
    m_View = Find("Viewpane1");
    m_PlaceK7r = Find("cata_k7r");
    m_PlaceJpeg = Find("cata_jpeg");
    m_PlaceTiff = Find("cata_tiff");
    m_FrameLandscape = Find("cata_116");
    m_LockLandscape = Find("butn_Close1");
    m_MarkLandscape = Find("butn_Close11");
    m_FramePortrait = Find("cata_1161");
    m_LockPortrait = Find("butn_Close13");
    m_MarkPortrait = Find("butn_Close111");
    m_Spare1 = Find("butn_Close12");
    m_Spare2 = Find("butn_Close121");
    m_TypeLabel = Find("view_22");
    m_Group111 = Find("cata_111");
    m_Group1114 = Find("cata_1114");
    m_Group1117 = Find("cata_1117");
    m_Group1110 = Find("cata_1110");
    m_Group1111 = Find("cata_1111");
    m_Highlight = Find("cata_12");
    m_Badge = Find("cata_114");
    m_Detail = Find("cata_118");
    m_State = Find("cata_113");
    m_Frame = Find("cata_119");
    // The copy is not in any window yet: what is visible now is what the template shows.
    for (KROOBJ c : {m_View, m_FrameLandscape, m_FramePortrait, m_Group111, m_Highlight}) Track(c);
}

CThumbCell::~CThumbCell() {
    if (m_View) KroCall(m_View, KRO_VIEW_SET_IMAGE, 0);
    Kro0Release(m_Image);
    m_Image = 0;
    Kro0Release(m_TemplateCopy);
    m_TemplateCopy = 0;
}

KROOBJ CThumbCell::Find(const char* name) const {
    if (!m_TemplateCopy) return 0;
    return (KROOBJ)KroCall(m_TemplateCopy, KRO_FIND_CHILD, 1, (intptr_t)name);
}

void CThumbCell::Show(KROOBJ control, int show) {
    if (!control) return;
    KroCall(control, KRO_SHOW, show ? 1 : 0);
    for (auto& f : m_Shown)
        if (f.first == control) f.second = show ? 1 : 0;
}

// The cell's own record of what it showed or hid: the album and the window
// above the cell do not count, so a cell laid out while its slot is scrolled
// away (or its album hidden) comes out the same.
int CThumbCell::IsShown(KROOBJ control) const {
    if (!control) return 0;
    for (const auto& f : m_Shown)
        if (f.first == control) return f.second;
    return KroCall(control, KRO_IS_VISIBLE) ? 1 : 0;
}

void CThumbCell::Track(KROOBJ control) {
    if (control) m_Shown.push_back({control, KroCall(control, KRO_IS_VISIBLE) ? 1 : 0});
}

int CThumbCell::GetControlText(KROOBJ control, char* out, size_t size) const {
    if (!out || size == 0) return 0;
    if (!m_TemplateCopy || !control) return 0;
    out[0] = 0;
    KroCall(control, KRO_GET_TEXT, (intptr_t)(size > 0x7FFFFFFF ? 0x7FFFFFFF : size), (intptr_t)out);
    out[size - 1] = 0;
    return 1;
}

void CThumbCell::SetControlText(const char* name, const char* text) {
    KROOBJ c = Find(name);
    if (c) KroCall(c, KRO_SET_TEXT, (intptr_t)(text ? text : ""));
}

void CThumbCell::SetImage(KROOBJ image, int refresh, int redraw) {
    // The reference passes to the cell even when it has no controls, so that
    // the cell still answers for its file (and nothing leaks).
    if (image) m_IsRaw = CImageObject::GetFileType(image) == IMAGE_TYPE_K7R ? 1 : 0;
    if (m_View) KroCall(m_View, KRO_VIEW_SET_IMAGE, 0);
    KROOBJ old = m_Image;
    m_Image = image;
    if (old && old != image) Kro0Release(old);
    if (!m_TemplateCopy || !m_View) return;
    if (refresh) RefreshInfo();
    if (m_Image) KroCall(m_View, KRO_VIEW_SET_IMAGE, (intptr_t)m_Image);
    KroCall(m_View, KRO_VIEW_OPTION_4, 1);
    if (redraw) KroCall(m_View, KRO_VIEW_REDRAW);
}

void CThumbCell::ShowInView(int shown) {
    if (!m_View) return;
    KroCall(m_View, KRO_VIEW_SET_IMAGE, shown && m_Image ? (intptr_t)m_Image : 0);
    if (shown) KroCall(m_View, KRO_VIEW_OPTION_4, 1);
}

int CThumbCell::ShowPlaceholder(int show) {
    if (m_View) Show(m_View, show ? 0 : 1);
    if (m_Group1117) Show(m_Group1117, show ? 1 : 0);
    if (!m_PlaceJpeg || !m_PlaceTiff || !m_PlaceK7r) return 0;
    int type = show ? GetFileType() : 0;
    Show(m_PlaceJpeg, type == IMAGE_TYPE_JPEG);
    Show(m_PlaceTiff, type == IMAGE_TYPE_TIFF);
    Show(m_PlaceK7r, type == IMAGE_TYPE_K7R);
    return 1;
}

void CThumbCell::PostBadgeColor(uint32_t rgb) {
    if (!m_Badge) return;
    KROOBJ owner = (KROOBJ)KroCall(m_Badge, KRO_GET_OWNER);
    KROOBJ sink = owner ? (KROOBJ)KroCall(owner, KRO_GET_EVENT_SINK) : 0;
    if (!sink) return;
    int32_t colour = (int32_t)rgb;  // 0xRRGGBB, read when the notification is posted
    KroNotify record = {(int32_t)sizeof(KroNotify), 0x3FFFFFFF, 0x3FFFFFFF, KRO_NOTIFY_BACKGROUND, &colour, {0, 0}};
    KroCall(sink, KRO_POST_NOTIFY, (intptr_t)&record);
}

void CThumbCell::RefreshInfo() {
    if (!m_Image) return;
    KroSize size = {0, 0};
    KroCall(m_Image, KRO_IMAGE_GET_INFO, (intptr_t)&size);
    int landscape = size.Width >= size.Height;
    Show(m_FrameLandscape, landscape);
    Show(m_FramePortrait, !landscape);
    m_Portrait = !landscape;

    if (m_TypeLabel) {
        const char* label = nullptr;
        uint32_t colour = 0;  // 0xRRGGBB
        switch (GetFileType()) {
        case IMAGE_TYPE_JPEG: label = "JPG"; colour = 0x6AC578; break;
        case IMAGE_TYPE_TIFF: label = "TIF"; colour = 0xD4A184; break;
        case IMAGE_TYPE_K7R:  label = "K7R"; colour = 0x79AFC9; break;
        default: break;
        }
        if (label) {
            KroCall(m_TypeLabel, KRO_SET_TEXT, (intptr_t)label);
            PostBadgeColor(colour);
        }
    }

    char path[MAX_PATH];
    CImageObject::GetFilePath(m_Image, path, sizeof path);
    const char* slash = strrchr(path, '\\');
    SetControlText("view_21", slash ? slash + 1 : path);

    int locked = IsLocked(), marked = IsMarked();
    Show(landscape ? m_LockLandscape : m_LockPortrait, locked);
    Show(landscape ? m_MarkLandscape : m_MarkPortrait, marked);

    char date[64] = "", time[64] = "";
    if (!CImageObject::FormatDateTimeOriginal(m_Image, date, sizeof date, time, sizeof time)) date[0] = time[0] = 0;
    SetControlText("view_23", date);
    SetControlText("view_24", time);
    struct Formatter { const char* Name; int (*Fn)(KROOBJ, char*, size_t); };
    const Formatter formatters[] = {
        {"view_25", CImageObject::FormatFNumber},   {"view_26", CImageObject::FormatShutterSpeed},
        {"view_27", CImageObject::FormatIsoSpeed},  {"view_28", CImageObject::GetResolutionText},
        {"view_30", CImageObject::FormatFocalLength},
    };
    for (const Formatter& f : formatters) {
        char text[128] = "";
        if (!f.Fn(m_Image, text, sizeof text)) text[0] = 0;
        SetControlText(f.Name, text);
    }

    char sizeText[32] = "";
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (path[0] && GetFileAttributesExA(path, GetFileExInfoStandard, &data))
        FormatFileSize(((unsigned long long)data.nFileSizeHigh << 32) | data.nFileSizeLow, sizeText, sizeof sizeText);
    SetControlText("view_29", sizeText);

    char program[64] = "";
    CImageObject::GetExposureProgramText(m_Image, program, sizeof program);
    char letter[2] = {0, 0};
    if (program[0] == 'A' || program[0] == 'M' || program[0] == 'P' || program[0] == 'S') letter[0] = program[0];
    SetControlText("view_31", letter);
}

void CThumbCell::ApplyViewMode() {
    if (!m_Image || !m_Owner || !m_View) return;
    int mode = m_Owner->GetViewMode();
    KROOBJ state = m_State, badge = m_Badge, detail = m_Detail;
    KroContainerState st = {0, 0, 0, 0};
    int haveState = state && KroCall(state, KRO_GET_CONTAINER_STATE, (intptr_t)&st);
    if (mode == 0) {
        Show(badge, 0);
        Show(m_FrameLandscape, 0);
        Show(m_FramePortrait, 0);
        Show(detail, 0);
        Show(m_Group111, 0);
    } else {
        st.ImageIndex = mode == 4 ? kStateDetail : kStateLarge;
        if (haveState) KroCall(state, KRO_SET_CONTAINER_STATE, (intptr_t)&st);
        Show(badge, 1);
        Show(m_FrameLandscape, !m_Portrait);
        Show(m_FramePortrait, m_Portrait);
        Show(detail, mode == 4);
        Show(m_Group111, 1);
    }
    LayoutControls(mode);
    KroCall(m_View, KRO_VIEW_SET_FIT, 1);
    KroCall(m_View, KRO_VIEW_REDRAW);
}

void CThumbCell::LayoutControls(int mode) {
    mode = ClampMode(mode);
    const int H = kCellHeight[mode];
    int AW = 0, AH = 0;
    ImageAreaOfMode(mode, &AW, &AH);
    KROOBJ frame = m_Frame;
    const int pictureShown = IsShown(m_View);
    int w = 0, hFrame = 0, h = 0;
    if (pictureShown) {
        KroSize is = {0, 0};
        if (m_Image) KroCall(m_Image, KRO_IMAGE_GET_INFO, (intptr_t)&is);
        long long iw = is.Width > 0 ? is.Width : 0, ih = is.Height > 0 ? is.Height : 0;
        long long num, den;
        if (iw * AH >= ih * AW) { num = AW; den = iw; }
        else { num = AH; den = ih; }
        if (den == 0) den = 1;
        w = (int)(num * iw / den);
        h = (int)(num * ih / den);
        // The picture and its frame take their sizes; the frame also holds the
        // room above and below the picture.
        SetSize(m_View, w, h);
        hFrame = mode == 0 ? h : H - (2 * (((H - h) / 2 - 17) / 2) + 34);
        SetSize(frame, w, hFrame);
    } else {
        int s = mode == 0 ? 46 : H - (2 * (((H - 46) / 2 - 15) / 2) + 30);
        SetSize(frame, s, s);
        w = hFrame = s;
    }
    const int x = (H - w) / 2, y = (H - hFrame) / 2;

    // The picture group: its horizontal offset from the layout; the template
    // keeps it at the frame's top, which is y.
    SetPosition(m_Group1110, x > 1 ? x : 1, y);

    const int portraitShown = IsShown(m_FramePortrait);
    int x2 = portraitShown ? (x - 15) / 2 - 1 : x;
    if (x2 < 0) x2 = 0;
    // The name row sits below the frame.
    if (m_Group111) SetPosition(m_Group111, 0, y + hFrame + 2);
    SetHorizontalOffset(m_Group1111, x2);

    int y2 = IsShown(m_FrameLandscape) ? y - 15 : y;
    if (pictureShown && mode == 0) y2 = m_Portrait ? 2 : y2 - 9;
    if (y2 < 0) y2 = 0;
    SetPosition(m_Group1114, x2, y2);

    const int nameShown = IsShown(m_Group111);
    int y3 = pictureShown ? (nameShown ? (H - AH) / 2 - 15 : y) : (nameShown ? y - 15 : y);
    if (y3 < 0) y3 = 0;
    SetPosition(m_Group1117, x2, y3);

    // The highlight and the cell itself cover the album's slot.
    int cw = 0, ch = 0;
    CThumbList::ItemSizeOfMode(mode, &cw, &ch);
    SetSize(m_Highlight, cw, ch);
    SetSize(m_TemplateCopy, cw, ch);
}

int CThumbCell::IsHighlighted() const { return m_Highlight && IsShown(m_Highlight); }

void CThumbCell::ShowHighlight(int on) { Show(m_Highlight, on); }

int CThumbCell::GetName(char* out, size_t size) const { return GetControlText(Find("view_21"), out, size); }
int CThumbCell::GetDateText(char* out, size_t size) const { return GetControlText(Find("view_23"), out, size); }
int CThumbCell::GetTimeText(char* out, size_t size) const { return GetControlText(Find("view_24"), out, size); }
int CThumbCell::GetFNumberText(char* out, size_t size) const { return GetControlText(Find("view_25"), out, size); }
int CThumbCell::GetShutterText(char* out, size_t size) const { return GetControlText(Find("view_26"), out, size); }

int CThumbCell::GetResolutionText(char* out, size_t size) const {
    if (out && size) out[0] = 0;
    return GetControlText(Find("view_28"), out, size);
}

int CThumbCell::GetSizeText(char* out, size_t size) const {
    if (!out || size == 0) return 0;
    char text[1024] = "";
    if (!GetControlText(Find("view_29"), text, sizeof text)) {
        out[0] = 0;
        return 0;
    }
    double value = atof(text);
    size_t n = strlen(text);
    if (n >= 2) {
        char a = (char)toupper((unsigned char)text[n - 2]), b = (char)toupper((unsigned char)text[n - 1]);
        if (a == 'M' && b == 'B') value *= 1048576.0;
        else if (a == 'K' && b == 'B') value *= 1024.0;
    }
    snprintf(out, size, "%.2f B", value);
    return 1;
}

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

int CThumbCell::GetValue(int index) const { return index >= 0 && index < 5 ? m_Values[index] : 0; }

int CThumbCell::SetValue(int index, int value) {
    if (index < 0 || index >= 5) return 0;
    m_Values[index] = value;
    return 1;
}
