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

class CSaveImagesAsDlg : public CDialogBase, protected saveas::SaveLoopHooks {
public:
    enum { RANGE_ALL = 0, RANGE_MARKED = 1, RANGE_SELECTED = 2 };

    explicit CSaveImagesAsDlg(CBrowserFrame* browser);
    ~CSaveImagesAsDlg() override;

    // Runs the dialog; when confirmed, the save loop runs once its window is
    // gone. 1 confirmed, 2 cancelled.
    INT_PTR RunModal();

    void OnInit() override;
    void OnEnter() override;
    void OnEscape() override;

    void CollectTargets();
    void WriteSettings();
    void RunSaveLoop();
    void FillAdjustSettings(AdjustSettings* settings);

    KROOBJ Control(const char* name) const { return saveas::Find(m_FormRoot, name); }
    int SavedCount() const { return (int)m_Saved.size(); }
    const std::vector<std::string>& SavedPaths() const { return m_Saved; }

    KROOBJ             m_HandlerRoot;
    CBrowserFrame*     m_Browser;
    CBatchProgressDlg* m_Progress;
    char               Folder[MAX_PATH];
    int                Range;
    int                SaveAdjustMode;
    int                SaveSetting;
    KROOBJ             m_RadioAll, m_RadioSelected, m_RadioMarked;
    int                CountSelected, CountMarked, CountAll;
    int                SizeIndex, ColorSpace, FileType, CustomIndex;
    double             TotalAll, TotalSelected, TotalMarked;
    int                Quality;
    std::vector<int>   Targets;

protected:
    void OnUpdateCatalog(const char* path, const AdjustSettings* settings) override;

private:
    void BindHandlers(int bind);
    void CountRawFiles();
    void SetupRangeRadios();
    void UpdateMegapixelText();
    void FillCustomCombo();
    void SetupWriteBackCheck();
    void OnOk();
    void RefitWindow();
    std::string PresetName() const;
    static int HandlerProc(KROOBJ sender, int event, intptr_t data, void* context);
    void OnControlEvent(const char* name, KROOBJ sender, int event, intptr_t data);

    int m_RunPending;
    std::vector<std::string> m_Saved;
};
