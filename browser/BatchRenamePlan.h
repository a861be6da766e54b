// The order of a batch rename's moves inside one folder. Every new name is
// checked before anything moves: against the other new names and against the
// files of the folder, without regard to case as the file system compares
// names. A file whose new name is another file's old name waits until that
// file has moved; a ring of such files (a -> b, b -> a, or a name changed
// only in case) goes through one temporary name.
#pragma once
#include <functional>
#include <string>
#include <vector>

struct BatchRenameItem {
    std::string OldName;   // file names inside the folder
    std::string NewName;
};

// One move of the plan: item Item from From to To (file names in the folder).
// ToTemp leaves the item under a temporary name that a later FromTemp step of
// the same item takes away again.
struct BatchRenameStep {
    enum Kind { DIRECT, TO_TEMP, FROM_TEMP };
    int Item;
    Kind Type;
    std::string From;
    std::string To;
};

class CBatchRenamePlan {
public:
    enum Problem {
        PLAN_OK = 0,
        PLAN_DUPLICATE_NAME,   // two items would get the same name (Name, Other: the two old names)
        PLAN_NAME_EXISTS,      // a file that is not renamed already has the new name (Name: it)
        PLAN_PATH_TOO_LONG,    // folder + new name does not fit in MAX_PATH bytes (Name: the new name)
        PLAN_BAD_NAME          // an empty name, or one with a separator (Name: it)
    };

    // exists: whether a path names a file or folder (the default asks the
    // file system). The folder is given without a trailing backslash.
    CBatchRenamePlan();
    explicit CBatchRenamePlan(std::function<bool(const std::string& path)> exists);

    // Checks the items and orders their moves. PLAN_OK, or the first problem
    // found; on a problem the plan holds no steps.
    Problem Build(const std::string& folder, const std::vector<BatchRenameItem>& items);

    const std::vector<BatchRenameStep>& Steps() const { return m_Steps; }
    Problem GetProblem() const { return m_Problem; }
    // The name the problem is about, and the second one of a duplicate.
    const std::string& ProblemName() const { return m_ProblemName; }
    const std::string& ProblemOther() const { return m_ProblemOther; }

    // folder + "\" + name, or "" when that does not fit in MAX_PATH bytes.
    static std::string JoinPath(const std::string& folder, const std::string& name);
    // The name as the file system compares names (upper case in the ANSI code page).
    static std::string FoldCase(const std::string& name);

private:
    std::string MakeTempName(const std::string& folder, int* counter,
                             const std::vector<std::string>& used) const;

    std::function<bool(const std::string&)> m_Exists;
    std::vector<BatchRenameStep> m_Steps;
    Problem m_Problem = PLAN_OK;
    std::string m_ProblemName;
    std::string m_ProblemOther;
};
