// The main window's status texts (the folder's and the selection's counts
// and sizes, the selected picture's shooting data) and the enable state of
// the tool buttons with the Mark and Lock tooltips.
#include "BrowserFrame.h"

#include <mbstring.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <string>

#include "FileUtils.h"
#include "ImageObject.h"
#include "ImageProperties.h"
#include "KroUI.h"
#include "PreviewWindowManager.h"
#include "Resources.h"
#include "ThumbCell.h"
#include "ThumbList.h"
#include "WarningDlg.h"

namespace {

enum {
    kStrSelectedMany = 11, kStrSelectedOne = 12, kStrFileOne = 13, kStrFilesMany = 14,
    kStrTipMark = 31, kStrTipUnmark = 32, kStrTipLock = 33, kStrTipUnlock = 34,
    kStrTitleLumora = 43, kStrTooManyFiles = 234, kStrIso = 235
};
const int kBigSide = 100;   // pictures smaller than this are not turned

double CellBytes(const CThumbCell* cell) {
    char text[64] = "";
    if (!cell || !cell->GetSizeText(text, sizeof text)) return 0;
    return atof(text);
}

void SizeText(char* out, size_t size, double bytes) {
    if (bytes >= 1048576.0) snprintf(out, size, "%.2f MB", bytes / 1048576.0);
    else if (bytes >= 1024.0) snprintf(out, size, "%.1f KB", bytes / 1024.0);
    else snprintf(out, size, "%d B", (int)bytes);
}

void Enable(KROOBJ control, int on) {
    if (control) KroCall(control, KRO_ENABLE, on ? 1 : 0);
}

// The text of view_5 for one selected picture.
std::string ItemInfoLine(CThumbCell* cell, double bytes) {
    std::string line;
    char part[MAX_PATH] = "";
    if (cell->GetName(part, sizeof part)) line = part;
    int (CThumbCell::*texts[])(char*, size_t) const = {&CThumbCell::GetDateText, &CThumbCell::GetTimeText,
                                                       &CThumbCell::GetFNumberText, &CThumbCell::GetShutterText};
    for (auto get : texts) {
        part[0] = 0;
        if ((cell->*get)(part, sizeof part) && part[0]) line += std::string("  ") + part;
    }
    if (KROOBJ image = cell->GetImage()) {
        part[0] = 0;
        if (CImageObject::FormatIsoSpeed(image, part, sizeof part) && part[0])
            line += std::string("  ") + GetResString(kStrIso) + " " + part;
        part[0] = 0;
        if (CImageObject::GetExposureProgramText(image, part, sizeof part) && strchr("AMPS", part[0]) && part[0])
            line += std::string("  ") + part;
        double bias = 0;
        part[0] = 0;
        if (CImageObject::GetExposureBias(image, &bias) && bias != 0 &&
            CImageObject::FormatExposureBias(image, part, sizeof part) && part[0])
            line += std::string("(") + part + ")";
        part[0] = 0;
        if (CImageObject::FormatFocalLength(image, part, sizeof part) && part[0]) line += std::string("  ") + part;
    }
    part[0] = 0;
    if (cell->GetResolutionText(part, sizeof part) && part[0]) line += std::string("  ") + part;
    char size[64];
    SizeText(size, sizeof size, bytes);
    line += std::string("  ") + size;
    if (line.size() > 1023) line.resize(1023);
    return line;
}

}  // namespace

void CBrowserFrame::SetStatusSize(char* out, size_t size, double bytes) const { SizeText(out, size, bytes); }

void CBrowserFrame::UpdateFolderStatus() {
    if (!m_List) return;
    int n = m_List->GetCellCount();
    // The warning comes once per folder visit, not at every reload.
    if (_mbscmp((const unsigned char*)m_CurrentFolder, (const unsigned char*)m_LastCheckedFolder) != 0) {
        lstrcpynA(m_LastCheckedFolder, m_CurrentFolder, MAX_PATH);
        if (n > m_MaxFilesOneFolder) {
            CWarningDlg box(m_hWnd, kStrTitleLumora, WARNING_LAYOUT_MESSAGE);
            box.SetMessage(1, GetResString(kStrTooManyFiles));
            box.RunModal();
        }
    }
    if (!m_ViewFolderSizes) return;
    if (n < 1) {
        KroCall(m_ViewFolderSizes, KRO_SHOW, 0);
        return;
    }
    double bytes = 0;
    for (int i = 0; i < n; ++i) bytes += CellBytes(m_List->GetCell(i));
    char size[64];
    SizeText(size, sizeof size, bytes);
    char text[512];
    snprintf(text, sizeof text, "%d  %s  (%s)", n, GetResString(n == 1 ? kStrFileOne : kStrFilesMany), size);
    KroCall(m_ViewFolderSizes, KRO_SET_TEXT, (intptr_t)text);
    KroCall(m_ViewFolderSizes, KRO_SHOW, 1);
}

void CBrowserFrame::UpdateSelectionStatus() {
    if (!m_List) return;
    int c = 0;
    double bytes = 0;
    CThumbCell* single = nullptr;
    int cursor = m_List->LoadSelection();
    while (cursor) {
        CThumbCell* cell = m_List->GetItem(m_List->NextSelected(cursor));
        if (!cell) continue;
        ++c;
        bytes += CellBytes(cell);
        single = cell;
    }
    if (m_ViewSelection) {
        if (c < 1) {
            KroCall(m_ViewSelection, KRO_SHOW, 0);
        } else {
            char size[64];
            SizeText(size, sizeof size, bytes);
            char text[512];
            snprintf(text, sizeof text, "%d  %s  (%s)", c, GetResString(c == 1 ? kStrSelectedOne : kStrSelectedMany),
                     size);
            KroCall(m_ViewSelection, KRO_SET_TEXT, (intptr_t)text);
            KroCall(m_ViewSelection, KRO_SHOW, 1);
        }
    }
    if (m_ViewItemInfo) {
        if (c == 1 && single) {
            std::string line = ItemInfoLine(single, bytes);
            KroCall(m_ViewItemInfo, KRO_SET_TEXT, (intptr_t)line.c_str());
            KroCall(m_ViewItemInfo, KRO_SHOW, 1);
        } else {
            KroCall(m_ViewItemInfo, KRO_SHOW, 0);
        }
    }
    UpdateToolbar();
    UpdateMarkTooltip();
    UpdateLockTooltip();
    if (m_Manager && GetActiveWindow() == m_hWnd) RefreshInfoWindow();
}

void CBrowserFrame::UpdateToolbar() {
    if (!m_List) return;
    int anyRaw = 0, anyUnlocked = 0, anySettable = 0, bigCount = 0, selected = 0;
    int cursor = m_List->LoadSelection();
    while (cursor) {
        CThumbCell* cell = m_List->GetItem(m_List->NextSelected(cursor));
        if (!cell || !cell->GetImage()) continue;
        ++selected;
        if (cell->IsRaw()) anyRaw = 1;
        if (!cell->IsLocked()) anyUnlocked = 1;
        char path[MAX_PATH] = "";
        if (CImageObject::GetFilePath(cell->GetImage(), path, sizeof path) && IsFileWritable(path)) anySettable = 1;
        if (cell->GetImageWidth() >= kBigSide && cell->GetImageHeight() >= kBigSide) ++bigCount;
    }
    int displayed = GetItemCount();
    // Saving images as develops raw files: some listed item must be one. A
    // folder without any keeps the state BrowseFolder left (disabled).
    for (int i = 0; i < displayed; ++i) {
        CThumbCell* cell = m_List->GetItem(i);
        if (cell && cell->IsRaw()) {
            Enable(m_BtnSaveImageAs, true);
            break;
        }
    }
    Enable(m_BtnDelete, selected > 0 && anyUnlocked && anySettable);
    Enable(m_BtnMark, anyRaw && anySettable);
    Enable(m_BtnReview, displayed > 0);
    Enable(m_RotateGroup, bigCount > 0 && selected > 0 && anySettable && m_LoadComplete);
    Enable(m_BtnLock, selected > 0 && anySettable);
    Enable(m_BtnPrint, displayed > 0);
    Enable(m_BtnReelshow, displayed > 0);
}

void CBrowserFrame::UpdateMarkTooltip() {
    if (m_BtnMark) KroCall(m_BtnMark, KRO_SET_TOOLTIP, (intptr_t)GetResString(AllSelectedMarked() ? kStrTipUnmark : kStrTipMark));
}

void CBrowserFrame::UpdateLockTooltip() {
    if (m_BtnLock) KroCall(m_BtnLock, KRO_SET_TOOLTIP, (intptr_t)GetResString(AllSelectedLocked() ? kStrTipUnlock : kStrTipLock));
}

int CBrowserFrame::AllSelectedMarked() {
    if (!m_List || GetItemCount() <= 0) return 0;
    int cursor = m_List->LoadSelection();
    if (!cursor) return 0;
    while (cursor) {
        CThumbCell* cell = m_List->GetItem(m_List->NextSelected(cursor));
        if (cell && cell->IsRaw() && !cell->IsMarked()) return 0;
    }
    return 1;
}

int CBrowserFrame::AllSelectedLocked() {
    if (!m_List || GetItemCount() <= 0) return 0;
    int cursor = m_List->LoadSelection();
    if (!cursor) return 0;
    while (cursor) {
        CThumbCell* cell = m_List->GetItem(m_List->NextSelected(cursor));
        if (cell && !cell->IsLocked()) return 0;
    }
    return 1;
}
