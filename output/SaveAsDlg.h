// The save-as dialog of one preview window ("Save_As.wui"): the window's
// picture under a new name as JPEG or TIFF. A raw file is developed at full
// size with the window's current adjustment by the save loop; an ordinary
// picture is written by the window's own save, which processes its working
// image with the adjustment.
#pragma once
#include "SaveAsDlgBase.h"

class CPreviewWindow;
class CBrowserFrame;

class CSaveAsDlg : public CSaveAsDlgBase {
public:
    CSaveAsDlg(CPreviewWindow* window, int rawSource);
    ~CSaveAsDlg() override;

    void OnInit() override;
    void GetImageSize(SIZE* size) override;
    void OnOk() override;
    int GetOutputName(char* buffer, int size) override;
    int CollectImages() override;
    int GetPresetName(int index, char* buffer, int size) override;
    int ApplyPreset(const char* name, AdjustSettings* settings) override;
    void OnAfterSave(const char* path) override;
    void OnUpdateCatalog(const char* path, const AdjustSettings* settings) override;
    void OnFileTypeChanged() override;
    void RunConfirmed() override;

    void SetOutputName(const char* name);
    // The name as it will be saved: unchanged when its extension already
    // fits the file type, else followed by "." and "jpg" or "tif".
    static int MakeOutputName(char* out, int size, const char* name, int fileType);
    static int IsMatchingExtension(const char* extension, int fileType);
    // Writes an ordinary picture through the window's save. 1 when written.
    int SaveViaPreview();

    // The browser's window, when the main window is up.
    static CBrowserFrame* MainFrame();

    KROOBJ          m_NameHandlerRoot;
    int             IsRawSource;
    CPreviewWindow* m_Window;
    AdjustSettings  CustomSettings;

protected:
    void FillSettings(KROOBJ image, AdjustSettings* settings, std::string* presetName) override;
    int SaveOrdinary(KROOBJ image, const char* target) override;

private:
    void SetupAdjustLine();
    static int NameHandlerProc(KROOBJ sender, int event, intptr_t data, void* context);
    std::string m_CustomName;
    int m_WriteBack;   // chck_1 was checked when the dialog was confirmed
};
