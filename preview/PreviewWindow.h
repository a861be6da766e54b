// One preview window: a top-level window showing one file of the browser's
// list in the form "Preview.wui". It holds the images it shows, its adjustment
// blocks, its load and render workers, its zoom and scroll state, its menu and
// tool bar, and walks the main window's list for previous and next. The
// manager creates, activates and finally deletes it.
//
// Workers never touch the window: everything a worker needs is copied into
// its job before it starts (PreviewJob, PreviewWorkers.cpp), and it reports
// by posting a result message that carries a new image object and the
// generation of the request it answers. Results of a superseded request are
// dropped; closing or moving to another file stops the workers, waits for
// them and removes their queued results first.
#pragma once
#include <windows.h>
#include <stdint.h>

#include "KroCore.h"
#include "AdjustSettings.h"
#include "VavuVadod.h"
#include "TransTip.h"
#include "FInfoDlgOwner.h"

class CBrowserFrame;
class CPreviewWindowManager;
class CHistogram;
struct PreviewJob;

class CPreviewWindow {
public:
    // Creates the window, placed as copyFrom's (cascaded) or from the shared
    // placement. GetHwnd() is null when it could not be made.
    CPreviewWindow(CBrowserFrame* mainWindow, CPreviewWindowManager* manager, int raw, CPreviewWindow* copyFrom);
    ~CPreviewWindow();
    CPreviewWindow(const CPreviewWindow&) = delete;
    CPreviewWindow& operator=(const CPreviewWindow&) = delete;

    HWND GetHwnd() const { return m_hWnd; }

    // ---- Taking a file and loading it ----
    // Takes the file of the image object (from the main window's list): 1, or
    // 0 when it cannot be shown (the failure is shown and the window closes).
    int SetImage(KROOBJ image, int listIndex);
    // The same for a raw image turned elsewhere (the manager's SetImageForPath);
    // 0 for an ordinary image (only the list position is taken then).
    int AdoptImage(KROOBJ image, int listIndex);
    // Starts the load worker for the taken file (quick image, then the full result).
    int StartLoad();
    // Starts a render of the visible part with the current settings; the
    // worker's thread, or 0 (not allowed yet, pending behind a running one, or
    // nothing usable to render).
    HANDLE StartRerender(int flag);
    // Stops the workers and waits for them; their queued results are removed
    // and the images they carry released.
    void WaitForWorkers();
    // Rotation: the view (RotateAndRender) and the image data (RotateData).
    void RotateAndRender(int angle, int reserved);
    int RotateData(int angle, int notify);

    // ---- State read by the manager, the main window and the other windows ----
    const char* GetPath() const { return m_Path; }
    KROOBJ GetSourceImage() const { return m_SourceImage; }
    KROOBJ GetDisplayedImage() const { return m_DisplayedImage; }
    KROOBJ GetView() const { return m_View; }
    KROOBJ GetForm() const { return m_Form; }
    int IsRaw() const { return m_Raw; }
    // 1 from the start of a load until its full result is handled.
    int IsLoading() const { return m_Loading; }
    int IsViewReady() const { return m_ViewReady; }
    int IsRenderAllowed() const { return m_RenderAllowed; }
    // 1 for an image wider and higher than 99 pixels that is raw or has a working image.
    int IsImageUsable(KROOBJ image) const;
    int GetListIndex() const { return m_ListIndex; }
    int GetListCount() const { return m_ListCount; }
    void SetListPosition(int index, int count);
    int GetAdjustMode() const { return m_AdjustMode; }
    const AdjustSettings& GetCustomSettings() const { return m_Custom; }
    // Rotation of an ordinary image in degrees (0, 90, 180 or 270).
    int GetRotation() const { return m_Rotation; }
    // Full size of the shown file with its orientation applied.
    int GetFullWidth() const { return m_FullWidth; }
    int GetFullHeight() const { return m_FullHeight; }
    // Results handled and dropped since the window was made (tests, benchmarks).
    int GetStaleResultCount() const { return m_StaleResults; }
    int GetShownResultCount() const { return m_ShownResults; }
    HANDLE GetLoadThread() const;
    HANDLE GetRenderThreadHandle() const { return m_RenderThread; }
    // The state of a menu item as WM_INITMENU leaves it (MF_GRAYED, MF_CHECKED bits), -1 for none.
    int GetMenuItemState(int id);
    // The readout tip's window (0 while the window has none).
    HWND ReadoutTipWindow() const { return m_ReadoutTip.Window(); }

    // ---- Commands, menus and tool bar ----
    int OnCommand(int id, LPARAM lParam);
    void OnInitMenu(HMENU menu);
    void UpdateControls();
    void UpdateTitleAndInfo();
    int ShowPrevious();
    int ShowNext();
    void Rotate(int counterClockwise);
    void EnableAdjustControls(int on);
    // Events passed on by the manager; each checks the path itself.
    void OnFileRemoved(const char* path);
    void OnFileRenamed(const char* oldPath, const char* newPath);
    void OnFileMarked(const char* path, int mark);
    void OnFileLocked(const char* path, int locked);

    // ---- For the synchronous scroll render (GUI thread) ----
    // The region of the image scaled to output, developed or processed now
    // with the current mode's block: a new image (the caller's), or 0.
    KROOBJ RenderRegionNow(const RECT& region, SIZE output);
    // Takes the image's reference: it becomes the displayed image and is set
    // into the view (not fitted).
    void ReplaceDisplayedImage(KROOBJ image);

    // ---- zoom, scrolling, rulers and readout ----
    // (PreviewZoom.cpp, PreviewRulers.cpp, PreviewReadout.cpp)
    void InitZoomState();
    void OnZoomInClick();
    void OnZoomOutClick();
    void OnFitInClick();
    static int ZoomInHandler(KROOBJ sender, int event, intptr_t data, void* context);
    static int ZoomOutHandler(KROOBJ sender, int event, intptr_t data, void* context);
    static int FitInHandler(KROOBJ sender, int event, intptr_t data, void* context);
    static int VertRulerHandler(KROOBJ sender, int event, intptr_t data, void* context);
    static int HorzRulerHandler(KROOBJ sender, int event, intptr_t data, void* context);
    static int RulerCornerHandler(KROOBJ sender, int event, intptr_t data, void* context);
    // Zooms to the current step, centred on the visible part's centre or, with
    // savedOrigin, on the picture origin; the render follows on the worker.
    void ApplyZoom(int savedOrigin);
    // Layout for a client size: the form, the fit ratio or the scroll spans.
    void OnClientSize(int width, int height, int relayoutForm = 1);
    void ToggleRulers();
    int AreRulersShown() const { return m_RulersShown; }
    void ShowZoomPercent();
    void SetEyedropperMode(int flag);
    int GetEyedropperMode() const { return m_EyedropperMode; }
    // The view's events other than progress and cancel.
    intptr_t OnViewEvent(int event, intptr_t data, intptr_t extra);
    int IsPointOnImage(POINT viewPoint);
    // The RGB readout of the pixel under a view point.
    void ShowReadout(POINT viewPoint);
    void OnReadoutTimer();
    void OnWindowMoved();
    void OnCaptureLost();
    // A load starts: the fitted size in the view (returned) becomes display,
    // output, region and zoom; the minimum zoom is computed.
    SIZE ResetZoomForLoad();
    // A full result is shown and usable: layout, then the render at fit or the
    // zoom step raised to show 100 pixels and applied on the picture origin.
    void ZoomAfterFullLoad();
    int LoadResultIsCurrent() const;
    // A render result is in the view: region, display size and zoom follow the
    // request; with centre, a result smaller than the view is centred.
    void AfterRenderShown(int centre);
    // The view-sized region (and the bars) around the view's centre turned
    // with the image by angle, for a rotated size at ratio b / c.
    void ComputeRotatedView(RECT* region, SIZE rotated, int b, int c, int angle);
    // The fitted size of a full size in the view.
    SIZE GetFitSize(SIZE full) const;
    // Clamps the zoom values kept in the settings file.
    static void SanitizeZoomPlacement(int* fitIn, int* zoomStep, int* orgX, int* orgY);
    // State read by tests and the other windows.
    int GetZoomStep() const { return m_ZoomStep; }
    int IsFitIn() const { return m_FitIn; }
    int GetZoomNumerator() const { return m_ZoomNum; }
    int GetZoomDenominator() const { return m_ZoomDen; }
    double GetZoomRatio() const { return m_ZoomRatio; }
    double GetMinimumZoomRatio() const { return m_MinZoomRatio; }
    RECT GetRegion() const { return m_Region; }
    SIZE GetDisplaySize() const { return m_DisplaySize; }
    // "%3d " of R, G and B of the last readout ("" before one).
    const char* GetReadoutText(int channel) const;
    int IsReadoutVisible() const;
    // The rulers' marker positions (x on the horizontal, y on the vertical
    // ruler, in ruler pixels; -1 when not drawn).
    POINT GetRulerMarkers() const { return m_Marker; }
    int GetRulerThickness() const { return m_RulerThickness; }

private:
    SIZE ViewSize() const;
    SIZE VisibleViewSize(SIZE control, int displayW, int displayH) const;
    POINT ViewScrollOrigin() const;
    void SetBar(int bar, int shown, int range, int page, int pos);
    void HideScrollBars();
    int BarHasRange(int bar) const;
    void UpdateScrollRegion(SIZE view);
    void UpdateZoomButtons(int step);
    void RenderVisibleRect();
    void ScrollViewTo(int offsetX, int offsetY);
    void PaintBackground(HDC dc, const KroRect* client);
    void PaintRuler(int vertical, intptr_t paintEvent);
    void DrawRulerMarkers(POINT viewPoint);
    int RulerLength(int vertical) const;
    intptr_t OnViewMouse(int event, POINT p);
    void ApplyEyedropper(POINT viewPoint);
    void HideReadout();
    int ViewToImagePoint(POINT viewPoint, POINT* imagePoint);

public:
    // ---- end of zoom, scrolling, rulers and readout ----

    // ---- adjustment modes and custom settings ----
    // (PreviewAdjust*.cpp)
    // Mode 0 as shot, 1 auto, 2 custom (other values are ignored): the radio
    // choice, the custom list's state and, with updatePanel, the panel follow.
    void SetAdjustMode(int mode, int updatePanel);
    // The mode radio group's choice ("rado_1".."rado_3", any case): the mode,
    // the panel and a render.
    void OnAdjustModeRadio(const char* radioName);
    // The block of mode (0 as shot, 1 auto, 2 custom) into *out; 0 for
    // another mode. As shot of a raw file: the file's stored settings read
    // from the displayed image (0 without one); a raw block carries the
    // displayed image's white balance.
    int GetAdjustSettings(int mode, AdjustSettings* out) const;
    // Replaces the block of block->Mode. A custom block that changes only the
    // white balance (mask 0x100) keeps the custom values; the white balance
    // goes to the displayed image and, with writeFlag, into the raw file.
    void StoreAdjustSettings(const AdjustSettings* block, int writeFlag);
    // 1 when each of the ten values lies within 0.001 of the as-shot block.
    int EqualsAsShot(const AdjustSettings* block) const;
    // 1 when any of the ten values differs by more than 0.001 (null: differ).
    static int SettingsDiffer(const AdjustSettings* a, const AdjustSettings* b);
    // The settings-equal flag; the shown save button is usable when it is 0
    // and the file can be written.
    void SetSettingsEqual(int flag);
    int GetSettingsEqual() const { return m_SettingsEqual; }
    // The flag from the current mode's block (and an ordinary image's rotation).
    void UpdateSettingsEqual();
    // 1 when what the window shows is what the file holds.
    int IsSameAsFile() const;
    // The auto block for the image: the raw session's automatic values or the
    // automatic adjustment of the working image.
    void ComputeAutoSettings(KROOBJ image);
    // Clipping warning: on flag and the shadow and highlight thresholds (0..255).
    void SetClippingWarning(int on, int shadow, int highlight);
    void GetClippingWarning(int* on, int* shadow, int* highlight) const;
    // Shows or takes away the overlay after the warning changed (not while a
    // render runs).
    void ToggleClippingOverlay();
    // A new image of the same size and depth in which the pixels darker than
    // the shadow or at or above the highlight threshold are painted; 0 when
    // the image has no 24- or 48-bit pixels.
    KROOBJ MakeClippingOverlay(KROOBJ image) const;
    static KROOBJ MakeClippingOverlay(KROOBJ image, int shadow, int highlight);
    // The image under the overlay while it is shown, else 0.
    KROOBJ GetCleanImage() const { return m_CleanImage; }
    // The histogram bitmap of the shown picture with the thresholds' bands
    // (the histogram's block, valid until the next call), 0 without a picture.
    KROHBLK BuildHistogram(int width, int height);
    // Frees the counted histogram so that the next request counts again.
    void FreeHistogramTables();
    // Custom settings: the list "comb_custom" shows the store's entries from
    // index 1 on (combo index j is store index j + 1).
    // The number of the store's entries (entry 0 included).
    int GetCustomCount() const;
    // The name of combo item comboIndex (cut to length) and its values into
    // block (either may be null); 0 for an index outside the list.
    int GetCustomSettingAt(char* name, int length, AdjustSettings* block, int comboIndex) const;
    // The chosen combo index, or -1 with the typed text and the custom block.
    int GetCurrentCustomSetting(char* name, int length, AdjustSettings* block) const;
    // Chooses combo item comboIndex (its values become the custom block and a
    // render starts); a negative index chooses nothing (flag: panel refreshed).
    void SelectCustomSetting(int comboIndex, int flag);
    // Stores block under name, refills and selects it, tells every window.
    // The store index, or -1 when the store refused it.
    int SaveCustomSetting(const char* name, const AdjustSettings* block);
    // Deletes combo item comboIndex from the store and tells every window;
    // 0 for index 0 or below or a name the store lacks.
    int DeleteCustomSetting(int comboIndex);
    // From the manager: the store's list changed (a save, an import) or lost an entry.
    void OnCustomSettingsChanged();
    void OnCustomSettingDeleted();
    // From the manager: the settings of path were written into its file.
    void OnFileSettingsWritten(const char* path);
    // Writes the current mode's block into the raw file: 1, or 0 (a message
    // says why; the file is left as it was).
    int WriteSettingsToRawFile();
    // Writes the mode, the chosen custom setting, the clipping warning and
    // the eyedropper check to the settings file.
    void SaveAdjustChoices();
    // Import and export through the file dialogs; the ...From/To forms take
    // the file and show the outcome's message. 1 on success.
    int ImportCustomSettings();
    int ExportCustomSettings();
    int ImportCustomSettingsFrom(const char* path);
    int ExportCustomSettingsTo(const char* path);
    // The current custom setting's name (string 88 when none is chosen).
    const char* GetCurrentCustomName() const { return m_CustomName; }

private:
    static int AdjustModeHandler(KROOBJ sender, int event, intptr_t data, void* context);
    static int CustomComboHandler(KROOBJ sender, int event, intptr_t data, void* context);
    void OnCustomComboEvent(int event);
    void FillCustomList(int takeBlock);
    void SetupCustomControls();
    void UpdateModeControls();
    void RefillCustomCombo(int compare);
    void RefreshAdjustPanel();
    void SetComboText(const char* text);
    int ComboSelection() const;
    void ShowAdjustMessage(int stringId, const char* detail);
    void DestroyHistogram();

public:
    // ---- end of adjustment modes and custom settings ----

    // ---- adjustment panel ----
    // (PreviewPanel*.cpp)
    // Show 1: the panel (made when missing) takes the manager's expand mask
    // and is shown, with activate as the active window; show 0 hides every
    // panel. Without a panel, show 0 does nothing.
    void ShowAdjustPanel(int show, int activate);
    // "Btn_AdjustmentControls" and the panel command: the panels' shown flag toggled.
    void ToggleAdjustPanel();
    static int AdjustPanelHandler(KROOBJ sender, int event, intptr_t data, void* context);
    class CAdjustPanel* GetAdjustPanel() const { return m_Panel; }
    CPreviewWindowManager* GetManager() const { return m_Manager; }
    // Hooks of the window's own code:
    // a full result is in: the panel is made (hidden) when missing, shown
    // when panels are shown and this is the active window, and refreshed.
    void OnPanelImageLoaded();
    // After a mode change or a new custom list: the panel follows.
    void RefreshAdjustPanelState(int reloadWhiteBalance);
    // A render is shown: the panel follows what it changed.
    void OnPanelRenderShown();
    // After each new displayed image: the histogram is counted again.
    void InvalidatePanelHistogram();
    // The grey-point picker's gains go to the panel (nothing without one).
    void SetPanelColorGains(double r, double g, double b);
    // The clipping-warning command: the panel toggles it; 0 without a panel.
    int ToggleAdjustPanelWarning();
    // Teardown: the panel goes with the window.
    void DestroyAdjustPanel();
    // The panel's buttons for the raw file and the custom settings: the
    // write-settings question, the save and delete custom-setting dialogs.
    void ConfirmWriteSettingsToFile();
    void OpenSaveCustomSettingDialog();
    void OpenDeleteCustomSettingDialog();

private:
    CAdjustPanel* m_Panel = nullptr;   // owned, made on first use

public:
    // ---- end of adjustment panel ----

    // ---- saving ----
    // (PreviewSave*.cpp)
    // "Btn_SaveImageAs" and the save-as command: the save-as dialog, which
    // calls SaveImage back for an ordinary file.
    void OnSaveImageAsClick();
    // "Btn_SaveFile": the shown ordinary file saved over itself in its own
    // type (JPEG, or TIFF at the file's depth) and quality, after asking.
    void OnSaveFileClick();
    static int SaveImageAsHandler(KROOBJ sender, int event, intptr_t data, void* context);
    static int SaveFileHandler(KROOBJ sender, int event, intptr_t data, void* context);
    // Saves the shown ordinary image with the window's current adjustment at
    // full resolution under the progress dialog: fileTypeOption 0 JPEG, 1
    // TIFF 8 bits, 2 TIFF 16 bits a channel; sizeOption 0 full, 1 half, 2
    // double; colourIndex 0 keeps the picture's colour space; target null (or
    // the file's own path) overwrites the file, after asking when
    // confirmFlag is set; quality is a JPEG quality index; albumFlag shows
    // the picture in the progress dialog. 1 when the file was written; 0 when
    // nothing was written (declined, cancelled, or failed: a failure is shown
    // to the user and the window keeps its adjustment).
    int SaveImage(int fileTypeOption, int sizeOption, int colourIndex, const char* target, int quality,
                  int albumFlag, int confirmFlag);
    // Processes image (the window's displayed image, or another one of the
    // same file: its data is stamped on the result) from the window's
    // working image with the current mode's block, the window's rotation and
    // the size option, and writes it to target (null: the file's own path,
    // replaced only once the new file is complete). Progress: the processing
    // reports over the first half of the record's range, the write over the
    // second. 1 or 0; GetLastSaveError tells why.
    int SaveWithAdjustments(KROOBJ image, const char* target, int fileTypeOption, int sizeOption, int colourIndex,
                            int quality, const DevelopProgress* progress);
    // WM_SAVE_DONE from the save thread: ends the progress dialog.
    void OnSaveDone(WPARAM wParam, LPARAM lParam);
    // 0 after a save that wrote its file, else the reason of the last
    // failure: the image model's save code, or SAVE_FAILED_* below.
    int GetLastSaveError() const { return m_SaveError; }
    enum {
        SAVE_FAILED_NO_IMAGE = -100,     // no working image (or no picture) to save from
        SAVE_FAILED_PROCESSING = -101,   // the processing gave no picture
        SAVE_FAILED_CANCELLED = -102,    // cancelled in the progress dialog
        SAVE_FAILED_NOT_STARTED = -103   // the progress dialog or its thread could not be started
    };
    // 1 while a save of this window runs.
    int IsSaving() const { return m_SaveProgress ? 1 : 0; }

private:
    struct SaveJob;
    static int SaveStartProc(void* block);
    static void SaveCancelRequestProc(void* window);
    static void SaveProgressProc(int32_t position, void* window);
    static int32_t SaveCancelProc(void* window);
    static DWORD WINAPI PreviewSaveThread(void* block);
    int FillSaveJob(SaveJob* job, KROOBJ image, const char* target, int fileTypeOption, int sizeOption,
                    int colourIndex, int quality);
    static int RunSaveJob(SaveJob* job, const DevelopProgress* progress);
    void AfterOverwrite(const SaveJob& job);
    void ShowSaveFailure(int code);

    // The save block: made by the first save, reused by the next ones, freed with the window.
    struct SaveBlockOwner {
        SaveJob* Job = nullptr;
        SaveBlockOwner() = default;
        SaveBlockOwner(const SaveBlockOwner&) = delete;
        SaveBlockOwner& operator=(const SaveBlockOwner&) = delete;
        ~SaveBlockOwner();
    };
    SaveBlockOwner m_SaveBlock;
    class CProgressDlg* m_SaveProgress = nullptr;   // while a save runs
    volatile LONG m_SaveCancel = 0;
    int m_SaveError = 0;

public:
    // ---- end of saving ----

    // ---- information window ----
    // (PreviewInfo*.cpp)
    // With no information window and show 0 nothing happens; otherwise the
    // window is made when missing, takes the source image and is shown
    // (without activation unless activate is set) or hidden with all others.
    void ShowInfoWindow(int show, int activate);
    // The information window shown again as the manager's flag says (after
    // a new file, a turn or new settings).
    void RefreshInfoWindow();
    // The information window's mark and lock icons follow the image.
    void UpdateInfoMarkIcon();
    void UpdateInfoLockIcon();
    // The command and the "Btn_Information" button: shown or hidden, the other way.
    void ToggleInfoWindow();
    class CFInfoDlg* GetInfoDlg() const { return m_InfoDlg.Dlg; }
    // The information window's handle (0 while it has none): its activation is not the window's own.
    HWND GetInfoWindowHandle() const;

private:
    // The information window, made on first use and deleted with the window.
    FInfoDlgOwner m_InfoDlg;

public:
    // ---- end of information window ----

private:
    // Window, form and messages (PreviewWindow.cpp).
    static LRESULT CALLBACK WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
    LRESULT OnMessage(UINT msg, WPARAM wParam, LPARAM lParam);
    int LoadForm();
    void BindHandlers(int bind);
    KROOBJ Control(const char* name) const;
    void EnableControl(const char* name, int on);
    void KeepPlacement();
    void WritePlacementAndClose();
    void OnActivate(WPARAM wParam, LPARAM lParam);
    int OnSetCursor(LPARAM lParam);
    int OnKey(UINT msg, WPARAM wParam);
    void Teardown();
    void ShowOpenFailure();
    void SetStatusText(const char* text);
    static intptr_t PreviewViewEventProc(KROOBJ view, int event, intptr_t data, intptr_t extra, void* context);
    static int ToolHandler(KROOBJ sender, int event, intptr_t data, void* context);

    // Workers (PreviewWorkers.cpp).
    void ClearLoadState();
    PreviewJob* NewJob(int kind);
    void StartJob(PreviewJob* job, PreviewJob** slot);
    void FinishJob(PreviewJob** slot, int cancel);
    void DropQueuedResults(UINT first, UINT last);
    void OnSizedDecodeDone(KROOBJ image, LPARAM lParam);
    void OnFullDecodeDone(KROOBJ image, LPARAM lParam);
    void OnRenderDone(KROOBJ image, LPARAM lParam);
    void FillRenderSettings(PreviewJob* job);
    void BuildProcessSettings(const AdjustSettings& block, int rotation, const RECT& region, SIZE output,
                              ProcessSettings* out) const;
    void SetViewImage(KROOBJ image, int fit);
    void ReleaseImages();
    void FreeWorkImage();
    void OnProgressTimer();
    void ResetProgressBar();
    // The bar's position, set only when it changes (each change repaints it at once).
    void SetProgressBarPos(int position);
    // WaitForWorkers; with keepBar 0 a bar left by the last job goes back to
    // 0, with 1 it is left for a job about to start to move.
    void StopWorkers(int keepBar);
    // StartRerender's part once the workers are stopped: the render thread or 0.
    HANDLE StartRenderJob();
    // Lets go of a displayed image nothing else holds (a raw one on a thread
    // of its own, which the workers' stop waits for).
    void RetireImage(KROOBJ image);
    void FinishRelease();
    SIZE FitSizeOf(int width, int height);

    // Commands (PreviewCommands.cpp).
    // A menu item's text from the string table (kept when the string is empty).
    static void SetMenuText(HMENU menu, UINT id, int stringId);
    int IsShownFileWritable() const;
    int ShowListItem(int index);
    int FindListItem(int from, int step) const;
    void SetMarkAndLockIcons();
    int IsItemLocked() const;
    int IsItemMarked() const;

    CBrowserFrame* m_MainWindow;
    CPreviewWindowManager* m_Manager;
    int m_Raw;
    char m_Path[MAX_PATH];
    int m_FullLoad;
    HWND m_hWnd;
    HMENU m_Menu;
    KROOBJ m_Form;            // root of "Preview.wui", retained
    KROOBJ m_View;            // "imgc_1"
    KROOBJ m_ProgressBar;     // "scrl_11"
    KROOBJ m_DisplayedImage;
    KROOBJ m_SourceImage;
    KROOBJ m_CleanImage;      // the image under the clipping overlay while it is shown
    int m_TitleCached;
    int m_ListIndex;
    int m_ListCount;
    char m_Title[MAX_PATH];
    char m_Info[1024];
    int m_AdjustMode;
    int m_SettingsEqual;
    AdjustSettings m_Custom;
    AdjustSettings m_Auto;
    AdjustSettings m_AsShot;
    int m_ClipWarning;
    int m_ClipShadow;
    int m_ClipHighlight;
    char m_CustomName[264];   // the chosen custom setting (string 88: none)
    CHistogram* m_Histogram;  // made on the first histogram request
    KROHBLK m_AutoWorkImage;  // the working image the auto block was computed for
    // The raw file's automatic values were read since the load began; they
    // are read again from each result only in auto mode (each read costs a
    // pass over the raw data).
    int m_RawAutoKnown = 0;
    char m_CustomSetupFor[MAX_PATH];   // the file the custom block was last taken for
    volatile LONG m_ProgressPos;
    int m_FullWidth;
    int m_FullHeight;
    int m_Loading;
    int m_ViewReady;
    int m_RenderAllowed;
    int m_RerenderPending;
    int m_FitIn;
    int m_ZoomStep;
    int m_PictOrgX;
    int m_PictOrgY;
    int m_Rotation;           // of an ordinary image, degrees
    int m_PendingRotation;    // accumulated by the rotate-render under way
    // What the load's own result was rendered with: a render after the load
    // that would ask for the same is not started again.
    int m_LoadRenderKnown;
    // The client size the form was last laid out for (-1: not yet).
    int m_FormWidth, m_FormHeight;
    AdjustSettings m_LoadSettings;
    RECT m_LoadRegion;
    SIZE m_LoadOutput;
    int m_LoadRotation;
    KROHBLK m_WorkImage;      // the image cache's 16-bit working image, borrowed (ordinary files; given back in FreeWorkImage)
    int m_WorkWidth;
    int m_WorkHeight;
    int m_InCache;            // the window is a user of the image cache's entry for m_Path
    char m_CachePath[MAX_PATH];
    HANDLE m_RenderThread;
    PreviewJob* m_LoadJob;
    PreviewJob* m_RenderJob;
    uint32_t m_LoadGeneration;
    uint32_t m_RenderGeneration;
    int m_StaleResults;
    int m_ShownResults;
    int m_ProgressTimer;
    int m_ProgressShown;      // the position the bar shows
    HANDLE m_ReleaseThread;   // letting go of the last raw result
    CTransTip m_ReadoutTip;   // the RGB readout
    int m_Destroying;

    // ---- zoom, scrolling, rulers and readout: state ----
    int m_ZoomNum;            // zoom numerator / denominator: displayed pixels per image pixel
    int m_ZoomDen;
    double m_ZoomRatio;
    double m_MinZoomRatio;
    RECT m_Region;            // the part of the zoomed image the displayed image covers
    RECT m_RequestedRegion;   // the part to render next
    SIZE m_DisplaySize;       // the whole image at the current zoom
    SIZE m_OutputSize;        // the requested output size
    int m_RulersShown;
    int m_RulerThickness;     // 0 while hidden
    int m_Capture;            // the left button is held on the view
    int m_EyedropperMode;
    POINT m_LastMouse;
    POINT m_Marker;           // last ruler markers (ruler pixels), -1 none
    char m_Readout[3][8];     // "%3d " of R, G, B
    // ---- end of zoom, scrolling, rulers and readout: state ----
};
