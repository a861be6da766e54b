// PDPIM2: the printer maker's print-image-matching (PIM) library. It reads the
// print-matching block of a JPEG or TIFF file (Exif tag 0xC4A5) and corrects
// picture rows from its parameters; docs/pim-correction.md gives the block
// layout and the formulas. Exported by ordinal only (PDPIM2.def).
#pragma once
#include <stdint.h>

#ifdef PDPIM2_BUILD
// The .def file names the exports (undecorated or by ordinal alone).
#define PDPIM2_API
#else
#define PDPIM2_API __declspec(dllimport)
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef void* PIMHANDLE;

// The row geometry of a pass: rows, pixels per row, bytes per row.
struct PimDimension {
    int32_t height;
    int32_t width;
    int32_t stride;
};

// Status codes (0 = done; 1..7 = done with a remark; negative = failure).
enum {
    PIM_OK = 0,
    PIM_ERR_PARAM = -1000,      // null pointer, bad handle, value out of range
    PIM_ERR_OPEN = -1001,       // the file cannot be read
    PIM_ERR_FORMAT = -1002,     // neither JPEG nor TIFF, or its structure is broken
    PIM_ERR_BLOCK = -1003,      // the print-matching block is truncated, oversized or inconsistent
    PIM_ERR_MEMORY = -1004,
    PIM_ERR_INPUT = -1005,      // a row outside the input pass, or too many rows
    PIM_ERR_INCOMPLETE = -1006, // the input pass ended before all rows came
    PIM_ERR_OUTPUT = -1007,     // output pass without a finished input pass, or other geometry
    PIM_ERR_NOROW = -1009,      // no output row left
    PIM_ERR_CODE = -1010,       // unknown code, mode or quality
};

// Input codes of PimSetInput.
enum { PIM_INPUT_YCC = 601, PIM_INPUT_RGB = 602 };
// Processing modes of PimSetMode.
enum { PIM_MODE_BASIC = 2, PIM_MODE_FULL = 6 };

PDPIM2_API int PimOpen(const char* path, PIMHANDLE* handle);                         // @1
PDPIM2_API int PimClose(PIMHANDLE handle);                                           // @2
PDPIM2_API int PimSetInput(PIMHANDLE handle, int code);                              // @3
PDPIM2_API int PimBeginInput(PIMHANDLE handle, const PimDimension* dim, int quality); // @4
PDPIM2_API int PimPutRow(PIMHANDLE handle, const uint8_t* row);                      // @5
PDPIM2_API int PimEndInput(PIMHANDLE handle);                                        // @6
PDPIM2_API int PimBeginOutput(PIMHANDLE handle, const PimDimension* dim, int quality); // @7
PDPIM2_API int PimRowsReady(PIMHANDLE handle, const uint8_t* inputRow);              // @8
PDPIM2_API int PimGetRow(PIMHANDLE handle, uint8_t* row);                            // @9
PDPIM2_API int PimEndOutput(PIMHANDLE handle);                                       // @10
PDPIM2_API int PimGetInfoType(PIMHANDLE handle, int* type);                          // @23
PDPIM2_API int PimSetMode(PIMHANDLE handle, int mode);                               // @25

#ifdef __cplusplus
}
#endif
