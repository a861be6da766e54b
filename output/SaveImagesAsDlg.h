// Saving copies of the browser's raw files as JPEG or TIFF files into one
// folder ("Save_Image_As_M.wui"): all, the marked or the selected raw files,
// developed as shot, automatically or with a custom setting, optionally
// writing the adjustment back into each raw file. It shares the save-as
// dialogs' choices, settings and save loop (SaveAsDlgBase.h).
#pragma once
#include <string>
#include <vector>

#include "SaveAsDlgBase.h"

class CBrowserFrame;

class CSaveImagesAsDlg : public CSaveDlgCommon {
public:
    enum { RANGE_ALL = 0, RANGE_MARKED = 1, RANGE_SELECTED = 2 };

    explicit CSaveImagesAsDlg(CBrowserFrame* browser);
    ~CSaveImagesAsDlg() override;

    void OnInit() override;

    void CollectTargets();
    void WriteSettings();
    void RunSaveLoop();
    // A confirmed dialog runs the save loop once its window is gone.
    void RunConfirmed() override { RunSaveLoop(); }
    void FillAdjustSettings(AdjustSettings* settings);

    CBrowserFrame*     m_Browser;
    int                Range;
    int                SaveAdjustMode;
    KROOBJ             m_RadioAll, m_RadioSelected, m_RadioMarked;
    int                CountSelected, CountMarked, CountAll;
    int                CustomIndex;
    double             TotalAll, TotalSelected, TotalMarked;
    std::vector<int>   Targets;

protected:
    void OnUpdateCatalog(const char* path, const AdjustSettings* settings) override;
    void OnControlEvent(const char* name, KROOBJ sender, int event, intptr_t data) override;

private:
    void CountRawFiles();
    void SetupRangeRadios();
    void UpdateMegapixelText();
    void FillCustomCombo();
    void SetupWriteBackCheck();
    void OnOk() override;
    std::string PresetName() const;
};
