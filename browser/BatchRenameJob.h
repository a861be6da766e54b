// Batch rename of the browsed folder's files: the selected files of the
// thumbnail list (all listed files when none is selected) get a common prefix
// and a running number, keeping each file's extension. The job is made on the
// stack of the main window's command handler: it collects the targets, shows
// the dialog and renames under the stepwise progress window.
//
// Nothing is renamed until every new name is known to be free (no other new
// name, no file of the folder that stays, has it, without regard to case) and
// every path fits; the moves then run in an order in which no file is ever
// moved onto another (BatchRenamePlan.h). The first failed move ends the run;
// every move that was made has reached the list, the image cache and the
// preview windows by then.
#pragma once
#include <stddef.h>
#include <string>
#include <vector>
#include <windows.h>

class CBrowserFrame;
class CThumbList;

class CBatchRenameJob {
public:
    // A target the run renames: it has a name, its file is there and the
    // name has an extension.
    struct Item {
        int Target;             // index into the targets
        std::string OldName;
        std::string Extension;  // without the dot
    };

    // Copies the browsed folder, takes the list and collects the targets.
    explicit CBatchRenameJob(CBrowserFrame* mainWindow);
    ~CBatchRenameJob();
    CBatchRenameJob(const CBatchRenameJob&) = delete;
    CBatchRenameJob& operator=(const CBatchRenameJob&) = delete;

    // The file name shown for target i; 1, or 0 when there is no such item.
    int GetTargetName(int i, char* buffer, size_t size) const;
    // Shows the dialog and renames; answers the number of renames tried (0
    // without a list, for an empty list, when the dialog is cancelled or
    // when a new name cannot be used).
    int Run();

    // The targets the run would rename now, in target order.
    const std::vector<Item>& CollectItems();
    const std::vector<Item>& GetItems() const { return m_Items; }
    // prefix + number in decimal + "." + extension.
    static std::string MakeNewName(const char* prefix, int number, const std::string& extension);
    // Whether the names that prefix and start give to the collected items can
    // all be used; 1, or 0 with the text to show in *message.
    int CheckNames(const char* prefix, int start, std::string* message);

    int GetTargetCount() const { return (int)m_Targets.size(); }
    CThumbList* GetList() const { return m_List; }
    CBrowserFrame* GetOwner() const { return m_Owner; }
    const char* GetFolder() const { return m_Folder; }
    HWND GetOwnerWindow() const;

private:
    int Rename(const char* prefix, int start);
    int MoveOne(const std::string& from, const std::string& to);
    void ItemRenamed(const std::string& oldPath, const std::string& newPath);
    int FindListItem(const std::string& path) const;
    void ShowMessage(const std::string& text) const;

    CThumbList* m_List;
    CBrowserFrame* m_Owner;
    char m_Folder[MAX_PATH];
    std::vector<int> m_Targets;
    std::vector<Item> m_Items;
};
