/*
 * Turns raster pixels into 16-bit working images through a tone table and shares them between
 * users by file path. Joining an entry makes its image or reuses the one present; when the last
 * listed use leaves, the slot is emptied for reuse. The entries are guarded by the cache's lock,
 * while blocks that callers hold beyond it are counted in one process-wide table, which decides
 * whether an entry or the last borrower frees a block. The table must have loaded as valid before
 * an image can be made. Large pictures are split among helper threads, and the calling thread
 * waits for them before it returns.
 */
#include "ImageCache.h"

#include "ImageProperties.h"

#include <string.h>

#include <algorithm>
#include <map>

// ---------------------------------------------------------------------------
// CWorkerList

CWorkerList::CWorkerList() { InitializeCriticalSection(&m_Lock); }

CWorkerList::~CWorkerList() {
    EnterCriticalSection(&m_Lock);
    // The list is emptied under the lock but waited for outside it, so a worker that calls Count
    // or Prune on its way out is not blocked by this thread. All workers are asked to stop before
    // the first wait, so they wind down side by side.
    std::vector<Entry> entries;
    entries.swap(m_Entries);
    LeaveCriticalSection(&m_Lock);
    for (Entry& e : entries)
        if (e.Worker) e.Worker->RequestStop();
    // A thread still running would use what its owner frees next.
    for (Entry& e : entries) {
        if (!e.Thread) continue;
        WaitForSingleObject(e.Thread, kStopWaitMs);
        CloseHandle(e.Thread);
    }
    DeleteCriticalSection(&m_Lock);
}

void CWorkerList::Add(HANDLE thread, CWorkerThread* worker) {
    EnterCriticalSection(&m_Lock);
    m_Entries.push_back(Entry{thread, worker});
    LeaveCriticalSection(&m_Lock);
}

// Polls each thread with a zero timeout, so it does not block on a running one. Only the handle is
// closed; the worker object is not deleted. An entry without a thread handle stays in the list and
// is counted.
int CWorkerList::Prune() {
    EnterCriticalSection(&m_Lock);
    for (size_t i = 0; i < m_Entries.size();) {
        HANDLE t = m_Entries[i].Thread;
        if (t && WaitForSingleObject(t, 0) == WAIT_OBJECT_0) {
            CloseHandle(t);
            // The next entry moves into place i, so i advances only when nothing was erased.
            m_Entries.erase(m_Entries.begin() + (ptrdiff_t)i);
        } else {
            ++i;
        }
    }
    int n = (int)m_Entries.size();
    LeaveCriticalSection(&m_Lock);
    return n;
}

// Threads that have ended still count until Prune has removed them.
int CWorkerList::Count() {
    EnterCriticalSection(&m_Lock);
    int n = (int)m_Entries.size();
    LeaveCriticalSection(&m_Lock);
    return n;
}

// ---------------------------------------------------------------------------
// CImageCache

namespace {

// Holds a critical section for the length of a scope, so the many early returns below all release
// it. Copying is barred because a second destructor would leave the section twice.
class Locked {
public:
    explicit Locked(CRITICAL_SECTION* cs) : m_Cs(cs) { EnterCriticalSection(m_Cs); }
    ~Locked() { LeaveCriticalSection(m_Cs); }
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;

private:
    CRITICAL_SECTION* m_Cs;
};

void CopyPath(char* to, const char* from) {
    // The target must hold MAX_PATH bytes. strncpy writes no terminator when the source fills the
    // space, hence the explicit zero in the last byte. A null source gives an empty path.
    strncpy(to, from ? from : "", MAX_PATH - 1);
    to[MAX_PATH - 1] = 0;
}

// The borrowed working images: per block the references of its borrowers
// and whether an entry still holds it. A block that no entry holds is freed
// by its last borrower. One table for every cache, under a lock of its own
// (taken after a cache's lock, never before it), so that a borrower can give
// a block back after its cache ended.
class BorrowTable {
public:
    // A function-local static is constructed once even when several threads get here first, so the
    // lock exists before anyone uses it.
    static BorrowTable& Get() {
        static BorrowTable table;
        return table;
    }
    void Borrow(KROHBLK block) {
        Locked lock(&m_Lock);
        // The first borrow creates the record and later ones raise its count. The caller still has
        // the block in an entry and holds the cache's lock, so Held is true here.
        Ref& r = m_Refs[block];
        ++r.Borrowers;
        r.Held = true;
    }
    // The entry lets go of the block: freed now unless it is borrowed.
    void Drop(KROHBLK block) {
        if (!block) return;
        {
            Locked lock(&m_Lock);
            auto it = m_Refs.find(block);
            if (it != m_Refs.end() && it->second.Borrowers > 0) {
                // The borrowers still read the block, so it is only marked as let go. The Return
                // that brings the count to zero then frees it.
                it->second.Held = false;
                return;
            }
            if (it != m_Refs.end()) m_Refs.erase(it);
        }
        // Reached with nobody borrowing the block. The heap call is made after the table's lock is
        // released, as in Return.
        kroHeapFree(0, block);
    }
    int Retain(KROHBLK block) {
        Locked lock(&m_Lock);
        // Looked up with find, since operator[] would insert a record for an unknown block. Only a
        // block that already has a borrower can gain another one here.
        auto it = m_Refs.find(block);
        if (!block || it == m_Refs.end() || it->second.Borrowers <= 0) return 0;
        ++it->second.Borrowers;
        return 1;
    }
    int Return(KROHBLK block) {
        bool free = false;
        {
            Locked lock(&m_Lock);
            auto it = m_Refs.find(block);
            if (!block || it == m_Refs.end() || it->second.Borrowers <= 0) return 0;
            if (--it->second.Borrowers == 0) {
                // Example: an entry drops a block with two borrowers, so Held is false. The first
                // Return leaves a count of 1 and frees nothing; the second reaches 0, removes the
                // record and frees the block. Had the entry still held it, only the record would
                // go.
                free = !it->second.Held;
                m_Refs.erase(it);
            }
        }
        if (free) kroHeapFree(0, block);
        return 1;
    }
    int Count(KROHBLK block) {
        Locked lock(&m_Lock);
        auto it = m_Refs.find(block);
        return it == m_Refs.end() ? 0 : it->second.Borrowers;
    }

private:
    struct Ref {
        int Borrowers = 0;
        bool Held = true;
    };
    BorrowTable() { InitializeCriticalSection(&m_Lock); }
    ~BorrowTable() { DeleteCriticalSection(&m_Lock); }
    CRITICAL_SECTION m_Lock;
    std::map<KROHBLK, Ref> m_Refs;
};

}  // namespace

// A table that cannot be loaded does not make construction fail: the object exists, its status
// tells the reason, and MakeWorkImage returns 0. The null table pointer set here is what makes
// LoadLut allocate one.
CImageCache::CImageCache(void* owner, const char* lutPath)
    : m_Owner(owner), m_Loaded(false), m_LutStatus(LUT_NOT_LOADED), m_Workers(nullptr) {
    InitializeCriticalSection(&m_Lock);
    m_Lut.Table = nullptr;
    m_Lut.Mask = 0xFFFF;
    m_Lut.Size = kLutEntries;
    m_Lut.OwnsTable = false;
    LoadLut(lutPath ? lutPath : DefaultLutPath().c_str());
    m_Workers = new CWorkerList();
}

CImageCache::~CImageCache() {
    delete m_Workers;   // stops the workers first: they may still use the entries
    m_Workers = nullptr;
    // Takes m_Lock, so it has to run before that lock is deleted. Blocks still borrowed are only
    // let go here and live on until they are returned.
    FreeAllWorkImages();
    DeleteCriticalSection(&m_Lock);
    if (m_Lut.OwnsTable) delete[] m_Lut.Table;
    m_Lut.Table = nullptr;
}

std::string CImageCache::DefaultLutPath() {
    char exe[MAX_PATH];
    DWORD n = GetModuleFileNameA(nullptr, exe, MAX_PATH);
    // Zero means the call failed, and a length of MAX_PATH means the name was cut off. Both fall
    // back to the bare file name, which is then looked up relative to the current directory.
    if (n == 0 || n >= MAX_PATH) return "Lut.bin";
    std::string path(exe, n);
    size_t slash = path.find_last_of("\\/");
    // The separator is kept: "C:\App\Prog.exe" has its last one at index 6, so the first 7
    // characters plus the name give "C:\App\Lut.bin".
    return (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + "Lut.bin";
}

bool CImageCache::LoadLut(const char* path) {
    if (!m_Lut.Table) {
        m_Lut.Table = new uint16_t[kLutEntries];
        m_Lut.OwnsTable = true;
    }
    memset(m_Lut.Table, 0, sizeof(uint16_t) * kLutEntries);
    m_Loaded = true;
    // Set before the file is opened, so the early return below already leaves the right reason
    // behind. The later checks overwrite it.
    m_LutStatus = LUT_MISSING;
    HANDLE f = path && path[0] ? CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                             FILE_ATTRIBUTE_NORMAL, nullptr)
                               : INVALID_HANDLE_VALUE;
    if (f == INVALID_HANDLE_VALUE) return false;
    std::vector<uint8_t> bytes(kLutBytes);
    DWORD total = 0;
    // ReadFile may deliver less than asked for, so reading goes on until the table is full. A
    // successful read of 0 bytes is the end of the file. Bytes beyond the 131072 are not looked
    // at.
    while (total < (DWORD)kLutBytes) {
        DWORD got = 0;
        if (!ReadFile(f, bytes.data() + total, (DWORD)kLutBytes - total, &got, nullptr) || got == 0) break;
        total += got;
    }
    CloseHandle(f);
    if (total < (DWORD)kLutBytes) {
        m_LutStatus = LUT_SHORT;
        return false;
    }
    // Low byte first: the bytes 0x34, 0x12 become 0x1234, whatever the machine's own byte order.
    for (int i = 0; i < kLutEntries; ++i) m_Lut.Table[i] = (uint16_t)(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    // A tone table rises with the sample value; anything else is not one.
    for (int i = 1; i < kLutEntries; ++i)
        if ((int16_t)m_Lut.Table[i] < (int16_t)m_Lut.Table[i - 1]) {
            // Compared as signed values: 0xFFFF followed by 0x0000 is -1 followed by 0 and counts
            // as rising. Equal neighbours pass too. The values stay in the table, but the status
            // keeps MakeWorkImage from using them.
            m_LutStatus = LUT_DAMAGED;
            return false;
        }
    // A table of one repeated value passes the loop above, as it never falls, and is turned down
    // here.
    if ((int16_t)m_Lut.Table[kLutEntries - 1] <= (int16_t)m_Lut.Table[0]) {
        m_LutStatus = LUT_DAMAGED;
        return false;
    }
    m_LutStatus = LUT_OK;
    return true;
}

namespace {

// One band of rows of tiles of a working image, made on the calling thread
// or on a helper of MakeWorkImage.
struct WorkBand {
    KROOBJ Raster;
    KroRect Bounds;
    int32_t ReadBits;
    int32_t FirstRow, EndRow;       // rows of tiles
    int16_t* Work;
    const int16_t* Table;
    const int16_t* Table8;
    volatile LONG* Stop;            // set: give up
    volatile LONG* RowsDone;        // rows of tiles finished, all bands
    bool Ok;
};

// The rows of tiles of the band: read through the raster, looked up in the table.
bool MakeBandRow(WorkBand& band, int32_t row, std::vector<uint8_t>& tile) {
    const KroRect& b = band.Bounds;
    const int32_t w = b.Right - b.Left;
    // Bytes per row of a full tile: 768 for 24 bits, 1536 for 48. Narrower tiles at the right edge
    // keep this stride, so one buffer fits every tile.
    const int32_t tileStride = band.ReadBits / 8 * CImageCache::kTileSize;
    const int32_t top = b.Top + row * CImageCache::kTileSize;
    const int32_t bottom = std::min(top + (int32_t)CImageCache::kTileSize, b.Bottom);
    for (int32_t left = b.Left; left < b.Right; left += CImageCache::kTileSize) {
        const int32_t right = std::min(left + (int32_t)CImageCache::kTileSize, b.Right);
        PixelBufferDesc d = {1, tile.data(), left, top, right, bottom, band.ReadBits, tileStride};
        if (!KroCall(band.Raster, KRO_RASTER_READ, (intptr_t)&d)) return false;
        for (int32_t y = top; y < bottom; ++y) {
            const uint8_t* src = tile.data() + (size_t)(y - top) * tileStride;
            // Three values per pixel, counted from the corner of the bounds, which need not be
            // 0,0. In a picture 600 wide, the tile starting at column 256 writes its row 1 from (1
            // x 600 + 256) x 3 = 2568.
            int16_t* out = band.Work + ((size_t)(y - b.Top) * w + (left - b.Left)) * 3;
            const int32_t n = right - left;
            if (band.ReadBits == 24) {
                for (int32_t x = 0; x < n; ++x, src += 3, out += 3) {
                    // The tile holds blue, green, red while the working image holds red, green,
                    // blue, so the samples are taken in reverse order. The 48-bit branch does the
                    // same.
                    out[0] = band.Table8[src[2]];
                    out[1] = band.Table8[src[1]];
                    out[2] = band.Table8[src[0]];
                }
            } else {
                const uint16_t* s16 = reinterpret_cast<const uint16_t*>(src);
                for (int32_t x = 0; x < n; ++x, s16 += 3, out += 3) {
                    out[0] = band.Table[s16[2]];
                    out[1] = band.Table[s16[1]];
                    out[2] = band.Table[s16[0]];
                }
            }
        }
    }
    return true;
}

DWORD WINAPI MakeBandThread(void* param) {
    WorkBand* band = static_cast<WorkBand*>(param);
    std::vector<uint8_t> tile;
    // An exception that left a thread function would end the whole process, so a failed allocation
    // becomes a failed band instead.
    try {
        tile.resize((size_t)band->ReadBits / 8 * CImageCache::kTileSize * CImageCache::kTileSize);
    } catch (...) {
        band->Ok = false;
        return 1;
    }
    band->Ok = true;
    for (int32_t row = band->FirstRow; row < band->EndRow && band->Ok; ++row) {
        // The stop flag is looked at before each row of tiles, so a cancelled helper finishes at
        // most the row it is in. Ok is the band's result, read by MakeWorkImage after the wait.
        if (*band->Stop || !MakeBandRow(*band, row, tile)) band->Ok = false;
        else InterlockedIncrement(band->RowsDone);
    }
    return 0;
}

}  // namespace

KROHBLK CImageCache::MakeWorkImage(KROOBJ raster, const DevelopProgress* progress) const {
    if (!IsLutValid() || !raster) return 0;
    KroRect b = {0, 0, 0, 0};
    if (!KroCall(raster, KRO_RASTER_GET_BOUNDS, (intptr_t)&b)) return 0;
    const int32_t w = b.Right - b.Left, h = b.Bottom - b.Top;
    const int32_t bits = (int32_t)KroCall(raster, KRO_RASTER_GET_BIT_DEPTH);
    if (w <= 0 || h <= 0 || bits <= 0) return 0;
    // Six bytes per pixel, multiplied in 64 bits so that the size cannot wrap before the check.
    // 20000 x 17000 needs 2,040,000,000 bytes and passes; 20000 x 18000 needs 2,160,000,000 and is
    // refused.
    const uint64_t bytes = (uint64_t)w * (uint64_t)h * 6u;
    if (bytes > 0x7FFFFFFFu) return 0;
    // 24-bit rasters are read as they are, every other depth as 48 bits
    // (8-bit values widened by 257, grey repeated).
    const int32_t readBits = bits == 24 ? 24 : 48;
    std::vector<uint8_t> tile;
    try {
        tile.resize((size_t)readBits / 8 * kTileSize * kTileSize);
    } catch (...) {
        return 0;
    }
    KROHBLK block = kroHeapAlloc(0, (uint32_t)bytes, 0);
    int16_t* work = block ? static_cast<int16_t*>(kroHeapLock(0, block, 0)) : nullptr;
    if (!work) {
        if (block) kroHeapFree(0, block);
        return 0;
    }
    const int16_t* table = reinterpret_cast<const int16_t*>(m_Lut.Table);
    int16_t table8[256];
    // Multiplying by 257 repeats the byte in both halves, spreading 0..255 over the full range:
    // 128 reads entry 32896 and 255 reads entry 65535.
    for (int v = 0; v < 256; ++v) table8[v] = table[v * 257];

    // Rounded up so that a partial last row counts. A height of 1792 gives 7 rows and stays on one
    // thread; 1793 gives 8 and may be shared out.
    const int32_t rows = (h + kTileSize - 1) / kTileSize;
    volatile LONG stop = 0, rowsDone = 0;
    // A camera-sized picture is shared out in bands of rows of tiles among
    // helper threads (the raster is only read, every band writes rows of its
    // own); this thread makes the first band and alone reports progress and
    // asks for the cancel. Smaller pictures are made here alone.
    SYSTEM_INFO si;
    GetSystemInfo(&si);
    int32_t bands = rows >= kParallelRows ? std::min<int32_t>(kMaxBands, (int32_t)si.dwNumberOfProcessors) : 1;
    if (bands < 1) bands = 1;
    // Sized once before any thread starts, because each helper gets a pointer to its element and
    // the vector must not move.
    std::vector<WorkBand> band((size_t)bands);
    std::vector<HANDLE> helpers;
    std::vector<int32_t> inlineBands;   // no thread for them: made here after the first
    for (int32_t i = 0; i < bands; ++i) {
        WorkBand& d = band[(size_t)i];
        // Each band ends where the next begins, so no row is missed or done twice. Ten rows in
        // four bands give 0-2, 2-5, 5-7 and 7-10, the end not included.
        d = WorkBand{raster, b, readBits, rows * i / bands, rows * (i + 1) / bands, work, table, table8,
                     &stop, &rowsDone, true};
        if (i == 0) continue;
        HANDLE t = CreateThread(nullptr, 0, MakeBandThread, &d, 0, nullptr);
        if (t) helpers.push_back(t);
        else inlineBands.push_back(i);
    }
    bool ok = true;
    auto report = [&]() {
        if (progress)
            ReportDevelopProgress(progress, progress->From + (int32_t)((int64_t)(progress->To - progress->From) *
                                                                        rowsDone / rows));
    };
    // Band 0 goes first, then the bands whose thread could not be created, so a failed
    // CreateThread costs speed but no rows.
    inlineBands.insert(inlineBands.begin(), 0);
    for (int32_t i : inlineBands) {
        for (int32_t row = band[(size_t)i].FirstRow; row < band[(size_t)i].EndRow && ok; ++row) {
            if (!MakeBandRow(band[(size_t)i], row, tile)) {
                ok = false;
                break;
            }
            InterlockedIncrement(&rowsDone);
            // The row number is that of the whole picture, not of the band, so an inline band
            // starting at row 5 asks right after its first row.
            if (row % 5 == 0 && IsDevelopCancelled(progress)) {
                ok = false;
                break;
            }
            report();
        }
    }
    // After a failure here the helpers are told to stop but still waited for below: they write
    // into the block and read the tables on this stack.
    if (!ok) InterlockedExchange(&stop, 1);
    // The helpers' bands, with the cancel asked and the progress moved meanwhile.
    while (!helpers.empty()) {
        // Returns early only when all helpers have ended. Each 10 ms timeout is used to ask for
        // the cancel and to report the rows finished meanwhile.
        DWORD r = WaitForMultipleObjects((DWORD)helpers.size(), helpers.data(), TRUE, 10);
        if (r != WAIT_TIMEOUT) break;
        if (ok && IsDevelopCancelled(progress)) {
            ok = false;
            InterlockedExchange(&stop, 1);
        }
        if (ok) report();
    }
    for (HANDLE t : helpers) CloseHandle(t);
    for (int32_t i = 1; i < bands; ++i)
        if (!band[(size_t)i].Ok) ok = false;   // (an inline band's flag stays set: ok tells)
    // Helpers may have finished rows after the last report, so the end value is sent once more. A
    // single band has already reported its last row.
    if (ok && bands > 1) report();
    kroHeapUnlock(0, block, 1);
    if (!ok) {
        kroHeapFree(0, block);
        return 0;
    }
    return block;
}

// The pointer leads into m_Entries, so it is good only while the lock is held and until the array
// grows. Freed slots have an empty path and are not matched.
ImageCacheEntry* CImageCache::FindEntry(const char* path) {
    if (!path || !path[0]) return nullptr;
    for (ImageCacheEntry& e : m_Entries)
        if (e.Path[0] && strcmp(e.Path, path) == 0) return &e;
    return nullptr;
}

void CImageCache::FreeWorkImage(ImageCacheEntry& e) {
    BorrowTable::Get().Drop(e.WorkImage);
    e.WorkImage = 0;
}

bool CImageCache::Fill(ImageCacheEntry& e, KROOBJ image) {
    if (CImageObject::IsRaw(image)) {
        // Raw pictures are developed, never cached: only their displayed size is kept.
        int32_t w = 0, h = 0;
        if (!CImageObject::GetWidth(image, &w, 1) || !CImageObject::GetHeight(image, &h, 1)) {
            KroSize size = {0, 0};
            KroCall(image, KRO_IMAGE_GET_INFO, (intptr_t)&size);
            int degrees = 0;
            CImageObject::GetOrientation(image, &degrees);
            // A quarter turn exchanges the sides: a picture stored as 6000 x 4000 and turned by 90
            // degrees is kept as 4000 x 6000.
            const bool swap = degrees == 90 || degrees == 270;
            w = swap ? size.Height : size.Width;
            h = swap ? size.Width : size.Height;
        }
        e.Bounds = KroRect{0, 0, w, h};
        return true;
    }
    KROOBJ layer = (KROOBJ)KroCall(image, KRO_IMAGE_GET_LAYER, 1);
    if (!layer) return false;
    KroRect b = {0, 0, 0, 0};
    if (!KroCall(layer, KRO_RASTER_GET_BOUNDS, (intptr_t)&b)) return false;
    KROHBLK work = MakeWorkImage(layer, nullptr);
    if (!work) return false;
    // The old image is let go only once the new one exists, so a failure above leaves the entry as
    // it was.
    FreeWorkImage(e);
    e.WorkImage = work;
    e.Bounds = b;
    return true;
}

// The working image is made while the lock is held, so other calls on the entries wait for it.
// MakeWorkImage followed by AddUserWithWorkImage keeps that time outside the lock.
int CImageCache::AddUser(const char* path, KROOBJ image, void* user) {
    if (!path || !path[0] || !image) return 0;
    Locked lock(&m_Lock);
    ImageCacheEntry* e = FindEntry(path);
    if (!e) {
        ImageCacheEntry fresh;
        CopyPath(fresh.Path, path);
        fresh.WorkImage = 0;
        fresh.Bounds = KroRect{0, 0, 0, 0};
        fresh.PendingRotation = 0;
        // Filled before it is stored, so a failure leaves no half-made entry in the array.
        if (!Fill(fresh, image)) return 0;
        fresh.Users.push_back(user);
        // A freed slot is used again before the array grows.
        for (ImageCacheEntry& slot : m_Entries)
            if (!slot.Path[0]) {
                // Nothing is lost by overwriting: the places that empty a path also free the
                // slot's working image.
                slot = fresh;
                return 1;
            }
        m_Entries.push_back(fresh);
        return 1;
    }
    // An entry has no working image after RemoveUser without a user, or when it stands for a raw
    // picture. For the latter, Fill runs at each join and just works out the size again.
    if (!e->WorkImage && !Fill(*e, image)) return 0;
    e->Users.push_back(user);
    return 1;
}

int CImageCache::AddUserWithWorkImage(const char* path, KROHBLK work, const KroRect& bounds, void* user) {
    if (!work) return 0;
    if (!path || !path[0] || bounds.Right <= bounds.Left || bounds.Bottom <= bounds.Top) {
        kroHeapFree(0, work);
        return 0;
    }
    Locked lock(&m_Lock);
    ImageCacheEntry* e = FindEntry(path);
    if (e && e->WorkImage) {
        // Another user made the entry's first: that one is shared.
        kroHeapFree(0, work);
        e->Users.push_back(user);
        return 1;
    }
    // The entry exists but its image was dropped, so its users stay and the block handed in
    // becomes the shared one.
    if (e) {
        e->WorkImage = work;
        e->Bounds = bounds;
        e->Users.push_back(user);
        return 1;
    }
    ImageCacheEntry fresh;
    CopyPath(fresh.Path, path);
    fresh.WorkImage = work;
    fresh.Bounds = bounds;
    fresh.PendingRotation = 0;
    fresh.Users.push_back(user);
    for (ImageCacheEntry& slot : m_Entries)
        if (!slot.Path[0]) {
            slot = fresh;
            return 1;
        }
    m_Entries.push_back(fresh);
    return 1;
}

void CImageCache::RemoveUser(const char* path, void* user) {
    Locked lock(&m_Lock);
    ImageCacheEntry* e = FindEntry(path);
    if (!e) return;
    // The entry and its list of users stay; only the image goes.
    if (!user) {
        e->PendingRotation = 0;
        FreeWorkImage(*e);
        return;
    }
    auto it = std::find(e->Users.begin(), e->Users.end(), user);
    if (it == e->Users.end()) return;
    // One listing is removed per call, so a user that joined twice must leave twice before the
    // entry can be emptied.
    e->Users.erase(it);
    if (!e->Users.empty()) return;
    FreeWorkImage(*e);
    e->Bounds = KroRect{0, 0, 0, 0};
    // The empty path marks the slot as free. The element stays in the array, so the indices that
    // Find gave for other entries remain right.
    e->Path[0] = 0;
    e->PendingRotation = 0;
}

int CImageCache::Find(const char* path) {
    Locked lock(&m_Lock);
    ImageCacheEntry* e = FindEntry(path);
    return e ? (int)(e - m_Entries.data()) + 1 : -1;
}

KROHBLK CImageCache::GetWorkImage(const char* path, KroRect* bounds, int32_t* pendingRotation) {
    Locked lock(&m_Lock);
    ImageCacheEntry* e = FindEntry(path);
    if (!e) return 0;
    // Written even when the entry has no working image: for a raw picture the result is 0 but the
    // bounds hold its displayed size.
    if (bounds) *bounds = e->Bounds;
    if (pendingRotation) *pendingRotation = e->PendingRotation;
    return e->WorkImage;
}

KROHBLK CImageCache::BorrowWorkImage(const char* path, KroRect* bounds, int32_t* pendingRotation) {
    Locked lock(&m_Lock);
    ImageCacheEntry* e = FindEntry(path);
    if (!e || !e->WorkImage) return 0;
    // Counted while the cache's lock is still held, so the entry cannot drop the block between
    // finding it and borrowing it.
    BorrowTable::Get().Borrow(e->WorkImage);
    if (bounds) *bounds = e->Bounds;
    if (pendingRotation) *pendingRotation = e->PendingRotation;
    return e->WorkImage;
}

int CImageCache::ReturnWorkImage(KROHBLK block) { return BorrowTable::Get().Return(block); }

int CImageCache::RetainWorkImage(KROHBLK block) { return BorrowTable::Get().Retain(block); }

int CImageCache::BorrowCount(KROHBLK block) { return BorrowTable::Get().Count(block); }

KROHBLK CImageCache::GetWorkImageCopy(const char* path, KroRect* bounds, int32_t* pendingRotation) {
    Locked lock(&m_Lock);
    ImageCacheEntry* e = FindEntry(path);
    if (!e || !e->WorkImage) return 0;
    const int32_t size = kroHeapSize(0, e->WorkImage);
    if (size <= 0) return 0;
    KROHBLK copy = kroHeapAlloc(0, (uint32_t)size, 0);
    void* to = copy ? kroHeapLock(0, copy, 0) : nullptr;
    const void* from = to ? kroHeapLock(0, e->WorkImage, 0) : nullptr;
    if (!from) {
        if (copy) kroHeapFree(0, copy);
        return 0;
    }
    // Copied under the lock, so the entry's image cannot be replaced or freed halfway through.
    memcpy(to, from, (size_t)size);
    kroHeapUnlock(0, e->WorkImage, 0);
    kroHeapUnlock(0, copy, 1);
    if (bounds) *bounds = e->Bounds;
    if (pendingRotation) *pendingRotation = e->PendingRotation;
    return copy;
}

void CImageCache::AddPendingRotation(const char* path, int32_t degrees) {
    Locked lock(&m_Lock);
    // Turns add up and are not reduced: 90 and then 270 are handed out as 360. An unknown path is
    // ignored.
    if (ImageCacheEntry* e = FindEntry(path)) e->PendingRotation += degrees;
}

int CImageCache::ReplaceWorkImage(const char* path, KROOBJ image, const DevelopProgress* progress) {
    if (!image) return 0;
    KROOBJ layer = (KROOBJ)KroCall(image, KRO_IMAGE_GET_LAYER, 1);
    KroRect b = {0, 0, 0, 0};
    if (!layer || !KroCall(layer, KRO_RASTER_GET_BOUNDS, (intptr_t)&b)) return 0;
    // The new working image is made outside the lock: other users go on meanwhile.
    KROHBLK work = MakeWorkImage(layer, progress);
    if (!work) return 0;
    Locked lock(&m_Lock);
    // Looked up only now, as the entry may have been emptied or moved while the image was being
    // made. Without an entry the new block has no holder and is freed.
    ImageCacheEntry* e = FindEntry(path);
    if (!e) {
        kroHeapFree(0, work);
        return 0;
    }
    // Whoever borrowed the old block goes on reading it; only new requests see the new one.
    FreeWorkImage(*e);
    e->WorkImage = work;
    e->Bounds = b;
    e->PendingRotation = 0;
    return 1;
}

void CImageCache::RenamePath(const char* oldPath, const char* newPath) {
    // An empty name would mark the slot as free while it still has users and an image, so it is
    // refused.
    if (!newPath || !newPath[0]) return;
    Locked lock(&m_Lock);
    if (ImageCacheEntry* e = FindEntry(oldPath)) CopyPath(e->Path, newPath);
}

void CImageCache::FreeAllWorkImages() {
    Locked lock(&m_Lock);
    // The slots are emptied but not removed, so later entries use them again.
    for (ImageCacheEntry& e : m_Entries) {
        FreeWorkImage(e);
        e.Path[0] = 0;
        e.Users.clear();
        e.PendingRotation = 0;
        e.Bounds = KroRect{0, 0, 0, 0};
    }
}

int CImageCache::UserCount(const char* path) {
    Locked lock(&m_Lock);
    ImageCacheEntry* e = FindEntry(path);
    // Counts listings, not different users: a window that joined twice counts as 2.
    return e ? (int)e->Users.size() : 0;
}
