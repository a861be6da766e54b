// The clipboard's data object, its format enumerator, the drag's drop
// source, the CF_HDROP builder, the drop target base and cut, copy and paste
// through the OLE clipboard.
#include <gtest/gtest.h>
#include <windows.h>
#include <ole2.h>
#include <shlobj.h>

#include <string>
#include <vector>

#include "BrowserFrame.h"
#include "DropFileList.h"
#include "DropTargetBase.h"
#include "FileClipboard.h"
#include "FileDropSource.h"
#include "Resources.h"
#include "UiTestSupport.h"

namespace {

class ClipboardEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        OleInitialize(nullptr);
        StartFramework();
        g_StringTable = LoadUiFile("Restring.wui");
        ASSERT_NE(g_StringTable, 0u) << GetUiLoadError();
    }
    void TearDown() override {
        OleSetClipboard(nullptr);
        Kro0Release(g_StringTable);
        g_StringTable = 0;
        StopFramework();
        OleUninitialize();
    }
};
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new ClipboardEnvironment);

HGLOBAL Block(const void* bytes, size_t size) {
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, size);
    memcpy(GlobalLock(h), bytes, size);
    GlobalUnlock(h);
    return h;
}
HGLOBAL EffectBlock(DWORD effect) { return Block(&effect, sizeof effect); }
std::string Bytes(HGLOBAL h) {
    std::string s((const char*)GlobalLock(h), GlobalSize(h));
    GlobalUnlock(h);
    return s;
}
FORMATETC Format(UINT cf, DWORD tymed = TYMED_HGLOBAL) {
    return FORMATETC{(CLIPFORMAT)cf, nullptr, DVASPECT_CONTENT, -1, tymed};
}
HRESULT Put(IDataObject* object, UINT cf, HGLOBAL block) {
    FORMATETC f = Format(cf);
    STGMEDIUM m = {};
    m.tymed = TYMED_HGLOBAL;
    m.hGlobal = block;
    return object->SetData(&f, &m, FALSE);
}
// The paths of a CF_HDROP block.
std::vector<std::string> Paths(HGLOBAL block) {
    std::vector<std::string> out;
    UINT n = DragQueryFileA((HDROP)block, 0xFFFFFFFF, nullptr, 0);
    for (UINT i = 0; i < n; ++i) {
        char path[MAX_PATH];
        DragQueryFileA((HDROP)block, i, path, MAX_PATH);
        out.push_back(path);
    }
    return out;
}
HGLOBAL HdropOf(const std::vector<std::string>& paths) {
    CDropFileList list;
    for (const std::string& p : paths) list.Add(p.c_str());
    return list.BuildHdrop();
}

// A window of the main window's class (string 192) that records the move notices.
struct MainWindowStandIn {
    static std::vector<std::string>* Moved;
    static LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
        if (msg == WM_USER + 1006 && Moved) {
            for (const std::string& p : Paths((HGLOBAL)wp)) Moved->push_back(p);
            return 0;
        }
        return DefWindowProcA(hwnd, msg, wp, lp);
    }
    MainWindowStandIn() {
        WNDCLASSA wc = {};
        wc.lpfnWndProc = Proc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = GetResString(192);
        RegisterClassA(&wc);
        hwnd = CreateWindowA(GetResString(192), "stand-in", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr,
                             wc.hInstance, nullptr);
        Moved = &moved;
    }
    ~MainWindowStandIn() {
        DestroyWindow(hwnd);
        UnregisterClassA(GetResString(192), GetModuleHandleA(nullptr));
        Moved = nullptr;
    }
    HWND hwnd;
    std::vector<std::string> moved;
};
std::vector<std::string>* MainWindowStandIn::Moved;

class Released {
public:
    explicit Released(IUnknown* p) : p_(p) {}
    ~Released() {
        if (p_) p_->Release();
    }

private:
    IUnknown* p_;
};

TEST(DataObject, AnswersForItsFiveFormatsOnly) {
    CFileDataObject* object = new CFileDataObject();
    Released r(object);
    const UINT preferred = RegisterClipboardFormatA(CFSTR_PREFERREDDROPEFFECT);
    const UINT performed = RegisterClipboardFormatA(CFSTR_PERFORMEDDROPEFFECT);
    const UINT succeeded = RegisterClipboardFormatA(CFSTR_PASTESUCCEEDED);
    for (UINT cf : {(UINT)CF_HDROP, (UINT)CF_TEXT, preferred, succeeded, performed}) {
        FORMATETC f = Format(cf);
        EXPECT_EQ(object->QueryGetData(&f), S_OK) << cf;
        STGMEDIUM m = {};
        EXPECT_EQ(object->GetData(&f, &m), (HRESULT)0x80040012) << "nothing stored yet: " << cf;
    }
    FORMATETC bitmap = Format(CF_BITMAP);
    STGMEDIUM m = {};
    EXPECT_EQ(object->QueryGetData(&bitmap), DV_E_FORMATETC);
    EXPECT_EQ(object->GetData(&bitmap, &m), DV_E_FORMATETC);
    HGLOBAL bmp = EffectBlock(1);
    EXPECT_EQ(Put(object, CF_BITMAP, bmp), DV_E_FORMATETC);
    GlobalFree(bmp);
    EXPECT_EQ(object->GetData(nullptr, &m), E_INVALIDARG);
    FORMATETC f = Format(CF_TEXT);
    EXPECT_EQ(object->GetData(&f, nullptr), E_INVALIDARG);
    EXPECT_EQ(object->GetDataHere(&f, &m), E_NOTIMPL);
    FORMATETC out;
    EXPECT_EQ(object->GetCanonicalFormatEtc(&f, &out), (HRESULT)0x00040130);
    EXPECT_EQ(object->DAdvise(&f, 0, nullptr, nullptr), (HRESULT)0x80040003);
    EXPECT_EQ(object->DUnadvise(0), (HRESULT)0x80040003);
    EXPECT_EQ(object->EnumDAdvise(nullptr), (HRESULT)0x80040003);
    // Interfaces.
    IUnknown* unknown = nullptr;
    EXPECT_EQ(object->QueryInterface(IID_IUnknown, (void**)&unknown), S_OK);
    IDataObject* data = nullptr;
    EXPECT_EQ(object->QueryInterface(IID_IDataObject, (void**)&data), S_OK);
    IDropTarget* target = (IDropTarget*)1;
    EXPECT_EQ(object->QueryInterface(IID_IDropTarget, (void**)&target), E_NOINTERFACE);
    EXPECT_EQ(target, nullptr);
    unknown->Release();
    EXPECT_EQ(data->Release(), 1u);
}

TEST(DataObject, StoresACopyAndGivesCopies) {
    CFileDataObject* object = new CFileDataObject();
    Released r(object);
    const char text[] = "some text";
    HGLOBAL mine = Block(text, sizeof text);
    ASSERT_EQ(Put(object, CF_TEXT, mine), S_OK);
    // The caller's block stays the caller's: changing it changes nothing stored.
    memset(GlobalLock(mine), 'x', sizeof text - 1);
    GlobalUnlock(mine);
    GlobalFree(mine);
    FORMATETC f = Format(CF_TEXT);
    STGMEDIUM a = {}, b = {};
    ASSERT_EQ(object->GetData(&f, &a), S_OK);
    ASSERT_EQ(object->GetData(&f, &b), S_OK);
    EXPECT_EQ(a.tymed, (DWORD)TYMED_HGLOBAL);
    EXPECT_EQ(a.pUnkForRelease, nullptr);
    EXPECT_NE(a.hGlobal, b.hGlobal) << "each caller gets its own block";
    EXPECT_EQ(Bytes(a.hGlobal), std::string(text, sizeof text));
    ReleaseStgMedium(&a);
    ReleaseStgMedium(&b);
    // A second SetData of a format replaces the first.
    const char other[] = "other";
    HGLOBAL second = Block(other, sizeof other);
    ASSERT_EQ(Put(object, CF_TEXT, second), S_OK);
    GlobalFree(second);
    ASSERT_EQ(object->GetData(&f, &a), S_OK);
    EXPECT_EQ(Bytes(a.hGlobal), std::string(other, sizeof other));
    ReleaseStgMedium(&a);
    // Only global memory is handed out.
    FORMATETC stream = Format(CF_TEXT, TYMED_ISTREAM);
    EXPECT_EQ(object->GetData(&stream, &a), E_FAIL);
}

TEST(DataObject, AMoveNoticeTellsTheMainWindowAndACopyIsStored) {
    MainWindowStandIn main;
    const UINT performed = RegisterClipboardFormatA(CFSTR_PERFORMEDDROPEFFECT);
    const UINT succeeded = RegisterClipboardFormatA(CFSTR_PASTESUCCEEDED);
    for (UINT cf : {performed, succeeded}) {
        main.moved.clear();
        CFileDataObject* object = new CFileDataObject();
        Released r(object);
        HGLOBAL files = HdropOf({"C:\\a\\one.jpg", "C:\\a\\two.k7r"});
        ASSERT_EQ(Put(object, CF_HDROP, files), S_OK);
        GlobalFree(files);
        // Copy: stored, nobody told.
        HGLOBAL copy = EffectBlock(DROPEFFECT_COPY);
        EXPECT_EQ(Put(object, cf, copy), S_OK);
        GlobalFree(copy);
        EXPECT_TRUE(main.moved.empty());
        FORMATETC f = Format(cf);
        STGMEDIUM m = {};
        ASSERT_EQ(object->GetData(&f, &m), S_OK);
        EXPECT_EQ(*(DWORD*)GlobalLock(m.hGlobal), (DWORD)DROPEFFECT_COPY);
        GlobalUnlock(m.hGlobal);
        ReleaseStgMedium(&m);
        // Move: the main window hears of the files.
        HGLOBAL move = EffectBlock(DROPEFFECT_MOVE);
        EXPECT_EQ(Put(object, cf, move), S_OK);
        GlobalFree(move);
        EXPECT_EQ(main.moved, (std::vector<std::string>{"C:\\a\\one.jpg", "C:\\a\\two.k7r"}));
    }
}

TEST(DataObject, AMoveNoticeOfADragLeavesTheClipboardAlone) {
    MainWindowStandIn main;
    // Someone else's text on the clipboard.
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    SetClipboardData(CF_TEXT, Block("keep", 5));
    CloseClipboard();
    CFileDataObject* dragged = new CFileDataObject();
    Released r(dragged);
    HGLOBAL files = HdropOf({"C:\\a\\one.jpg"});
    ASSERT_EQ(Put(dragged, CF_HDROP, files), S_OK);
    GlobalFree(files);
    HGLOBAL move = EffectBlock(DROPEFFECT_MOVE);
    EXPECT_EQ(Put(dragged, RegisterClipboardFormatA(CFSTR_PERFORMEDDROPEFFECT), move), S_OK);
    GlobalFree(move);
    EXPECT_EQ(main.moved.size(), 1u);
    EXPECT_TRUE(IsClipboardFormatAvailable(CF_TEXT)) << "the drag's notice emptied an unrelated clipboard";
}

TEST(FormatEnum, GivesTheFiveFormatsInOrder) {
    IEnumFORMATETC* e = nullptr;
    CFileDataObject* object = new CFileDataObject();
    Released r(object);
    ASSERT_EQ(object->EnumFormatEtc(DATADIR_GET, &e), S_OK);
    Released re(e);
    FORMATETC out[10];
    ULONG fetched = 99;
    EXPECT_EQ(e->Next(10, out, &fetched), S_FALSE);
    ASSERT_EQ(fetched, 5u);
    const UINT expected[5] = {CF_HDROP, CF_TEXT, RegisterClipboardFormatA(CFSTR_PREFERREDDROPEFFECT),
                              RegisterClipboardFormatA(CFSTR_PASTESUCCEEDED),
                              RegisterClipboardFormatA(CFSTR_PERFORMEDDROPEFFECT)};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(out[i].cfFormat, expected[i]) << i;
        EXPECT_EQ(out[i].ptd, nullptr);
        EXPECT_EQ(out[i].dwAspect, (DWORD)DVASPECT_CONTENT);
        EXPECT_EQ(out[i].lindex, -1);
        EXPECT_EQ(out[i].tymed, (DWORD)TYMED_HGLOBAL);
    }
    EXPECT_EQ(e->Next(1, out, &fetched), S_FALSE);
    EXPECT_EQ(fetched, 0u);
    EXPECT_EQ(e->Reset(), S_OK);
    EXPECT_EQ(e->Next(2, out, nullptr), S_OK);
    EXPECT_EQ(out[1].cfFormat, (CLIPFORMAT)CF_TEXT);
    EXPECT_EQ(e->Next(0, out, &fetched), E_INVALIDARG);
    EXPECT_EQ(e->Next(1, nullptr, &fetched), E_INVALIDARG);
    EXPECT_EQ(e->Skip(1), E_NOTIMPL);
    IEnumFORMATETC* clone = nullptr;
    EXPECT_EQ(e->Clone(&clone), E_NOTIMPL);
}

TEST(DropSource, RightButtonOrEscapeCancelsReleasingDrops) {
    CFileDropSource* source = new CFileDropSource();
    Released r(source);
    EXPECT_EQ(source->QueryContinueDrag(FALSE, MK_LBUTTON), S_OK);
    EXPECT_EQ(source->WasDropped(), 0);
    EXPECT_EQ(source->QueryContinueDrag(FALSE, MK_LBUTTON | MK_RBUTTON), DRAGDROP_S_CANCEL);
    EXPECT_EQ(source->QueryContinueDrag(TRUE, MK_LBUTTON), DRAGDROP_S_CANCEL);
    EXPECT_EQ(source->WasDropped(), 0);
    EXPECT_EQ(source->QueryContinueDrag(FALSE, MK_CONTROL), DRAGDROP_S_DROP);
    EXPECT_EQ(source->WasDropped(), 1);
    EXPECT_EQ(source->GiveFeedback(DROPEFFECT_COPY), DRAGDROP_S_USEDEFAULTCURSORS);
    IDropSource* s = nullptr;
    EXPECT_EQ(source->QueryInterface(IID_IDropSource, (void**)&s), S_OK);
    EXPECT_EQ(s->Release(), 1u);
}

TEST(DropFileList, BlockSizesAndNamesOnBothPlatforms) {
    const int savedNT = g_IsNT;
    CDropFileList list;
    EXPECT_EQ(list.Add("C:\\a.jpg"), 1);  // 8 characters
    for (int nt : {1, 0}) {
        g_IsNT = nt;
        HGLOBAL block = list.BuildHdrop();
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(GlobalSize(block), nt ? 40u : 30u);
        const DROPFILES* d = (const DROPFILES*)GlobalLock(block);
        EXPECT_EQ(d->pFiles, 20u);
        EXPECT_EQ(d->fWide, nt ? TRUE : FALSE);
        EXPECT_EQ(d->fNC, FALSE);
        GlobalUnlock(block);
        EXPECT_EQ(Paths(block), std::vector<std::string>{"C:\\a.jpg"});
        GlobalFree(block);
    }
    // Names of the ANSI code page survive the wide list.
    g_IsNT = 1;
    list.Clear();
    const std::string odd = "C:\\f\xfc r 100% \xe9t\xe9.v2.jpg";
    EXPECT_EQ(list.Add(odd.c_str()), 1);
    EXPECT_EQ(list.Add("C:\\b.k7r"), 1);
    HGLOBAL block = list.BuildHdrop();
    EXPECT_EQ(Paths(block), (std::vector<std::string>{odd, "C:\\b.k7r"}));
    GlobalFree(block);
    // A path of 260 bytes or more is refused whole, never cut.
    std::string tooLong = "C:\\" + std::string(257, 'n');
    EXPECT_EQ(list.Add(tooLong.c_str()), 0);
    EXPECT_EQ(list.Add(std::string("C:\\" + std::string(256, 'n')).c_str()), 1);  // 259 bytes
    EXPECT_EQ(list.Add(""), 0);
    EXPECT_EQ(list.Count(), 3);
    g_IsNT = savedNT;
}

TEST(DropTargetBase, AcceptsWithCopyOrShiftMove) {
    CDropTargetBase* target = new CDropTargetBase();
    DWORD effect = DROPEFFECT_COPY | DROPEFFECT_MOVE;
    POINTL p = {0, 0};
    EXPECT_EQ(target->DragEnter(nullptr, 0, p, &effect), S_OK);
    EXPECT_EQ(target->DragOver(0, p, &effect), S_OK);
    EXPECT_EQ(effect, (DWORD)DROPEFFECT_COPY);
    EXPECT_EQ(target->DragOver(MK_SHIFT, p, &effect), S_OK);
    EXPECT_EQ(effect, (DWORD)DROPEFFECT_MOVE);
    EXPECT_EQ(target->Drop(nullptr, 0, p, &effect), S_OK);
    EXPECT_EQ(effect, (DWORD)DROPEFFECT_COPY);
    EXPECT_EQ(target->DragLeave(), S_OK);
    IDropTarget* t = nullptr;
    EXPECT_EQ(target->QueryInterface(IID_IDropTarget, (void**)&t), S_OK);
    EXPECT_EQ(t->Release(), 1u);
    EXPECT_EQ(target->Release(), 0u);
}

class FileClipboardTest : public ::testing::Test {
protected:
    void SetUp() override {
        OleSetClipboard(nullptr);
        if (OpenClipboard(nullptr)) {
            EmptyClipboard();
            CloseClipboard();
        }
    }
    void TearDown() override { OleSetClipboard(nullptr); }
};

TEST_F(FileClipboardTest, CutAndCopyComeBackWithTheirEffect) {
    CFileClipboard clipboard;
    for (int copy : {1, 0}) {
        HGLOBAL files = HdropOf({"C:\\x\\one.jpg", "C:\\x\\two.tif"});
        ASSERT_EQ(clipboard.PutFiles(nullptr, files, copy), 1);
        GlobalFree(files);
        HGLOBAL back = nullptr;
        int gotCopy = -1;
        ASSERT_EQ(clipboard.GetFiles(nullptr, &back, &gotCopy), 1);
        EXPECT_EQ(gotCopy, copy);
        EXPECT_EQ(Paths(back), (std::vector<std::string>{"C:\\x\\one.jpg", "C:\\x\\two.tif"}));
        GlobalFree(back);
        EXPECT_EQ(CBrowserFrame::ClipboardFileCount(), 2);
    }
    // Other programs see the files too (the plain clipboard).
    OleFlushClipboard();
    EXPECT_TRUE(IsClipboardFormatAvailable(CF_HDROP));
}

TEST_F(FileClipboardTest, TextOnlyOrNothingHoldsNoFiles) {
    CFileClipboard clipboard;
    HGLOBAL back = (HGLOBAL)1;
    int copy = -1;
    EXPECT_EQ(clipboard.GetFiles(nullptr, &back, &copy), 0);
    EXPECT_EQ(back, nullptr);
    HGLOBAL text = Block("C:\\x\\one.jpg", 13);
    ASSERT_EQ(clipboard.PutText(nullptr, text), 1);
    GlobalFree(text);
    EXPECT_EQ(clipboard.GetFiles(nullptr, &back, &copy), 0);
    EXPECT_EQ(CBrowserFrame::ClipboardFileCount(), 0);
    OleFlushClipboard();
    ASSERT_TRUE(OpenClipboard(nullptr));
    HANDLE h = GetClipboardData(CF_TEXT);
    ASSERT_NE(h, nullptr);
    EXPECT_STREQ((const char*)GlobalLock(h), "C:\\x\\one.jpg");
    GlobalUnlock(h);
    CloseClipboard();
}

TEST_F(FileClipboardTest, FilesPutByAnotherProgramAreRead) {
    // The plain clipboard as another program fills it: 8-bit names, no effect format.
    const char names[] = "C:\\p\\a.jpg\0C:\\p\\b c.k7r\0";
    std::string bytes(sizeof(DROPFILES), '\0');
    DROPFILES* d = (DROPFILES*)&bytes[0];
    d->pFiles = sizeof(DROPFILES);
    bytes.append(names, sizeof names);
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    SetClipboardData(CF_HDROP, Block(bytes.data(), bytes.size()));
    CloseClipboard();
    CFileClipboard clipboard;
    HGLOBAL back = nullptr;
    int copy = -1;
    ASSERT_EQ(clipboard.GetFiles(nullptr, &back, &copy), 1);
    EXPECT_EQ(copy, 1);
    EXPECT_EQ(Paths(back), (std::vector<std::string>{"C:\\p\\a.jpg", "C:\\p\\b c.k7r"}));
    GlobalFree(back);
    // Nothing of ours is on the clipboard: the notice goes to the clipboard's
    // object, and nobody of ours hears of it.
    MainWindowStandIn main;
    clipboard.NotifyMovedPaste();
    EXPECT_TRUE(main.moved.empty());
}

TEST_F(FileClipboardTest, AMovedPasteReachesOurOwnObjectAndEmptiesTheClipboard) {
    MainWindowStandIn main;
    CFileClipboard clipboard;
    HGLOBAL files = HdropOf({"C:\\x\\one.jpg"});
    ASSERT_EQ(clipboard.PutFiles(nullptr, files, 0), 1);
    GlobalFree(files);
    EXPECT_EQ(clipboard.NotifyMovedPaste(), 1);
    EXPECT_EQ(main.moved, std::vector<std::string>{"C:\\x\\one.jpg"});
    // The moved files cannot be pasted a second time.
    EXPECT_EQ(clipboard.GetFiles(nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(clipboard.NotifyMovedPaste(), 0) << "an empty clipboard takes no notice";
}

}  // namespace
