// Saving an ordinary (JPEG or TIFF) picture from its preview window: over
// its own file after asking, or to a file the save-as dialog chose. The
// picture is processed again at full resolution from the window's 16-bit
// working image in a save thread while the modal progress dialog runs, is
// stamped with the file's shooting data and the adjustment it was made with,
// and written by the image model, which replaces an existing file only once
// the new one is complete.
//
// Everything the save thread reads is copied into the save block on the GUI
// thread before the dialog opens (the block, the rotation, the sizes, a
// retained image, a reference of the working image lent by the image cache).
#include "PreviewWindow.h"

#include <new>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <vector>
#include <string>

#include "BrowserFrame.h"
#include "BrowserMessages.h"
#include "FileUtils.h"
#include "ImageCache.h"
#include "ImageFileOps.h"
#include "ImageObject.h"
#include "ImageProperties.h"
#include "KroUI.h"
#include "PreviewMessages.h"
#include "ProgressDlg.h"
#include "PropertyFormat.h"
#include "RenderLock.h"
#include "Resources.h"
#include "SaveNormalFileDlg.h"
#include "WarningDlg.h"
#include "kroFileIO.h"

namespace {

const int kStrSaveTitle = 60;
const int kStrErrorTitle = 38;
const int kStrSaveFailed = 1130;       // "... could not be saved to \"%s\": %s"
const int kStrSaveDiskFull = 1131;
const int kStrSaveWriteError = 1132;   // "%d"
const int kStrSaveNoWorkImage = 1133;
const int kStrSaveProcessing = 1134;
const int kStrSaveNotStarted = 1135;
const int kDefaultQualityIndex = 8;

// Folder of a file path, without the trailing backslash, compared without case.
bool SameFolder(const char* filePath, const char* folder) {
    if (!filePath || !folder || !folder[0]) return false;
    char dir[MAX_PATH] = "";
    if (!GetFileDirectory(filePath, dir, sizeof dir)) return false;
    std::string a = dir, b = folder;
    while (!a.empty() && (a.back() == '\\' || a.back() == '/')) a.pop_back();
    while (!b.empty() && (b.back() == '\\' || b.back() == '/')) b.pop_back();
    return !a.empty() && lstrcmpiA(a.c_str(), b.c_str()) == 0;
}

// The write reports 91..100 through the record it is given; the save maps
// that onto the second half of its own range.
struct WriteProgress {
    const DevelopProgress* Outer;
    int32_t From, To;
};
void WriteProgressProc(int32_t value, void* user) {
    WriteProgress* w = (WriteProgress*)user;
    if (!w || !w->Outer) return;
    int32_t v = value < 91 ? 91 : value > 100 ? 100 : value;
    ReportDevelopProgress(w->Outer, w->From + (w->To - w->From) * (v - 91) / 9);
}
int32_t WriteCancelProc(void* user) {
    WriteProgress* w = (WriteProgress*)user;
    return w && IsDevelopCancelled(w->Outer) ? 1 : 0;
}

// The processing library's progress record forwarded to a DevelopProgress.
void ForwardProgress(int32_t value, void* user) { ReportDevelopProgress((const DevelopProgress*)user, value); }
uint8_t ForwardCancel(void* user) { return IsDevelopCancelled((const DevelopProgress*)user) ? 1 : 0; }

}  // namespace

// The save block: what the save thread needs, copied when the save starts.
struct CPreviewWindow::SaveJob {
    CPreviewWindow* Window;
    char Path[MAX_PATH];          // the target
    int FileType;                 // save option: 0 JPEG, 1 TIFF 8 bits, 2 TIFF 16 bits
    int SizeOption;               // 0 full, 1 half, 2 double
    int ColourIndex;              // 0 keep
    int Quality;                  // JPEG quality index
    // Copied from the window.
    HWND WindowHandle;
    HWND MainWindow;
    char MainFolder[MAX_PATH];
    char SourcePath[MAX_PATH];
    int SameFile;
    KROOBJ Image;                 // retained: the data stamped on the result
    KROOBJ Source;                // retained: linked to the result
    KROHBLK Work;                 // the working image the window renders from (the cache's)
    int32_t WorkWidth, WorkHeight;
    int Rotation;                 // counter-clockwise degrees
    int Mode;
    AdjustSettings Block;
    char Label[260];
    CImageCache* Cache;
    // Results.
    HANDLE Thread;
    int Error;                    // 0 saved, else the reason
    int32_t OutWidth, OutHeight;  // what was written
    int Copied;                   // 1 when the file's decoded pixels were written unprocessed
};

CPreviewWindow::SaveBlockOwner::~SaveBlockOwner() {
    if (!Job) return;
    Kro0Release(Job->Image);
    Kro0Release(Job->Source);
    delete Job;
}

// ---------------------------------------------------------------------------
// Filling the block (GUI thread)

int CPreviewWindow::FillSaveJob(SaveJob* job, KROOBJ image, const char* target, int fileTypeOption, int sizeOption,
                                int colourIndex, int quality) {
    Kro0Release(job->Image);
    Kro0Release(job->Source);
    memset(job, 0, sizeof *job);
    job->Window = this;
    job->WindowHandle = m_hWnd;
    job->FileType = fileTypeOption >= SAVE_OPTION_JPEG && fileTypeOption <= SAVE_OPTION_TIFF16 ? fileTypeOption
                                                                                               : SAVE_OPTION_JPEG;
    job->SizeOption = sizeOption >= OUTPUT_RESIZE_NONE && sizeOption <= OUTPUT_RESIZE_DOUBLE ? sizeOption : 0;
    // An index that names no colour space keeps the picture's own.
    job->ColourIndex = colourIndex > 0 && ColorSpaceName(colourIndex)[0] ? colourIndex : 0;
    // The index the JPEG is written with, so that the file says what it got.
    job->Quality = quality >= 0 && quality < JPEG_QUALITY_COUNT ? quality : JPEG_QUALITY_INDEX_BEST;
    lstrcpynA(job->SourcePath, m_Path, MAX_PATH);
    lstrcpynA(job->Path, target && target[0] ? target : m_Path, MAX_PATH);
    job->SameFile = lstrcmpiA(job->Path, job->SourcePath) == 0 ? 1 : 0;
    if (m_MainWindow) {
        job->MainWindow = m_MainWindow->m_hWnd;
        lstrcpynA(job->MainFolder, m_MainWindow->m_CurrentFolder, MAX_PATH);
        job->Cache = m_MainWindow->GetImageCache();
    }
    job->Image = image ? Kro0Retain(image) : 0;
    job->Source = m_SourceImage ? Kro0Retain(m_SourceImage) : 0;
    job->Work = m_Raw ? 0 : m_WorkImage;
    job->WorkWidth = m_WorkWidth;
    job->WorkHeight = m_WorkHeight;
    job->Rotation = ((m_Rotation % 360) + 360) % 360;
    job->Mode = m_AdjustMode;
    if (!GetAdjustSettings(m_AdjustMode, &job->Block)) {
        job->Block = MakeNeutralAdjustSettings();
        job->Mode = ADJUST_AS_SHOT;
    }
    const char* label = job->Mode == ADJUST_AUTO ? "Auto" : job->Mode == ADJUST_CUSTOM ? "Custom" : "File";
    lstrcpynA(job->Label, label, sizeof job->Label);
    if (job->Mode == ADJUST_CUSTOM) {
        // The custom label is the name the window's custom-setting list
        // shows, when it shows one.
        KROOBJ combo = Control("comb_custom");
        if (combo && KroCall(combo, KRO_IS_VISIBLE)) {
            char text[260] = "";
            if (KroCall(combo, KRO_GET_TEXT, (intptr_t)sizeof text, (intptr_t)text) && text[0])
                lstrcpynA(job->Label, text, sizeof job->Label);
        }
    }
    job->Error = 0;
    return job->Image && job->Work && job->WorkWidth > 0 && job->WorkHeight > 0 ? 1 : 0;
}

// ---------------------------------------------------------------------------
// The save itself (save thread, or the caller's thread for SaveWithAdjustments)

int CPreviewWindow::RunSaveJob(SaveJob* job, const DevelopProgress* progress) {
    using namespace CImageObject;
    job->OutWidth = job->OutHeight = 0;
    job->Copied = 0;
    if (!job->Image || !job->SourcePath[0] || !job->Path[0] || !job->Work || job->WorkWidth <= 0 ||
        job->WorkHeight <= 0)
        return SAVE_FAILED_NO_IMAGE;

    // The output: the working image turned by the window's rotation, then halved or doubled.
    const bool across = job->Rotation == 90 || job->Rotation == 270;
    int32_t outW = across ? job->WorkHeight : job->WorkWidth;
    int32_t outH = across ? job->WorkWidth : job->WorkHeight;
    if (job->SizeOption == OUTPUT_RESIZE_HALF) {
        outW /= 2;
        outH /= 2;
    } else if (job->SizeOption == OUTPUT_RESIZE_DOUBLE) {
        outW *= 2;
        outH *= 2;
    }
    if (outW < 1) outW = 1;
    if (outH < 1) outH = 1;
    const int bits = job->FileType == SAVE_OPTION_TIFF16 ? 48 : 24;
    const int32_t from = progress ? progress->From : 0;
    const int32_t to = progress ? progress->To : 100;
    const int32_t mid = from + (to - from) / 2;

    KROOBJ result = 0;
    // As shot, unturned and at full size the file's own decoded pixels are
    // written as they are; a 16-bit TIFF still needs the 48-bit processing.
    if (job->Mode == ADJUST_AS_SHOT && job->SizeOption == OUTPUT_RESIZE_NONE && job->Rotation == 0 && bits == 24) {
        KROOBJ decoded = OpenImageFile(job->SourcePath);
        KroRect b = {0, 0, 0, 0};
        KROOBJ layer = decoded ? (KROOBJ)KroCall(decoded, KRO_IMAGE_GET_LAYER, 1) : 0;
        if (layer) KroCall(layer, KRO_RASTER_GET_BOUNDS, (intptr_t)&b);
        if (layer && b.Right - b.Left == outW && b.Bottom - b.Top == outH &&
            KroCall(decoded, KRO_IMAGE_GET_BIT_DEPTH) == 24) {
            result = decoded;
            job->Copied = 1;
        } else {
            Kro0Release(decoded);
        }
        ReportDevelopProgress(progress, mid);
    }
    if (!result) {
        ProcessSettings s;
        memset(&s, 0, sizeof s);
        const AdjustSettings& a = job->Block;
        s.Exposure = a.Exposure;
        s.Blackness = a.Blackness;
        s.Contrast = a.Contrast;
        s.Highlight = a.Highlight;
        s.Sharpness = a.Sharpness;
        s.Saturation = a.Saturation;
        s.GainR = a.ColorAdjustR;
        s.GainG = a.ColorAdjustG;
        s.GainB = a.ColorAdjustB;
        s.FillLight = 0;
        s.OutRight = s.ScaledRight = outW;
        s.OutBottom = s.ScaledBottom = outH;
        // The processing library turns clockwise; the window counts counter-clockwise.
        s.Rotation = (360 - job->Rotation) % 360;
        s.ColorSpace = 2;
        s.OutputBits = bits;
        ProgressRange range = {from, mid, (void*)progress, progress ? ForwardProgress : nullptr,
                               progress ? ForwardCancel : nullptr};
        CFileRenderLock lock;
        KROOBJ raster = lock.ProcessToOutputLocked(job->Work, job->WorkWidth, job->WorkHeight, job->SourcePath, &s,
                                                   &range);
        lock.CloseHandles();
        if (!raster) return IsDevelopCancelled(progress) ? SAVE_FAILED_CANCELLED : SAVE_FAILED_PROCESSING;
        KroRect b = {0, 0, 0, 0};
        KroCall(raster, KRO_RASTER_GET_BOUNDS, (intptr_t)&b);
        KroSize size = {b.Right - b.Left, b.Bottom - b.Top};
        result = size.Width > 0 && size.Height > 0 ? Kro0CreateObj(KRO_CLASS_IMAGE) : 0;
        if (result) {
            KroCall(result, KRO_IMAGE_SET_INFO, (intptr_t)&size);
            if (job->Source) LinkSource(result, job->Source);
            KroCall(result, KRO_IMAGE_SET_SIZE, (intptr_t)&size);
            KroCall(result, KRO_IMAGE_SET_BIT_DEPTH, bits);
            if (!KroCall(result, KRO_IMAGE_SET_LAYER, 1, (intptr_t)raster)) {
                Kro0Release(result);
                result = 0;
            }
        }
        Kro0Release(raster);
        if (!result) return SAVE_FAILED_PROCESSING;
    }
    if (IsDevelopCancelled(progress)) {
        Kro0Release(result);
        return SAVE_FAILED_CANCELLED;
    }

    // The shooting data of the file and the record of what was done to it.
    SetExifDefaults(result, job->Image);
    // The pixels are upright now: a stored orientation would turn them again.
    ResetOrientation(result);
    SetWidth(result, outW);
    SetHeight(result, outH);
    SetSettingsLabel(result, job->Label);
    StampDateTimeNow(result);
    AdjustSettings stored = job->Block;
    stored.ChangeMask = ADJUST_CHANGE_ALL_VALUES;
    StoreAdjustments(result, &stored);
    if (job->ColourIndex > 0)
        SetColorSpace(result, ColorSpaceName(job->ColourIndex), job->FileType == SAVE_OPTION_JPEG ? 1 : 3);
    SetSoftwareName(result);
    SetFilePath(result, job->Path);
    SetQuality(result, job->FileType == SAVE_OPTION_JPEG ? job->Quality : bits);

    WriteProgress write = {progress, mid, to};
    DevelopProgress writeRecord = {91, 100, WriteProgressProc, WriteCancelProc, &write};
    int code = SaveDevelopedImage(result, job->FileType, job->Quality, job->Path, &writeRecord);
    if (code == 0) {
        job->OutWidth = outW;
        job->OutHeight = outH;
        // Every window of the file works from the saved pixels from now on.
        if (job->SameFile && job->Cache) job->Cache->ReplaceWorkImage(job->SourcePath, result, nullptr);
        ReportDevelopProgress(progress, to);
    } else if (IsDevelopCancelled(progress)) {
        code = SAVE_FAILED_CANCELLED;
    }
    Kro0Release(result);
    return code;
}

int CPreviewWindow::SaveWithAdjustments(KROOBJ image, const char* target, int fileTypeOption, int sizeOption,
                                        int colourIndex, int quality, const DevelopProgress* progress) {
    SaveJob job;
    memset(&job, 0, sizeof job);
    FillSaveJob(&job, image, target, fileTypeOption, sizeOption, colourIndex, quality);
    m_SaveError = RunSaveJob(&job, progress);
    Kro0Release(job.Image);
    Kro0Release(job.Source);
    return m_SaveError == 0 ? 1 : 0;
}

// ---------------------------------------------------------------------------
// The save thread and the progress dialog's callbacks

DWORD WINAPI CPreviewWindow::PreviewSaveThread(void* param) {
    SaveJob* job = (SaveJob*)param;
    DevelopProgress progress = {0, 100, SaveProgressProc, SaveCancelProc, job->Window};
    job->Error = RunSaveJob(job, &progress);
    // The dialog's end is posted to it (End is safe from any thread), so the
    // dialog ends even while the window is busy; WM_SAVE_DONE tells the
    // window, whose own end of the dialog is then a no-op.
    if (CProgressDlg* dialog = job->Window->m_SaveProgress) dialog->End(job->Error == 0 ? 1 : 0);
    PostMessageA(job->WindowHandle, WM_SAVE_DONE, job->Error == 0 ? 1 : 0, 0);
    // The browser lists the folder again when the new file is in it.
    if (job->Error == 0 && job->MainWindow && SameFolder(job->Path, job->MainFolder))
        PostMessageA(job->MainWindow, WM_RELOAD_FOLDER, 0, 0);
    return 0;
}

int CPreviewWindow::SaveStartProc(void* block) {
    SaveJob* job = (SaveJob*)block;
    if (!job) return 0;
    DWORD id = 0;
    job->Thread = CreateThread(nullptr, 0, PreviewSaveThread, job, 0, &id);
    return job->Thread ? 1 : 0;
}

void CPreviewWindow::SaveCancelRequestProc(void* block) {
    SaveJob* job = (SaveJob*)block;
    if (job && job->Window) InterlockedExchange(&job->Window->m_SaveCancel, 1);
}

void CPreviewWindow::SaveProgressProc(int32_t position, void* window) {
    CPreviewWindow* self = (CPreviewWindow*)window;
    if (self && self->m_SaveProgress) self->m_SaveProgress->SetPos(position);
}

int32_t CPreviewWindow::SaveCancelProc(void* window) {
    CPreviewWindow* self = (CPreviewWindow*)window;
    return self && self->m_SaveCancel ? 1 : 0;
}

void CPreviewWindow::OnSaveDone(WPARAM wParam, LPARAM) {
    if (m_SaveProgress) m_SaveProgress->End(wParam && !m_SaveCancel ? 1 : 0);
}

// ---------------------------------------------------------------------------
// SaveImage (GUI thread)

int CPreviewWindow::SaveImage(int fileTypeOption, int sizeOption, int colourIndex, const char* target, int quality,
                              int albumFlag, int confirmFlag) {
    if (!m_MainWindow || !m_DisplayedImage || !m_Path[0] || m_Raw || m_SaveProgress) return 0;
    // A load under way has no working image yet; a save waits for it to finish.
    if (m_Loading) return 0;
    const int sameFile = !target || !target[0] || lstrcmpiA(target, m_Path) == 0;
    if (confirmFlag) {
        CSaveNormalFileDlg confirm(m_hWnd, kStrSaveTitle, "SaveNormalFile.wui", m_DisplayedImage);
        confirm.SetPreview(this);
        if (confirm.RunModal() != 1) return 0;
    }
    // A render still running would replace the displayed image under the save.
    const int rendering = m_RenderJob != nullptr || m_RerenderPending;
    WaitForWorkers();

    if (!m_SaveBlock.Job) m_SaveBlock.Job = new (std::nothrow) SaveJob();
    SaveJob* job = m_SaveBlock.Job;
    if (!job) return 0;
    if (!FillSaveJob(job, m_DisplayedImage, target, fileTypeOption, sizeOption, colourIndex, quality)) {
        m_SaveError = SAVE_FAILED_NO_IMAGE;
        ShowSaveFailure(m_SaveError);
        if (rendering) StartRerender(1);
        return 0;
    }
    job->Error = SAVE_FAILED_CANCELLED;
    // The working image is the cache's, lent to the window: the save holds a
    // reference of its own, so that nothing the window does while the dialog
    // runs can free it under the save thread.
    const int heldWork = CImageCache::RetainWorkImage(job->Work);

    CProgressDlg dialog(m_hWnd, kStrSaveTitle, SaveStartProc, SaveCancelRequestProc, job, 0, 0, "", albumFlag ? 1 : 0,
                        "", 0);
    if (albumFlag && m_SourceImage) dialog.SetAlbumImage(m_SourceImage);
    InterlockedExchange(&m_SaveCancel, 0);
    dialog.SetRange(0, 100);
    m_SaveProgress = &dialog;
    dialog.RunModal();
    if (job->Thread) {
        WaitForSingleObject(job->Thread, INFINITE);
        CloseHandle(job->Thread);
        job->Thread = nullptr;
    } else {
        // The dialog could not be shown or its thread not started: nothing ran.
        job->Error = SAVE_FAILED_NOT_STARTED;
    }
    m_SaveProgress = nullptr;
    if (heldWork) CImageCache::ReturnWorkImage(job->Work);
    job->Work = 0;
    // The done message of a dialog that ended otherwise is of no use any more.
    MSG msg;
    while (m_hWnd && PeekMessageA(&msg, m_hWnd, WM_SAVE_DONE, WM_SAVE_DONE, PM_REMOVE)) {
    }
    m_SaveError = job->Error;
    Kro0Release(job->Image);
    job->Image = 0;
    Kro0Release(job->Source);
    job->Source = 0;

    if (m_SaveError != 0) {
        // Nothing was written: the file (if any) is as it was and the window
        // keeps its adjustment.
        if (m_SaveError != SAVE_FAILED_CANCELLED) ShowSaveFailure(m_SaveError);
        if (rendering) StartRerender(1);
        return 0;
    }
    if (sameFile) AfterOverwrite(*job);
    else if (rendering) StartRerender(1);
    return 1;
}

// The file now holds the adjusted picture: the browser's thumbnail is made
// again and the window shows the new file as shot.
void CPreviewWindow::AfterOverwrite(const SaveJob& job) {
    if (m_MainWindow && SameFolder(job.SourcePath, m_MainWindow->m_CurrentFolder))
        m_MainWindow->AddFiles(std::vector<std::string>(1, std::string(job.SourcePath)));
    KROOBJ source = m_SourceImage ? Kro0Retain(m_SourceImage) : 0;
    if (!source) return;
    const int ok = SetImage(source, m_ListIndex);
    Kro0Release(source);
    if (!ok) return;
    // The new file's own pixels already hold the adjustment.
    SetAdjustMode(ADJUST_AS_SHOT, 1);
    UpdateControls();
    StartLoad();
}

void CPreviewWindow::ShowSaveFailure(int code) {
    char reason[512];
    if (code == SAVE_ERROR_DISK_FULL) {
        lstrcpynA(reason, GetResString(kStrSaveDiskFull), sizeof reason);
    } else if (code == SAVE_FAILED_NO_IMAGE) {
        lstrcpynA(reason, GetResString(kStrSaveNoWorkImage), sizeof reason);
    } else if (code == SAVE_FAILED_PROCESSING) {
        lstrcpynA(reason, GetResString(kStrSaveProcessing), sizeof reason);
    } else if (code == SAVE_FAILED_NOT_STARTED) {
        lstrcpynA(reason, GetResString(kStrSaveNotStarted), sizeof reason);
    } else {
        char format[512];
        lstrcpynA(format, GetResString(kStrSaveWriteError), sizeof format);
        snprintf(reason, sizeof reason, format, code);
    }
    const char* target = m_SaveBlock.Job && m_SaveBlock.Job->Path[0] ? m_SaveBlock.Job->Path : m_Path;
    char format[512], text[1024];
    lstrcpynA(format, GetResString(kStrSaveFailed), sizeof format);
    snprintf(text, sizeof text, format, target, reason);
    CWarningDlg box(m_hWnd, kStrErrorTitle, WARNING_LAYOUT_MESSAGE);
    box.SetMessage(1, text);
    box.RunModal();
}

// ---------------------------------------------------------------------------
// The save button

void CPreviewWindow::OnSaveFileClick() {
    if (!m_DisplayedImage || !m_SourceImage || m_Raw) return;
    int option = SAVE_OPTION_JPEG;
    const int type = CImageObject::GetFileType(m_SourceImage);
    if (type == IMAGE_TYPE_TIFF) {
        // A TIFF keeps its depth: 8 bits a channel stay 8, 16 stay 16.
        PlugImageInfo info;
        memset(&info, 0, sizeof info);
        option = CImageObject::CanOpenFile(m_SourceImage, &info) && info.BitsPerPixel == 24 ? SAVE_OPTION_TIFF8
                                                                                          : SAVE_OPTION_TIFF16;
    } else if (type != IMAGE_TYPE_JPEG) {
        return;
    }
    char text[64] = "";
    int quality = kDefaultQualityIndex;
    if (CImageObject::GetQualityText(m_SourceImage, text, sizeof text) && text[0]) quality = atoi(text);
    SaveImage(option, OUTPUT_RESIZE_NONE, 0, nullptr, quality, 0, 1);
}

int CPreviewWindow::SaveFileHandler(KROOBJ, int event, intptr_t, void* context) {
    CPreviewWindow* self = (CPreviewWindow*)context;
    if (!self || event != KRO_EV_CLICK) return 0;
    self->OnSaveFileClick();
    return 1;
}
