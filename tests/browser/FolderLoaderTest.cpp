// The folder loader over real folders: a hidden window stands in for the main
// window and receives the loader's messages, the list is bound to the form's
// album. Every listed file's thumbnail arrives once and in list order, bad
// files are left out or keep their placeholder, a stopped load leaves no
// message and no image behind, and nothing is written into the folder.
#include "BrowserMessages.h"
#include "FolderThumbLoader.h"
#include "ImageObject.h"
#include "ThumbCacheIndex.h"
#include "ThumbCell.h"
#include "ThumbList.h"
#include "TestTemp.h"
#include "UiTestSupport.h"
#include "Viewpane.h"
#include "k7r_format.h"
#include "k7rwrite_lib.h"
#include "kroFileIO.h"

#include <gtest/gtest.h>
#include <ole2.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

const std::string kFixtures = LOADER_FIXTURES;

// The scale run (its own program) lists 10,000 files without the image view
// library: the cells then have no template copies, so what is measured is
// the loader and the list, not the memory of 10,000 cells' controls.
#ifdef LOADER_SCALE_RUN
const bool kScaleRun = true;
#else
const bool kScaleRun = false;
#endif

std::string Fixture(const char* name) {
    std::string p = kFixtures + "/" + name;
    std::replace(p.begin(), p.end(), '/', '\\');
    return p;
}

class LoaderEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        OleInitialize(nullptr);
        StartFramework();
        if (!kScaleRun) ViewpaneInit();
        kroIOInit();
        RegisterImageClass();
        g_StringTable = LoadUiFile("Restring.wui");
    }
    void TearDown() override {
        Kro0Release(g_StringTable);
        g_StringTable = 0;
        StopFramework();
        OleUninitialize();
    }
};
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new LoaderEnvironment);

std::string PathOf(KROOBJ image) {
    char path[MAX_PATH] = "";
    CImageObject::GetFilePath(image, path, sizeof path);
    return path;
}

std::string BaseName(const std::string& path) {
    size_t s = path.find_last_of('\\');
    return s == std::string::npos ? path : path.substr(s + 1);
}

// The stand-in for the main window: records what arrives, sorts the list
// when items were added and hands thumbnails to the list, as the main window does.
class Receiver {
public:
    struct Thumb {
        std::string Path;
        int Cell;
        int Width, Height;
        int Placed;
        K7RSESSION Session;   // the decode session the thumbnail came with
    };

    Receiver() {
        static bool registered = false;
        if (!registered) {
            WNDCLASSA wc = {};
            wc.lpfnWndProc = Proc;
            wc.hInstance = GetModuleHandleA(nullptr);
            wc.lpszClassName = "LoaderTestReceiver";
            RegisterClassA(&wc);
            registered = true;
        }
        hwnd = CreateWindowExA(0, "LoaderTestReceiver", "receiver", WS_OVERLAPPEDWINDOW, 0, 0, 800, 600, nullptr,
                               nullptr, GetModuleHandleA(nullptr), nullptr);
        SetWindowLongPtrA(hwnd, GWLP_USERDATA, (LONG_PTR)this);
        form = CreateUiSurface(hwnd, "Main.wui", 0);
        KROOBJ album = form ? (KROOBJ)KroCall(form, KRO_FIND_CHILD, 1, (intptr_t)"albm_1") : 0;
        list = new CThumbList(0);
        if (album) list->Attach(album);
    }
    ~Receiver() {
        delete loader;
        Drain();
        delete list;
        DestroyWindow(hwnd);
        Drain();
    }
    bool Ready() const { return list->GetMainWindow() == hwnd; }

    void Reset() {
        events.clear();
        thumbs.clear();
        loaded = 0;
    }
    // Handles what is queued now.
    void Drain() {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
    }
    // Pumps until the load reported its end (and the queue is empty), or the time is up.
    bool PumpUntilLoaded(DWORD timeoutMs = 60000) {
        DWORD start = GetTickCount();
        while (!loaded) {
            if (GetTickCount() - start > timeoutMs) return false;
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
            Drain();
        }
        // WM_FOLDER_LOADED is sent, so it overtakes the last posted thumbnails.
        Drain();
        return true;
    }
    // Pumps until at least n thumbnails arrived (or the time is up).
    bool PumpUntilThumbs(size_t n, DWORD timeoutMs = 30000) {
        DWORD start = GetTickCount();
        while (thumbs.size() < n) {
            if (GetTickCount() - start > timeoutMs) return false;
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
            MSG msg;
            while (thumbs.size() < n && PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
        }
        return true;
    }
    void PumpFor(DWORD ms) {
        DWORD start = GetTickCount();
        while (GetTickCount() - start < ms) {
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
            Drain();
        }
    }
    int Count(UINT msg) const { return (int)std::count(events.begin(), events.end(), msg); }
    std::vector<std::string> CellPaths() const {
        std::vector<std::string> v;
        for (int i = 0; i < list->GetCellCount(); ++i) v.push_back(PathOf(list->GetCell(i)->GetImage()));
        return v;
    }
    std::vector<std::string> ThumbPaths() const {
        std::vector<std::string> v;
        for (const Thumb& t : thumbs) v.push_back(t.Path);
        return v;
    }

    HWND hwnd = nullptr;
    KROOBJ form = 0;
    CThumbList* list = nullptr;
    CFolderThumbLoader* loader = nullptr;
    std::vector<UINT> events;
    std::vector<Thumb> thumbs;
    int loaded = 0;
    bool stopOnLoaded = false;   // calls Stop from inside WM_FOLDER_LOADED
    bool destroyOnPing = false;  // deletes the loader when another thread's message comes
    int pings = 0;

private:
    static LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
        Receiver* r = (Receiver*)GetWindowLongPtrA(hwnd, GWLP_USERDATA);
        if (!r) return DefWindowProcA(hwnd, msg, wParam, lParam);
        switch (msg) {
        case WM_ITEMS_ADDED:
            r->events.push_back(msg);
            r->list->Sort(1, 0);
            return 0;
        case WM_LOAD_STARTED:
            r->events.push_back(msg);
            return 0;
        case WM_FOLDER_LOADED:
            r->events.push_back(msg);
            r->loaded = 1;
            if (r->stopOnLoaded && r->loader) r->loader->Stop();
            return 0;
        case WM_APP:
            ++r->pings;
            if (r->destroyOnPing && r->loader) {
                CFolderThumbLoader::DestroyLoader(r->loader);
                r->loader = nullptr;
            }
            return 1;
        case WM_THUMBNAIL_READY: {
            r->events.push_back(msg);
            KROOBJ image = (KROOBJ)lParam;
            KroSize size = {0, 0};
            KroCall(image, KRO_IMAGE_GET_INFO, (intptr_t)&size);
            Thumb t{PathOf(image), (int)wParam, size.Width, size.Height, 0, CImageObject::GetRawSession(image)};
            t.Placed = r->list->ReplaceImage((int)wParam, image);
            r->thumbs.push_back(t);
            return 0;
        }
        }
        return DefWindowProcA(hwnd, msg, wParam, lParam);
    }
};

// A K7R file of the synthetic scene; `breakMosaic` flips a bit in the middle
// of the mosaic, which its checksum then refuses.
void WriteRaw(const std::string& path, int w, int h, bool breakMosaic) {
    k7rw::Options o = k7rw::DefaultOptions();
    std::vector<uint8_t> file;
    std::string error;
    ASSERT_TRUE(k7rw::BuildK7R(k7rw::MakeSyntheticScene(w, h), o, file, &error)) << error;
    if (breakMosaic) {
        k7r::MemorySource src(file.data(), file.size());
        k7r::RawFileInfo info;
        ASSERT_TRUE(k7r::ParseRawFile(src, info, nullptr));
        ASSERT_TRUE(info.HasMosaicCrc);
        file[info.MosaicOffset + info.MosaicSize / 2] ^= 0x10;
    }
    ASSERT_TRUE(k7rw::WriteBytes(path, file));
}

void Copy(const char* fixture, const std::string& to) {
    ASSERT_TRUE(CopyFileA(Fixture(fixture).c_str(), to.c_str(), FALSE)) << fixture << " -> " << to;
}

// Size and write time of every file of a folder, to see that nothing changed.
std::map<std::string, std::pair<uint64_t, uint64_t>> Snapshot(const std::string& folder) {
    std::map<std::string, std::pair<uint64_t, uint64_t>> m;
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA((folder + "\\*").c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE) return m;
    do {
        if (!strcmp(fd.cFileName, ".") || !strcmp(fd.cFileName, "..")) continue;
        uint64_t t = ((uint64_t)fd.ftLastWriteTime.dwHighDateTime << 32) | fd.ftLastWriteTime.dwLowDateTime;
        m[fd.cFileName] = {((uint64_t)fd.nFileSizeHigh << 32) | fd.nFileSizeLow, t};
    } while (FindNextFileA(h, &fd));
    FindClose(h);
    return m;
}

class FolderLoaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        bool scaleTest = std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) ==
                         "TenThousandFiles";
        if (scaleTest != kScaleRun) GTEST_SKIP() << "runs in the other loader test program";
        ASSERT_TRUE(r.Ready()) << "the list's album must live in the receiving window";
    }
    // A folder of n copies of one fixture, named f0000.jpg, ...
    void FillCopies(const std::string& folder, const char* fixture, int n) {
        for (int i = 0; i < n; ++i) {
            char name[32];
            snprintf(name, sizeof name, "\\f%04d.jpg", i);
            Copy(fixture, folder + name);
        }
    }
    CFolderThumbLoader* NewLoader(CThumbCacheIndex* index = nullptr) {
        delete r.loader;
        r.loader = new CFolderThumbLoader(r.list, index);
        return r.loader;
    }
    // Empties the list and the queue so that only the list's pool remains.
    void Clear() {
        delete r.loader;
        r.loader = nullptr;
        r.Drain();
        r.list->RemoveAll();
        r.Reset();
    }

    Receiver r;
    TempFolder dir;
};

TEST_F(FolderLoaderTest, ExtensionsThatAreTaken) {
    struct Case {
        const char* path;
        int taken;
    };
    const Case cases[] = {{"C:\\x\\PIC.JPG", 1}, {"a.Jpeg", 1}, {"b.K7R", 1}, {"c.TIFF", 1}, {"c.tif", 1},
                          {"d.jpe", 0},          {"noext", 0},  {"a.jpg.txt", 0}, {"C:\\dir.jpg\\x", 0},
                          {"", 0},               {".jpg", 1}};
    CFolderThumbLoader* loader = NewLoader();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(CFolderThumbLoader::IsSupportedImageFile(c.path), c.taken);
        EXPECT_EQ(loader->QueueFile(c.path, 0), c.taken);
    }
    EXPECT_EQ(CFolderThumbLoader::IsSupportedImageFile(nullptr), 0);
    // A file queued twice (in any case) is queued once.
    EXPECT_EQ(loader->QueueFile("C:\\x\\pic.jpg", 0), 1);
    EXPECT_EQ(loader->GetFiles().size(), 6u);
    EXPECT_EQ(loader->QueueFile("e.jpg", 1), 1);
    EXPECT_EQ(loader->GetFiles(), std::vector<std::string>{"e.jpg"});
}

TEST_F(FolderLoaderTest, DecodeSizeFollowsTheViewMode) {
    const int sizes[] = {120, 120, 260, 390, 120};
    for (int mode = 0; mode < 5; ++mode) {
        CThumbList list(mode);
        CFolderThumbLoader loader(&list, nullptr);
        EXPECT_EQ(loader.GetDecodeSize(), sizes[mode]) << mode;
    }
}

TEST_F(FolderLoaderTest, GoodAndBadFilesEachOnceInListOrder) {
    std::string f = dir.Path();
    Copy("land.jpg", f + "\\b land.jpg");
    Copy("port.jpg", f + "\\A port.JPEG");
    Copy("tiff.tif", f + "\\c.TIFF");
    Copy("land.jpg", f + "\\d.jpe");                // not an extension of ours
    Copy("truncated.jpg", f + "\\e truncated.jpg");  // header reads, pixels do not
    Copy("text.jpg", f + "\\x.jpg");                 // a text file
    Copy("zero.jpg", f + "\\zero.jpg");
    Copy("land.jpg", f + "\\noext");
    CreateDirectoryA((f + "\\folder.jpg").c_str(), nullptr);
    WriteRaw(f + "\\g raw.K7R", 96, 64, false);
    WriteRaw(f + "\\h broken.k7r", 96, 64, true);
    // Unreadable while the folder loads: opened by someone else without sharing.
    Copy("land.jpg", f + "\\locked.jpg");
    HANDLE lockedFile = CreateFileA((f + "\\locked.jpg").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(lockedFile, INVALID_HANDLE_VALUE);
    auto before = Snapshot(f);

    CFolderThumbLoader* loader = NewLoader();
    EXPECT_EQ(loader->LoadFolder((f + "\\").c_str()), 1);
    EXPECT_EQ(loader->IsBusy(), 1);
    EXPECT_EQ(loader->LoadFolder(f.c_str()), 0) << "refused while loading";
    ASSERT_TRUE(r.PumpUntilLoaded());
    CloseHandle(lockedFile);
    r.PumpFor(100);
    EXPECT_EQ(loader->IsBusy(), 0);

    // Listed: what opens, sorted by name by the receiver.
    std::vector<std::string> names;
    for (const std::string& p : r.CellPaths()) names.push_back(BaseName(p));
    EXPECT_EQ(names, (std::vector<std::string>{"A port.JPEG", "b land.jpg", "c.TIFF", "e truncated.jpg", "g raw.K7R",
                                               "h broken.k7r"}));
    EXPECT_EQ(r.Count(WM_ITEMS_ADDED), 1);
    EXPECT_EQ(r.Count(WM_LOAD_STARTED), 1);
    EXPECT_EQ(r.Count(WM_FOLDER_LOADED), 1);
    ASSERT_GE(r.events.size(), 3u);
    EXPECT_EQ(r.events[0], (UINT)WM_ITEMS_ADDED);
    EXPECT_EQ(r.events[1], (UINT)WM_LOAD_STARTED);

    // Thumbnails: once each, in list order; the undecodable two keep their placeholder.
    std::vector<std::string> expect = {r.CellPaths()[0], r.CellPaths()[1], r.CellPaths()[2], r.CellPaths()[4]};
    EXPECT_EQ(r.ThumbPaths(), expect);
    std::map<std::string, Receiver::Thumb> byName;
    for (const Receiver::Thumb& t : r.thumbs) {
        EXPECT_EQ(t.Placed, 1) << t.Path;
        EXPECT_EQ(PathOf(r.list->GetCell(t.Cell)->GetImage()), t.Path) << "the cell index names the file's cell";
        byName[BaseName(t.Path)] = t;
    }
    EXPECT_EQ(byName["b land.jpg"].Width, 120);   // 640 x 480 into 120
    EXPECT_EQ(byName["b land.jpg"].Height, 90);
    EXPECT_EQ(byName["A port.JPEG"].Width, 90);   // 300 x 400 into 120
    EXPECT_EQ(byName["A port.JPEG"].Height, 120);
    EXPECT_EQ(byName["c.TIFF"].Width, 120);       // 320 x 200 into 120
    EXPECT_EQ(byName["g raw.K7R"].Width, 96);     // raw files into 390: never enlarged
    // The session that decoded a raw thumbnail (it holds the whole mosaic) is
    // dropped by the worker; the cell's picture shares its item's session.
    EXPECT_EQ(byName["g raw.K7R"].Session, 0u);
    const CThumbCell* rawCell = r.list->GetCell(byName["g raw.K7R"].Cell);
    EXPECT_NE(CImageObject::GetRawSession(rawCell->GetImage()), 0u);
    K7RSESSION named = 0;
    EXPECT_TRUE(CImageObject::GetRawSessionProperty(rawCell->GetImage(), &named));
    EXPECT_EQ(named, CImageObject::GetRawSession(rawCell->GetImage()));
    for (int i = 0; i < r.list->GetCellCount(); ++i) {
        bool bad = i == 3 || i == 5;
        EXPECT_EQ(r.list->GetCell(i)->GetValue(1), bad ? 0 : 1) << i;
    }
    // After Start the loader's files are the listed ones in list order.
    EXPECT_EQ(loader->GetFiles(), r.CellPaths());
    EXPECT_EQ(Snapshot(f), before) << "nothing is written into the folder";
}

TEST_F(FolderLoaderTest, EmptyMissingAndUnreadableFolders) {
    CFolderThumbLoader* loader = NewLoader();
    EXPECT_EQ(loader->LoadFolder(dir.Path().c_str()), 0);
    EXPECT_EQ(r.events, std::vector<UINT>{WM_FOLDER_LOADED}) << "an empty folder sends only WM_FOLDER_LOADED";
    r.Reset();
    EXPECT_EQ(NewLoader()->LoadFolder(dir.File("missing").c_str()), 0);
    EXPECT_EQ(NewLoader()->LoadFolder(nullptr), 0);
    r.PumpFor(50);
    EXPECT_TRUE(r.events.empty());

    // The only image file cannot be opened: the three messages, no item.
    Copy("text.jpg", dir.File("only.jpg"));
    r.Reset();
    loader = NewLoader();
    EXPECT_EQ(loader->LoadFolder(dir.Path().c_str()), 1);
    ASSERT_TRUE(r.PumpUntilLoaded());
    EXPECT_EQ(r.events, (std::vector<UINT>{WM_ITEMS_ADDED, WM_LOAD_STARTED, WM_FOLDER_LOADED}));
    EXPECT_EQ(r.list->GetCellCount(), 0);
}

TEST_F(FolderLoaderTest, LongNames) {
    // 250 characters fit a path in a short folder; in a deep one the joined
    // path would not fit and the file is left out.
    std::string shortDir = "C:\\L" + std::to_string(GetCurrentProcessId());
    CreateDirectoryA(shortDir.c_str(), nullptr);
    std::string name(246, 'n');
    name += ".jpg";
    ASSERT_EQ(name.size(), 250u);
    ASSERT_LT(shortDir.size() + 1 + name.size(), (size_t)MAX_PATH);
    Copy("land.jpg", shortDir + "\\" + name);
    Copy("port.jpg", shortDir + "\\short.jpg");
    CFolderThumbLoader* loader = NewLoader();
    EXPECT_EQ(loader->LoadFolder(shortDir.c_str()), 1);
    ASSERT_TRUE(r.PumpUntilLoaded());
    EXPECT_EQ(r.list->GetCellCount(), 2);
    EXPECT_EQ(r.thumbs.size(), 2u);
    Clear();

    std::string deep = dir.Path();
    while (deep.size() + 1 + name.size() < MAX_PATH) deep += "\\d";   // made one level at a time
    std::string made = dir.Path();
    for (size_t i = dir.Path().size(); i < deep.size(); i += 2) {
        made += "\\d";
        CreateDirectoryA(made.c_str(), nullptr);
    }
    std::string wideName = std::string("\\\\?\\") + deep + "\\" + name;
    std::wstring wname(wideName.begin(), wideName.end());
    std::wstring wsrc;
    std::string src = Fixture("land.jpg");
    wsrc.assign(src.begin(), src.end());
    ASSERT_TRUE(CopyFileW(wsrc.c_str(), wname.c_str(), FALSE));
    Copy("port.jpg", deep + "\\short.jpg");
    loader = NewLoader();
    EXPECT_EQ(loader->LoadFolder(deep.c_str()), 1);
    ASSERT_TRUE(r.PumpUntilLoaded());
    EXPECT_EQ(r.CellPaths(), std::vector<std::string>{deep + "\\short.jpg"});
    Clear();
    TempFolder::RemoveTree(shortDir);
    DeleteFileW(wname.c_str());
}

TEST_F(FolderLoaderTest, CachedThumbnailIsDecodedForItsSource) {
    std::string src = dir.File("photo.jpg"), cache = dir.File("cache\\photo.thumb.jpg");
    Copy("land.jpg", src);
    CreateDirectoryA(dir.File("cache").c_str(), nullptr);
    Copy("cached.jpg", cache);
    Copy("port.jpg", dir.File("other.jpg"));
    WIN32_FILE_ATTRIBUTE_DATA data;
    ASSERT_TRUE(GetFileAttributesExA(src.c_str(), GetFileExInfoStandard, &data));
    std::string xml = "<VntCache><CacheFile srcfile=\"" + src + "\" chefile=\"" + cache + "\" filetime=\"" +
                      std::to_string(CThumbCacheIndex::FileTimeToSeconds(data.ftLastWriteTime)) +
                      "\" filesize=\"" + std::to_string(data.nFileSizeLow) + "\"/></VntCache>";
    std::string xmlPath = dir.File("cache\\VntCache.xml");
    TempFolder::WriteFile(xmlPath, xml);
    CThumbCacheIndex index;
    ASSERT_EQ(index.Load(xmlPath.c_str()), 1);
    ASSERT_EQ(index.GetCount(), 1u);

    CFolderThumbLoader* loader = NewLoader(&index);
    EXPECT_EQ(loader->LoadFolder(dir.Path().c_str()), 1);
    ASSERT_TRUE(r.PumpUntilLoaded());
    ASSERT_EQ(r.thumbs.size(), 2u);
    // Sorted by name: other.jpg, photo.jpg; the photo's thumbnail is the 64 x 48 cached picture.
    EXPECT_EQ(r.thumbs[1].Path, src);
    EXPECT_EQ(r.thumbs[1].Width, 64);
    EXPECT_EQ(r.thumbs[1].Height, 48);
    EXPECT_EQ(r.thumbs[1].Placed, 1);
    EXPECT_EQ(r.thumbs[0].Width, 90);
    EXPECT_EQ(loader->GetFiles(), (std::vector<std::string>{dir.File("other.jpg"), src}))
        << "the loader's files stay the sources";
}

TEST_F(FolderLoaderTest, StopDuringLoadLeavesNoMessageAndNoImage) {
    const int n = 120;
    FillCopies(dir.Path(), "big.jpg", n);
    // Warm the list's pool so that only images could change the object count.
    CFolderThumbLoader* loader = NewLoader();
    ASSERT_EQ(loader->LoadFolder(dir.Path().c_str()), 1);
    ASSERT_TRUE(r.PumpUntilLoaded());
    ASSERT_EQ(r.thumbs.size(), (size_t)n);
    Clear();
    const int32_t baseline = Kro0LiveObjectCount();

    for (int variant = 0; variant < 3; ++variant) {
        SCOPED_TRACE(variant == 0 ? "Stop" : variant == 1 ? "DestroyLoader" : "Stop while paused");
        loader = NewLoader();
        ASSERT_EQ(loader->LoadFolder(dir.Path().c_str()), 1);
        // Thumbnails pile up in the queue while this thread does not pump.
        Sleep(100);
        if (variant == 2) {
            EXPECT_EQ(loader->SuspendWorkers(1), 1);
            Sleep(100);
        }
        MSG peek;
        EXPECT_TRUE(PeekMessageA(&peek, r.hwnd, WM_THUMBNAIL_READY, WM_THUMBNAIL_READY, PM_NOREMOVE))
            << "some thumbnails were posted before the stop";
        if (variant == 1) {
            CFolderThumbLoader::DestroyLoader(loader);
            r.loader = nullptr;
        } else {
            EXPECT_EQ(loader->Stop(), 1);
            EXPECT_EQ(loader->IsBusy(), 0);
            EXPECT_EQ(loader->SuspendWorkers(0), 0) << "no worker after Stop";
        }
        EXPECT_FALSE(PeekMessageA(&peek, r.hwnd, WM_THUMBNAIL_READY, WM_THUMBNAIL_READY, PM_NOREMOVE));
        r.PumpFor(300);
        EXPECT_EQ(r.Count(WM_THUMBNAIL_READY), 0);
        EXPECT_EQ(r.Count(WM_FOLDER_LOADED), 0);
        EXPECT_EQ(r.list->GetCellCount(), n);
        Clear();
        EXPECT_EQ(Kro0LiveObjectCount(), baseline) << "every image of the stopped load was released";
    }
}

TEST_F(FolderLoaderTest, PausedWorkerWaitsBetweenFiles) {
    FillCopies(dir.Path(), "big.jpg", 30);
    CFolderThumbLoader* loader = NewLoader();
    EXPECT_EQ(loader->SuspendWorkers(1), 0) << "no workers before a load";
    ASSERT_EQ(loader->LoadFolder(dir.Path().c_str()), 1);
    ASSERT_TRUE(r.PumpUntilThumbs(2));
    ASSERT_EQ(loader->SuspendWorkers(1), 1);
    r.PumpFor(300);   // the file in hand may still arrive
    size_t paused = r.thumbs.size();
    r.PumpFor(500);
    EXPECT_EQ(r.thumbs.size(), paused) << "nothing is decoded while paused";
    EXPECT_LT(paused, 30u);
    EXPECT_EQ(loader->IsBusy(), 1);
    ASSERT_EQ(loader->SuspendWorkers(0), 1);
    ASSERT_TRUE(r.PumpUntilLoaded());
    EXPECT_EQ(r.thumbs.size(), 30u);
    EXPECT_EQ(r.ThumbPaths(), r.CellPaths());
    r.PumpFor(100);
    EXPECT_EQ(loader->SuspendWorkers(1), 0) << "the worker has ended";
}

TEST_F(FolderLoaderTest, FileAddedWhileLoadingIsListedOnce) {
    FillCopies(dir.Path(), "big.jpg", 30);
    CFolderThumbLoader* loader = NewLoader();
    ASSERT_EQ(loader->LoadFolder(dir.Path().c_str()), 1);
    ASSERT_TRUE(r.PumpUntilThumbs(3));
    // A file lands in the folder; the browser adds it as it does for a save
    // into the browsed folder: pause, stop, queue the new path (and one
    // already listed), start again.
    std::string added = dir.File("added.jpg");
    Copy("land.jpg", added);
    ASSERT_EQ(loader->SuspendWorkers(1), 1);
    loader->SuspendWorkers(0);
    loader->Stop();
    EXPECT_EQ(loader->QueueFile(added.c_str(), 0), 1);
    EXPECT_EQ(loader->QueueFile(dir.File("f0003.jpg").c_str(), 0), 1);
    EXPECT_EQ(loader->Start(), 1);
    ASSERT_TRUE(r.PumpUntilLoaded());

    std::vector<std::string> paths = r.CellPaths();
    EXPECT_EQ(paths.size(), 31u);
    EXPECT_EQ(std::set<std::string>(paths.begin(), paths.end()).size(), paths.size()) << "no file listed twice";
    EXPECT_TRUE(std::find(paths.begin(), paths.end(), added) != paths.end());
    // Every cell has its picture, each placed once.
    std::map<std::string, int> placed;
    for (const Receiver::Thumb& t : r.thumbs) placed[t.Path] += t.Placed;
    for (int i = 0; i < r.list->GetCellCount(); ++i) {
        EXPECT_EQ(r.list->GetCell(i)->GetValue(1), 1) << paths[i];
        EXPECT_EQ(placed[paths[i]], 1) << paths[i];
    }
}

TEST_F(FolderLoaderTest, FolderDeletedWhileLoadingEndsCleanly) {
    const int n = 120;
    std::string f = dir.File("gone");
    CreateDirectoryA(f.c_str(), nullptr);
    FillCopies(f, "big.jpg", n);
    // A first full load, so that the cells' pool holds what a load leaves in it.
    CFolderThumbLoader* loader = NewLoader();
    ASSERT_EQ(loader->LoadFolder(f.c_str()), 1);
    ASSERT_TRUE(r.PumpUntilLoaded());
    ASSERT_EQ(r.thumbs.size(), (size_t)n);
    Clear();
    const int32_t baseline = Kro0LiveObjectCount();
    loader = NewLoader();
    ASSERT_EQ(loader->LoadFolder(f.c_str()), 1);
    ASSERT_TRUE(r.PumpUntilThumbs(3));
    // The file the worker is reading goes as soon as it lets go of it.
    for (int tries = 0; tries < 200 && GetFileAttributesA(f.c_str()) != INVALID_FILE_ATTRIBUTES; ++tries) {
        TempFolder::RemoveTree(f);
        r.PumpFor(5);
    }
    ASSERT_EQ(GetFileAttributesA(f.c_str()), INVALID_FILE_ATTRIBUTES);
    ASSERT_TRUE(r.PumpUntilLoaded(30000));
    EXPECT_EQ(loader->IsBusy(), 0);
    EXPECT_EQ(r.list->GetCellCount(), n) << "the cells stay with their placeholders";
    EXPECT_LT(r.thumbs.size(), (size_t)n);
    Clear();
    EXPECT_EQ(Kro0LiveObjectCount(), baseline);
}

TEST_F(FolderLoaderTest, StopInsideFolderLoadedDoesNotHang) {
    FillCopies(dir.Path(), "tiny.jpg", 5);
    CFolderThumbLoader* loader = NewLoader();
    r.stopOnLoaded = true;
    ASSERT_EQ(loader->LoadFolder(dir.Path().c_str()), 1);
    ASSERT_TRUE(r.PumpUntilLoaded(10000));
    EXPECT_EQ(loader->IsBusy(), 0);
    r.stopOnLoaded = false;
}

// Another thread's messages are answered while Start makes the items, and a
// handler that deletes the loader meanwhile ends the load cleanly.
TEST_F(FolderLoaderTest, MessagesSentWhileListingAreAnswered) {
    FillCopies(dir.Path(), "tiny.jpg", 300);
    for (int variant = 0; variant < 2; ++variant) {
        SCOPED_TRACE(variant ? "the handler deletes the loader" : "answered");
        r.pings = 0;
        struct Ping {
            HWND target;
            volatile LONG stop = 0, sent = 0;
            double worst = 0;
            static DWORD WINAPI Main(void* p) {
                Ping* self = (Ping*)p;
                while (!self->stop) {
                    DWORD t0 = GetTickCount();
                    DWORD_PTR result = 0;
                    SendMessageTimeoutA(self->target, WM_APP, 0, 0, SMTO_NORMAL, 20000, &result);
                    double rt = GetTickCount() - t0;
                    if (rt > self->worst) self->worst = rt;
                    InterlockedIncrement(&self->sent);
                    Sleep(5);
                }
                return 0;
            }
        } ping;
        ping.target = r.hwnd;
        CFolderThumbLoader* loader = NewLoader();
        HANDLE thread = CreateThread(nullptr, 0, Ping::Main, &ping, 0, nullptr);
        while (ping.sent == 0) r.PumpFor(5);
        r.destroyOnPing = variant == 1;   // from here on only Start lets the messages in
        int pingsBefore = r.pings;
        int started = loader->LoadFolder(dir.Path().c_str());
        int pingsDuringStart = r.pings - pingsBefore;
        r.destroyOnPing = false;
        InterlockedExchange(&ping.stop, 1);
        while (WaitForSingleObject(thread, 0) != WAIT_OBJECT_0) r.PumpFor(5);
        CloseHandle(thread);
        EXPECT_GE(pingsDuringStart, variant ? 1 : 2) << "answered while listing";
        if (variant == 0) {
            EXPECT_EQ(started, 1);
            // Answered between files; the sort the receiver runs on WM_ITEMS_ADDED is one piece.
            EXPECT_LT(ping.worst, 1000.0);
            ASSERT_TRUE(r.PumpUntilLoaded());
            EXPECT_EQ(r.thumbs.size(), 300u);
        } else {
            EXPECT_EQ(started, 0);
            EXPECT_EQ(r.loader, nullptr);
            r.PumpFor(200);
            EXPECT_EQ(r.Count(WM_ITEMS_ADDED), 0);
            EXPECT_EQ(r.Count(WM_THUMBNAIL_READY), 0);
            EXPECT_LT(r.list->GetCellCount(), 300);
        }
        Clear();
    }
    r.destroyOnPing = false;
}

TEST_F(FolderLoaderTest, LargerThumbnailsOnceAfterSwitchToMediumOrLarge) {
    Copy("land.jpg", dir.File("a.jpg"));
    Copy("port.jpg", dir.File("b.jpg"));
    CFolderThumbLoader* loader = NewLoader();
    ASSERT_EQ(loader->LoadFolder(dir.Path().c_str()), 1);
    ASSERT_TRUE(r.PumpUntilLoaded());
    ASSERT_EQ(r.thumbs.size(), 2u);
    r.list->SetViewMode(1);
    EXPECT_EQ(loader->RedecodeLarge(), 0) << "view mode 1 decodes nothing again";
    r.list->SetViewMode(2);
    r.Reset();
    EXPECT_EQ(loader->RedecodeLarge(), 1);
    ASSERT_TRUE(r.PumpUntilLoaded());
    ASSERT_EQ(r.thumbs.size(), 2u);
    EXPECT_EQ(r.thumbs[0].Width, 390);   // a.jpg, 640 x 480
    EXPECT_NEAR(r.thumbs[0].Height, 292, 1);
    EXPECT_EQ(r.thumbs[1].Height, 390);  // b.jpg, 300 x 400
    EXPECT_EQ(r.Count(WM_LOAD_STARTED), 0);
    r.list->SetViewMode(3);
    EXPECT_EQ(loader->RedecodeLarge(), 0) << "once";
    r.list->SetViewMode(0);
}

TEST_F(FolderLoaderTest, TenThousandFiles) {
    const int n = 10000;
    FillCopies(dir.Path(), "tiny.jpg", n);
    CFolderThumbLoader* loader = NewLoader();
    DWORD t0 = GetTickCount();
    ASSERT_EQ(loader->LoadFolder(dir.Path().c_str()), 1);
    DWORD listed = GetTickCount() - t0;
    ASSERT_TRUE(r.PumpUntilLoaded(240000));
    printf("10000 files: listed in %lu ms, all thumbnails in %lu ms\n", (unsigned long)listed,
           (unsigned long)(GetTickCount() - t0));
    EXPECT_EQ(r.list->GetCellCount(), n);
    ASSERT_EQ(r.thumbs.size(), (size_t)n);
    EXPECT_EQ(r.ThumbPaths(), r.CellPaths()) << "once each, in list order";
}

}  // namespace
