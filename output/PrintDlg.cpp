/*
 * Runs the print dialog: it gathers the paths of a browser's pictures or of one preview window,
 * hands them to a preview control and prints through that control. OnInit builds the form, the
 * control, the lists and the options in that order. Later choices arrive through HandlerProc, and
 * several reach the control only after a short timer. The control fetches pictures through a
 * provider callback during which messages can be handled, so printing and closing first end the
 * load batch. Range, m_CurrentList and the checked radio must change together.
 */
#include "PrintDlg.h"

#include <stdio.h>
#include <stdlib.h>

#include "BrowserFrame.h"
#include "CustomSettings.h"
#include "FormHelpers.h"
#include "ImageCache.h"
#include "ImageObject.h"
#include "ImageProperties.h"
#include "KroUI.h"
#include "PreviewWindow.h"
#include "PrintCommand.h"
#include "PrintPageWorker.h"
#include "ProgressDlg.h"
#include "Resources.h"
#include "ThumbCell.h"
#include "ThumbList.h"
#include "WarningDlg.h"

namespace {

// Where each timer's id is kept in m_Timer.
int TimerSlot(int id) {
    switch (id) {
    case PRINT_TIMER_FILES: return 0;
    case PRINT_TIMER_SETTING: return 1;
    case PRINT_TIMER_COPIES: return 2;
    case PRINT_TIMER_TEMPLATE: return 3;
    // The retry timer has no slot; OnMessage deals with it before it looks for one.
    default: return -1;
    }
}

// Writes the megapixels and the pixel size, counting three layers per pixel when threeLayer is
// set: 2640 x 1760 then gives 13.9 MP. Up to 1 MP two decimals are shown, so 640 x 480 in one
// layer gives 0.31 MP.
void SizeText(char* out, size_t size, int w, int h, int threeLayer) {
    if (threeLayer) {
        // The cast comes first so that the whole product is computed in double and cannot overflow
        // an int.
        double mp = (double)w * h * 3 * 0.000001;
        snprintf(out, size, mp > 1 ? "  %.1f MP (%d x %d x %d)" : "  %.2f MP (%d x %d x %d)", mp, w, h, 3);
    } else {
        double mp = (double)w * h * 0.000001;
        snprintf(out, size, mp > 1 ? "  %.1f MP (%d x %d)" : "  %.2f MP (%d x %d)", mp, w, h);
    }
}

}  // namespace

// With both windows given the browser wins and m_Preview stays null, so later code can tell the
// two modes apart by testing either pointer.
CPrintDlg::CPrintDlg(CBrowserFrame* browser, CPreviewWindow* preview)
    : CDialogBase(1), m_Browser(browser), m_Preview(browser ? nullptr : preview), Range(PRINT_RANGE_SELECTED),
      RawAdjustMode(2), TotalAll(0), TotalSelected(0), TotalMarked(0), CountSelected(0), CountMarked(0),
      CountAll(0), m_Timer{0, 0, 0, 0}, AnyRaw(0), Printing(0), BatchCount(0), LoadedCount(0), m_Progress(nullptr),
      m_Options(nullptr), m_RadioAll(0), m_RadioSelected(0), m_RadioMarked(0), m_CurrentList(&m_Selected),
      m_PreviewCtrl(0), Copies(1), m_TemplateIndex(0), m_SettingIndex(0), m_CopiesIndex(0),
      m_CustomSettings(MakeNeutralAdjustSettings()), m_CustomMissing(0), m_LastPrintStatus(KRO_PRINT_OK),
      m_LastPrintPages(0), m_Worker(nullptr), m_ReadAhead(nullptr), m_Lut(nullptr), m_Closing(0), m_InProvider(0), m_PrintRetries(0), m_PrintCursor(0),
      m_HandlerRoot(0), m_Mutex(nullptr) {
    m_hParent = browser ? browser->m_hWnd : (preview ? preview->GetHwnd() : nullptr);
    lstrcpynA(CustomName, GetResString(1), sizeof CustomName);
    ProgressPrefix[0] = 0;
    // The mutex starts unowned and without a name, so it is private to this dialog object.
    m_Mutex = CreateMutexA(nullptr, FALSE, nullptr);
}

CPrintDlg::~CPrintDlg() {
    // The batch is ended before the read-ahead object, the table and the mutex are freed.
    EndLoadBatch();
    delete m_ReadAhead;
    m_ReadAhead = nullptr;
    delete m_Lut;
    if (m_Mutex) CloseHandle(m_Mutex);
    delete m_Options;
    m_All.clear();
    m_Selected.clear();
    m_Marked.clear();
    // The controls still hold this object as their context. Clearing works on the root retained in
    // m_HandlerRoot, so it does not depend on m_FormRoot.
    BindHandlers(0);
}

KROOBJ CPrintDlg::Control(const char* name) const {
    return m_FormRoot ? (KROOBJ)KroCall(m_FormRoot, KRO_FIND_CHILD, 1, (intptr_t)name) : 0;
}

void CPrintDlg::BindHandlers(int bind) {
    // A control that HandlerProc is to serve needs its name in this table too, and the count
    // passed below must match the table.
    static const char* const kNames[13] = {"radg_1", "radg_2", "butn_12", "butn_11", "comb_2", "comb_21", "comb_1",
                                           "Btn_ZoomOut", "Btn_ZoomIn", "chck_2", "chck_1", "chck_3", "butn_1"};
    formhelpers::BindHandlers(&m_HandlerRoot, m_FormRoot, kNames, 13, HandlerProc, this, bind);
}

void CPrintDlg::OnInit() {
    SetTitleFromString(68);
    lstrcpynA(ProgressPrefix, GetResString(69), sizeof ProgressPrefix);
    if (!LoadForm("Print_M.Wui")) {
        EndModal(2);
        return;
    }
    BindHandlers(1);
    // The preview control has to exist before the lists are built, because FinishListSetup does
    // nothing without it.
    if (!InitPreviewControl()) {
        EndModal(2);
        return;
    }
    SizeToContent();
    if (m_Browser) BuildFileLists();
    else BuildPreviewList();
    // This needs AnyRaw, which the list building above has just set.
    SetupRawModeRadios();
    if (m_Browser) FillCustomCombo();
    m_Options = new CPrintOptionsPanel(Control("cata_3"), Control("comb_2"), Control("comb_21"));
    // Row i stands for i + 1 copies; ApplyCopiesCheck and HandlerProc both count on that.
    if (KROOBJ copies = m_Options->CopiesCombo) {
        KroCall(copies, KRO_LIST_CLEAR);
        for (int i = 1; i <= PRINT_COPIES_MAX; ++i) {
            char text[8];
            snprintf(text, sizeof text, "%d", i);
            KroCall(copies, KRO_LIST_INSERT, -1, (intptr_t)text);
        }
        KroCall(copies, KRO_LIST_SET_SELECTION, 0);
    }
    // The first row must be selected by now, because the copies are read from the combo's
    // selection.
    ApplyCopiesCheck();
    UpdatePaperText();
    // The paths are sent when this timer fires, half a second later, and not from within the
    // setup.
    StartTimer(PRINT_TIMER_FILES, 500);
}

// Fills the combo with the brand's template names and returns the number of rows it really has. A
// name that cannot be read gets no row, so a row number need not equal the manager's template
// index; callers therefore select templates by the row's text.
int CPrintDlg::FillTemplateCombo(KROOBJ combo, const char* brand) {
    if (!combo || !g_PrintManager) return 0;
    KroCall(combo, KRO_LIST_CLEAR);
    const int n = g_PrintManager->GetTemplateCountByBrandName(brand);
    for (int i = 0; i < n; ++i) {
        char name[QPM_NAME_MAX] = "";
        if (g_PrintManager->GetTemplateNameByBrandName(brand, i, name) == 1)
            KroCall(combo, KRO_LIST_INSERT, -1, (intptr_t)name);
    }
    return (int)KroCall(combo, KRO_LIST_COUNT);
}

// Loads the preview control into the form, sets it up on the print manager and selects the first
// generic template. A return of 0 makes OnInit close the dialog.
int CPrintDlg::InitPreviewControl() {
    if (!HavePrinter()) {
        ShowNoPrinter(0);
        return 0;
    }
    KROOBJ holder = Control("cata_5");
    KROOBJ loaded = CreateUiSurface(nullptr, "printct.wui", 0);
    if (!holder || !loaded) {
        if (loaded) Kro0Release(loaded);
        return 0;
    }
    // The local reference is dropped only after the surface has its parent; from then on it is
    // reached through the holder.
    KroCall(loaded, KRO_SET_PARENT, (intptr_t)holder, -1);
    Kro0Release(loaded);
    m_PreviewCtrl = (KROOBJ)KroCall(holder, KRO_FIND_CHILD, 1, (intptr_t)"cata_printpreview");
    if (!m_PreviewCtrl) return 0;
    g_PrintManager->SetMargin(0, 0, 0);
    KroCall(m_PreviewCtrl, KRO_PREVIEW_ATTACH, (intptr_t)g_PrintManager);
    char measure[4] = "";
    GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_IMEASURE, measure, sizeof measure);
    // The locale value is "0" for metric and "1" for US measure. Metric selects unit 2; everything
    // else, a failed query with its empty text included, selects unit 1.
    KroCall(m_PreviewCtrl, KRO_PREVIEW_SET_PROPERTY, KRO_PREVIEW_PROP_UNIT, lstrcmpA(measure, "0") == 0 ? 2 : 1);
    KroCall(m_PreviewCtrl, KRO_PREVIEW_SET_PROPERTY, KRO_PREVIEW_PROP_4, 0);
    char wait[260];
    lstrcpynA(wait, GetResString(86), sizeof wait);
    KroCall(m_PreviewCtrl, KRO_PREVIEW_SET_PROPERTY, KRO_PREVIEW_PROP_WAIT_TEXT, (intptr_t)wait);
    if (KROOBJ v = Control("view_size")) KroCall(v, KRO_SET_TEXT, (intptr_t)"");
    char fit[260];
    lstrcpynA(fit, GetResString(232), sizeof fit);
    // The name is set before the combo is filled from the manager's generic templates.
    g_PrintManager->SetFitAreaGenericName(fit);
    KROOBJ combo = Control("comb_2");
    if (FillTemplateCombo(combo, "Generic") < 1) return 0;
    KroCall(combo, KRO_LIST_SET_SELECTION, 0);
    KroCall(combo, KRO_COMBO_OPTION_11);
    char text[QPM_NAME_MAX] = "";
    KroTextBuffer buffer = {(int32_t)sizeof text, text};
    // The template is selected by the text of row 0, so that the combo and the manager start on
    // the same one.
    KroCall(combo, KRO_LIST_GET_ITEM_TEXT, 0, (intptr_t)&buffer);
    g_PrintManager->SelectTemplateByName("Generic", text);
    m_TemplateIndex = 0;
    return 1;
}

// Sorts the browser's pictures into the three range lists in one pass; a path can be in all three.
// Cells without an image or a path are left out of the lists, counts and totals alike.
void CPrintDlg::BuildFileLists() {
    CThumbList* list = m_Browser->GetThumbList();
    const int n = list ? list->GetCount() : 0;
    for (int i = 0; i < n; ++i) {
        CThumbCell* cell = list->GetItem(i);
        KROOBJ image = cell ? cell->GetImage() : 0;
        if (!image) continue;
        char path[MAX_PATH];
        if (!CImageObject::GetFilePath(image, path, sizeof path)) continue;
        const int raw = CImageObject::IsRaw(image);
        if (raw) AnyRaw = 1;
        char sizeText[64] = "";
        cell->GetSizeText(sizeText, sizeof sizeText);
        // atof takes the leading number of the text; an empty text adds 0.
        const double bytes = atof(sizeText);
        m_All.push_back(path);
        CountAll++;
        TotalAll += bytes;
        if (list->IsSelected(i)) {
            m_Selected.push_back(path);
            CountSelected++;
            TotalSelected += bytes;
        }
        // A mark counts only on a raw picture; UpdateMegapixelText applies the same test to the
        // marked range.
        if (raw && CImageObject::GetMark(image)) {
            m_Marked.push_back(path);
            CountMarked++;
            TotalMarked += bytes;
        }
    }
    m_RadioSelected = Control("rado_1");
    m_RadioMarked = Control("rado_2");
    m_RadioAll = Control("rado_3");
    struct { KROOBJ radio; int label; int count; double total; } radios[3] = {
        {m_RadioSelected, 93, CountSelected, TotalSelected},
        {m_RadioMarked, 99, CountMarked, TotalMarked},
        {m_RadioAll, 100, CountAll, TotalAll}};
    for (auto& r : radios) {
        if (!r.radio) continue;
        char text[600], part[260];
        formhelpers::FormatRangeCount(part, sizeof part, r.count, r.total);
        snprintf(text, sizeof text, "%s%s", GetResString(r.label), part);
        KroCall(r.radio, KRO_SET_TEXT, (intptr_t)text);
    }
    // The checked radio always names the list that is shown and printed.
    if (CountSelected == 0) {
        // With nothing selected the range falls back to the marked pictures, then to all: 0
        // selected, 3 marked and 40 in all starts on the 3 marked ones.
        KroCall(m_RadioSelected, KRO_ENABLE, 0);
        Range = CountMarked ? PRINT_RANGE_MARKED : PRINT_RANGE_ALL;
    }
    if (CountMarked == 0) KroCall(m_RadioMarked, KRO_ENABLE, 0);
    KroCall(Range == PRINT_RANGE_SELECTED ? m_RadioSelected : Range == PRINT_RANGE_MARKED ? m_RadioMarked : m_RadioAll,
            KRO_CHECK_RADIO, 1);
    // Set before FinishListSetup and the first timer, since SendFileList sends whatever this
    // points to.
    m_CurrentList = Range == PRINT_RANGE_SELECTED ? &m_Selected : Range == PRINT_RANGE_MARKED ? &m_Marked : &m_All;
    UpdateMegapixelText();
    FinishListSetup();
}

// Fills only the selected list, with the preview's one path, or with none when the window has no
// path. Range keeps the constructor's value, which names this same list.
void CPrintDlg::BuildPreviewList() {
    if (m_Preview && m_Preview->GetPath()[0]) m_Selected.push_back(m_Preview->GetPath());
    CountSelected = (int)m_Selected.size();
    AnyRaw = m_Preview && m_Preview->IsRaw();
    m_CurrentList = &m_Selected;
    m_RadioSelected = Control("rado_1");
    m_RadioMarked = Control("rado_2");
    m_RadioAll = Control("rado_3");
    KroCall(m_RadioSelected, KRO_CHECK_RADIO, 1);
    UpdateMegapixelText();
    FinishListSetup();
}

void CPrintDlg::FinishListSetup() {
    if (!m_PreviewCtrl) return;
    KroCall(m_PreviewCtrl, KRO_SET_EVENT_CALLBACK, (intptr_t)PreviewEventProc, (intptr_t)this);
    // These values are passed by address; static storage keeps them valid after this method
    // returns.
    static const int32_t previewMax[2] = {400, 400};
    static const int32_t maxImages = 65530;
    KroCall(m_PreviewCtrl, KRO_PREVIEW_SET_PROPERTY, KRO_PREVIEW_PROP_PREVIEW_MAX, (intptr_t)previewMax);
    const int zeros[] = {29, 25, 14, 11};
    for (int id : zeros) KroCall(m_PreviewCtrl, KRO_PREVIEW_SET_PROPERTY, id, 0);
    KroCall(m_PreviewCtrl, KRO_PREVIEW_SET_PROPERTY, KRO_PREVIEW_PROP_MAX_IMAGES, (intptr_t)&maxImages);
    KroCall(m_PreviewCtrl, KRO_PREVIEW_SET_PROPERTY, 27, 1);
    KroCall(m_PreviewCtrl, KRO_PREVIEW_SET_PROPERTY, 28, 0);
    // The two boxes are checked to agree with the name and rotation properties switched on below.
    // Later clicks carry each box's state over to its property.
    KroCall(Control("chck_1"), KRO_CHECK_RADIO, 1);
    KroCall(Control("chck_2"), KRO_CHECK_RADIO, 1);
    KroCall(m_PreviewCtrl, KRO_PREVIEW_SET_PROPERTY, KRO_PREVIEW_PROP_NAMES, 1);
    KroCall(m_PreviewCtrl, KRO_PREVIEW_SET_PROPERTY, KRO_PREVIEW_PROP_AUTO_ROTATE, 1);
    // Each mode has its own provider, and both get this dialog as context. With a preview window
    // the range group is disabled, as there is only one list to choose.
    if (m_Browser) {
        KroCall(m_PreviewCtrl, KRO_PREVIEW_SET_PROVIDER, (intptr_t)BrowserImageProvider, (intptr_t)this);
    } else {
        KroCall(m_PreviewCtrl, KRO_PREVIEW_SET_PROVIDER, (intptr_t)PreviewImageProvider, (intptr_t)this);
        KroCall(Control("radg_1"), KRO_ENABLE, 0);
    }
    // Step 0 refreshes the page text and the buttons without turning a page.
    UpdatePageText(0);
}

// Shows the picture size of the current range if all its pictures share one, otherwise a text
// saying that they differ. In preview mode it describes the one source image, with 0 x 0 when
// there is none.
void CPrintDlg::UpdateMegapixelText() {
    KROOBJ view = Control("view_5");
    if (!view) return;
    char text[600] = "";
    if (m_Preview) {
        KROOBJ image = m_Preview->GetSourceImage();
        int32_t w = 0, h = 0;
        if (image) {
            CImageObject::GetWidth(image, &w, 1);
            CImageObject::GetHeight(image, &h, 1);
        }
        char size[200];
        SizeText(size, sizeof size, w, h, m_Preview->IsRaw());
        snprintf(text, sizeof text, "%s%s", GetResString(204), size);
        KroCall(view, KRO_SET_TEXT, (intptr_t)text);
        return;
    }
    CThumbList* list = m_Browser ? m_Browser->GetThumbList() : nullptr;
    const int n = list ? list->GetCount() : 0;
    int first = 1, differ = 0, anyRaw = 0;
    int32_t cw = 0, ch = 0;
    // The first picture of another size settles the answer, so the loop stops there.
    for (int i = 0; i < n && !differ; ++i) {
        CThumbCell* cell = list->GetItem(i);
        KROOBJ image = cell ? cell->GetImage() : 0;
        if (!image) continue;
        const int raw = CImageObject::IsRaw(image);
        // These tests follow Range, so it must already be updated when this method is called.
        if (Range == PRINT_RANGE_MARKED && !(raw && CImageObject::GetMark(image))) continue;
        if (Range == PRINT_RANGE_SELECTED && !list->IsSelected(i)) continue;
        int32_t w = 0, h = 0;
        CImageObject::GetWidth(image, &w, 1);
        CImageObject::GetHeight(image, &h, 1);
        if (raw) anyRaw = 1;
        // A flag marks the first match instead of a zero width, so a picture whose size reads as 0
        // is compared like the others.
        if (first) {
            cw = w;
            ch = h;
            first = 0;
        } else if (w != cw || h != ch) {
            differ = 1;
        }
    }
    if (differ) {
        lstrcpynA(text, GetResString(203), sizeof text);
    } else {
        char size[200] = "";
        // Without a match no size is written. One raw picture in the range is enough for the
        // three-layer form.
        if (!first) SizeText(size, sizeof size, cw, ch, anyRaw);
        snprintf(text, sizeof text, "%s%s", GetResString(204), size);
    }
    KroCall(view, KRO_SET_TEXT, (intptr_t)text);
}

void CPrintDlg::SetupRawModeRadios() {
    // Development settings are a choice only for raw files printed from the browser; otherwise
    // both the radios and the combo are disabled.
    if (m_Preview || !AnyRaw) {
        KroCall(Control("radg_2"), KRO_ENABLE, 0);
        KroCall(Control("comb_1"), KRO_ENABLE, 0);
        return;
    }
    // The order must match OnRawModeChosen, which maps the same radios back to a mode:
    // RawAdjustMode 2 checks rado_6, the custom one.
    const char* names[3] = {"rado_4", "rado_5", "rado_6"};
    if (RawAdjustMode >= 0 && RawAdjustMode <= 2) KroCall(Control(names[RawAdjustMode]), KRO_CHECK_RADIO, 1);
}

void CPrintDlg::FillCustomCombo() {
    KROOBJ combo = Control("comb_1");
    if (!combo) return;
    KroCall(combo, KRO_LIST_CLEAR);
    // Row 0 is the name set in the constructor from string 1, ahead of the store's own entries.
    KroCall(combo, KRO_LIST_INSERT, 0, (intptr_t)CustomName);
    CCustomSettingStore& store = GetCustomSettingStore();
    const int n = store.GetCount();
    // Store entries 0 and 1 are skipped, so entry 2 normally lands in row 1. Settings are looked
    // up by name because row and store index differ.
    for (int i = 2; i < n; ++i) {
        char name[300] = "";
        if (store.GetName(i, name, sizeof name)) KroCall(combo, KRO_LIST_INSERT, -1, (intptr_t)name);
    }
    KroCall(combo, KRO_LIST_SET_SELECTION, 0);
    m_SettingIndex = 0;
    // Without raw files the combo stays as SetupRawModeRadios left it, disabled.
    if (AnyRaw) KroCall(combo, KRO_ENABLE, RawAdjustMode == 2 ? 1 : 0);
    ApplyCustomName(CustomName);
}

// The block raw files are developed with in custom mode, taken now on the GUI
// thread. A name the store does not have (deleted meanwhile) gives neutral
// values, and the dialog says so.
void CPrintDlg::ApplyCustomName(const char* name) {
    lstrcpynA(CustomName, name, sizeof CustomName);
    m_CustomSettings = MakeNeutralAdjustSettings();
    m_CustomSettings.Mode = ADJUST_CUSTOM;
    m_CustomMissing = GetCustomSettingStore().GetSettings(CustomName, &m_CustomSettings) ? 0 : 1;
    // GetSettings was given the member itself to fill, so after a failed lookup the block is built
    // afresh and nothing half written remains.
    if (m_CustomMissing) m_CustomSettings = MakeNeutralAdjustSettings(), m_CustomSettings.Mode = ADJUST_CUSTOM;
    char text[600] = "";
    // The notice appears only when the missing setting would be used: raw files present and custom
    // mode on. In other cases the empty text clears an earlier notice.
    if (m_CustomMissing && AnyRaw && RawAdjustMode == 2) {
        char format[260];
        lstrcpynA(format, GetResString(1099), sizeof format);
        snprintf(text, sizeof text, format, CustomName);
    }
    if (KROOBJ v = Control("view_custom")) KroCall(v, KRO_SET_TEXT, (intptr_t)text);
}

void CPrintDlg::UpdatePaperText() {
    KROOBJ view = Control("view_size");
    if (!view || !g_PrintManager) return;
    // The divisors start at 1 and are raised to 1 if they come back zero or negative, so the
    // division below is always defined. A size of 5100 with a divisor of 600 is shown as 8.5".
    int a = 0, b = 0, c = 1, d = 1;
    g_PrintManager->GetPaperSize(&a, &b);
    g_PrintManager->GetPixel(&c, &d);
    if (c <= 0) c = 1;
    if (d <= 0) d = 1;
    char text[64];
    snprintf(text, sizeof text, "%.1f\" X %.1f\"", (double)a / c, (double)b / d);
    KroCall(view, KRO_SET_TEXT, (intptr_t)text);
}

// Takes the number of copies from the check box and the combo. Unchecking forces 1 but leaves the
// combo's selection alone, so checking the box again brings the former number back.
void CPrintDlg::ApplyCopiesCheck() {
    KROOBJ check = Control("chck_3"), combo = Control("comb_21");
    const int old = Copies;
    if (check && KroCall(check, KRO_GET_CHECK)) {
        KroCall(combo, KRO_ENABLE, 1);
        int index = combo ? (int)KroCall(combo, KRO_LIST_GET_SELECTION) : 0;
        // No selection is treated as the first row, one copy; row 2 gives 3 copies.
        if (index < 0) index = 0;
        Copies = index + 1;
    } else {
        KroCall(combo, KRO_ENABLE, 0);
        Copies = 1;
    }
    // The control is told only when the number has changed.
    if (Copies != old && m_PreviewCtrl) KroCall(m_PreviewCtrl, KRO_PREVIEW_SET_COPIES, Copies);
}

// The list goes to the control once; the control counts the copies itself
// (KRO_PREVIEW_SET_COPIES), so a list holding each path Copies times would
// print Copies x Copies pictures.
void CPrintDlg::SendFileList() {
    if (!m_PreviewCtrl) return;
    // The array lasts only for this call, and its pointers lead into the strings of the dialog's
    // own list.
    std::vector<const char*> paths;
    for (const std::string& p : *m_CurrentList) paths.push_back(p.c_str());
    KroPathList list = {(int32_t)paths.size(), paths.data()};
    KroCall(m_PreviewCtrl, KRO_PREVIEW_SET_FILES, (intptr_t)&list);
}

// Updates the "page/count" text and the two buttons, and turns the page when step is -1 or 1.
void CPrintDlg::UpdatePageText(int step) {
    if (!m_PreviewCtrl) return;
    int32_t current = 0;
    const int count = (int)KroCall(m_PreviewCtrl, KRO_PREVIEW_GET_PAGES, 0, (intptr_t)&current);
    int page = current + step;
    // On page 3 of 3 a step of 1 asks for page 4, which is cut back to 3; that equals the current
    // page, so nothing is turned.
    if (page > count) page = count;
    // An empty preview shows "0/0"; otherwise the lowest page is 1.
    if (page < (count > 0 ? 1 : 0)) page = count > 0 ? 1 : 0;
    KROOBJ prev = Control("Btn_ZoomOut"), next = Control("Btn_ZoomIn");
    // Both buttons are enabled first and then disabled at the ends. With one page or none, both
    // tests below hold and both buttons end up disabled.
    KroCall(prev, KRO_ENABLE, 1);
    KroCall(next, KRO_ENABLE, 1);
    if (page >= count) KroCall(next, KRO_ENABLE, 0);
    if (page <= 1) KroCall(prev, KRO_ENABLE, 0);
    char text[32];
    snprintf(text, sizeof text, "%d/%d", page, count);
    if (KROOBJ v = Control("view_21")) KroCall(v, KRO_SET_TEXT, (intptr_t)text);
    if (step < 0 && page != current) KroCall(m_PreviewCtrl, KRO_PREVIEW_TURN_PAGE, KRO_PREVIEW_PREVIOUS_PAGE);
    else if (step > 0 && page != current) KroCall(m_PreviewCtrl, KRO_PREVIEW_TURN_PAGE, KRO_PREVIEW_NEXT_PAGE);
}

// Starting a timer whose id is already running on the window replaces it and restarts its delay,
// so several quick choices lead to a single update of the control.
void CPrintDlg::StartTimer(int id, UINT ms) {
    const int slot = TimerSlot(id);
    if (slot < 0 || !m_hWnd) return;
    m_Timer[slot] = SetTimer(m_hWnd, id, ms, nullptr);
}

// Returns 1 only if the timer was pending. KillTimer does not remove a WM_TIMER already posted,
// and the cleared slot lets OnMessage drop such a late message.
int CPrintDlg::StopTimer(int id) {
    const int slot = TimerSlot(id);
    if (slot < 0 || !m_Timer[slot]) return 0;
    if (m_hWnd) KillTimer(m_hWnd, id);
    m_Timer[slot] = 0;
    return 1;
}

void CPrintDlg::OnMessage(HWND, UINT msg, WPARAM wParam, LPARAM) {
    if (msg == WM_TIMER && wParam == PRINT_TIMER_RETRY) {
        // The timer is killed before printing because OnPrint may set it again when the control is
        // still busy.
        KillTimer(m_hWnd, PRINT_TIMER_RETRY);
        OnPrint();
        return;
    }
    if (msg == WM_TIMER) {
        const int id = (int)wParam;
        // Stopping the timer on its first message makes it fire once; ids without a slot end here
        // as well.
        if (!StopTimer(id) || !m_PreviewCtrl) return;
        if (id == PRINT_TIMER_FILES) {
            SendFileList();
            // The page count is read after the files are sent, so it belongs to the new list.
            UpdatePageText(0);
        } else if (id == PRINT_TIMER_SETTING) {
            KroCall(m_PreviewCtrl, KRO_PREVIEW_SIZE_CHANGED);
        } else if (id == PRINT_TIMER_TEMPLATE) {
            KroCall(m_PreviewCtrl, KRO_PREVIEW_TEMPLATE_CHANGED);
            UpdatePageText(0);
        } else if (id == PRINT_TIMER_COPIES) {
            KroCall(m_PreviewCtrl, KRO_PREVIEW_SET_COPIES, Copies);
        }
    } else if (msg == WM_PRINT_LOAD_DONE) {
        EndLoadBatch();
    } else if (msg == WM_PRINT_DEFERRED) {
        OnPrint();
    }
}

void CPrintDlg::OnEscape() {
    // The dialog may be closed while a provider pumps messages for a batch:
    // the batch is ended (stop event) before the window goes.
    m_Closing = 1;
    // With m_Closing set, OnPrint schedules no further retry.
    EndLoadBatch();
    EndModal(2);
}

// Takes the name of the chosen radio and switches Range and m_CurrentList as a pair. An unknown
// name changes nothing and returns 0.
int CPrintDlg::OnRangeChosen(const char* radio) {
    if (!radio) return 0;
    if (lstrcmpiA(radio, "rado_3") == 0) Range = PRINT_RANGE_ALL, m_CurrentList = &m_All;
    else if (lstrcmpiA(radio, "rado_1") == 0) Range = PRINT_RANGE_SELECTED, m_CurrentList = &m_Selected;
    else if (lstrcmpiA(radio, "rado_2") == 0) Range = PRINT_RANGE_MARKED, m_CurrentList = &m_Marked;
    else return 0;
    if (m_PreviewCtrl) KroCall(m_PreviewCtrl, KRO_PREVIEW_OP_10, 0, -1);
    SendFileList();
    UpdateMegapixelText();
    UpdatePageText(0);
    return 1;
}

int CPrintDlg::OnRawModeChosen(const char* radio) {
    if (!radio) return 0;
    if (lstrcmpiA(radio, "rado_4") == 0) RawAdjustMode = ADJUST_AS_SHOT;
    else if (lstrcmpiA(radio, "rado_5") == 0) RawAdjustMode = ADJUST_AUTO;
    else if (lstrcmpiA(radio, "rado_6") == 0) RawAdjustMode = ADJUST_CUSTOM;
    else return 0;
    KroCall(Control("comb_1"), KRO_ENABLE, RawAdjustMode == ADJUST_CUSTOM ? 1 : 0);
    // The name stays the same, but this reads its settings from the store again and shows or
    // clears the notice about a missing setting for the new mode.
    ApplyCustomName(CustomName);
    if (m_PreviewCtrl) KroCall(m_PreviewCtrl, KRO_PREVIEW_SIZE_CHANGED);
    return 1;
}

void CPrintDlg::ShowNoPrinter(int endDialog) {
    CWarningDlg warning(m_hWnd, 68, WARNING_LAYOUT_MESSAGE);
    warning.SetMessage(1, GetResString(85));
    warning.RunModal();
    if (endDialog) EndModal(2);
}

void CPrintDlg::ShowPrintFailure(int status) {
    // This text serves statuses that the switch does not list.
    int reason = 1098;
    switch (status) {
    case KRO_PRINT_ERR_NO_PRINTER: reason = 1091; break;
    case KRO_PRINT_ERR_START_DOC: reason = 1092; break;
    case KRO_PRINT_ERR_PAGE: reason = 1093; break;
    case KRO_PRINT_ERR_END_DOC: reason = 1094; break;
    case KRO_PRINT_ERR_NOTHING: reason = 1095; break;
    case KRO_PRINT_ERR_BUSY: reason = 1096; break;
    case KRO_PRINT_ERR_NO_TEMPLATE: reason = 1097; break;
    default: break;
    }
    char format[260], why[260], text[600];
    lstrcpynA(format, GetResString(1090), sizeof format);
    lstrcpynA(why, GetResString(reason), sizeof why);
    // The reason is put into the general failure text; snprintf cuts the result to the buffer.
    snprintf(text, sizeof text, format, why);
    // The status line is set before the modal warning, so it shows behind the warning and stays
    // after it is closed.
    if (KROOBJ v = Control("view_status")) KroCall(v, KRO_SET_TEXT, (intptr_t)text);
    CWarningDlg warning(m_hWnd, 68, WARNING_LAYOUT_MESSAGE);
    warning.SetMessage(1, text);
    warning.RunModal();
}

// Prints the current list through the preview control. It returns 1 once the request is dealt
// with, even if printing failed or was put off, and 0 only without a preview control. It runs on a
// click and again from the deferred message and the retry timer.
int CPrintDlg::OnPrint() {
    if (!HavePrinter()) {
        ShowNoPrinter(0);
        return 1;
    }
    if (!m_PreviewCtrl) return 0;
    if (KROOBJ v = Control("view_status")) KroCall(v, KRO_SET_TEXT, (intptr_t)"");
    // Asked from a message pumped while the control fetches pictures for the
    // screen: that batch is ended (its pictures are not needed for paper) and
    // the print runs when the control has left it.
    if (m_InProvider > 0) {
        EndLoadBatch();
        if (m_hWnd) PostMessageA(m_hWnd, WM_PRINT_DEFERRED, 0, 0);
        return 1;
    }
    EndLoadBatch();
    int32_t current = 0;
    const int pages = (int)KroCall(m_PreviewCtrl, KRO_PREVIEW_GET_PAGES, 0, (intptr_t)&current);
    // Cleared for each attempt, so that failures counted in an earlier one are not reported again.
    m_Figures = PrintFigures();
    const DWORD t0 = GetTickCount();
    StartReadAhead();
    // The flag is set only around the print call.
    Printing = 1;
    KroPrintJob job = {0, -1, -1, {0, 0, 0, 0, 0, 0}};
    // Preset to a failure, so a call that writes no status is not taken for a success.
    int32_t status = KRO_PRINT_ERR_NOTHING;
    const int ok = (int)KroCall(m_PreviewCtrl, KRO_PREVIEW_PRINT, (intptr_t)&job, (intptr_t)&status);
    Printing = 0;
    // The time is read before StopReadAhead is called.
    if (m_ReadAhead) m_Figures.AheadSeconds = m_ReadAhead->BusySeconds();
    StopReadAhead();
    // The unsigned difference stays right when the tick counter wraps: from 0xFFFFFF00 to 0x100 is
    // 512 ms, or 0.512 seconds.
    m_Figures.Seconds = (GetTickCount() - t0) / 1000.0;
    // Success needs both a nonzero return and an OK status; a zero return with an OK status is
    // recorded as nothing printed.
    m_LastPrintStatus = ok ? status : (status == KRO_PRINT_OK ? KRO_PRINT_ERR_NOTHING : status);
    if (m_LastPrintStatus == KRO_PRINT_ERR_BUSY && m_PrintRetries < PRINT_RETRIES && m_hWnd && !m_Closing) {
        // The control is still fetching pictures for the screen (the click
        // came from a message handled meanwhile): print once it is done.
        m_PrintRetries++;
        SetTimer(m_hWnd, PRINT_TIMER_RETRY, PRINT_RETRY_MS, nullptr);
        return 1;
    }
    // Reached on every outcome except another retry, so the next request has its full number of
    // retries.
    m_PrintRetries = 0;
    if (m_LastPrintStatus != KRO_PRINT_OK) {
        m_LastPrintPages = 0;
        ShowPrintFailure(m_LastPrintStatus);
        return 1;
    }
    m_LastPrintPages = pages * Copies;
    char format[260], text[700];
    if (m_Figures.Failed) {
        // Printed, but not whole: said so, never as a plain success.
        lstrcpynA(format, GetResString(1101), sizeof format);
        snprintf(text, sizeof text, format, m_LastPrintPages, m_Figures.Failed, m_Figures.FailedNames.c_str());
        if (KROOBJ v = Control("view_status")) KroCall(v, KRO_SET_TEXT, (intptr_t)text);
        CWarningDlg warning(m_hWnd, 68, WARNING_LAYOUT_MESSAGE);
        warning.SetMessage(1, text);
        warning.RunModal();
        return 1;
    }
    lstrcpynA(format, GetResString(1100), sizeof format);
    snprintf(text, sizeof text, format, m_LastPrintPages);
    if (KROOBJ v = Control("view_status")) KroCall(v, KRO_SET_TEXT, (intptr_t)text);
    return 1;
}

// Runs the printer setup, then brings the paper text, the template combo and the preview into line
// with it. If the setup returns 0, all of them stay as they are.
int CPrintDlg::OnPrinterSetup() {
    if (!HavePrinter()) {
        ShowNoPrinter(0);
        return 1;
    }
    char brand[QPM_NAME_MAX] = "", name[QPM_NAME_MAX] = "";
    g_PrintManager->GetCurrentTemplateName(brand, name);
    if (!g_PrintManager->DoPrintSetup2(m_hWnd, brand, name)) return 1;
    UpdatePaperText();
    KROOBJ combo = Control("comb_2");
    const int n = FillTemplateCombo(combo, brand);
    if (n < 1) return 1;
    // Row 0 is the choice when no row carries the template's name; it exists because n is at least
    // 1 here.
    int chosen = 0;
    for (int i = 0; i < n; ++i) {
        char item[QPM_NAME_MAX] = "";
        KroTextBuffer buffer = {(int32_t)sizeof item, item};
        if (KroCall(combo, KRO_LIST_GET_ITEM_TEXT, i, (intptr_t)&buffer) && lstrcmpiA(item, name) == 0) {
            chosen = i;
            break;
        }
    }
    char item[QPM_NAME_MAX] = "";
    KroTextBuffer buffer = {(int32_t)sizeof item, item};
    KroCall(combo, KRO_LIST_GET_ITEM_TEXT, chosen, (intptr_t)&buffer);
    // Selecting by the row's own text keeps the manager, the combo and m_TemplateIndex on the same
    // template, also after falling back to row 0.
    g_PrintManager->SelectTemplateByName(brand, item);
    KroCall(combo, KRO_LIST_SET_SELECTION, chosen);
    m_TemplateIndex = chosen;
    KroCall(m_PreviewCtrl, KRO_PREVIEW_TEMPLATE_CHANGED);
    UpdatePageText(0);
    return 1;
}

// The one callback for all bound controls: it finds the dialog through context and the control by
// its name, compared without case. For a radio group data is the name of the chosen radio, for a
// combo the row.
int CPrintDlg::HandlerProc(KROOBJ sender, int event, intptr_t data, void* context) {
    CPrintDlg* self = (CPrintDlg*)context;
    if (!self || !sender) return 0;
    char name[64] = "";
    KroCall(sender, KRO_GET_NAME, sizeof name, (intptr_t)name);
    auto is = [&](const char* n) { return lstrcmpiA(name, n) == 0; };
    auto itemText = [&](int index, char* out, int size) {
        KroTextBuffer buffer = {size, out};
        // Emptied first, so the buffer is a valid string even if the control writes nothing.
        out[0] = 0;
        return (int)KroCall(sender, KRO_LIST_GET_ITEM_TEXT, index, (intptr_t)&buffer);
    };
    if (is("radg_1") && event == KRO_EV_RADIO_CHOSEN) return self->OnRangeChosen((const char*)data);
    if (is("radg_2") && event == KRO_EV_RADIO_CHOSEN) return self->OnRawModeChosen((const char*)data);
    if (is("comb_1")) {
        if (event == KRO_EV_COMBO_CHOSEN) {
            self->m_SettingIndex = (int)data;
            char text[260];
            if (data >= 0 && itemText((int)data, text, sizeof text)) {
                // The settings are taken at once; only the preview's update waits for the timer.
                self->ApplyCustomName(text);
                self->StartTimer(PRINT_TIMER_SETTING, 100);
            }
        } else if (event == KRO_EV_COMBO_RESTORE) {
            // The row remembered from the last choice is put back.
            KroCall(sender, KRO_LIST_SET_SELECTION, self->m_SettingIndex);
        }
        return 1;
    }
    if (is("comb_21")) {
        if (event == KRO_EV_COMBO_CHOSEN && data >= 0) {
            self->m_CopiesIndex = (int)data;
            // Row 0 means one copy, as OnInit filled the combo.
            self->Copies = (int)data + 1;
            self->StartTimer(PRINT_TIMER_COPIES, 100);
        } else if (event == KRO_EV_COMBO_RESTORE) {
            KroCall(sender, KRO_LIST_SET_SELECTION, self->m_CopiesIndex);
        }
        return 1;
    }
    if (is("comb_2")) {
        if (event == KRO_EV_COMBO_CHOSEN && data >= 0) {
            self->m_TemplateIndex = (int)data;
            char text[QPM_NAME_MAX];
            if (itemText((int)data, text, sizeof text) && g_PrintManager) {
                g_PrintManager->SelectTemplateByName("Generic", text);
                self->StartTimer(PRINT_TIMER_TEMPLATE, 100);
            }
        } else if (event == KRO_EV_COMBO_RESTORE) {
            KroCall(sender, KRO_LIST_SET_SELECTION, self->m_TemplateIndex);
        }
        return 1;
    }
    // The controls below act on clicks alone; their other events are reported as not handled.
    if (event != KRO_EV_CLICK) return 0;
    if (is("butn_12")) self->OnEscape();
    else if (is("butn_11")) self->OnPrint();
    else if (is("butn_1")) self->OnPrinterSetup();
    else if (is("Btn_ZoomOut")) self->UpdatePageText(-1);
    else if (is("Btn_ZoomIn")) self->UpdatePageText(1);
    else if (is("chck_1"))
        KroCall(self->m_PreviewCtrl, KRO_PREVIEW_SET_PROPERTY, KRO_PREVIEW_PROP_NAMES, KroCall(sender, KRO_GET_CHECK));
    else if (is("chck_2"))
        KroCall(self->m_PreviewCtrl, KRO_PREVIEW_SET_PROPERTY, KRO_PREVIEW_PROP_AUTO_ROTATE,
                KroCall(sender, KRO_GET_CHECK));
    else if (is("chck_3")) self->ApplyCopiesCheck();
    return 1;
}

int CPrintDlg::PreviewEventProc(KROOBJ, int event, intptr_t, void* context) {
    CPrintDlg* self = (CPrintDlg*)context;
    // The control has already changed its page, so step 0 only brings the text and buttons up to
    // date and turns nothing.
    if (self && event == KRO_PREVIEW_EV_PAGE_CHANGED) self->UpdatePageText(0);
    return 0;
}

// Finds the loaded image that belongs to a path, in the preview window or in the browser's current
// list. The image is handed out without being retained here, and image may be null when only the
// answer matters.
int CPrintDlg::FindImageByPath(const char* path, KROOBJ* image) const {
    // Cleared first, so each failing return leaves 0 behind.
    if (image) *image = 0;
    if (!path || !path[0]) return 0;
    if (m_Preview) {
        // The preview answers only for its own path, and only while it has a source image.
        if (lstrcmpA(m_Preview->GetPath(), path) != 0 || !m_Preview->GetSourceImage()) return 0;
        if (image) *image = m_Preview->GetSourceImage();
        return 1;
    }
    CThumbList* list = m_Browser ? m_Browser->GetThumbList() : nullptr;
    const int n = list ? list->GetCount() : 0;
    for (int i = 0; i < n; ++i) {
        CThumbCell* cell = list->GetItem(i);
        KROOBJ item = cell ? cell->GetImage() : 0;
        char p[MAX_PATH];
        // An exact comparison fits here because BuildFileLists took its paths from the same
        // GetFilePath call. If a path occurs twice, the first cell wins; a picture no longer in
        // the list gives 0.
        if (item && CImageObject::GetFilePath(item, p, sizeof p) && strcmp(p, path) == 0) {
            if (image) *image = item;
            return 1;
        }
    }
    return 0;
}
