// A second program for the drop tests: it drags files onto a point of the
// screen, or shows a window that files can be dropped on, as another
// program on the desktop would. It writes what happened to a result file.
//
//   fileops_drop_helper drag <x> <y> <keys> <effects> <result> <path>...
//     drags the paths (a CF_HDROP of 8-bit names) to screen point x, y with
//     the keys held (MK_SHIFT 4, MK_CONTROL 8) offering the effects, and
//     writes "effect <n>" (what DoDragDrop answered) and, when the target
//     wrote one, "performed <n>".
//   fileops_drop_helper target <x> <y> <w> <h> <ready> <result> [<move into folder>]
//     shows a window there that accepts dropped files, touches <ready> when
//     it is registered and writes "offered <n>", "keys <n>" and one "file
//     <path>" line per file after a drop. With a folder it moves the files
//     into it and tells the data object ("Performed DropEffect" 2), as a
//     program that moved them does. Ends after the drop or after 30 s.
#include <windows.h>
#include <ole2.h>
#include <shellapi.h>
#include <shlobj.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

namespace {

FILE* g_Result;

HGLOBAL Block(const void* bytes, size_t size) {
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size);
    if (h) {
        memcpy(GlobalLock(h), bytes, size);
        GlobalUnlock(h);
    }
    return h;
}

HGLOBAL CopyOf(HGLOBAL h) {
    SIZE_T n = GlobalSize(h);
    HGLOBAL c = GlobalAlloc(GMEM_MOVEABLE, n);
    memcpy(GlobalLock(c), GlobalLock(h), n);
    GlobalUnlock(h);
    GlobalUnlock(c);
    return c;
}

// The drag source's data: one CF_HDROP, and the effect a target reports.
class Data : public IDataObject {
public:
    explicit Data(const std::vector<std::string>& paths) {
        std::string bytes(sizeof(DROPFILES), '\0');
        ((DROPFILES*)&bytes[0])->pFiles = sizeof(DROPFILES);
        for (const std::string& p : paths) bytes.append(p).push_back('\0');
        bytes.push_back('\0');
        m_Files = Block(bytes.data(), bytes.size());
    }
    ~Data() { GlobalFree(m_Files); }
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDataObject)) {
            *out = this;
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++m_Refs; }
    ULONG STDMETHODCALLTYPE Release() override {
        ULONG n = --m_Refs;
        if (!n) delete this;
        return n;
    }
    HRESULT STDMETHODCALLTYPE GetData(FORMATETC* f, STGMEDIUM* m) override {
        if (f->cfFormat != CF_HDROP || !(f->tymed & TYMED_HGLOBAL)) return DV_E_FORMATETC;
        m->tymed = TYMED_HGLOBAL;
        m->hGlobal = CopyOf(m_Files);
        m->pUnkForRelease = nullptr;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE QueryGetData(FORMATETC* f) override {
        return f->cfFormat == CF_HDROP ? S_OK : DV_E_FORMATETC;
    }
    HRESULT STDMETHODCALLTYPE GetCanonicalFormatEtc(FORMATETC*, FORMATETC* out) override {
        out->ptd = nullptr;
        return DATA_S_SAMEFORMATETC;
    }
    HRESULT STDMETHODCALLTYPE SetData(FORMATETC* f, STGMEDIUM* m, BOOL release) override {
        if (f->cfFormat == RegisterClipboardFormatA(CFSTR_PERFORMEDDROPEFFECT) && m->tymed == TYMED_HGLOBAL) {
            Performed = *(DWORD*)GlobalLock(m->hGlobal);
            GlobalUnlock(m->hGlobal);
            if (release) ReleaseStgMedium(m);
            return S_OK;
        }
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE EnumFormatEtc(DWORD, IEnumFORMATETC**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override {
        return OLE_E_ADVISENOTSUPPORTED;
    }
    HRESULT STDMETHODCALLTYPE DUnadvise(DWORD) override { return OLE_E_ADVISENOTSUPPORTED; }
    HRESULT STDMETHODCALLTYPE EnumDAdvise(IEnumSTATDATA**) override { return OLE_E_ADVISENOTSUPPORTED; }
    DWORD Performed = (DWORD)-1;

private:
    ULONG m_Refs = 1;
    HGLOBAL m_Files;
};

// Lets go after a few rounds of the drag loop, with the cursor over the target.
class Source : public IDropSource {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDropSource)) {
            *out = this;
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++m_Refs; }
    ULONG STDMETHODCALLTYPE Release() override { return --m_Refs; }
    HRESULT STDMETHODCALLTYPE QueryContinueDrag(BOOL, DWORD) override {
        return ++m_Rounds < 6 ? S_OK : DRAGDROP_S_DROP;
    }
    HRESULT STDMETHODCALLTYPE GiveFeedback(DWORD) override { return DRAGDROP_S_USEDEFAULTCURSORS; }

private:
    ULONG m_Refs = 1;
    int m_Rounds = 0;
};

int Drag(int x, int y, DWORD keys, DWORD effects, const std::vector<std::string>& paths) {
    SetCursorPos(x, y);
    // The drag loop reads the keys from this thread's keyboard state.
    BYTE state[256];
    GetKeyboardState(state);
    state[VK_SHIFT] = (keys & MK_SHIFT) ? 0x80 : 0;
    state[VK_CONTROL] = (keys & MK_CONTROL) ? 0x80 : 0;
    state[VK_LBUTTON] = 0x80;
    SetKeyboardState(state);
    Data* data = new Data(paths);
    Source source;
    DWORD effect = 0xFFFF;
    HRESULT hr = DoDragDrop(data, &source, effects, &effect);
    fprintf(g_Result, "result %08lx\neffect %lu\n", (unsigned long)hr, (unsigned long)effect);
    if (data->Performed != (DWORD)-1) fprintf(g_Result, "performed %lu\n", (unsigned long)data->Performed);
    data->Release();
    return 0;
}

class Target : public IDropTarget {
public:
    explicit Target(const char* moveInto) : m_MoveInto(moveInto ? moveInto : "") {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDropTarget)) {
            *out = this;
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++m_Refs; }
    ULONG STDMETHODCALLTYPE Release() override { return --m_Refs; }
    HRESULT STDMETHODCALLTYPE DragEnter(IDataObject*, DWORD, POINTL, DWORD* effect) override {
        m_Offered = *effect;
        *effect = Choose(*effect);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE DragOver(DWORD, POINTL, DWORD* effect) override {
        *effect = Choose(*effect);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE DragLeave() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE Drop(IDataObject* data, DWORD keys, POINTL, DWORD* effect) override {
        fprintf(g_Result, "offered %lu\nkeys %lu\n", (unsigned long)m_Offered, (unsigned long)keys);
        FORMATETC f = {CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
        STGMEDIUM m = {};
        if (SUCCEEDED(data->GetData(&f, &m))) {
            UINT n = DragQueryFileA((HDROP)m.hGlobal, 0xFFFFFFFF, nullptr, 0);
            for (UINT i = 0; i < n; ++i) {
                char path[MAX_PATH];
                DragQueryFileA((HDROP)m.hGlobal, i, path, MAX_PATH);
                fprintf(g_Result, "file %s\n", path);
                if (!m_MoveInto.empty()) {
                    std::string to = m_MoveInto + "\\" + std::string(strrchr(path, '\\') + 1);
                    fprintf(g_Result, "moved %d\n", MoveFileA(path, to.c_str()) ? 1 : 0);
                }
            }
            ReleaseStgMedium(&m);
        }
        *effect = Choose(*effect);
        if (!m_MoveInto.empty()) {
            // The files were moved here: the source is told, it does not delete them itself.
            DWORD moved = DROPEFFECT_MOVE;
            FORMATETC pf = {(CLIPFORMAT)RegisterClipboardFormatA(CFSTR_PERFORMEDDROPEFFECT), nullptr,
                            DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
            STGMEDIUM pm = {};
            pm.tymed = TYMED_HGLOBAL;
            pm.hGlobal = Block(&moved, sizeof moved);
            fprintf(g_Result, "notice %08lx\n", (unsigned long)data->SetData(&pf, &pm, TRUE));
        }
        fflush(g_Result);
        Dropped = true;
        return S_OK;
    }
    bool Dropped = false;

private:
    DWORD Choose(DWORD offered) const {
        if (!m_MoveInto.empty() && (offered & DROPEFFECT_MOVE)) return DROPEFFECT_MOVE;
        return offered & DROPEFFECT_COPY ? DROPEFFECT_COPY : DROPEFFECT_NONE;
    }
    ULONG m_Refs = 1;
    DWORD m_Offered = 0;
    std::string m_MoveInto;
};

int ShowTarget(int x, int y, int w, int h, const char* ready, const char* moveInto) {
    WNDCLASSA wc = {};
    wc.lpfnWndProc = DefWindowProcA;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.hbrBackground = (HBRUSH)GetStockObject(GRAY_BRUSH);
    wc.lpszClassName = "FileOpsDropTarget";
    RegisterClassA(&wc);
    HWND hwnd = CreateWindowExA(WS_EX_TOPMOST, wc.lpszClassName, "drop target", WS_POPUP | WS_VISIBLE, x, y, w, h,
                                nullptr, nullptr, wc.hInstance, nullptr);
    Target target(moveInto);
    if (!hwnd || FAILED(RegisterDragDrop(hwnd, &target))) return 2;
    FILE* f = fopen(ready, "w");
    if (f) fclose(f);
    DWORD start = GetTickCount();
    while (!target.Dropped && GetTickCount() - start < 30000) {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
        Sleep(5);
    }
    // A moment for the source's own answers to arrive.
    for (int i = 0; i < 40; ++i) {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
        Sleep(5);
    }
    RevokeDragDrop(hwnd);
    DestroyWindow(hwnd);
    return target.Dropped ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    OleInitialize(nullptr);
    int rc = 2;
    std::string mode = argv[1];
    if (mode == "drag" && argc >= 8) {
        g_Result = fopen(argv[6], "w");
        if (!g_Result) return 2;
        std::vector<std::string> paths(argv + 7, argv + argc);
        rc = Drag(atoi(argv[2]), atoi(argv[3]), (DWORD)atoi(argv[4]), (DWORD)atoi(argv[5]), paths);
    } else if (mode == "target" && argc >= 8) {
        g_Result = fopen(argv[7], "w");
        if (!g_Result) return 2;
        rc = ShowTarget(atoi(argv[2]), atoi(argv[3]), atoi(argv[4]), atoi(argv[5]), argv[6],
                        argc > 8 ? argv[8] : nullptr);
    }
    if (g_Result) fclose(g_Result);
    OleUninitialize();
    return rc;
}
