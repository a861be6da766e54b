// Shared start of the main-window benchmarks: the framework started as the
// program starts it, and the run's settings kept in a folder of their own
// under the temporary folder, removed at the end.
#pragma once
#include <windows.h>
#include <ole2.h>

#include <stdio.h>

#include <string>

#include "AppGlobals.h"
#include "CustomSettings.h"
#include "ImageObject.h"
#include "KroTreeCtrl.h"
#include "ModelStrings.h"
#include "Resources.h"
#include "Settings.h"
#include "UiTestSupport.h"
#include "Viewpane.h"
#include "kroFileIO.h"

// The performance counter, in milliseconds.
inline double BenchNow() {
    static LARGE_INTEGER freq = {};
    if (!freq.QuadPart) QueryPerformanceFrequency(&freq);
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return (double)t.QuadPart * 1000.0 / (double)freq.QuadPart;
}

class BenchSession {
public:
    // The settings folder is <temp>\<name>-<process id>.
    explicit BenchSession(const char* name) {
        OleInitialize(nullptr);
        StartFramework();
        kroIOInit();
        ViewpaneInit();
        KroTreeCtrlInit();
        Kro0RegisterClass(&g_ImageClassDescriptor, 0);
        g_StringTable = LoadUiFile("Restring.wui");
        SetModelStringSource(GetResString);
        char temp[MAX_PATH];
        GetTempPathA(MAX_PATH, temp);
        char folder[64];
        snprintf(folder, sizeof folder, "%s-%lu", name, GetCurrentProcessId());
        Path = std::string(temp) + folder;
        CreateDirectoryA(Path.c_str(), nullptr);
        lstrcpynA(g_SettingsFile, (Path + "\\Lumvex.ini").c_str(), MAX_PATH);
        lstrcpynA(g_CustomSettingsFile, (Path + "\\Setting.xml").c_str(), MAX_PATH);
        GetCustomSettingStore().SetDefaultFile(g_CustomSettingsFile);
    }
    ~BenchSession() {
        for (const char* f : {"\\Lumvex.ini", "\\Setting.xml"}) DeleteFileA((Path + f).c_str());
        RemoveDirectoryA(Path.c_str());
        g_SettingsFile[0] = 0;
        SetModelStringSource(nullptr);
        Kro0Release(g_StringTable);
        g_StringTable = 0;
        KroTreeCtrlUninit();
        Kro0UnregisterClass(KRO_CLASS_IMAGE);
        kroIOUninit();
        StopFramework();
        OleUninitialize();
    }
    BenchSession(const BenchSession&) = delete;
    BenchSession& operator=(const BenchSession&) = delete;

    std::string Path;
};

// The preview benchmarks' window settings: up to six previews, each
// 1600 x 1000 at the screen's top left.
inline void WritePreviewBenchSettings() {
    WriteProfileInt("Limit", "MaxReviewWindows", 6, g_SettingsFile);
    WriteProfileInt("ReviewSize", "ReviewLeft", 0, g_SettingsFile);
    WriteProfileInt("ReviewSize", "ReviewTop", 0, g_SettingsFile);
    WriteProfileInt("ReviewSize", "ReviewWidth", 1600, g_SettingsFile);
    WriteProfileInt("ReviewSize", "ReviewHeight", 1000, g_SettingsFile);
}
