// Batch rename of the browsed folder's files: the selected files of the
// thumbnail list (all listed files when none is selected) get a common prefix
// and a running number, keeping each file's extension. The job is made on the
// stack of the main window's command handler: it collects the targets, shows
// the dialog and renames under the stepwise progress window.
#pragma once
#include <stddef.h>
#include <vector>
#include <windows.h>

class CBrowserFrame;
class CThumbList;

class CBatchRenameJob {
public:
    // Copies the browsed folder, takes the list and collects the targets.
    explicit CBatchRenameJob(CBrowserFrame* mainWindow);
    ~CBatchRenameJob();
    CBatchRenameJob(const CBatchRenameJob&) = delete;
    CBatchRenameJob& operator=(const CBatchRenameJob&) = delete;

    // The file name shown for target i; 1, or 0 when there is no such item.
    int GetTargetName(int i, char* buffer, size_t size) const;
    // Shows the dialog and renames; answers the number of renames tried (0
    // without a list, for an empty list, or when the dialog is cancelled).
    int Run();

    int GetTargetCount() const { return (int)m_Targets.size(); }
    CThumbList* GetList() const { return m_List; }
    const char* GetFolder() const { return m_Folder; }

private:
    CThumbList* m_List;
    CBrowserFrame* m_Owner;
    char m_Folder[MAX_PATH];
    std::vector<int> m_Targets;
};
