// One item of the thumbnail list: a copy of the cell template
// "ThumbnailsD.wui" bound to one image object. It shows the thumbnail (or a
// file-type placeholder until the thumbnail is decoded), the type badge, the
// lock and mark icons, the file name and, in the detail view, the shooting
// data, and lays its controls out for the list's view mode.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <utility>
#include <vector>
#include <windows.h>
#include "KroCore.h"

class CThumbList;

class CThumbCell {
public:
    // Keeps the template copy (its reference passes to the cell), removes any
    // event callback from it and finds the controls by name.
    explicit CThumbCell(KROOBJ templateCopy);
    // Releases the image and the template copy.
    ~CThumbCell();
    CThumbCell(const CThumbCell&) = delete;
    CThumbCell& operator=(const CThumbCell&) = delete;

    void SetOwner(CThumbList* owner) { m_Owner = owner; }
    CThumbList* GetOwner() const { return m_Owner; }

    // Shows a new image; its reference passes to the cell. SetImage(0, 0, 0)
    // empties the cell.
    void SetImage(KROOBJ image, int refresh, int redraw);
    // The image view lets go of its scaled copy of the picture while the cell
    // is out of view (0), and shows the cell's image again in view (1): a
    // cell scrolled past keeps no bitmap.
    void ShowInView(int shown);
    // show 1: the file-type placeholder instead of the picture; 0: the picture.
    // 0 when a placeholder control is missing.
    int ShowPlaceholder(int show);
    // Texts, badge, frame and icons from the image's file and properties.
    void RefreshInfo();
    // Shows, hides and places the controls for the owner's view mode.
    void ApplyViewMode();

    // The selection highlight "cata_12".
    int IsHighlighted() const;
    void ShowHighlight(int on);

    // Current texts of the cell's controls; 1, or 0 without template or control.
    int GetName(char* out, size_t size) const;            // "view_21"
    int GetDateText(char* out, size_t size) const;        // "view_23"
    int GetTimeText(char* out, size_t size) const;        // "view_24"
    int GetFNumberText(char* out, size_t size) const;     // "view_25"
    int GetShutterText(char* out, size_t size) const;     // "view_26"
    int GetResolutionText(char* out, size_t size) const;  // "view_28"
    // The size text "view_29" as a byte count, "%.2f B". 1, or 0 without the text.
    int GetSizeText(char* out, size_t size) const;

    int GetImageWidth() const;   // 0 without image
    int GetImageHeight() const;
    int IsLocked() const;        // the file is read-only
    int IsMarked() const;        // the raw file's mark
    int GetFileType() const;     // 1 JPEG, 3 TIFF, 15 K7R, 0 without image
    int IsRaw() const { return m_IsRaw; }
    int IsPortrait() const { return m_Portrait; }
    KROOBJ GetImage() const { return m_Image; }           // no reference added
    KROOBJ GetTemplateCopy() const { return m_TemplateCopy; }

    // Five values, all 0 at creation. Value 0: the loader's entry index of the
    // file; value 1: 1 once the thumbnail was decoded. Out of range reads 0
    // and writes nothing (SetValue answers 0).
    int GetValue(int index) const;
    int SetValue(int index, int value);

    // Set by a clipboard cut, cleared by a drag out of the list.
    int GetCutMark() const { return m_CutMark; }
    void SetCutMark(int mark) { m_CutMark = mark; }

    // Cell height and image area (width x height the thumbnail is fitted into)
    // of a view mode 0..4; a mode outside the range answers mode 0's.
    static int CellHeightOfMode(int mode);
    static void ImageAreaOfMode(int mode, int* width, int* height);

private:
    KROOBJ Find(const char* name) const;
    int GetControlText(KROOBJ control, char* out, size_t size) const;
    void SetControlText(const char* name, const char* text);
    void Show(KROOBJ control, int show);
    int IsShown(KROOBJ control) const;
    void Track(KROOBJ control);
    void PostBadgeColor(uint32_t rgb);  // 0xRRGGBB
    void LayoutControls(int mode);

    KROOBJ      m_TemplateCopy = 0;
    int         m_IsRaw = 0;
    KROOBJ      m_Image = 0;
    CThumbList* m_Owner = nullptr;
    int         m_Portrait = 0;
    int         m_CutMark = 0;
    int         m_Values[5] = {0, 0, 0, 0, 0};

    // Controls found once when the cell is made (borrowed from the template copy).
    KROOBJ m_View = 0;                 // "Viewpane1"
    KROOBJ m_PlaceK7r = 0, m_PlaceJpeg = 0, m_PlaceTiff = 0;
    KROOBJ m_FrameLandscape = 0;       // "cata_116"
    KROOBJ m_LockLandscape = 0;        // "butn_Close1"
    KROOBJ m_MarkLandscape = 0;        // "butn_Close11"
    KROOBJ m_FramePortrait = 0;        // "cata_1161"
    KROOBJ m_LockPortrait = 0;         // "butn_Close13"
    KROOBJ m_MarkPortrait = 0;         // "butn_Close111"
    KROOBJ m_Spare1 = 0, m_Spare2 = 0; // "butn_Close12", "butn_Close121"
    KROOBJ m_TypeLabel = 0;            // "view_22"
    KROOBJ m_Group111 = 0, m_Group1114 = 0, m_Group1117 = 0, m_Group1110 = 0, m_Group1111 = 0;
    KROOBJ m_Highlight = 0;            // "cata_12"
    KROOBJ m_Badge = 0;                // "cata_114"
    KROOBJ m_Detail = 0;               // "cata_118"
    KROOBJ m_State = 0;                // "cata_113"
    KROOBJ m_Frame = 0;                // "cata_119"
    // Shown flags of the controls whose state the layout reads.
    std::vector<std::pair<KROOBJ, int>> m_Shown;
};
