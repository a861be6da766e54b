// PDDI: a printer and the driver's support library PDSET32.DLL found in the
// driver's own folder, with one driver session. Calling order: construct,
// Init, Open, queries, device contexts, Close, destroy.
#pragma once
#include <windows.h>
#include <winspool.h>

#include "ColorwellApi.h"

struct tag_PDDM_DriverInfo;

class COLORWELL_API PDDI {
public:
    explicit PDDI(const char* printerName);
    ~PDDI();
    // A copy opens its own printer handle and library reference; it starts
    // without a session (a session is closed by the one who opened it).
    PDDI(const PDDI& other);
    PDDI& operator=(const PDDI& other);

    int Init();
    int Open(int mode, DEVMODEA* devMode);
    int Close();
    int GetDriverInfo(tag_PDDM_DriverInfo* info);
    int GetCommandLevel(int n);
    int GetData(int id, void* record);
    int SetData(int id, void* record);
    int GetRange(int id, void* record);
    int GetDevMode(DEVMODEA* devMode);
    int UpdateDevMode();
    HDC CreateDCA();
    HDC ResetDCA(HDC dc);
    int DeleteDC(HDC dc);

protected:
    HANDLE Printer() const { return printer_; }

private:
    typedef int(__stdcall* OpenProc)(const char*, const char*, int, DEVMODEA*, int*);
    typedef int(__stdcall* SessionProc)(int);
    typedef int(__stdcall* InfoProc)(int, tag_PDDM_DriverInfo*);
    typedef int(__stdcall* IntProc)(int, int);
    typedef int(__stdcall* ItemProc)(int, int, void*);
    typedef int(__stdcall* DevModeProc)(int, DEVMODEA*);
    typedef HDC(__stdcall* CreateDcProc)(int);
    typedef HDC(__stdcall* ResetDcProc)(int, HDC);
    typedef int(__stdcall* DeleteDcProc)(int, HDC);

    int OpenPrinterA();
    int GetPDDIDLLPath();
    int GetPortName();
    int GetPDDIProcAddress();
    void ReleaseAll();

    HANDLE printer_;
    char helperPath_[260];
    char printerName_[260];
    char portName_[260];
    int session_;
    HMODULE module_;
    OpenProc open_;
    InfoProc getDriverInfo_;
    SessionProc close_;
    DeleteDcProc deleteDC_;
    ResetDcProc resetDC_;
    ItemProc setData_;
    CreateDcProc createDC_;
    ItemProc getRange_;
    ItemProc getData_;
    DevModeProc getDevMode_;
    SessionProc updateDevMode_;
    IntProc getCommandLevel_;
};
