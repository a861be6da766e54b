// The base of the save-as dialogs of one picture: destination folder, image
// size, colour space, file type and JPEG quality (remembered in the settings
// file, written back only when the dialog is confirmed), over the save loop
// of SaveAsShared.h. The many-files dialog (CSaveImagesAsDlg) shares the
// choices, the loop and CSaveDlgCommon with it.
#pragma once
#include <string>
#include <vector>

#include "SaveDlgCommon.h"

class CSaveAsDlgBase : public CSaveDlgCommon {
public:
    CSaveAsDlgBase(HWND parent, int titleId, const char* formName);
    ~CSaveAsDlgBase() override;

    void OnInit() override;
    void OnActivate() override;

    virtual void ShowMegapixelText(const char* name);
    virtual void SetupSaveSettingCheck();
    virtual void FillCombos();
    virtual void InitFolder();
    virtual void InitQualityBar();
    virtual void WriteSettings();
    virtual void GetImageSize(SIZE* size);
    void OnOk() override;
    virtual int GetOutputName(char* buffer, int size);
    virtual int CollectImages();
    virtual int GetPresetName(int index, char* buffer, int size);
    virtual int ApplyPreset(const char* name, AdjustSettings* settings);
    virtual void OnAfterSave(const char* path) override;
    virtual void OnUpdateCatalog(const char* path, const AdjustSettings* settings) override;
    virtual void OnFileTypeChanged();

    // The loop over Images with the dialog's choices. 1.
    int RunBatchSave();
    // What a confirmed dialog does once its window is gone: RunBatchSave.
    void RunConfirmed() override;
    // Folder joined with name into out (MAX_PATH); 0 when either is missing
    // or the path would be too long.
    int MakeTargetPath(char* out, const char* name) const;
    // The image's file name without extension, "." and "jpg" or "tif".
    static int MakeDefaultName(KROOBJ image, char* out, int size, int fileType);

    int                m_TitleId;
    char               m_FormName[MAX_PATH];
    std::vector<KROOBJ> Images;
    int                PresetIndex;
    int                AdjustMode;
    int                CheckLabelKind;
    int                ThreeLayerText;

protected:
    // The settings block of one image: zeroed, the preset in custom mode,
    // the mode and the colour space; white balance by the image's own text.
    virtual void FillSettings(KROOBJ image, AdjustSettings* settings, std::string* presetName);
    void OnControlEvent(const char* name, KROOBJ sender, int event, intptr_t data) override;
};
