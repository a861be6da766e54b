#include "BatchRenamePlan.h"

#include <stdio.h>
#include <string.h>
#include <windows.h>

#include <map>

namespace {

bool ExistsOnDisk(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

bool IsPlainName(const std::string& name) {
    return !name.empty() && name.find_first_of("\\/:") == std::string::npos && name != "." && name != "..";
}

}  // namespace

CBatchRenamePlan::CBatchRenamePlan() : m_Exists(ExistsOnDisk) {}

CBatchRenamePlan::CBatchRenamePlan(std::function<bool(const std::string&)> exists)
    : m_Exists(exists ? exists : std::function<bool(const std::string&)>(ExistsOnDisk)) {}

std::string CBatchRenamePlan::JoinPath(const std::string& folder, const std::string& name) {
    std::string path = folder;
    if (!path.empty() && path.back() != '\\') path += '\\';
    path += name;
    return path.size() < MAX_PATH ? path : std::string();
}

std::string CBatchRenamePlan::FoldCase(const std::string& name) {
    std::string folded = name;
    if (!folded.empty()) CharUpperBuffA(&folded[0], (DWORD)folded.size());
    return folded;
}

std::string CBatchRenamePlan::MakeTempName(const std::string& folder, int* counter,
                                           const std::vector<std::string>& used) const {
    // Short, so that it fits wherever the new names fit; never one of the
    // batch's own names, never a file that is there.
    for (int tries = 0; tries < 100000; ++tries) {
        char name[32];
        snprintf(name, sizeof name, "~rn%d.tmp", ++*counter);
        std::string folded = FoldCase(name);
        bool taken = false;
        for (const std::string& u : used)
            if (u == folded) taken = true;
        if (taken) continue;
        std::string path = JoinPath(folder, name);
        if (path.empty()) return std::string();
        if (!m_Exists(path)) return name;
    }
    return std::string();
}

CBatchRenamePlan::Problem CBatchRenamePlan::Build(const std::string& folder, const std::vector<BatchRenameItem>& items) {
    m_Steps.clear();
    m_ProblemName.clear();
    m_ProblemOther.clear();
    auto fail = [this](Problem p, const std::string& name, const std::string& other) {
        m_Steps.clear();
        m_Problem = p;
        m_ProblemName = name;
        m_ProblemOther = other;
        return p;
    };
    const int n = (int)items.size();
    std::vector<std::string> oldFolded(n), newFolded(n), used;
    for (int i = 0; i < n; ++i) {
        const BatchRenameItem& item = items[i];
        if (!IsPlainName(item.OldName)) return fail(PLAN_BAD_NAME, item.OldName, "");
        if (!IsPlainName(item.NewName)) return fail(PLAN_BAD_NAME, item.NewName, "");
        if (JoinPath(folder, item.NewName).empty()) return fail(PLAN_PATH_TOO_LONG, item.NewName, "");
        oldFolded[i] = FoldCase(item.OldName);
        newFolded[i] = FoldCase(item.NewName);
        used.push_back(oldFolded[i]);
        used.push_back(newFolded[i]);
    }
    // Among the new names.
    std::map<std::string, int> byNew, byOld;
    for (int i = 0; i < n; ++i) {
        auto at = byNew.find(newFolded[i]);
        if (at != byNew.end()) return fail(PLAN_DUPLICATE_NAME, items[i].NewName, items[at->second].OldName);
        byNew[newFolded[i]] = i;
        byOld[oldFolded[i]] = i;
    }
    // Against the folder: a file that has a new name already is a collision
    // unless it is one of the files that move away.
    for (int i = 0; i < n; ++i) {
        if (items[i].NewName == items[i].OldName || byOld.count(newFolded[i])) continue;
        if (m_Exists(JoinPath(folder, items[i].NewName))) return fail(PLAN_NAME_EXISTS, items[i].NewName, "");
    }

    // blocker[i]: the item whose old name item i's new name is (it must move
    // first); pred[j]: the item waiting for j. New names are unique and so are
    // old names, so these make chains and rings.
    std::vector<int> blocker(n, -1), pred(n, -1);
    std::vector<char> moves(n, 0), done(n, 0), ring(n, 0);
    for (int i = 0; i < n; ++i) moves[i] = items[i].NewName != items[i].OldName;
    for (int i = 0; i < n; ++i) {
        if (!moves[i]) {
            done[i] = 1;
            continue;
        }
        auto at = byOld.find(newFolded[i]);
        if (at == byOld.end()) continue;
        if (at->second == i) ring[i] = 1;   // only the case changes: through a temporary name
        else if (moves[at->second]) {
            blocker[i] = at->second;
            pred[at->second] = i;
        }
    }
    // Chains from their free end.
    for (int i = 0; i < n; ++i) {
        if (done[i] || blocker[i] != -1 || ring[i]) continue;
        for (int k = i; k != -1 && !done[k]; k = pred[k]) {
            m_Steps.push_back({k, BatchRenameStep::DIRECT, items[k].OldName, items[k].NewName});
            done[k] = 1;
        }
    }
    // What is left are rings: the first file steps aside under a temporary
    // name, the others follow, and it takes its new name last.
    int counter = 0;
    for (int i = 0; i < n; ++i) {
        if (done[i]) continue;
        std::string temp = MakeTempName(folder, &counter, used);
        if (temp.empty()) return fail(PLAN_PATH_TOO_LONG, items[i].NewName, "");
        used.push_back(FoldCase(temp));
        m_Steps.push_back({i, BatchRenameStep::TO_TEMP, items[i].OldName, temp});
        done[i] = 1;
        for (int k = pred[i]; k != -1 && !done[k]; k = pred[k]) {
            m_Steps.push_back({k, BatchRenameStep::DIRECT, items[k].OldName, items[k].NewName});
            done[k] = 1;
        }
        m_Steps.push_back({i, BatchRenameStep::FROM_TEMP, temp, items[i].NewName});
    }
    m_Problem = PLAN_OK;
    return PLAN_OK;
}
