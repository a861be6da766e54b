// The exports of PDSET32.DLL: sessions are numbered from 1 in a table shared
// by the process's threads.
#include "PDSET32.h"
#include "PdSession.h"

#include <map>
#include <memory>
#include <mutex>

namespace {

// Guards the table and the counter; the work of a session's methods runs outside it.
std::mutex g_lock;
std::map<int, std::shared_ptr<CPdSession>> g_sessions;
// Numbers count up and are not handed back on close, so the next session does not take over a
// closed one's number.
int g_next = 1;

// The shared pointer keeps a session alive until the caller is done with it, even if another
// thread closes it meanwhile.
std::shared_ptr<CPdSession> Find(int session) {
    std::lock_guard<std::mutex> hold(g_lock);
    auto it = g_sessions.find(session);
    return it == g_sessions.end() ? nullptr : it->second;
}

}  // namespace

extern "C" {

int __stdcall PDDM_Open(const char* printer, const char* port, int mode, DEVMODEA* devMode, int* session) {
    if (!session) return PDDM_ERR_PARAM;
    *session = 0;
    // Opened before the lock is taken, so a slow spooler does not hold up other sessions. It
    // enters the table only once open; on failure the shared pointer frees it.
    auto s = std::make_shared<CPdSession>();
    int rc = s->Open(printer, port, mode, devMode);
    if (rc != PDDM_OK) return rc;
    std::lock_guard<std::mutex> hold(g_lock);
    int id = g_next++;
    g_sessions[id] = s;
    *session = id;
    return PDDM_OK;
}

int __stdcall PDDM_Close(int session) {
    std::lock_guard<std::mutex> hold(g_lock);
    // Drops the table's reference. If no call is still using the session, its destructor closes
    // the printer right here, with g_lock held, so that destructor must not take the lock.
    return g_sessions.erase(session) ? PDDM_OK : PDDM_ERR_SESSION;
}

int __stdcall PDDM_GetDriverInfo(int session, tag_PDDM_DriverInfo* info) {
    auto s = Find(session);
    return s ? s->GetDriverInfo(info) : PDDM_ERR_SESSION;
}

int __stdcall PDDM_GetCommandLevel(int session, int escape) {
    auto s = Find(session);
    return s ? s->GetCommandLevel(escape) : -1;
}

int __stdcall PDDM_GetData(int session, int item, void* record) {
    auto s = Find(session);
    return s ? s->GetData(item, record) : PDDM_ERR_SESSION;
}

int __stdcall PDDM_SetData(int session, int item, const void* record) {
    auto s = Find(session);
    return s ? s->SetData(item, record) : PDDM_ERR_SESSION;
}

int __stdcall PDDM_GetRange(int session, int item, void* range) {
    auto s = Find(session);
    return s ? s->GetRange(item, range) : PDDM_ERR_SESSION;
}

int __stdcall PDDM_GetDevMode(int session, DEVMODEA* devMode) {
    auto s = Find(session);
    return s ? s->GetDevMode(devMode) : 0;
}

int __stdcall PDDM_UpdateDevMode(int session) {
    auto s = Find(session);
    return s ? s->UpdateDevMode() : PDDM_ERR_SESSION;
}

HDC __stdcall PDDM_CreateDC(int session) {
    auto s = Find(session);
    return s ? s->CreateDC() : nullptr;
}

HDC __stdcall PDDM_ResetDC(int session, HDC dc) {
    auto s = Find(session);
    return s ? s->ResetDC(dc) : nullptr;
}

int __stdcall PDDM_DeleteDC(int session, HDC dc) {
    // The session number is only checked for existence; no record ties a device context to the
    // session that made it.
    if (!Find(session)) return PDDM_ERR_SESSION;
    return dc && ::DeleteDC(dc) ? PDDM_OK : PDDM_ERR_PARAM;
}

}  // extern "C"
