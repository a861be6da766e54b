// Rawplug.fll: the K7R format plug-in of kroFileIO. The host finds it in the
// program folder and reaches it through these two exports only.
#include <string.h>

#include "RawplugCore.h"

extern "C" __declspec(dllexport) int32_t GetPlugInfo(PlugInfo* info) {
    if (!info) return 0;
    int32_t n = info->Size;
    if (n > (int32_t)sizeof(PlugInfo)) n = sizeof(PlugInfo);
    if (n > 0) memcpy(info, &rawplug::Descriptor(), (size_t)n);
    return 1;
}

extern "C" __declspec(dllexport) PlugStruct* GetPlugStruct(IoStream* stream, int32_t noProbe, int32_t formatId) {
    return rawplug::CreatePlugTable(stream, noProbe, formatId);
}
