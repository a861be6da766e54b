// One item of the thumbnail list: a copy of the cell template
// "ThumbnailsD.wui" bound to one image object. It shows the thumbnail (or a
// file-type placeholder until the thumbnail is decoded), the type badge, the
// lock and mark icons, the file name and, in the detail view, the shooting
// data, and lays its controls out for the list's view mode.
//
// The cell's own copy holds what it shows and answers for it (texts, shown
// controls); it is never put into a window. While the cell is in view it is
// bound to a display: another copy of the template that stays in its album
// slot and is given each new cell's state, so that scrolling neither makes
// nor destroys controls and windows.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <string>
#include <utility>
#include <vector>
#include <windows.h>
#include "KroCore.h"

class CThumbList;
class CThumbCell;

// The controls of one copy of the cell template, found by name once, and
// the state a cell gave them.
struct CThumbCellControls {
    enum {
        VIEW, PLACE_K7R, PLACE_JPEG, PLACE_TIFF, FRAME_LAND, LOCK_LAND, MARK_LAND, FRAME_PORT, LOCK_PORT,
        MARK_PORT, SPARE1, SPARE2, TYPE_LABEL, GROUP_111, GROUP_1114, GROUP_1117, GROUP_1110, GROUP_1111,
        HIGHLIGHT, BADGE, DETAIL, STATE, FRAME, BADGE_BOX, NAME, COUNT
    };
    // The texts "view_21" to "view_31" (TEXT_COUNT of them, "view_22" the type label).
    enum { TEXT_COUNT = 11 };
    KROOBJ Root = 0;
    KROOBJ C[COUNT] = {};
    KROOBJ Text[TEXT_COUNT] = {};
    void Find(KROOBJ root);
};

struct CThumbCellLook {
    enum { UNSET = -0x40000000 };
    signed char Shown[CThumbCellControls::COUNT];
    struct Pair { int32_t A, B; };
    Pair Pos[CThumbCellControls::COUNT];    // x, y
    Pair Size[CThumbCellControls::COUNT];   // width, height
    int StateIndex = UNSET;
    int32_t Colour = -1;            // 0xRRGGBB given to the badge, -1 none
    // Reads what the copy's controls show (as the template has them) and
    // makes each shown flag the control's own.
    void Read(const CThumbCellControls& c);
};

// A template copy that stays in an album slot and shows whichever cell is
// bound to it (the list owns it).
struct CThumbCellDisplay {
    KROOBJ Copy = 0;                // retained
    CThumbCellControls Controls;
    CThumbCellLook Look;
    std::string Texts[CThumbCellControls::TEXT_COUNT];
    CThumbCell* Cell = nullptr;     // bound now, or null
    bool ViewReady = false;         // the image view is passive and fitted
    // Takes the copy (its reference passes) and reads its state.
    explicit CThumbCellDisplay(KROOBJ copy);
    ~CThumbCellDisplay();
    CThumbCellDisplay(const CThumbCellDisplay&) = delete;
    CThumbCellDisplay& operator=(const CThumbCellDisplay&) = delete;
};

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
    // Shows the cell in a display (in view): the display's controls get the
    // cell's state and picture, and follow the cell's changes until Unbind.
    // A cell bound elsewhere leaves that display; a display's other cell
    // leaves it.
    void Bind(CThumbCellDisplay* display);
    // Out of view: the display lets go of the picture (a cell scrolled past
    // keeps no bitmap) and of the cell.
    void Unbind();
    CThumbCellDisplay* GetDisplay() const { return m_Display; }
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
    typedef CThumbCellControls K;
    int GetControlText(KROOBJ control, char* out, size_t size) const;
    // The writes of the cell's state: to its own copy and, while bound, to
    // the display's controls where they differ.
    void SetText(int text, const char* value);
    void Show(int control, int show);
    int IsShown(int control) const;
    void Place(int control, int x, int y);
    void Resize(int control, int w, int h);
    void SetStateIndex(int index);
    void PostBadgeColor(uint32_t rgb);  // 0xRRGGBB
    void LayoutControls(int mode);
    // The display's controls from the cell's state, control by control.
    void SyncDisplay();
    void ShowPicture();  // the display's image view shows the cell's image

    KROOBJ      m_TemplateCopy = 0;
    int         m_IsRaw = 0;
    KROOBJ      m_Image = 0;
    CThumbList* m_Owner = nullptr;
    int         m_Portrait = 0;
    int         m_CutMark = 0;
    int         m_Values[5] = {0, 0, 0, 0, 0};
    // The controls of the own copy, found once when the cell is made, and
    // what the cell gave them.
    CThumbCellControls m_Own;
    CThumbCellLook m_Look;
    // The view mode the own copy is laid out for; -1 when it must be laid
    // out again (a new image, placeholder or orientation).
    int m_LaidOutMode = -1;
    CThumbCellDisplay* m_Display = nullptr;
};
