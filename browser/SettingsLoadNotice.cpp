#include "SettingsLoadNotice.h"

#include "CustomSettings.h"
#include "Resources.h"
#include "WarningDlg.h"

#include <stdio.h>
#include <string.h>
#include <string>

namespace {

const int kTitleId = 43;           // the program's name
const int kDroppedTextId = 900;    // "Setting.xml holds %d custom settings, ..."

// The string's "%d" replaced by n. The text comes from the string table, so it
// is never used as a format of its own.
std::string WithCount(const char* text, int n) {
    std::string s = text ? text : "";
    size_t at = s.find("%d");
    if (at != std::string::npos) s.replace(at, 2, std::to_string(n));
    return s;
}

}  // namespace

void ShowSettingsLoadNotice(HWND owner) {
    CCustomSettingStore& store = GetCustomSettingStore();
    const int dropped = store.TakeDroppedNotice();
    if (dropped <= 0) return;
    const std::string text = WithCount(GetResString(kDroppedTextId), store.GetCount() + dropped);
    CWarningDlg box(owner, kTitleId, WARNING_LAYOUT_MESSAGE);
    box.SetMessage(1, text.c_str());
    box.RunModal();
}
