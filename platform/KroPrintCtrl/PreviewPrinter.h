// One print job of a preview control: every page of its file list on the
// manager's template, as often as the copies say, through the spooler.
#pragma once
#include "KroPrintCtrl.h"

class CPrintPreview;

class CPreviewPrinter {
public:
    explicit CPreviewPrinter(CPrintPreview& preview) : m_Preview(preview) {}
    CPreviewPrinter(const CPreviewPrinter&) = delete;
    CPreviewPrinter& operator=(const CPreviewPrinter&) = delete;
    // KRO_PRINT_OK when the whole job reached the spooler, else a KRO_PRINT_ERR_* code
    // (a job that fails after StartDoc is aborted, never left half done).
    int Print(const KroPrintJob* job);

private:
    CPrintPreview& m_Preview;
};
