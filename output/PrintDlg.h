// The print dialog ("Print_M.Wui"): which images (all, selected or marked
// thumbnails of the main window, or a preview window's image), how raw files
// are developed, the page template, copies and two options, with the print
// preview control of the framework showing the pages. The control asks the
// dialog's image provider for pictures (PrintProvider.cpp): for the main
// window's lists they are decoded on the page worker behind a modeless
// progress dialog; while printing, on the GUI thread.
#pragma once
#include <windows.h>
#include <string>
#include <vector>
#include "DialogBase.h"
#include "KroCore.h"
#include "KroPrintCtrl.h"
#include "AdjustSettings.h"
#include "PrintPageWorker.h"

class CBrowserFrame;
class CPreviewWindow;
class CProgressDlg;
class CPrintOptionsPanel;
class CImageCache;
class CPrintPageWorker;
struct PrintDecodeJob;

// Window message the page worker posts when it has served its batch.
enum { WM_PRINT_LOAD_DONE = WM_USER + 1022 };
// Posted to itself: a print asked while a batch was being fetched runs once it is over.
enum { WM_PRINT_DEFERRED = WM_USER + 1023 };
// The dialog's one-shot timers: the first file list, the custom setting, the
// template and the copies.
enum { PRINT_TIMER_FILES = 85, PRINT_TIMER_SETTING = 86, PRINT_TIMER_TEMPLATE = 87, PRINT_TIMER_COPIES = 88 };
// A print the control refused because it was still fetching pictures is tried again after this timer.
enum { PRINT_TIMER_RETRY = 89, PRINT_RETRY_MS = 50, PRINT_RETRIES = 100 };
enum { PRINT_RANGE_ALL = 0, PRINT_RANGE_MARKED = 1, PRINT_RANGE_SELECTED = 2 };
enum { PRINT_COPIES_MAX = 10 };

class CPrintDlg : public CDialogBase {
public:
    // Exactly one of the two is given.
    CPrintDlg(CBrowserFrame* browser, CPreviewWindow* preview);
    ~CPrintDlg() override;

    void OnInit() override;
    void OnMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) override;
    void OnActivate() override {}
    void OnEnter() override {}         // Enter never closes the dialog
    void OnEscape() override;          // Esc and "butn_12": ends a running batch, then the dialog with 2

    // ---- state read by the providers and the tests ----
    CBrowserFrame*  m_Browser;
    CPreviewWindow* m_Preview;
    int    Range;             // PRINT_RANGE_*
    int    RawAdjustMode;     // 0 as shot, 1 automatic, 2 custom
    double TotalAll, TotalSelected, TotalMarked;
    int    CountSelected, CountMarked, CountAll;
    UINT_PTR m_Timer[4];      // 85, 86, 88, 87 while running, else 0
    int    AnyRaw;
    int    Printing;          // set only while the preview control prints
    int    BatchCount;
    int    LoadedCount;
    CProgressDlg* m_Progress;
    CPrintOptionsPanel* m_Options;
    char   CustomName[260];
    char   ProgressPrefix[260];
    KROOBJ m_RadioAll, m_RadioSelected, m_RadioMarked;
    std::vector<std::string> m_All, m_Selected, m_Marked;
    const std::vector<std::string>* m_CurrentList;
    KROOBJ m_PreviewCtrl;     // "cata_printpreview"
    int    Copies;            // 1..10
    int    m_TemplateIndex, m_SettingIndex, m_CopiesIndex;
    // The settings raw files are developed with in custom mode, taken on the
    // GUI thread when the name is chosen (the worker reads no GUI object).
    AdjustSettings m_CustomSettings;
    int    m_CustomMissing;   // the chosen name is not in the store: neutral gains
    // Result of the last print: KRO_PRINT_OK or a KRO_PRINT_ERR_* code.
    int    m_LastPrintStatus;
    int    m_LastPrintPages;
    CPrintPageWorker* m_Worker;       // the batch worker while a batch runs
    CPrintPageWorker* m_ReadAhead;    // the read-ahead worker while printing
    CImageCache* m_Lut;               // the tone table for a preview window's ordinary pictures
    int    m_Closing;                 // the dialog is being closed
    int    m_InProvider;              // a provider call is running (it may pump messages)
    int    m_PrintRetries;            // prints put off while the control was busy
    // Figures of the last print: its time, the time the GUI thread decoded
    // pictures itself or waited for the read-ahead, the read-ahead worker's
    // decoding time, and how many pictures came read ahead.
    struct PrintFigures {
        double Seconds = 0, GuiDecodeSeconds = 0, WaitSeconds = 0, AheadSeconds = 0;
        int Pictures = 0, ReadAhead = 0;
        int Failed = 0;              // pictures that could not be read or developed
        std::string FailedNames;     // their file names, the first few
    } m_Figures;
    size_t m_PrintCursor;             // list position of the last picture printed

    // The image object of the first list item whose path is `path` byte for byte.
    int FindImageByPath(const char* path, KROOBJ* image) const;
    // The list the control is showing now, each path once.
    const std::vector<std::string>& CurrentFiles() const { return *m_CurrentList; }
    KROOBJ Control(const char* name) const;
    HANDLE Mutex() const { return m_Mutex; }

    // Handlers (also driven by the tests through the form's controls).
    int OnRangeChosen(const char* radio);
    int OnRawModeChosen(const char* radio);
    int OnPrint();
    int OnPrinterSetup();
    void UpdatePageText(int step);
    // Batch end: progress dialog closed, the worker stopped, the flag cleared.
    void EndLoadBatch();
    // A job for the request, resolved on the GUI thread (image object,
    // raw flag, development settings); null when the path is not listed.
    PrintDecodeJob* PrepareJob(const char* path, int kind, const int32_t* box);
    // Read-ahead while printing: the pictures after `path` in print order.
    void StartReadAhead();
    void StopReadAhead();
    void QueueReadAhead(const char* path, int boxWidth, int boxHeight);

private:
    int  InitPreviewControl();
    void BuildFileLists();
    void BuildPreviewList();
    void FinishListSetup();
    void SetupRawModeRadios();
    void FillCustomCombo();
    void ApplyCustomName(const char* name);
    void UpdateMegapixelText();
    void UpdatePaperText();
    void ApplyCopiesCheck();
    void SendFileList();
    int  FillTemplateCombo(KROOBJ combo, const char* brand);
    void StartTimer(int id, UINT ms);
    int  StopTimer(int id);     // 1 when it was running
    void ShowNoPrinter(int endDialog);
    void ShowPrintFailure(int status);
    void BindHandlers(int bind);
    static int HandlerProc(KROOBJ sender, int event, intptr_t data, void* context);
    static int PreviewEventProc(KROOBJ sender, int event, intptr_t data, void* context);

    KROOBJ m_HandlerRoot;
    HANDLE m_Mutex;
};

// The options panel in container "cata_3": the template and copies combos.
class CPrintOptionsPanel {
public:
    CPrintOptionsPanel(KROOBJ container, KROOBJ templateCombo, KROOBJ copiesCombo)
        : Container(container), TemplateCombo(templateCombo), CopiesCombo(copiesCombo) {}
    KROOBJ Container, TemplateCombo, CopiesCombo;
};

// Providers installed with KRO_PREVIEW_SET_PROVIDER (PrintProvider.cpp).
int BrowserImageProvider(PrintImageRequest* request, void* dialog);
int PreviewImageProvider(PrintImageRequest* request, void* dialog);
