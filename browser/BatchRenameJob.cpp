#include "BatchRenameJob.h"
#include <string.h>
#include "BrowserFrame.h"
#include "ThumbCell.h"
#include "ThumbList.h"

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

int CBatchRenameJob::GetTargetName(int i, char* buffer, size_t size) const {
    if (!buffer || size == 0) return 0;
    buffer[0] = 0;
    if (!m_List || i < 0 || i >= (int)m_Targets.size()) return 0;
    CThumbCell* cell = m_List->GetItem(m_Targets[i]);
    if (!cell) return 0;
    return cell->GetName(buffer, size);
}

int CBatchRenameJob::Run() {
    // The dialog and the renaming come with the batch rename dialog.
    return 0;
}
