#include "DropFileList.h"

#include <shlobj.h>
#include <string.h>

#include "BrowserFrame.h"

int CDropFileList::Add(const char* path) {
    if (!path) return 0;
    size_t n = strnlen(path, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return 0;
    wchar_t wide[MAX_PATH];
    int w = MultiByteToWideChar(CP_ACP, 0, path, (int)n, wide, MAX_PATH - 1);
    if (w <= 0) return 0;
    m_Paths.emplace_back(path, n);
    m_WidePaths.emplace_back(wide, (size_t)w);
    return 1;
}

void CDropFileList::Clear() {
    m_Paths.clear();
    m_WidePaths.clear();
}

HGLOBAL CDropFileList::BuildHdrop() const {
    const bool wide = g_IsNT != 0;
    size_t size = sizeof(DROPFILES);
    if (wide) {
        for (const std::wstring& p : m_WidePaths) size += 2 * p.size() + 2;
        size += 2;
    } else {
        for (const std::string& p : m_Paths) size += p.size() + 1;
        size += 1;
    }
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size);
    if (!block) return nullptr;
    DROPFILES* drop = (DROPFILES*)GlobalLock(block);
    if (!drop) {
        GlobalFree(block);
        return nullptr;
    }
    drop->pFiles = sizeof(DROPFILES);
    drop->pt.x = drop->pt.y = 0;
    drop->fNC = FALSE;
    drop->fWide = wide ? TRUE : FALSE;
    char* at = (char*)drop + sizeof(DROPFILES);
    // The block is zero-filled: each name's terminator and the final one are already there.
    if (wide) {
        for (const std::wstring& p : m_WidePaths) {
            memcpy(at, p.data(), 2 * p.size());
            at += 2 * p.size() + 2;
        }
    } else {
        for (const std::string& p : m_Paths) {
            memcpy(at, p.data(), p.size());
            at += p.size() + 1;
        }
    }
    GlobalUnlock(block);
    return block;
}
