#include "ResVanto.h"

#include <string.h>

namespace {
const char kFace[] = "Tahoma";
const int kFontHeight = 11;
}

extern "C" {

const char* __cdecl ResFontName(void) { return kFace; }
const char* __cdecl ResUIFontName(void) { return kFace; }
int __cdecl ResFontSize(void) { return 8; }
int __cdecl ResFontOffsetV(void) { return 0; }
int __cdecl ResFontSet(void) { return DEFAULT_CHARSET; }
int __cdecl ResFontHeigh(void) { return kFontHeight; }
int __cdecl ResNoFrameFontHeigh(void) { return 12; }
int __cdecl ResDragPhotoFontRatio(void) { return 100; }

int __cdecl ResGetConst(int id) {
    switch (id) {
    case RES_CONST_THUMB_GAP: return 8;
    case RES_CONST_THUMB_SMALLEST: return 64;
    case RES_CONST_THUMB_SMALL: return 96;
    case RES_CONST_THUMB_MEDIUM: return 128;
    case RES_CONST_THUMB_LARGE: return 160;
    case RES_CONST_DETAIL_ROW: return 20;
    case RES_CONST_MIN_MAIN_WIDTH: return 750;
    case RES_CONST_MIN_MAIN_HEIGHT: return 500;
    case RES_CONST_SHADOW_OFFSET: return 4;
    default: return 0;
    }
}

int __cdecl ResLogFont(LOGFONTA* font, int height) {
    if (!font) return 0;
    memset(font, 0, sizeof *font);
    font->lfHeight = -(height > 0 ? height : kFontHeight);
    font->lfWeight = FW_NORMAL;
    font->lfCharSet = DEFAULT_CHARSET;
    font->lfOutPrecision = OUT_DEFAULT_PRECIS;
    font->lfClipPrecision = CLIP_DEFAULT_PRECIS;
    font->lfQuality = DEFAULT_QUALITY;
    font->lfPitchAndFamily = DEFAULT_PITCH | FF_SWISS;
    lstrcpynA(font->lfFaceName, kFace, LF_FACESIZE);
    return 1;
}

}  // extern "C"
