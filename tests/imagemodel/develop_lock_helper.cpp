// Helper of the development tests: develops a K7R file in a process of its
// own. At its first progress report it sets the "started" event and holds
// the file's lock until the "release" event is set; at its last report it
// sets the "finished" event. Exit code 0 when the develop succeeded.
//
//   develop_lock_helper <file.k7r> <started event> <release event> <finished event>
#include "ImageObject.h"
#include "RawDevelop.h"

#include <windows.h>

#include <stdio.h>

namespace {

HANDLE g_Started, g_Release, g_Finished;
bool g_Held = false;

void Progress(int32_t value, void*) {
    if (!g_Held) {
        g_Held = true;
        SetEvent(g_Started);
        WaitForSingleObject(g_Release, 30000);
    }
    if (value >= 100) SetEvent(g_Finished);
}

int32_t NoCancel(void*) { return 0; }

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        fprintf(stderr, "usage: develop_lock_helper <file.k7r> <started> <release> <finished>\n");
        return 2;
    }
    g_Started = OpenEventA(EVENT_MODIFY_STATE | SYNCHRONIZE, FALSE, argv[2]);
    g_Release = OpenEventA(EVENT_MODIFY_STATE | SYNCHRONIZE, FALSE, argv[3]);
    g_Finished = OpenEventA(EVENT_MODIFY_STATE | SYNCHRONIZE, FALSE, argv[4]);
    if (!g_Started || !g_Release || !g_Finished) return 3;
    if (!Kro0InitImage() || RegisterImageClass() != 1) return 4;

    KROOBJ image = Kro0CreateObj(KRO_CLASS_IMAGE);
    wchar_t path[MAX_PATH];
    kroStrFromCStr(path, argv[1], MAX_PATH);
    KroCall(image, KRO_IMAGE_SET_PATH, (intptr_t)path);
    Kro0SetImageFileType(image, IMAGE_TYPE_K7R);
    int32_t w = 0, h = 0;
    if (!CImageObject::GetRawDevelopSize(image, &w, &h)) return 5;
    KroSize size = {w, h};
    KroCall(image, KRO_IMAGE_SET_INFO, (intptr_t)&size);
    KroCall(image, KRO_IMAGE_SET_SIZE, (intptr_t)&size);
    KroCall(image, KRO_IMAGE_SET_BIT_DEPTH, 24);
    AdjustSettings a = MakeNeutralAdjustSettings();
    DevelopProgress p = {0, 100, Progress, NoCancel, nullptr};
    int ok = CImageObject::DevelopRaw(image, &a, &p, nullptr, size);
    Kro0Release(image);
    UnregisterImageClass();
    Kro0UninitImage();
    return ok ? 0 : 1;
}
