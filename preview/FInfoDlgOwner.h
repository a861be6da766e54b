// The information window a main or preview window makes on first use and
// deletes with itself; held as a member so that it goes with its owner.
#pragma once

class CFInfoDlg;

struct FInfoDlgOwner {
    CFInfoDlg* Dlg = nullptr;
    FInfoDlgOwner() = default;
    FInfoDlgOwner(const FInfoDlgOwner&) = delete;
    FInfoDlgOwner& operator=(const FInfoDlgOwner&) = delete;
    ~FInfoDlgOwner();
};
