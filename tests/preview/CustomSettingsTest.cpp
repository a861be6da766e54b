// Custom settings in the preview windows: the save and delete dialogs reach
// every open window's list and "Setting.xml", export then import gives the
// same values back, bad files to import change nothing, and a chosen setting
// that is no longer stored falls back to neutral values.
#include <gtest/gtest.h>
#include <math.h>
#include <stdio.h>
#include <string.h>

#include <atomic>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>
#include <vector>

#include "CustomSettingDlg.h"
#include "DialogDriver.h"
#include "PreviewTestSupport.h"
#include "ResourceIds.h"
#include "Resources.h"

namespace {

using namespace previewtest;

// Checks custom settings end to end: dialogs, menu commands or direct calls change the shared
// store, and the checks then read the store, the settings file and the lists of the open windows.
// Modal dialogs and message boxes block the test thread, so a helper thread must be waiting before
// the call that opens one, and is joined before its results are read. The fixture resets the store
// before each test, since entry counts and list positions are compared as fixed numbers.
// Registering the environment in a static initialiser puts it in place before the tests run, and
// GoogleTest takes ownership of it.
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new PreviewEnvironment);

void WriteAll(const std::string& path, const std::string& text) {
    // Binary mode keeps the "\r\n" in the test texts as written; text mode on Windows would turn
    // it into "\r\r\n". The stream closes on return, so the import can open the file straight
    // away.
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// Has the signature DialogDriver expects for its steps, so it can be passed directly wherever a
// message just needs its button pressed.
void ClickOk(HWND box) { KroAutoClick(KroAutoFindInWindow(box, "butn_Yes2")); }

std::vector<std::string> ComboItems(CPreviewWindow* w) {
    std::vector<std::string> out;
    for (int i = 0;; ++i) {
        char name[300] = "";
        if (!w->GetCustomSettingAt(name, sizeof name, nullptr, i)) break;
        out.push_back(name);
    }
    return out;
}

int ListCount(CPreviewWindow* w) {
    KROOBJ combo = KroAutoFind(w->GetForm(), "comb_custom");
    // A missing list gives -1, which keeps it apart from an empty list with 0 entries.
    return combo ? (int)KroCall(combo, KRO_LIST_COUNT) : -1;
}

std::string ListItem(CPreviewWindow* w, int i) {
    KROOBJ combo = KroAutoFind(w->GetForm(), "comb_custom");
    // Starts empty, so a form without the list yields "" and the comparison in the test fails
    // instead of reading uninitialised text.
    char text[300] = "";
    KroTextBuffer b = {(int32_t)sizeof text, text};
    if (combo) KroCall(combo, KRO_LIST_GET_ITEM_TEXT, i, (intptr_t)&b);
    return text;
}

class CustomSettingsTest : public PreviewFixture {
protected:
    void SetUp() override {
        PreviewFixture::SetUp();
        ASSERT_TRUE(CopySamples(temp_.Path()));
        // A fresh store with the two built-in presets.
        CCustomSettingStore& store = GetCustomSettingStore();
        // Entry 0 is deleted again and again until the count reaches 0, so no index has to be
        // adjusted as entries go. A refused deletion leaves the count as it was, and the break
        // keeps that from looping forever.
        while (store.GetCount() > 0) {
            char name[300] = "";
            store.GetName(0, name, sizeof name);
            if (!store.Delete(name)) break;
        }
        store.AddBuiltIn(88);
        store.AddBuiltIn(1);
        // Writes the reset to disk as well, because tests compare the file's content and not just
        // the store in memory.
        ASSERT_TRUE(store.Save(nullptr));
    }
    // Returns void because the ASSERT macros leave a function with a plain return. Each window is
    // ready before the next step, so tests start with both images loaded.
    void TwoRawWindows() {
        OpenFolder((int)SampleFiles().size());
        a_ = OpenPreview(IndexOf("sunlight.k7r"));
        ASSERT_NE(a_, nullptr);
        ASSERT_TRUE(WaitReady(a_));
        b_ = OpenPreview(IndexOf("shade-14bit.k7r"));
        ASSERT_NE(b_, nullptr);
        ASSERT_TRUE(WaitReady(b_));
    }
    // Both stay null until TwoRawWindows runs; a test that opens its own window leaves them
    // unused.
    CPreviewWindow* a_ = nullptr;
    CPreviewWindow* b_ = nullptr;
};

TEST_F(CustomSettingsTest, NameValidity) {
    const std::string first = GetResString(1), second = GetResString(88);
    // The reserved names are refused as whole names, so one extra letter makes them valid. The
    // length limit is tested on both sides: 25 characters pass, 26 do not.
    struct { std::string name; int valid; } table[] = {
        {"", 0}, {first, 0}, {second, 0}, {first + "x", 1}, {second + "x", 1}, {"Portrait", 1},
        {std::string(25, 'n'), 1}, {std::string(26, 'n'), 0}};
    for (auto& t : table) EXPECT_EQ(IsValidCustomSettingName(t.name.c_str()), t.valid) << t.name;
}

// A setting saved in the dialog of one window is listed in both windows and in
// "Setting.xml"; deleting it in the other dialog removes it everywhere.
TEST_F(CustomSettingsTest, SaveAndDeleteReachEveryWindow) {
    TwoRawWindows();
    // The store holds two entries here but the list shows one, so list counts in these tests are
    // one lower than store counts. A newly saved setting therefore appears at list index 1.
    EXPECT_EQ(ListCount(a_), 1);
    SendMessageA(a_->GetHwnd(), WM_COMMAND, ID_MODE_CUSTOM, 0);
    ASSERT_TRUE(WaitReady(a_));
    // This is a copy, so the changes below reach the window through StoreAdjustSettings. That has
    // to happen before the dialog opens, as the dialog is expected to save the values the window
    // holds.
    AdjustSettings block = a_->GetCustomSettings();
    block.Exposure = 1.3;
    block.Saturation = -0.4;
    block.Mode = ADJUST_CUSTOM;
    a_->StoreAdjustSettings(&block, 0);

    // -1 means the helper never got as far as reading the button, so it can't be mistaken for
    // disabled (0) or enabled (1). They are declared before the driver, so they outlive the thread
    // that writes them.
    std::atomic<int> invalidEnabled{-1}, validEnabled{-1};
    // The reserved name is typed first to see the button disabled, then a valid one to see it
    // enabled. The final click ends the modal loop that RunModal runs on the test thread.
    DialogDriver save("Save Setting.wui", [&](HWND box) {
        KROOBJ edit = KroAutoFindInWindow(box, "sedt_11");
        KroAutoSetEditText(edit, GetResString(88));
        invalidEnabled = KroAutoIsEnabled(KroAutoFindInWindow(box, "butn_1"));
        KroAutoSetEditText(edit, "Bright");
        validEnabled = KroAutoIsEnabled(KroAutoFindInWindow(box, "butn_1"));
        SaveScreenshotIn(box, "preview", "save_setting_dialog", 300);
        KroAutoClick(KroAutoFindInWindow(box, "butn_1"));
    });
    {
        CSaveSettingDlg dlg(a_->GetHwnd());
        dlg.SetPreview(a_);
        EXPECT_EQ(dlg.RunModal(), 1);
    }
    // Joins the helper, so the values it recorded are final when they are compared below.
    ASSERT_TRUE(save.Wait());
    EXPECT_EQ(invalidEnabled.load(), 0);
    EXPECT_EQ(validEnabled.load(), 1);
    for (CPreviewWindow* w : {a_, b_}) {
        ASSERT_EQ(ListCount(w), 2) << w->GetPath();
        EXPECT_EQ(ListItem(w, 1), "Bright");
    }
    EXPECT_EQ(std::string(a_->GetCurrentCustomName()), "Bright");
    const std::string xml = ReadAll(g_CustomSettingsFile);
    EXPECT_NE(xml.find("Name=\"Bright\""), std::string::npos);
    EXPECT_NE(xml.find("Exposure=\"1.3\""), std::string::npos);
    AdjustSettings stored = MakeNeutralAdjustSettings();
    ASSERT_TRUE(GetCustomSettingStore().GetSettings("Bright", &stored));
    // Exact comparison is intended: the stored value must be the same double, not one close to it.
    EXPECT_EQ(stored.Exposure, 1.3);
    EXPECT_EQ(stored.Saturation, -0.4);

    // The other window chooses it from its list: its values come along.
    SendMessageA(b_->GetHwnd(), WM_COMMAND, ID_MODE_CUSTOM, 0);
    ASSERT_TRUE(WaitReady(b_));
    ASSERT_TRUE(KroAutoChooseItemText(KroAutoFind(b_->GetForm(), "comb_custom"), "Bright"));
    EXPECT_EQ(b_->GetCustomSettings().Exposure, 1.3);
    ASSERT_TRUE(WaitReady(b_));

    DialogDriver del("DelSetting.wui", [&](HWND box) {
        KROOBJ list = KroAutoFindInWindow(box, "comb_popup_list");
        KroAutoChooseItemText(list, "Bright");
        SaveScreenshotIn(box, "preview", "delete_setting_dialog", 300);
        KroAutoClick(KroAutoFindInWindow(box, "butn_1"));
    });
    {
        CDelSettingDlg dlg(b_->GetHwnd());
        dlg.SetPreview(b_);
        EXPECT_EQ(dlg.RunModal(), 1);
    }
    ASSERT_TRUE(del.Wait());
    for (CPreviewWindow* w : {a_, b_}) {
        EXPECT_EQ(ListCount(w), 1) << w->GetPath();
        // The first window had "Bright" as its current setting too, so it must fall back as well,
        // although the deletion was made from the other window.
        EXPECT_EQ(std::string(w->GetCurrentCustomName()), GetResString(88));
    }
    EXPECT_EQ(GetCustomSettingStore().Find("Bright"), -1);
    EXPECT_EQ(ReadAll(g_CustomSettingsFile).find("Bright"), std::string::npos);

    // With only the unnamed working entry left the delete dialog offers nothing.
    ASSERT_TRUE(GetCustomSettingStore().Delete(GetResString(1)));
    ASSERT_EQ(GetCustomSettingStore().GetCount(), 1);
    std::atomic<int> deleteEnabled{-1}, listed{-1};
    DialogDriver empty("DelSetting.wui", [&](HWND box) {
        deleteEnabled = KroAutoIsEnabled(KroAutoFindInWindow(box, "butn_1"));
        listed = (int)KroCall(KroAutoFindInWindow(box, "comb_popup_list"), KRO_LIST_COUNT);
        KroAutoClick(KroAutoFindInWindow(box, "butn_2"));
    });
    {
        CDelSettingDlg dlg(b_->GetHwnd());
        dlg.SetPreview(b_);
        // The dialog returns 2 when left by "butn_2", against 1 for "butn_1" in the runs above.
        EXPECT_EQ(dlg.RunModal(), 2);
    }
    ASSERT_TRUE(empty.Wait());
    EXPECT_EQ(deleteEnabled.load(), 0);
    EXPECT_EQ(listed.load(), 0);
}

// Export then import: the imported copies hold the same doubles, bit for bit.
TEST_F(CustomSettingsTest, ExportThenImportRoundTrips) {
    TwoRawWindows();
    // The loops index this array up to ADJUST_VALUE_COUNT, so it needs at least that many entries.
    // The values are hard to carry through text: 1.9999999999999998 is the largest double below 2,
    // and rounding it to 16 digits would give 2.
    const double odd[] = {0.1, -1.0 / 3.0, 1.9999999999999998, 1e-7, -0.30000000000000004, 0.7, 1.5, 0.5, 0.9, 1.0 / 7};
    AdjustSettings b = MakeNeutralAdjustSettings();
    for (int i = 0; i < ADJUST_VALUE_COUNT; ++i) SetAdjustValue(b, i, odd[i]);
    b.Mode = ADJUST_CUSTOM;
    ASSERT_GT(a_->SaveCustomSetting("Odd", &b), 0);
    const std::string file = PathOf("exported.xml");
    {
        // The block ends this driver before the next one starts. Both wait for the same form, so
        // two alive at once could answer each other's message.
        DialogDriver ok("warning.wui", ClickOk);
        EXPECT_EQ(a_->ExportCustomSettingsTo(file.c_str()), 1);
        ASSERT_TRUE(ok.Wait());
        EXPECT_EQ(ok.Text(), GetResString(79));
    }
    ASSERT_TRUE(GetCustomSettingStore().Delete("Odd"));
    // Deleting directly in the store goes past the dialog, so the window is told separately. With
    // "Odd" gone, finding it later proves that the import brought it back.
    a_->OnCustomSettingDeleted();
    {
        DialogDriver ok("warning.wui", ClickOk);
        EXPECT_EQ(a_->ImportCustomSettingsFrom(file.c_str()), 1);
        ASSERT_TRUE(ok.Wait());
        EXPECT_EQ(ok.Text(), GetResString(77));
    }
    AdjustSettings back = MakeNeutralAdjustSettings();
    ASSERT_TRUE(GetCustomSettingStore().GetSettings("Odd", &back));
    for (int i = 0; i < ADJUST_VALUE_COUNT; ++i) {
        const double want = odd[i], got = GetAdjustValue(back, i);
        // Compares the bytes, which is stricter than ==: 0.0 and -0.0 are equal as numbers but
        // differ here.
        EXPECT_EQ(0, memcmp(&want, &got, sizeof want)) << i << " " << got;
    }
    for (CPreviewWindow* w : {a_, b_}) EXPECT_EQ(ListItem(w, 1), "Odd") << "every window lists the import";
}

// Sets the file name of a common file dialog and presses its OK button.
bool ChooseFile(HWND dlg, const std::string& path) {
    for (int id : {1148, 1152}) {   // the name box of the two dialog styles
        HWND edit = GetDlgItem(dlg, id);
        if (!edit) continue;
        // FindWindowExA searches direct children only. If there is no edit control directly
        // inside, the text goes to the control itself.
        HWND inner = FindWindowExA(edit, nullptr, "Edit", nullptr);
        SendMessageA(inner ? inner : edit, WM_SETTEXT, 0, (LPARAM)path.c_str());
        // Posted, not sent: a sent message would hold the helper until the handler returned, and
        // the helper still has to answer the message that follows.
        PostMessageA(dlg, WM_COMMAND, IDOK, 0);
        return true;
    }
    return false;
}

// Sends the menu command to window; from a helper thread, picks file in the
// file dialog titled by string titleId (a screenshot of it kept when named),
// then reads and answers the message that follows.
struct FileCommandRun {
    // True once a name box was found and OK posted; it doesn't say that the command succeeded.
    bool Chosen = false;
    std::string Message;   // the message's first line
};
FileCommandRun RunFileCommand(HWND window, int command, int titleId, const std::string& file,
                              const char* screenshot = nullptr) {
    std::atomic<bool> chosen{false}, told{false};
    std::string message;
    std::thread driver([&] {
        HWND dlg = KroAutoWaitWindow(GetResString(titleId), 15000);
        if (!dlg) return;
        if (screenshot) SaveScreenshotIn(dlg, "preview", screenshot, 300);
        chosen = ChooseFile(dlg, file);
        HWND box = KroAutoWaitWindow("warning.wui", 15000);
        char text[512] = "";
        KroAutoGetText(KroAutoFindInWindow(box, "view_21"), text, sizeof text);
        message = text;
        told = KroAutoClick(KroAutoFindInWindow(box, "butn_Yes2")) == 1;
    });
    // Runs the command on this thread and returns after the file dialog has closed, so the helper
    // must already be running.
    SendMessageA(window, WM_COMMAND, command, 0);
    // Keeps messages flowing in case the box is still open after the command returns. If the
    // helper gave up early, told stays false and this ends by its time limit.
    PumpUntil([&] { return told.load(); }, 20000);
    // The message is a plain string written by the helper, so it may be read only after the join.
    driver.join();
    FileCommandRun run;
    run.Chosen = chosen;
    run.Message = message;
    return run;
}

// The menu commands go through the system's file dialogs: export to a chosen
// file, import it again; a cancelled dialog changes nothing.
TEST_F(CustomSettingsTest, ImportAndExportThroughTheMenu) {
    TwoRawWindows();
    AdjustSettings b = MakeNeutralAdjustSettings();
    b.Highlight = -0.6;
    ASSERT_GT(a_->SaveCustomSetting("Menu", &b), 0);
    EXPECT_EQ(a_->GetMenuItemState(ID_EXPORT_SETTINGS) & MF_GRAYED, 0);
    EXPECT_EQ(a_->GetMenuItemState(ID_IMPORT_SETTINGS) & MF_GRAYED, 0);
    const std::string file = PathOf("menu-export.xml");
    const FileCommandRun exported =
        RunFileCommand(a_->GetHwnd(), ID_EXPORT_SETTINGS, 84, file, "export_file_dialog");
    ASSERT_TRUE(exported.Chosen);
    EXPECT_EQ(exported.Message, GetResString(79));
    EXPECT_NE(ReadAll(file).find("Name=\"Menu\""), std::string::npos);

    // Cancelled: no message, nothing imported.
    const int count = GetCustomSettingStore().GetCount();
    std::atomic<bool> cancelled{false};
    std::thread canceller([&] {
        HWND dlg = KroAutoWaitWindow(GetResString(83), 15000);
        if (dlg) cancelled = PostMessageA(dlg, WM_COMMAND, IDCANCEL, 0) != 0;
    });
    SendMessageA(a_->GetHwnd(), WM_COMMAND, ID_IMPORT_SETTINGS, 0);
    canceller.join();
    EXPECT_TRUE(cancelled.load());
    EXPECT_EQ(GetCustomSettingStore().GetCount(), count);

    ASSERT_TRUE(GetCustomSettingStore().Delete("Menu"));
    a_->OnCustomSettingDeleted();
    const FileCommandRun imported = RunFileCommand(a_->GetHwnd(), ID_IMPORT_SETTINGS, 83, file);
    ASSERT_TRUE(imported.Chosen);
    EXPECT_EQ(imported.Message, GetResString(77));
    AdjustSettings back = MakeNeutralAdjustSettings();
    ASSERT_TRUE(GetCustomSettingStore().GetSettings("Menu", &back));
    EXPECT_EQ(back.Highlight, -0.6);
    // The import ran in the first window; checking the second one's list shows that the change was
    // passed on.
    EXPECT_EQ(ListItem(b_, 1), "Menu");
}

// Files that are not sound custom-settings files: a message that says why,
// and neither the store nor "Setting.xml" changes.
TEST_F(CustomSettingsTest, BadImportsChangeNothing) {
    TwoRawWindows();
    AdjustSettings b = MakeNeutralAdjustSettings();
    b.Exposure = 0.25;
    ASSERT_GT(a_->SaveCustomSetting("Kept", &b), 0);
    const std::string head = "<?xml version='1.0'?>\r\n<Vanto Version=\"3\"><Custom><Settings>";
    const std::string tail = "</Settings></Custom></Vanto>";
    std::string many = head;
    for (int i = 0; i < 10000; ++i) many += "<Setting Name=\"n" + std::to_string(i) + "\"><Tone Exposure=\"0.1\"/></Setting>";
    many += tail;
    struct { const char* what; std::string text; int reason; } table[] = {
        {"not xml", "this is not a settings file\r\n", 1230},
        {"truncated", head + "<Setting Name=\"Cut\"><Tone Exposure=\"0.", 1230},
        {"another root", "<?xml version='1.0'?><Other Version=\"3\"/>", 1230},
        {"10000 entries", many, 1231},
        {"300-character name", head + "<Setting Name=\"" + std::string(300, 'x') + "\"><Tone/></Setting>" + tail, 1232},
        {"NaN", head + "<Setting Name=\"N\"><Tone Exposure=\"NaN\"/></Setting>" + tail, 1233},
        {"infinite gain", head + "<Setting Name=\"G\"><Color ColorAdjustR=\"1e999\"/></Setting>" + tail, 1233},
    };
    // Taken after "Kept" was saved, since that save changes both the file and the count. The count
    // is 3 here, so the list must stay at 2 entries for each bad file.
    const std::string before = ReadAll(g_CustomSettingsFile);
    const int count = GetCustomSettingStore().GetCount();
    for (auto& t : table) {
        const std::string file = PathOf("bad.xml");
        WriteAll(file, t.text);
        DialogDriver ok("warning.wui", ClickOk);
        EXPECT_EQ(a_->ImportCustomSettingsFrom(file.c_str()), 0) << t.what;
        ASSERT_TRUE(ok.Wait()) << t.what;
        // A position of 0 means the message begins with the general text; the specific reason may
        // follow anywhere after it.
        EXPECT_EQ(ok.Text().find(GetResString(78)), 0u) << t.what << ": " << ok.Text();
        char reason[300];
        // Reason 1232 gets 263 filled in, the others 500. A text without a placeholder ignores the
        // extra argument.
        snprintf(reason, sizeof reason, GetResString(t.reason), t.reason == 1232 ? 263 : 500);
        EXPECT_NE(ok.Text().find(reason), std::string::npos) << t.what << ": " << ok.Text();
        EXPECT_EQ(GetCustomSettingStore().GetCount(), count) << t.what;
        EXPECT_EQ(ReadAll(g_CustomSettingsFile), before) << t.what;
        EXPECT_EQ(ListCount(a_), count - 1) << t.what;
    }
    // Values past the sliders' range are taken, clamped.
    const std::string file = PathOf("wide.xml");
    WriteAll(file, head + "<Setting Name=\"Wide\"><Tone Exposure=\"7\" Contrast=\"-3\"/><Color ColorAdjustG=\"-1\"/></Setting>" + tail);
    DialogDriver ok("warning.wui", ClickOk);
    EXPECT_EQ(a_->ImportCustomSettingsFrom(file.c_str()), 1);
    ASSERT_TRUE(ok.Wait());
    AdjustSettings wide = MakeNeutralAdjustSettings();
    ASSERT_TRUE(GetCustomSettingStore().GetSettings("Wide", &wide));
    // Exposure 7 comes back as 2.0 and contrast -3 as -2.0, the nearer end of the range. The
    // colour gain of -1 becomes 1.0, so a negative gain is never kept.
    EXPECT_EQ(wide.Exposure, 2.0);
    EXPECT_EQ(wide.Contrast, -2.0);
    EXPECT_EQ(wide.ColorAdjustG, 1.0);
}

// A settings file naming a custom setting the store no longer has: the window
// in custom mode says so and develops with neutral values.
TEST_F(CustomSettingsTest, MissingCustomSettingFallsBackToNeutral) {
    // A stored preset with out-of-range values reaches the window clamped.
    AdjustSettings wild = MakeNeutralAdjustSettings();
    wild.Exposure = 5.0;
    wild.ColorAdjustR = -3;
    ASSERT_GE(GetCustomSettingStore().Set("Wild", &wild), 0);
    ASSERT_TRUE(GetCustomSettingStore().Save(nullptr));
    // Mode and name are written before any window opens, because the window is expected to pick
    // them up while opening.
    WriteRawAdjustMode(ADJUST_CUSTOM);
    WriteCurrentCustomSetting("Wild");
    OpenFolder((int)SampleFiles().size());
    CPreviewWindow* w = OpenPreview(IndexOf("sunlight.k7r"));
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(WaitReady(w));
    EXPECT_EQ(w->GetAdjustMode(), ADJUST_CUSTOM);
    EXPECT_EQ(std::string(w->GetCurrentCustomName()), "Wild");
    EXPECT_EQ(w->GetCustomSettings().Exposure, 2.0);
    EXPECT_EQ(w->GetCustomSettings().ColorAdjustR, 1.0);
    ASSERT_TRUE(ClosePreview(w));

    WriteCurrentCustomSetting("Gone");
    // The message appears while the preview opens, so the driver has to be waiting before
    // OpenPreview is called.
    DialogDriver ok("warning.wui", ClickOk);
    w = OpenPreview(IndexOf("sunlight.k7r"));
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(ok.Wait());
    EXPECT_EQ(ok.Text(), GetResString(1238));
    ASSERT_TRUE(WaitReady(w));
    EXPECT_EQ(std::string(w->GetCurrentCustomName()), GetResString(88));
    const AdjustSettings neutral = MakeNeutralAdjustSettings();
    // SettingsDiffer returns 0 for equal settings, so no value of "Wild" may remain from the
    // earlier window.
    EXPECT_EQ(CPreviewWindow::SettingsDiffer(&w->GetCustomSettings(), &neutral), 0);
}

}  // namespace
