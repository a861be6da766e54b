/*
 * Saves the raw images of a browser's thumbnail list, by selection, by mark or all of them, as a
 * batch with one set of choices. OnInit counts the raw images, picks a starting range and fills
 * the form from the stored settings; control events then change Range, SaveAdjustMode and the
 * other choices. Targets holds list indexes, not images, and CollectTargets rebuilds it from Range
 * whenever it is needed. OnOk checks the folder, stores the choices and marks the run as pending;
 * RunSaveLoop turns Targets into save items and hands them to the shared loop, which calls back
 * into OnUpdateCatalog.
 */
#include "SaveImagesAsDlg.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "BrowserFrame.h"
#include "CustomSettings.h"
#include "FileUtils.h"
#include "FormHelpers.h"
#include "ImageObject.h"
#include "ImageProperties.h"
#include "PreviewWindow.h"
#include "PreviewWindowManager.h"
#include "ProgressDlg.h"
#include "Resources.h"
#include "Settings.h"
#include "ThumbCell.h"
#include "ThumbList.h"
#include "WarningDlg.h"

using namespace saveas;

namespace {
// Only controls listed here send events to the dialog, and the count 11 is passed separately to
// the base, so both change together. The folder edit "sedt_1" is not listed, which is why its text
// is read when the folder button or OK is used. The single radios are not listed either; their
// groups "radg_1" and "radg_2" report a choice.
const char* const kHandlerNames[11] = {"Btn_SelectFolder", "radg_1", "radg_2", "chck_1", "comb_2", "comb_3",
                                       "comb_4",           "comb_1", "butn_1", "butn_2", "hscrl_5"};
}  // namespace

CSaveImagesAsDlg::CSaveImagesAsDlg(CBrowserFrame* browser)
    : CSaveDlgCommon(browser ? browser->m_hWnd : nullptr, kHandlerNames, 11), m_Browser(browser),
      Range(RANGE_SELECTED), SaveAdjustMode(0), m_RadioAll(0), m_RadioSelected(0), m_RadioMarked(0),
      CountSelected(0), CountMarked(0), CountAll(0), CustomIndex(0), TotalAll(0), TotalSelected(0), TotalMarked(0) {
    if (browser) lstrcpynA(Folder, browser->m_CurrentFolder, MAX_PATH);
}

CSaveImagesAsDlg::~CSaveImagesAsDlg() = default;

// The order matters: the counts decide the starting Range, Range decides the targets behind the
// megapixel text, and SetupWriteBackCheck needs Range, SaveAdjustMode and SaveSetting all set.
void CSaveImagesAsDlg::OnInit() {
    if (!m_Browser || !LoadForm("Save_Image_As_M.wui")) {
        EndModal(2);
        return;
    }
    BindHandlers(1);
    SetTitleFromString(42);
    CountRawFiles();
    SetupRangeRadios();
    UpdateMegapixelText();
    FillCustomCombo();
    SaveAdjustMode = ReadSaveAdjustMode();
    // The stored mode indexes kModeRadios just below, so a value outside the three modes falls
    // back to as shot.
    if (SaveAdjustMode < ADJUST_AS_SHOT || SaveAdjustMode > ADJUST_CUSTOM) SaveAdjustMode = ADJUST_AS_SHOT;
    SaveSetting = ReadSaveSettingFlag() ? 1 : 0;
    static const char* const kModeRadios[3] = {"rado_4", "rado_5", "rado_6"};
    KroCall(Control(kModeRadios[SaveAdjustMode]), KRO_CHECK_RADIO, 1);
    SetupWriteBackCheck();
    SaveChoices c;
    ReadSaveChoices(&c);
    SizeIndex = c.SizeIndex;
    ColorSpace = c.ColorSpace;
    FileType = c.FileType;
    Quality = c.Quality;
    FillChoiceCombos(m_FormRoot, c);
    saveas::InitQualityBar(m_FormRoot, Quality);
    // A remembered folder wins; without one the dialog starts in Documents.
    if (c.Folder[0]) lstrcpynA(Folder, c.Folder, MAX_PATH);
    else DocumentsFolder(Folder);
    if (KROOBJ edit = Control("sedt_1")) KroCall(edit, KRO_SET_TEXT, (intptr_t)Folder);
    SizeToContent();
}

// Adds to counters that the constructor set to zero and that are not reset here, so it is meant to
// run once per dialog object. An image both selected and marked counts in both groups, and images
// that are not raw count in none, matching the filter in CollectTargets.
void CSaveImagesAsDlg::CountRawFiles() {
    CThumbList* list = m_Browser->GetThumbList();
    const int n = list ? list->GetCount() : 0;
    for (int i = 0; i < n; ++i) {
        CThumbCell* cell = list->GetItem(i);
        KROOBJ image = cell ? cell->GetImage() : 0;
        if (!image || !CImageObject::IsRaw(image)) continue;
        char sizeText[64] = "";
        cell->GetSizeText(sizeText, sizeof sizeText);
        // The size comes from the cell's text: atof reads the number at its start and gives 0 when
        // there is none.
        const double bytes = atof(sizeText);
        ++CountAll;
        TotalAll += bytes;
        if (list->IsSelected(i)) {
            ++CountSelected;
            TotalSelected += bytes;
        }
        if (CImageObject::GetMark(image)) {
            ++CountMarked;
            TotalMarked += bytes;
        }
    }
}

void CSaveImagesAsDlg::SetupRangeRadios() {
    m_RadioSelected = Control("rado_1");
    m_RadioMarked = Control("rado_2");
    m_RadioAll = Control("rado_3");
    struct { KROOBJ Radio; int Label, Count; double Total; } radios[3] = {
        {m_RadioSelected, 93, CountSelected, TotalSelected},
        {m_RadioMarked, 99, CountMarked, TotalMarked},
        {m_RadioAll, 100, CountAll, TotalAll}};
    for (auto& r : radios) {
        if (!r.Radio) continue;
        char text[600], part[260];
        formhelpers::FormatRangeCount(part, sizeof part, r.Count, r.Total);
        snprintf(text, sizeof text, "%s%s", GetResString(r.Label), part);
        KroCall(r.Radio, KRO_SET_TEXT, (intptr_t)text);
    }
    Range = RANGE_SELECTED;
    // An empty selection cannot be chosen, so the range falls to the marked images, or to all when
    // none is marked. With 0 selected, 3 marked and 20 in all, the dialog starts on the 3 marked
    // ones.
    if (CountSelected == 0) {
        KroCall(m_RadioSelected, KRO_ENABLE, 0);
        Range = CountMarked ? RANGE_MARKED : RANGE_ALL;
    }
    if (CountMarked == 0) KroCall(m_RadioMarked, KRO_ENABLE, 0);
    KroCall(Range == RANGE_SELECTED ? m_RadioSelected : Range == RANGE_MARKED ? m_RadioMarked : m_RadioAll,
            KRO_CHECK_RADIO, 1);
}

// Shows a pixel size only when all target images share it. The loop stops at the first image that
// differs; with no image at all, first stays true and the text is string 203, just as for mixed
// sizes. It also refreshes Targets, so it is called after Range changes.
void CSaveImagesAsDlg::UpdateMegapixelText() {
    CollectTargets();
    CThumbList* list = m_Browser->GetThumbList();
    bool first = true, same = true;
    int32_t cw = 0, ch = 0;
    for (int index : Targets) {
        CThumbCell* cell = list ? list->GetItem(index) : nullptr;
        KROOBJ image = cell ? cell->GetImage() : 0;
        if (!image) continue;
        int32_t w = 0, h = 0;
        CImageObject::GetWidth(image, &w, 1);
        CImageObject::GetHeight(image, &h, 1);
        if (first) {
            cw = w;
            ch = h;
            first = false;
        } else if (w != cw || h != ch) {
            same = false;
            break;
        }
    }
    const bool show = !first && same;
    if (KROOBJ v = Control("view_5")) KroCall(v, KRO_SHOW, show ? 1 : 0);
    std::string text = show ? MegapixelText(cw, ch) : std::string(GetResString(203));
    if (KROOBJ v = Control("view_52")) KroCall(v, KRO_SET_TEXT, (intptr_t)text.c_str());
}

void CSaveImagesAsDlg::FillCustomCombo() {
    KROOBJ combo = Control("comb_1");
    if (!combo) return;
    KroCall(combo, KRO_LIST_CLEAR);
    CCustomSettingStore& store = GetCustomSettingStore();
    const int n = store.GetCount();
    // Store entry 0 is left out of the combo, so combo index and store index differ by one: store
    // entry 3 is combo entry 2. CustomIndex holds the combo index, and PresetName adds the 1 back.
    for (int i = 1; i < n; ++i) {
        char name[300] = "";
        store.GetName(i, name, sizeof name);
        KroCall(combo, KRO_LIST_INSERT, -1, (intptr_t)name);
    }
    char wanted[300] = "";
    ReadSaveCustomSetting(wanted, sizeof wanted);
    // A remembered name that is no longer in the store leaves the first combo entry chosen.
    CustomIndex = 0;
    for (int i = 1; i < n; ++i) {
        char name[300] = "";
        if (store.GetName(i, name, sizeof name) && strcmp(name, wanted) == 0) {
            CustomIndex = i - 1;
            break;
        }
    }
    KroCall(combo, KRO_LIST_SET_SELECTION, n > 1 ? CustomIndex : -1);
}

// Called again whenever the range or the adjust mode changes, since the label, the targets and the
// enabled state depend on them. String 15 is used when the range holds more than one image,
// otherwise 16.
void CSaveImagesAsDlg::SetupWriteBackCheck() {
    KROOBJ check = Control("chck_1");
    if (!check) return;
    const bool many = (Range == RANGE_ALL && CountAll > 1) || (Range == RANGE_SELECTED && CountSelected > 1) ||
                      (Range == RANGE_MARKED && CountMarked > 1);
    KroCall(check, KRO_SET_TEXT, (intptr_t)GetResString(many ? 15 : 16));
    KroCall(check, KRO_CHECK_RADIO, SaveSetting ? 1 : 0);
    CollectTargets();
    int writable = 0;
    if (!Targets.empty()) {
        CThumbList* list = m_Browser->GetThumbList();
        // Only the file of the last target is tested for write access; with no targets the check
        // box is disabled.
        CThumbCell* cell = list ? list->GetItem(Targets.back()) : nullptr;
        char path[MAX_PATH] = "";
        writable = cell && cell->GetImage() && CImageObject::GetFilePath(cell->GetImage(), path, sizeof path) &&
                   IsFileWritable(path);
    }
    // As shot has no settings to write back, so that mode disables the box, but SaveSetting keeps
    // its value for a later switch to another mode.
    KroCall(check, KRO_ENABLE, SaveAdjustMode != ADJUST_AS_SHOT && writable ? 1 : 0);
}

// Keeps list order. The indexes hold only as long as the list does not change, so callers collect
// again rather than rely on an older result.
void CSaveImagesAsDlg::CollectTargets() {
    Targets.clear();
    CThumbList* list = m_Browser ? m_Browser->GetThumbList() : nullptr;
    const int n = list ? list->GetCount() : 0;
    for (int i = 0; i < n; ++i) {
        CThumbCell* cell = list->GetItem(i);
        KROOBJ image = cell ? cell->GetImage() : 0;
        if (!image || !CImageObject::IsRaw(image)) continue;
        if (Range == RANGE_MARKED && !CImageObject::GetMark(image)) continue;
        if (Range == RANGE_SELECTED && !list->IsSelected(i)) continue;
        Targets.push_back(i);
    }
}

std::string CSaveImagesAsDlg::PresetName() const {
    char name[300] = "";
    GetCustomSettingStore().GetName(CustomIndex + 1, name, sizeof name);
    return name;
}

void CSaveImagesAsDlg::WriteSettings() {
    WriteSaveAdjustMode(SaveAdjustMode);
    // In as-shot mode the check box is disabled, so the flag stored earlier is left as it was.
    if (SaveAdjustMode != ADJUST_AS_SHOT) WriteSaveSettingFlag(SaveSetting);
    SaveChoices c;
    c.SizeIndex = SizeIndex;
    c.ColorSpace = ColorSpace;
    c.FileType = FileType;
    c.Quality = Quality;
    lstrcpynA(c.Folder, Folder, MAX_PATH);
    WriteSaveChoices(c);
    const std::string preset = PresetName();
    if (!preset.empty()) WriteSaveCustomSetting(preset.c_str());
}

// The block is zeroed first, so modes other than custom carry nothing but colour space and mode.
// These two are set after the preset is loaded, so the dialog's choices override the preset's, and
// the change bit is added with OR to keep the bits the preset brought.
void CSaveImagesAsDlg::FillAdjustSettings(AdjustSettings* settings) {
    memset(settings, 0, sizeof *settings);
    if (SaveAdjustMode == ADJUST_CUSTOM && CustomIndex >= -1) {
        const std::string name = PresetName();
        if (!name.empty()) GetCustomSettingStore().GetSettings(name.c_str(), settings);
    }
    settings->ColorSpace = ColorSpace;
    settings->ChangeMask |= ADJUST_CHANGE_COLOR_SPACE;
    settings->Mode = SaveAdjustMode;
}

void CSaveImagesAsDlg::OnOk() {
    TakeFolderText(Control("sedt_1"), Folder);
    // On a bad folder the dialog stays open with nothing stored, so the user can correct the path.
    if (!IsUsableDirectory(Folder) || !ProbeWritableFolder(Folder)) {
        ShowMessage(m_hWnd, WARNING_LAYOUT_MESSAGE, 44, nullptr);
        return;
    }
    WriteSettings();
    // Collected here for the run that follows, because RunSaveLoop uses Targets as it stands.
    CollectTargets();
    m_RunPending = 1;
    EndModal(1);
}

void CSaveImagesAsDlg::RunSaveLoop() {
    char ext[8];
    // File type 0 gets one extension and all other types share the second.
    DefaultSaveExtension(ext, sizeof ext, FileType != 0);
    CThumbList* list = m_Browser ? m_Browser->GetThumbList() : nullptr;
    const std::string preset = SaveAdjustMode == ADJUST_CUSTOM ? PresetName() : std::string();
    std::vector<SaveItem> items;
    // The images are held for the run: the list may drop a cell meanwhile.
    std::vector<KROOBJ> held;
    for (int index : Targets) {
        CThumbCell* cell = list ? list->GetItem(index) : nullptr;
        SaveItem item;
        item.Image = cell ? cell->GetImage() : 0;
        if (item.Image) {
            Kro0Retain(item.Image);
            held.push_back(item.Image);
            char path[MAX_PATH] = "", name[MAX_PATH] = "", bare[MAX_PATH] = "";
            CImageObject::GetFilePath(item.Image, path, sizeof path);
            GetFileNameWithExtension(path, name, sizeof name);
            RemoveFileExtension(name, bare, sizeof bare);
            // The target takes the source's name with the new extension. A cell without an image,
            // or a path that gives no bare name, still adds an item, with an empty Name.
            if (bare[0]) item.Name = std::string(bare) + "." + ext;
        }
        FillAdjustSettings(&item.Settings);
        item.PresetName = preset;
        items.push_back(item);
    }
    SaveRunOptions options;
    options.SizeIndex = SizeIndex;
    options.FileType = FileType;
    options.Quality = Quality;
    // SaveSetting can still be 1 in as-shot mode, so write-back is switched off here for that
    // mode.
    options.WriteBack = SaveAdjustMode != ADJUST_AS_SHOT ? SaveSetting : 0;
    m_Saved.clear();
    // The qualifier is needed: inside this class the plain name finds the member function, not the
    // shared loop.
    saveas::RunSaveLoop(m_hParent, m_Progress, items, Folder, options, this, &m_Saved);
    // Balances the Kro0Retain of each image once the loop no longer uses the items.
    for (KROOBJ image : held) Kro0Release(image);
    // New files are added to the browser only when it shows the destination folder and something
    // was saved.
    if (m_Browser && formhelpers::SameFolder(m_Browser->m_CurrentFolder, Folder) && !m_Saved.empty())
        m_Browser->AddFiles(m_Saved);
    if (m_Browser && options.WriteBack) m_Browser->UpdateSelectionStatus();
}

// Called from the save loop after settings were written into a raw file. The lock is held over the
// whole walk, so that the window list is used under it from count to call.
void CSaveImagesAsDlg::OnUpdateCatalog(const char* path, const AdjustSettings*) {
    // Open previews of the file follow what is now stored in it.
    CPreviewWindowManager* manager = m_Browser ? m_Browser->GetManager() : nullptr;
    if (!manager || !path) return;
    CPreviewManagerLock lock(manager);
    for (int i = 0; i < manager->GetWindowCount(); ++i)
        if (CPreviewWindow* window = manager->GetWindow(i)) window->OnFileSettingsWritten(path);
}

void CSaveImagesAsDlg::OnControlEvent(const char* name, KROOBJ sender, int event, intptr_t data) {
    auto is = [name](const char* n) { return lstrcmpiA(name, n) == 0; };
    auto checked = [this](const char* n) { return KroCall(Control(n), KRO_GET_CHECK) != 0; };
    if (is("radg_1") && event == KRO_EV_RADIO_CHOSEN) {
        // The group reports only that a choice was made, so the radios are read back; when neither
        // "rado_3" nor "rado_2" is checked, the selection is meant.
        Range = checked("rado_3") ? RANGE_ALL : checked("rado_2") ? RANGE_MARKED : RANGE_SELECTED;
        UpdateMegapixelText();
        SetupWriteBackCheck();
    } else if (is("radg_2") && event == KRO_EV_RADIO_CHOSEN) {
        SaveAdjustMode = checked("rado_6") ? ADJUST_CUSTOM : checked("rado_5") ? ADJUST_AUTO : ADJUST_AS_SHOT;
        SetupWriteBackCheck();
    } else if (is("comb_1") && (event == KRO_EV_COMBO_CLOSEUP || event == KRO_EV_COMBO_SELCHANGE ||
                                event == KRO_EV_COMBO_CHOSEN)) {
        const int index = (int)KroCall(sender, KRO_LIST_GET_SELECTION);
        if (index >= 0) CustomIndex = index;
        // Using the preset list implies custom mode, so its radio is checked and the write-back
        // box follows.
        KroCall(Control("rado_6"), KRO_CHECK_RADIO, 1);
        SaveAdjustMode = ADJUST_CUSTOM;
        SetupWriteBackCheck();
    } else if (is("chck_1") && event == KRO_EV_CLICK) {
        SaveSetting = (int)KroCall(sender, KRO_GET_CHECK);
    } else if ((is("comb_2") || is("comb_3") || is("comb_4")) &&
               (event == KRO_EV_COMBO_SELCHANGE || event == KRO_EV_COMBO_CHOSEN)) {
        const int index = (int)KroCall(sender, KRO_LIST_GET_SELECTION);
        if (index < 0) return;
        if (is("comb_2")) SizeIndex = index < SIZE_CHOICES ? index : 0;
        // ColorSpace holds a code, not the combo index, so the index is mapped through the table;
        // an index beyond it takes the first entry.
        if (is("comb_3")) ColorSpace = kColorSpaceCodes[index < COLOR_SPACE_CHOICES ? index : 0];
        if (is("comb_4")) {
            FileType = index < TYPE_CHOICES ? index : 0;
            ShowQualityGroup(m_FormRoot, FileType);
            // Changing the type can show or hide the quality group, which changes the form's
            // height or width, so the window is refitted afterwards.
            RefitWindow();
        }
    }
}
