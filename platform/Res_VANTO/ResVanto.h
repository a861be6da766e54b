// Exports of the resource library "Res_VANTO.dll": the program's fonts and
// layout constants. C interface; the resources themselves are read with the
// system's resource functions on the library's module handle.
#pragma once
#include <windows.h>

#ifdef RES_VANTO_BUILD
#define RES_VANTO_API __declspec(dllexport)
#else
#define RES_VANTO_API __declspec(dllimport)
#endif

// ResGetConst ids.
enum ResConstId {
    RES_CONST_THUMB_GAP = 1,         // pixels between thumbnails
    RES_CONST_THUMB_SMALLEST = 2,    // thumbnail edge per view mode 0..3
    RES_CONST_THUMB_SMALL = 3,
    RES_CONST_THUMB_MEDIUM = 4,
    RES_CONST_THUMB_LARGE = 5,
    RES_CONST_DETAIL_ROW = 6,        // row height of the detail view
    RES_CONST_MIN_MAIN_WIDTH = 7,    // smallest main window
    RES_CONST_MIN_MAIN_HEIGHT = 8,
    RES_CONST_SHADOW_OFFSET = 9      // offset of the drop shadow under pictures
};

#ifdef __cplusplus
extern "C" {
#endif

RES_VANTO_API const char* __cdecl ResFontName(void);     // face of texts drawn on pictures
RES_VANTO_API const char* __cdecl ResUIFontName(void);   // face of the controls
RES_VANTO_API int __cdecl ResFontSize(void);             // points
RES_VANTO_API int __cdecl ResFontOffsetV(void);          // vertical text offset in pixels
RES_VANTO_API int __cdecl ResFontSet(void);              // character set
RES_VANTO_API int __cdecl ResFontHeigh(void);            // pixel height of the UI font
RES_VANTO_API int __cdecl ResNoFrameFontHeigh(void);     // pixel height in frameless windows
RES_VANTO_API int __cdecl ResDragPhotoFontRatio(void);   // percent of the font height on drag images
RES_VANTO_API int __cdecl ResGetConst(int id);           // a ResConstId value, 0 for an unknown id
// Fills `font` with the UI font at `height` pixels (0: the UI font's own). 1 on success.
RES_VANTO_API int __cdecl ResLogFont(LOGFONTA* font, int height);

#ifdef __cplusplus
}
#endif
