// The settings file "Lumvex.ini" beside the program (path in g_SettingsFile).
// No cache: every read asks the profile functions, every write goes straight
// to the file. Reads give the default when the file, the key or a usable
// value is missing; writes return 1 on success and 0 when the file could not
// be written (nothing is ever reported as saved that was not).
#pragma once
#include <windows.h>

// Placement of a preview window as kept in [ReviewSize].
struct ReviewPlacement {
    RECT Rect;
    int  IsMaximal;
    int  FitInMode;
    int  ZoomValue;
    int  PictOrgX;
    int  PictOrgY;
};

// Integer keys: signed decimal text. A value without digits, or one that does
// not fit in 32 bits, reads as the default.
int ReadProfileInt(const char* section, const char* key, int def, const char* file);
int WriteProfileInt(const char* section, const char* key, int value, const char* file);
// String keys: a value holding a line break is refused (it would add keys).
int WriteProfileText(const char* section, const char* key, const char* value, const char* file);

// The clamping applied to a stored window rectangle (screen W x H):
// width >= 640, 480 <= height <= H - 25; moved back onto the screen at the
// right and bottom edges; left and top kept within 0..W and 0..H.
void ClampPlacementRect(int* left, int* top, int* width, int* height, int screenW, int screenH);

// [PositionSize]
void ReadMainWindowRect(RECT* rect, int* zoomed, int clamp);
int  SaveMainWindowPlacement();

// [USER] LastBrowsePath: the buffer (260 bytes) keeps its content when no value is stored.
void ReadLastBrowsePath(char* path);
int  WriteLastBrowsePath(const char* path);

// [ReviewSize]
int  LoadReviewPlacement(ReviewPlacement* record, int fromFile, int clamp);
int  SaveReviewPlacement(HWND hwnd, const ReviewPlacement* record);

// [thumbInfo]
int  ReadThumbShowMode();
int  WriteThumbShowMode(int mode);
void ReadThumbFilter(int* onlyK7R, int* flag);
int  WriteThumbFilter(int onlyK7R, int flag);
void ReadThumbSort(int* style, int* invert);
int  WriteThumbSort(int style, int invert);

// [USER] save options
int  ReadSaveColorSpace();
int  ReadSaveFileType();
int  ReadSaveFileQuality();
int  ReadSaveImageSize();
int  WriteSaveOptions(int imageSize, int colorSpace, int fileType, int quality);
void ReadSavePath(char* buffer, int size);
int  WriteSavePath(const char* path);

// [USER] adjustment modes and flags
int  ReadRawAdjustMode();
int  WriteRawAdjustMode(int mode);
int  ReadNormalAdjustMode();
int  WriteNormalAdjustMode(int mode);
int  ReadSaveAdjustMode();
int  WriteSaveAdjustMode(int mode);
int  ReadSaveSettingFlag();
int  WriteSaveSettingFlag(int flag);
void ReadClippingWarning(int* show, int* shadowValue, int* highlightValue);
int  WriteClippingWarning(int show, int shadowValue, int highlightValue);
int  ReadEyedropperCheck();
int  WriteEyedropperCheck(int check);

// Section and key of the save dialogs' write-back check box, which they read
// and write with the profile functions themselves.
#define SETTINGS_SECTION_USER "USER"
#define SETTINGS_KEY_CHECK_SAVE_SETTING "bCheckSaveSetting"

// [Adjust Custom] Current custom File (default: string 88), [Save As] Save Custom File
void ReadCurrentCustomSetting(char* buffer, int size);
int  WriteCurrentCustomSetting(const char* name);
void ReadSaveCustomSetting(char* buffer, int size);
int  WriteSaveCustomSetting(const char* name);

// [Adjust Window], [File Information Window]
void ReadAdjustWindowState(int* show, int* left, int* top, int* expandMask);
int  WriteAdjustWindowState(int show, int left, int top, int expandMask);
void ReadInfoWindowState(int* show, int* left, int* top);
int  WriteInfoWindowState(int show, int left, int top);

// [Limit] and [SET]: set by editing the file, never written by the program.
int  ReadMaxReviewWindows();
int  ReadMaxFilesOneFolder();
int  ReadAdjustScrollWaitTime();

// [Slide Show]
void ReadSlideSettings(int* effect, int* duration, int* loop);
int  WriteSlideSettings(int effect, int duration, int loop);
