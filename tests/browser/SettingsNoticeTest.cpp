// The notice that "Setting.xml" held more presets than the store keeps: shown
// once, over the main window, only when the load left presets out.
#include "DialogTestSupport.h"
#include "SettingsLoadNotice.h"

#include "CustomSettings.h"
#include "TestTemp.h"

#include <atomic>
#include <stdio.h>
#include <string>
#include <thread>
#include <vector>

namespace {

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new DialogsEnvironment);

// What one call of the notice showed.
struct Shown {
    int Boxes = 0;          // message boxes that came up
    std::string Text;       // the first line of the box
    std::string Title;
    int Clicked = 0;        // the OK button answered the click
};

// Calls the notice while a driver thread answers any message box it shows
// with its OK button.
Shown Notice(HWND owner, const std::string& artifact) {
    Shown shown;
    std::atomic<bool> done(false);
    std::thread driver([&] {
        while (!done) {
            HWND box = KroAutoWaitWindow("warning.wui", 200);
            if (!box) continue;
            ++shown.Boxes;
            shown.Text = TextOf(box, "view_21");
            char title[128] = "";
            GetWindowTextA(box, title, sizeof title);
            shown.Title = title;
            if (!artifact.empty()) SaveArtifact(box, artifact);
            shown.Clicked = ClickIn(box, "butn_Yes2");
            for (int i = 0; i < 200 && IsWindow(box) && IsWindowVisible(box); ++i) Sleep(10);
        }
    });
    ShowSettingsLoadNotice(owner);
    // A box that would come up late is still caught.
    DWORD until = GetTickCount() + 1500;
    while (GetTickCount() < until) {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
        Sleep(20);
    }
    done = true;
    driver.join();
    return shown;
}

std::vector<CustomSetting> Presets(int n) {
    std::vector<CustomSetting> v;
    for (int i = 0; i < n; ++i) {
        char name[32];
        snprintf(name, sizeof name, "Preset %d", i);
        v.push_back(MakeCustomSetting(name, MakeNeutralAdjustSettings()));
    }
    return v;
}

class SettingsNoticeTest : public ::testing::Test {
protected:
    // The program's store, loaded from a "Setting.xml" of n presets (none: no file).
    void LoadStore(int n) {
        const std::string file = temp_.File("Setting.xml");
        if (n >= 0)
            ASSERT_EQ(1, CSettingXmlFile(file.c_str()).Save(Presets(n), nullptr));
        else
            DeleteFileA(file.c_str());
        GetCustomSettingStore().SetDefaultFile(file.c_str());
        GetCustomSettingStore().Load(nullptr);
    }
    OwnerWindows owners_;
    TempFolder temp_;
};

TEST_F(SettingsNoticeTest, SixHundredPresetsAreToldOnce) {
    LoadStore(600);
    ASSERT_EQ(500, GetCustomSettingStore().GetCount());
    Shown first = Notice(owners_.Main(), "settings_load_notice");
    EXPECT_EQ(1, first.Boxes) << "the user is told";
    EXPECT_EQ(1, first.Clicked) << "its OK button closes it";
    EXPECT_TRUE(owners_.AsAtStart()) << "the owner is enabled again";
    const std::string table = GetResString(900);
    if (!table.empty()) {
        // The table's text with the number of presets in the file.
        std::string want = table;
        want.replace(want.find("%d"), 2, "600");
        EXPECT_EQ(want.substr(0, 259), first.Text);
        EXPECT_NE(std::string::npos, first.Text.find("Setting.xml.bak")) << first.Text;
    }
    EXPECT_EQ(GetResString(43), first.Title);

    Shown second = Notice(owners_.Main(), "");
    EXPECT_EQ(0, second.Boxes) << "told only once";
}

TEST_F(SettingsNoticeTest, TheTextCarriesTheNumberOfPresetsInTheFile) {
    // A table of its own, so that the text is known whatever the program's
    // table holds.
    ScopedUiFile file("test_settings_notice.wui",
                      "wui 1\nstring 43 \"Lumora\"\n"
                      "string 900 \"Setting.xml holds %d custom settings; the first 500 were loaded. The complete "
                      "file is kept as Setting.xml.bak when the settings are next saved.\"\n");
    KROOBJ table = LoadUiFile(file.Name().c_str());
    ASSERT_NE(table, 0u) << GetUiLoadError();
    ScopedStringTable scoped(table);
    LoadStore(734);
    Shown shown = Notice(owners_.Main(), "settings_load_notice_text");
    EXPECT_EQ(1, shown.Boxes);
    EXPECT_EQ(1, shown.Clicked);
    EXPECT_EQ("Setting.xml holds 734 custom settings; the first 500 were loaded. The complete file is kept as "
              "Setting.xml.bak when the settings are next saved.",
              shown.Text);
    EXPECT_EQ("Lumora", shown.Title);
}

TEST_F(SettingsNoticeTest, NothingLeftOutShowsNothing) {
    struct { int presets; const char* what; } cases[] = {
        {500, "500 presets"}, {0, "an empty list"}, {-1, "no file (the built-in presets)"}};
    for (const auto& c : cases) {
        LoadStore(c.presets);
        EXPECT_EQ(0, Notice(owners_.Main(), "").Boxes) << c.what;
    }
    // A later load that leaves presets out is told again.
    LoadStore(501);
    EXPECT_EQ(1, Notice(owners_.Main(), "").Boxes);
}

}  // namespace
