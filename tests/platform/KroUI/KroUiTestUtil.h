// Helpers shared by the UI engine's tests.
#pragma once
#include <windows.h>
#include <string>
#include <vector>
#include "KroCore.h"
#include "KroUI.h"

// The forms folder beside the test program, with a trailing backslash.
inline std::string FormsFolder() {
    char path[MAX_PATH];
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string p = path;
    p = p.substr(0, p.find_last_of('\\') + 1);
    return p + "kroui_forms\\";
}

inline void StartUi() {
    Kro0InitCore();
    Kro0InitEngine();
    Kro0InitCommon();
    Kro0InitCommonET();
    Kro0InitInter();
}

// A loader whose folder is the forms folder.
inline KROOBJ NewLoader() {
    KROOBJ l = Kro0CreateObj(KRO_CLASS_UI_LOADER);
    std::string f = FormsFolder();
    KroCall(l, KRO_LOADER_SET_FOLDER, 0, (intptr_t)f.c_str());
    return l;
}

inline std::string LoaderError(KROOBJ loader) {
    char buf[1024] = {0};
    KroCall(loader, KRO_LOADER_GET_ERROR, sizeof buf, (intptr_t)buf);
    return buf;
}

inline std::string TextOf(KROOBJ obj) {
    char buf[2048] = {0};
    KroCall(obj, KRO_GET_TEXT, sizeof buf, (intptr_t)buf);
    return buf;
}

inline std::string NameOf(KROOBJ obj) {
    char buf[256] = {0};
    KroCall(obj, KRO_GET_NAME, sizeof buf, (intptr_t)buf);
    return buf;
}

inline KROOBJ Child(KROOBJ root, const char* name) {
    return (KROOBJ)KroCall(root, KRO_FIND_CHILD, 1, (intptr_t)name);
}

inline KroSize SizeOf(KROOBJ c) {
    KroSize s = {-1, -1};
    KroCall(c, KRO_GET_SIZE, (intptr_t)&s);
    return s;
}

inline KroSize PreferredOf(KROOBJ c) {
    KroSize s = {-1, -1};
    KroCall(c, KRO_GET_PREFERRED_SIZE, (intptr_t)&s);
    return s;
}

inline KroPoint PosOf(KROOBJ c) {
    KroPoint p = {-1, -1};
    KroCall(c, KRO_GET_POSITION, (intptr_t)&p);
    return p;
}

inline void SetSize(KROOBJ c, int w, int h) {
    KroSize s = {w, h};
    KroCall(c, KRO_SET_SIZE, (intptr_t)&s);
}

// Runs the thread's messages for about ms milliseconds.
inline void Pump(int ms) {
    DWORD start = GetTickCount();
    do {
        MSG m;
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&m);
            DispatchMessageA(&m);
        }
        if ((int)(GetTickCount() - start) >= ms) break;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
    } while (true);
}

// Records the events a callback receives.
struct EventLog {
    struct Entry {
        KROOBJ Sender;
        int Event;
        intptr_t Data;
        std::string Text;   // data as text for 1002
    };
    std::vector<Entry> Entries;
    int Count(int event) const {
        int n = 0;
        for (const Entry& e : Entries) n += e.Event == event;
        return n;
    }
    const Entry* Last(int event) const {
        for (size_t i = Entries.size(); i-- > 0;)
            if (Entries[i].Event == event) return &Entries[i];
        return nullptr;
    }
    static int Callback(KROOBJ sender, int event, intptr_t data, void* context) {
        EventLog* log = (EventLog*)context;
        Entry e = {sender, event, data, std::string()};
        if (event == KRO_EV_RADIO_CHOSEN && data) e.Text = (const char*)data;
        log->Entries.push_back(e);
        return 0;
    }
};
