// QenPrintManager: page templates, printers and the printer setup.
//
// A print manager knows the page templates of a template folder (files in
// the format of docs/print-templates.md, each with a brand and a name), one
// current template, and one current printer with its device mode (paper,
// orientation and the driver's own settings). Printing itself goes through
// the system's spooler: the print preview control (KroPrintCtrl) asks the
// manager for the printer's device context and for the current template's
// frames in that device's pixels.
//
// Results: 1 (or a count) for success; 0 or a negative QPM_ERR_* code for
// failure, as each call says. Names are 8-bit strings of at most 259
// characters; name buffers hold QPM_NAME_MAX (260) characters.
// A manager belongs to the thread that uses it (the GUI thread).
#pragma once
#include <windows.h>

#ifdef QENPRINT_BUILD
#define QENPRINT_API __declspec(dllexport)
#else
#define QENPRINT_API __declspec(dllimport)
#endif

enum {
    QPM_NAME_MAX = 260,
    QPM_MAX_FRAMES = 512,           // frames of one template at most
    // Failure codes (negative results, and GetLastResult).
    QPM_OK = 1,
    QPM_ERR_NO_FOLDER = -1,         // the template folder does not exist
    QPM_ERR_NO_TEMPLATES = -2,      // the folder holds no valid template file
    QPM_ERR_NO_PRINTER = -3,        // no printer is installed
    QPM_ERR_PRINTER_GONE = -4,      // the chosen printer cannot be opened any more
    QPM_ERR_NO_TEMPLATE = -5,       // no such brand / name, or no current template
    QPM_ERR_BAD_ARGUMENT = -6,      // a null or too long name, a bad index
    QPM_ERR_DEVICE = -7,            // the printer's device context cannot be made
    QPM_ERR_DIALOG = -8,            // the setup dialog's form or window cannot be made
    QPM_ERR_CANCELLED = 0           // the setup dialog was cancelled
};

// One frame of the current template laid out on the current printer's page,
// in device pixels of the printable area (0, 0 = the first printable pixel,
// as a printer DC draws). Caption: the room under the picture that holds
// the file name (empty when the template has no captions).
struct QenFrame {
    RECT Picture;
    RECT Caption;
};

// The current printer's page in device pixels.
struct QenPageMetrics {
    int PaperWidth, PaperHeight;        // PHYSICALWIDTH / PHYSICALHEIGHT
    int PrintableWidth, PrintableHeight; // HORZRES / VERTRES
    int OffsetX, OffsetY;               // PHYSICALOFFSETX / Y
    int DpiX, DpiY;                     // LOGPIXELSX / Y
};

class QenState;

class QENPRINT_API CQenPrintManager {
public:
    // The default printer (else the first one) becomes current; no templates yet.
    CQenPrintManager();
    virtual ~CQenPrintManager();
    CQenPrintManager(const CQenPrintManager&) = delete;
    CQenPrintManager& operator=(const CQenPrintManager&) = delete;

    // Reads every "*.qpt" file of the folder (a trailing "\" is allowed)
    // and replaces the known templates by the valid ones. A file that does
    // not parse is left out and named in GetLoadReport. Result: the number of
    // templates loaded, QPM_ERR_NO_FOLDER or QPM_ERR_NO_TEMPLATES (then no
    // template is known). The current template stays when it is still there
    // (same brand and name), else the first "Generic" one becomes current.
    int LoadLabelSpec(const char* folder);
    // Loads the last folder again (folder null) or the given one; the
    // current template is kept by brand and name when it is still there.
    int ReloadGenericTemplate(const char* folder);
    // The files left out by the last load, one line each: "file(line): why".
    // Returns the full length; the text is cut to size - 1.
    int GetLoadReport(char* buffer, int size) const;

    // Printers installed now (asked of the spooler at each call), 0 for none.
    int GetPrinterCount();
    // The name of printer i (0..count-1) into a QPM_NAME_MAX buffer. 1 / QPM_ERR_*.
    int GetPrinterName(int index, char* name);
    // The current printer's name ("" without printer). 1 / QPM_ERR_NO_PRINTER.
    int GetCurrentPrinterName(char* name) const;
    // Makes the named printer current with its default device mode. 1 / QPM_ERR_*.
    int SelectPrinter(const char* name);

    // Room kept free, in 1/10 mm, inside every frame: left and right,
    // top and bottom, and between a picture and its caption.
    void SetMargin(int horizontal, int vertical, int spacing);
    // The name shown for the fit-to-area template of brand "Generic".
    void SetFitAreaGenericName(const char* name);

    int GetTemplateCountByBrandName(const char* brand);
    // Template index (from 0) of the brand: its name into a QPM_NAME_MAX buffer. 1 / QPM_ERR_*.
    int GetTemplateNameByBrandName(const char* brand, int index, char* name);
    // Brands known, in the order first met (for the setup dialog).
    int GetBrandCount() const;
    int GetBrandName(int index, char* brand) const;
    // Names compare without case. 1 / QPM_ERR_NO_TEMPLATE.
    int SelectTemplateByName(const char* brand, const char* name);
    // Current brand and name into two QPM_NAME_MAX buffers ("" when none). 1 / QPM_ERR_NO_TEMPLATE.
    int GetCurrentTemplateName(char* brand, char* name);

    // The printer setup dialog (printer, paper, orientation, template, the
    // printer's own properties). owner is disabled while it runs. With OK
    // the choice becomes current and brand and name (QPM_NAME_MAX buffers,
    // read as the template to show first) receive the chosen template: 1.
    // Cancel, or a failure: 0; GetLastResult tells which.
    int DoPrintSetup2(HWND owner, char* brand, char* name);

    // Paper size in device pixels and the device's pixels per inch, so that
    // width / dpiX is the paper width in inches. Without a usable printer:
    // 0 and 0 for the paper, 1 and 1 for the pixels, result 0.
    int GetPaperSize(int* width, int* height);
    int GetPixel(int* dpiX, int* dpiY);

    // For the preview control and tests.
    int GetPageMetrics(QenPageMetrics* metrics);
    // Frames of the current template on the current printer's page. Result:
    // the frame count (at most max are written), or QPM_ERR_*.
    int GetFrames(QenFrame* frames, int max);
    // 1 when the current template prints file names under its pictures.
    int HasCaptions() const;
    // A printer DC for the current printer and device mode (the caller
    // deletes it with DeleteDC), or null (GetLastResult tells why).
    HDC CreatePrinterDC();
    // A copy of the current device mode (the caller frees it with free()), or null.
    DEVMODEA* CopyDevMode() const;
    // Paper (DMPAPER_*) and orientation (DMORIENT_*) of the current device mode.
    int GetPaper(short* paper, short* orientation) const;
    int SetPaper(short paper, short orientation);
    // Makes the printer current with this device mode (size bytes, checked
    // by the driver). 1 / QPM_ERR_PRINTER_GONE / QPM_ERR_BAD_ARGUMENT.
    int SetPrinterSettings(const char* printer, const DEVMODEA* devmode, int size);

    // The code of the last call that failed or was cancelled (QPM_ERR_*), QPM_OK after success.
    int GetLastResult() const;

private:
    QenState* m_State;
};

static_assert(sizeof(CQenPrintManager) <= 820, "the program allocates 820 bytes for a manager");
