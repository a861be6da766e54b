/*
 * Serves localised texts from a cache behind one mutex; installing a source empties the cache and
 * refills it at once, so a lookup calls the source only for an id not yet held.
 */
#include "ModelStrings.h"

#include <map>
#include <mutex>
#include <string>
#include <string.h>

namespace {

std::mutex g_StringLock;
ModelStringFn g_StringSource = nullptr;
std::map<int, std::string> g_StringCache;

// An id missing here is fetched by whichever thread first looks it up.
const int kPreloadIds[] = {
    IDS_MODEL_BUILTIN_SECOND, IDS_MODEL_WB_DEFAULT, IDS_MODEL_SOFTWARE_NAME, IDS_MODEL_BUILTIN_FIRST,
    IDS_MODEL_NOT_AVAILABLE, IDS_MODEL_FLASH_OFF, IDS_MODEL_FLASH_ON, IDS_MODEL_METERING_OTHER,
    IDS_MODEL_METERING_SPOT, IDS_MODEL_METERING_MULTI, IDS_MODEL_METERING_PARTIAL,
    123, 124, 125, 126, 127, 128, 129, 130, 131, 132};

// Caller holds g_StringLock.
const std::string& Fetch(int id) {
    auto it = g_StringCache.find(id);
    if (it != g_StringCache.end()) return it->second;
    const char* text = g_StringSource ? g_StringSource(id) : nullptr;
    // A null text is cached as an empty one, so a missing id is not asked for twice.
    return g_StringCache.emplace(id, text ? std::string(text) : std::string()).first->second;
}

}  // namespace

void SetModelStringSource(ModelStringFn source) {
    std::lock_guard<std::mutex> lock(g_StringLock);
    g_StringSource = source;
    g_StringCache.clear();
    // Runs under the lock, which is not recursive: the source must not call back into
    // LoadModelString.
    if (source)
        for (int id : kPreloadIds) Fetch(id);
}

const char* LoadModelString(int id, char* out, size_t size) {
    if (!out || size == 0) return out;
    std::lock_guard<std::mutex> lock(g_StringLock);
    const std::string& text = Fetch(id);
    size_t n = text.size() < size - 1 ? text.size() : size - 1;
    memcpy(out, text.data(), n);
    out[n] = 0;
    return out;
}
