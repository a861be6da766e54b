// PDSET32: the printer driver's support library, kept in the driver's own
// folder. A session opened on a printer answers the driver's data items and
// ranges, keeps the session's device mode and makes device contexts from it.
// Exported undecorated (PDSET32.def); the callee removes the arguments.
#pragma once
#include <windows.h>
#include <winspool.h>
#include <stdint.h>

#ifdef PDSET32_BUILD
// The .def file names the exports (undecorated or by ordinal alone).
#define PDSET32_API
#else
#define PDSET32_API __declspec(dllimport)
#endif

#ifdef __cplusplus
extern "C" {
#endif

// Status codes; 0 = success.
enum {
    PDDM_OK = 0,
    PDDM_ERR_SESSION = 1,  // no such session
    PDDM_ERR_PARAM = 2,    // null pointer or a value out of range
    PDDM_ERR_ITEM = 3,     // unknown data item or range
    PDDM_ERR_PRINTER = 4,  // the spooler refused
    PDDM_ERR_MEMORY = 5,
    PDDM_ERR_SPACE = 6,    // the caller's list has too few elements
};

// Open modes: start from the printer's default device mode, or merge the
// caller's device mode into it.
enum { PDDM_OPEN_DEFAULT = 0, PDDM_OPEN_MERGE = 1 };

// Data item 70: the colour mode, four 16-bit values.
enum { PDDM_ITEM_COLORMODE = 70 };
struct PDDM_ColorMode {
    int16_t color;       // 1 colour, 0 monochrome
    int16_t bitsPerPixel;// 24 for colour, 8 for monochrome
    int16_t icmMethod;   // the device mode's dmICMMethod
    int16_t adjust;      // colour adjustment: 1 manual, 2 automatic
};

// Range 201: the colour adjustment modes the printer offers (16-bit values:
// 1 manual, 2 automatic, 6 print image matching, offered on colour printers).
enum { PDDM_RANGE_ADJUSTMODES = 201 };
enum { PDDM_ADJUST_MANUAL = 1, PDDM_ADJUST_AUTO = 2, PDDM_ADJUST_PIM = 6 };
struct PDDM_List {
    uint16_t count;        // in: elements the buffer holds; out: elements given
    uint16_t elementSize;  // out: bytes per element
    void* elements;        // null: only count and elementSize are answered
};

// What GetDriverInfo fills; `size` must be set by the caller.
struct tag_PDDM_DriverInfo {
    uint32_t size;
    char driverName[260];
    char printerName[260];
    char portName[260];
    uint32_t driverVersion;  // the driver's cVersion
    uint32_t colorDevice;    // 1 when the printer prints colour
};

PDSET32_API int __stdcall PDDM_Open(const char* printer, const char* port, int mode, DEVMODEA* devMode, int* session);
PDSET32_API int __stdcall PDDM_Close(int session);
PDSET32_API int __stdcall PDDM_GetDriverInfo(int session, tag_PDDM_DriverInfo* info);
// 1 when the printer's device context supports the escape `escape`, 0 when
// not, -1 for a bad session.
PDSET32_API int __stdcall PDDM_GetCommandLevel(int session, int escape);
PDSET32_API int __stdcall PDDM_GetData(int session, int item, void* record);
PDSET32_API int __stdcall PDDM_SetData(int session, int item, const void* record);
PDSET32_API int __stdcall PDDM_GetRange(int session, int item, void* range);
// With a null buffer: the size of the session's device mode; else copies it
// and returns its size. 0 for a bad session.
PDSET32_API int __stdcall PDDM_GetDevMode(int session, DEVMODEA* devMode);
// Writes the session's data items into its device mode through the driver.
PDSET32_API int __stdcall PDDM_UpdateDevMode(int session);
PDSET32_API HDC __stdcall PDDM_CreateDC(int session);
PDSET32_API HDC __stdcall PDDM_ResetDC(int session, HDC dc);
PDSET32_API int __stdcall PDDM_DeleteDC(int session, HDC dc);

#ifdef __cplusplus
}
#endif
