// The application object: start-up, the message loop and shut-down.
#pragma once
#include <windows.h>
#include "kroPltfm.h"
#include "KroCore.h"

class CBrowserFrame;
namespace Gdiplus { class Image; }

class CApplication {
public:
    CApplication();
    virtual ~CApplication();
    // Nonzero: go on with Run.
    virtual int InitInstance(HINSTANCE hInstance, const char* cmdLine, int show);
    virtual void ExitInstance();
    // The message loop; returns the exit code.
    virtual int Run();

    int CreateMainFrame(HINSTANCE hInstance, const char* cmdLine, int show);

    unsigned char  m_Quit;                  // set by the quit command; the loop ends at the next message
    char           m_ShadowPath[MAX_PATH];  // the temporary drop-shadow picture, "" until written
    CBrowserFrame* m_MainFrame;             // owned
    KROHEAP        m_Heap;                  // always none: the default heap is used

private:
    void InitShadowImage();
    void FreeShadowImage();
    void InitFileNames();
    void InitHeap();
    void InitFramework();
    int  LoadStringTable();
    void LoadWhiteBalanceNames();
    int  IsAlreadyRunning();
    void ActivateFirstInstance();
    void ReleaseStringTable();
    void DestroyHeap();
    void UninitFramework();

    ULONG_PTR m_GdiplusToken;
};

extern CApplication* g_App;
extern HANDLE g_InstanceMutex;
extern Gdiplus::Image* g_ShadowImage;
extern char g_WhiteBalanceNames[10][1024];

// The name of the single-instance mutex.
#define LUMORA_INSTANCE_MUTEX "{755A5C4B-DFE4-4c18-84DF-18B968D1C51B}"

// Hook of the framework's global values: remembers which of the browser's
// controls last took the keyboard focus. Always returns 0.
int TrackBrowserFocusProc(int index, KROOBJ value, int code);
