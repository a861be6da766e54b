#include "BatchRenameJob.h"

#include <mbstring.h>
#include <stdio.h>
#include <string.h>

#include "BatchRenameDlg.h"
#include "BatchRenamePlan.h"
#include "BrowserFrame.h"
#include "FileUtils.h"
#include "ImageObject.h"
#include "ProgressDlg.h"
#include "Resources.h"
#include "ThumbCell.h"
#include "ThumbList.h"
#include "WarningDlg.h"

namespace {

// Texts of the string table used here.
enum {
    kProgressText = 40,        // "%d of %d"
    kDuplicateName = 1000,     // %s: the new name two files would get
    kNameExists = 1001,        // %s: the new name a file of the folder has
    kPathTooLong = 1002,       // %s: the new name
    kRenameFailed = 1003,      // %s, %s: old and new name
    kBadName = 1004            // %s: the name
};

// A string-table text with its "%s" and "%d" filled in order from args ("%%"
// is one "%"). The table's texts are data: nothing else in them is read as
// a conversion, and a missing argument is left empty.
std::string Fill(const char* format, const std::vector<std::string>& args) {
    std::string out;
    size_t next = 0;
    for (const char* p = format ? format : ""; *p; ++p) {
        if (p[0] == '%' && p[1] == '%') {
            out += '%';
            ++p;
        } else if (p[0] == '%' && (p[1] == 's' || p[1] == 'd')) {
            if (next < args.size()) out += args[next];
            ++next;
            ++p;
        } else {
            out += *p;
        }
    }
    return out;
}

std::string Number(int value) {
    char text[16];
    snprintf(text, sizeof text, "%d", value);
    return text;
}

std::string SystemErrorText(DWORD error) {
    char* text = nullptr;
    FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                   nullptr, error, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), (char*)&text, 0, nullptr);
    std::string s = text ? text : "";
    if (text) LocalFree(text);
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ')) s.pop_back();
    return s;
}

}  // namespace

CBatchRenameJob::CBatchRenameJob(CBrowserFrame* mainWindow)
    : m_List(mainWindow ? mainWindow->GetThumbList() : nullptr), m_Owner(mainWindow) {
    m_Folder[0] = 0;
    if (mainWindow) {
        size_t length = strnlen(mainWindow->m_CurrentFolder, sizeof(mainWindow->m_CurrentFolder));
        if (length < sizeof(m_Folder)) {
            memcpy(m_Folder, mainWindow->m_CurrentFolder, length);
            m_Folder[length] = 0;
        }
    }
    if (!m_List) return;
    if (m_List->GetSelectedCount() > 0) {
        int cursor = m_List->LoadSelection();
        while (cursor > 0) {
            int index = m_List->NextSelected(cursor);
            if (index < 0) break;
            m_Targets.push_back(index);
        }
    } else {
        int count = m_List->GetCount();
        for (int i = 0; i < count; i++) m_Targets.push_back(i);
    }
}

CBatchRenameJob::~CBatchRenameJob() = default;

HWND CBatchRenameJob::GetOwnerWindow() const { return m_Owner ? m_Owner->m_hWnd : nullptr; }

int CBatchRenameJob::GetTargetName(int i, char* buffer, size_t size) const {
    if (!buffer || size == 0) return 0;
    buffer[0] = 0;
    if (!m_List || i < 0 || i >= (int)m_Targets.size()) return 0;
    CThumbCell* cell = m_List->GetItem(m_Targets[i]);
    if (!cell) return 0;
    return cell->GetName(buffer, size);
}

const std::vector<CBatchRenameJob::Item>& CBatchRenameJob::CollectItems() {
    m_Items.clear();
    for (int i = 0; i < (int)m_Targets.size(); ++i) {
        char name[MAX_PATH];
        if (!GetTargetName(i, name, sizeof name) || !name[0]) continue;
        std::string path = CBatchRenamePlan::JoinPath(m_Folder, name);
        if (path.empty() || !PathExists(path.c_str())) continue;
        char ext[MAX_PATH];
        if (!GetFileExtension(name, ext, sizeof ext) || !ext[0]) continue;
        m_Items.push_back({i, name, ext});
    }
    return m_Items;
}

std::string CBatchRenameJob::MakeNewName(const char* prefix, int number, const std::string& extension) {
    return std::string(prefix ? prefix : "") + Number(number) + "." + extension;
}

int CBatchRenameJob::CheckNames(const char* prefix, int start, std::string* message) {
    std::vector<BatchRenameItem> items;
    for (size_t n = 0; n < m_Items.size(); ++n)
        items.push_back({m_Items[n].OldName, MakeNewName(prefix, start + (int)n, m_Items[n].Extension)});
    CBatchRenamePlan plan;
    CBatchRenamePlan::Problem problem = plan.Build(m_Folder, items);
    if (problem == CBatchRenamePlan::PLAN_OK) return 1;
    if (message) {
        int id = problem == CBatchRenamePlan::PLAN_DUPLICATE_NAME ? kDuplicateName
                 : problem == CBatchRenamePlan::PLAN_NAME_EXISTS  ? kNameExists
                 : problem == CBatchRenamePlan::PLAN_PATH_TOO_LONG ? kPathTooLong
                                                                   : kBadName;
        *message = Fill(GetResString(id), {plan.ProblemName()});
    }
    return 0;
}

void CBatchRenameJob::ShowMessage(const std::string& text) const {
    CWarningDlg box(GetOwnerWindow(), 43, WARNING_LAYOUT_MESSAGE);
    box.SetMessage(1, text.c_str());
    box.RunModal();
}

int CBatchRenameJob::Run() {
    if (!m_List || m_Targets.empty()) return 0;
    CollectItems();
    char prefix[260];
    int start = 0;
    {
        CBatchRenameDlg dialog(GetOwnerWindow(), this);
        if (dialog.RunModal() != 1) return 0;
        lstrcpynA(prefix, dialog.GetPrefix(), sizeof prefix);
        start = dialog.GetStartNumber();
    }
    return Rename(prefix, start);
}

int CBatchRenameJob::FindListItem(const std::string& path) const {
    if (!m_List) return -1;
    int count = m_List->GetCount();
    for (int i = 0; i < count; ++i) {
        CThumbCell* cell = m_List->GetItem(i);
        char own[MAX_PATH];
        if (cell && cell->GetImage() && CImageObject::GetFilePath(cell->GetImage(), own, sizeof own) &&
            _mbsicmp((const unsigned char*)own, (const unsigned char*)path.c_str()) == 0)
            return i;
    }
    return -1;
}

void CBatchRenameJob::ItemRenamed(const std::string& oldPath, const std::string& newPath) {
    // The same upkeep as a single rename: the image cache, the list item and
    // the preview windows take the new path.
    if (m_Owner) m_Owner->OnItemRenamed(FindListItem(oldPath), oldPath.c_str(), newPath.c_str());
}

int CBatchRenameJob::MoveOne(const std::string& from, const std::string& to) {
    if (from.empty() || to.empty() || !MoveFileA(from.c_str(), to.c_str())) return 0;
    ItemRenamed(from, to);
    return 1;
}

int CBatchRenameJob::Rename(const char* prefix, int start) {
    // The files as they are now: one may have gone while the dialog was open,
    // another may have come that has a new name.
    CollectItems();
    if (m_Items.empty()) return 0;
    std::vector<BatchRenameItem> items;
    for (size_t n = 0; n < m_Items.size(); ++n)
        items.push_back({m_Items[n].OldName, MakeNewName(prefix, start + (int)n, m_Items[n].Extension)});
    std::string message;
    if (!CheckNames(prefix, start, &message)) {
        ShowMessage(message);
        return 0;
    }
    CBatchRenamePlan plan;
    if (plan.Build(m_Folder, items) != CBatchRenamePlan::PLAN_OK) return 0;

    const int count = (int)items.size();
    CBatchProgressDlg progress(GetOwnerWindow(), 0);
    int started = 0, tried = 0, inTemp = -1;
    std::string failure;
    for (const BatchRenameStep& step : plan.Steps()) {
        // A file standing aside under a temporary name takes its new name
        // before the run can stop.
        if (inTemp < 0 && started && progress.IsCancelled()) break;
        std::string from = CBatchRenamePlan::JoinPath(m_Folder, step.From);
        std::string to = CBatchRenamePlan::JoinPath(m_Folder, step.To);
        if (step.Type != BatchRenameStep::TO_TEMP) {
            std::string text = Fill(GetResString(kProgressText), {Number(tried + 1), Number(count)});
            if (!started) started = progress.Start(count, 0, text.c_str());
            else progress.Step(text.c_str(), tried);
            ++tried;
        }
        if (!MoveOne(from, to)) {
            DWORD error = GetLastError();
            const std::string& oldName = items[step.Item].OldName;
            failure = Fill(GetResString(kRenameFailed), {oldName, items[step.Item].NewName});
            std::string reason = SystemErrorText(error);
            if (!reason.empty()) failure += "\n" + reason;
            if (step.Type == BatchRenameStep::TO_TEMP) ++tried;
            // A file left under its temporary name goes back to its own name
            // when that is still free; otherwise it keeps the temporary one,
            // which the list shows.
            if (inTemp >= 0) {
                std::string temp;
                for (const BatchRenameStep& s : plan.Steps())
                    if (s.Item == inTemp && s.Type == BatchRenameStep::TO_TEMP) temp = s.To;
                MoveOne(CBatchRenamePlan::JoinPath(m_Folder, temp),
                        CBatchRenamePlan::JoinPath(m_Folder, items[inTemp].OldName));
            }
            break;
        }
        if (step.Type == BatchRenameStep::TO_TEMP) inTemp = step.Item;
        else if (step.Type == BatchRenameStep::FROM_TEMP) inTemp = -1;
    }
    if (started && !progress.IsCancelled()) {
        progress.Step(nullptr, tried);
        progress.OnEscape();
    }
    if (!failure.empty()) ShowMessage(failure);
    return tried;
}
