// The raw plug-in's inner pieces: the callback table of one opened K7R
// stream, the size rules of its two opens, the conversions of raw-file
// property texts into shooting-data values and the emitting of information
// items. Rawplug.fll exports only GetPlugInfo and GetPlugStruct; everything
// here is linked into it (and into its tests) as a static library.
#pragma once
#include <stdint.h>
#include <time.h>

#include "K7RSDK.h"
#include "RawInfoItems.h"
#include "kroFileIO.h"

namespace rawplug {

// ---- The descriptor and the table ----

constexpr int32_t kFormatK7R = 15;

// The descriptor that GetPlugInfo copies out.
const PlugInfo& Descriptor();

// PlugStruct as this plug-in lays it out: the host's fields, then the
// plug-in's own 44 bytes (offsets 1168..1211).
struct RawPlugTable {
    PlugOpenFn Open;             // 0    OpenRawImage
    PlugOpenFn OpenToFit;        // 4    OpenRawImageToFit
    PlugEnumInfoFn EnumInfo;     // 8    EnumRawImageInfo
    void* Reserved12;            // 12
    PlugBeginReadFn BeginRead;   // 16   BeginRawRead
    PlugBeginReadFn BeginReadEx; // 20   BeginRawReadEx
    PlugReadLinesFn ReadLines;   // 24   ReadRawLines
    void* Reserved28[9];         // 28..63
    PlugCloseFn Close;           // 64   CloseRawPlug
    PlugRejectFn Reject;         // 68   RejectOperation
    int32_t Reserved72;          // 72
    KROHBLK Block;               // 76   the table's own heap block
    IoStream* Stream;            // 80
    PlugImageInfo Info;          // 84
    int32_t Stride;              // 1168 row stride of the opened size / of the rendered rows
    int32_t ProbeChecked;        // 1172 1 when the stream's signature was checked
    K7RSESSION Session;          // 1176 the table's own reference (0 = none)
    int32_t Reserved1180[2];     // 1180
    int32_t FullWidth;           // 1188
    int32_t FullHeight;          // 1192
    int32_t RowsDelivered;       // 1196
    int32_t RenderPreview;       // 1200 1: the SDK's preview is rendered at the opened size
    const uint8_t* Rows;         // 1204 the SDK's rendered rows, 0 before BeginRawRead
    int32_t Reserved1208;        // 1208
};

// GetPlugStruct: a locked, zeroed table in its own kroPltfm block, or null
// (stream missing, format id not 0 or 15, probe failed, no memory).
PlugStruct* CreatePlugTable(IoStream* stream, int32_t noProbe, int32_t formatId);

// The signature probe: the stream has a file-name slot and starts with "PLXb".
bool ProbeRawSignature(IoStream* stream);

// The callbacks of the table (also reachable through its slots).
int32_t OpenRawImage(PlugStruct* plug, PlugImageInfo* info);
int32_t OpenRawImageToFit(PlugStruct* plug, PlugImageInfo* info);
int32_t EnumRawImageInfo(PlugStruct* plug, InfoCallback callback, void* user);
int32_t BeginRawRead(PlugStruct* plug, PlugReadDesc* desc);
int32_t BeginRawReadEx(PlugStruct* plug, PlugReadDesc* desc);
int32_t ReadRawLines(PlugStruct* plug, int32_t count, uint8_t** rows, int32_t step);
int32_t CloseRawPlug(PlugStruct* plug);
int32_t RejectOperation(PlugStruct* plug);

// ---- Sizes ----

// Quarter size of a W x H raw image (each side at least 1); false when the
// full size itself is not at least 1 x 1.
bool QuarterSize(int32_t fullWidth, int32_t fullHeight, int32_t* width, int32_t* height);
// The size fitted into the box *boxWidth x *boxHeight (each first lowered to
// the full size and written back; negative boxes count as 0), each side at
// least 1; false when the full size is not at least 1 x 1.
bool FitSize(int32_t fullWidth, int32_t fullHeight, int32_t* boxWidth, int32_t* boxHeight, int32_t* width,
             int32_t* height);
// Bytes of a 24-bit row of `width` pixels padded to 4.
int32_t RowStride24(int32_t width);

// ---- Conversions of raw property texts ----

struct URational {
    uint32_t Num, Den;
};
struct SRational {
    int32_t Num, Den;
};

// Rounds half away from zero, held within the 32-bit range (NaN gives 0).
int32_t RoundHalfAway(double value);
// atoi held within the 32-bit range.
int32_t TextToInt(const char* text);
// A count of seconds as an unsigned 32-bit number: values up to 4294967295
// are taken whole (times past 2038), negative ones wrap, larger ones are held.
uint32_t TextToSeconds(const char* text);

// SH_DESC: "BULB" takes the seconds of SHUTTER (rounded, over 1); "a/b" gives
// a over b; a plain whole number n gives n/1; a decimal number tenths.
URational ParseShutter(const char* text, const char* bulbSeconds);
URational TenthsUnsigned(const char* text);
SRational TenthsSigned(const char* text);
// c = round(6 x), then round(c / 6 x 10) over 10.
SRational Sixths(const char* text);
// A whole number n gives n/1, else the number times 10 truncated, over 10.
URational FocalLength(const char* text);
// 0 -> 1, 90 -> 6, 180 -> 3, 270 -> 8, else 0.
int32_t MapRotationToOrientation(const char* text);
// First character: '8' -> 5, 'A' -> 1, 'C' -> 2, else 0.
int32_t MapAeModeToMetering(const char* text);
// First character: 'A' 3, 'C' 5, 'I' 7, 'M' 1 (manual), 'P' 2, 'S' 4, 'U' 0, 'X' 6, else 0.
int32_t MapProgramMode(const char* text, bool* manual);
// "ON" 9, "REDEYE" 65, else 0.
int32_t MapFlash(const char* text);
// Colour compensation "<c>C<m>M<y>Y" into C, M, Y (missing components 0).
void ParseColorAdjust(const char* text, int32_t out[3]);
// Seconds since 1970 as a calendar time (UTC); years past 2038 are reached
// in steps of 68 years as the camera counts them.
void ConvertSecondsToTm(uint32_t seconds, struct tm* out);
// TIME as "%4d:%02d:%02d %02d:%02d:%02d" into out (at least 32 bytes).
void FormatRawTime(const char* text, char* out, size_t size);

// ---- Information items ----

// Reads a raw property into text (K7R_PROPERTY_TEXT_MAX bytes); non-zero when present.
typedef int (*RawPropertyFn)(void* context, const char* name, char* text);

// Emits item values in the property form through an InfoCallback.
class InfoEmitter {
public:
    InfoEmitter(InfoCallback callback, void* user) : m_Callback(callback), m_User(user) {}
    void Bare32(int32_t id, uint32_t value);
    void String(int32_t id, const char* text);
    void FixedString(int32_t id, const char* text, int32_t chars);
    void Short(int32_t id, int32_t value);
    void Shorts(int32_t id, const int16_t* values, int32_t count);
    void Long(int32_t id, int32_t value);
    void Rational(int32_t id, URational value);
    void SRationals(int32_t id, const SRational* values, int32_t count);
    void SRational1(int32_t id, SRational value) { SRationals(id, &value, 1); }
    void Bytes(int32_t id, const void* data, int32_t count);

private:
    void Emit(int32_t id, const void* payload, int32_t size, int32_t type);
    InfoCallback m_Callback;
    void* m_User;
};

// Copies the property into text, or the default when it is missing; true when present.
bool GetRawPropertyOr(RawPropertyFn get, void* context, const char* name, char* text, const char* fallback);

// The items built from the raw file's text properties, in their fixed order.
void EmitRawInfo(RawPropertyFn get, void* context, InfoCallback callback, void* user);
// The maker items (11901 .. 11958) within them.
void EmitMakerInfo(RawPropertyFn get, void* context, InfoEmitter& out);

// Passing the embedded JPEG's items on.
struct JpegRelay {
    InfoCallback Callback;
    void* User;
    const wchar_t* OwnFile;  // the temporary file this plug-in wrote; the only one 10002 may delete
};
// 10000, 11000..11299 and 11500..12099 are forwarded; 10002 deletes the file
// it names only when that is OwnFile; 10003 frees a valid kroPltfm block;
// everything else is dropped. Always 1.
int32_t RelayJpegInfo(int32_t id, int32_t size, const void* data, void* context);

}  // namespace rawplug
