// The shared image cache: the main window's store of 16-bit working images
// of ordinary (JPEG, TIFF) pictures, keyed by file path, so that every
// preview window showing a file and the print path reuse one decoded working
// image. It owns the tone table "Lut.bin" that turns raster samples into
// working values, and a list of worker threads it stops when it ends.
//
// "Lut.bin": 65536 little-endian 16-bit entries (131072 bytes) beside the
// program, made at build time by imagemodel/tools/lutgen. Entry i is the
// signed working value (linear, 4096 = 1.0) of the 16-bit sample value i; an
// 8-bit sample v reads entry v x 257. With it an ordinary sRGB picture comes
// out of the processing library's neutral pipeline with its tones kept. A
// missing, short or damaged table is not replaced by anything: the cache
// then makes no working images at all (AddUser and MakeWorkImage fail), and
// IsLutValid says why.
#pragma once
#include "AdjustSettings.h"
#include "ImageObject.h"

#include <stdint.h>
#include <windows.h>

#include <string>
#include <vector>

// A worker thread that the cache stops when it ends.
class CWorkerThread {
public:
    CWorkerThread() : m_Stop(0) {}
    virtual ~CWorkerThread() {}
    void RequestStop() { InterlockedExchange(&m_Stop, 1); }
    bool StopRequested() const { return m_Stop != 0; }

private:
    volatile LONG m_Stop;
};

// Threads and their worker objects, under a critical section of their own.
// The destructor asks every worker to stop, waits for its thread (at most
// kStopWaitMs each) and closes the handles; the worker objects stay their
// owners'.
class CWorkerList {
public:
    enum { kStopWaitMs = 10000 };
    CWorkerList();
    ~CWorkerList();
    CWorkerList(const CWorkerList&) = delete;
    CWorkerList& operator=(const CWorkerList&) = delete;

    // The list takes the thread handle over.
    void Add(HANDLE thread, CWorkerThread* worker);
    // Closes the handles of threads that have ended; returns how many are left.
    int Prune();
    int Count();

private:
    struct Entry {
        HANDLE Thread;
        CWorkerThread* Worker;
    };
    CRITICAL_SECTION m_Lock;
    std::vector<Entry> m_Entries;
};

struct ImageCacheLut {
    uint16_t* Table;   // 65536 entries, or null
    uint32_t Mask;     // 0xFFFF
    uint32_t Size;     // 65536
    bool OwnsTable;
};

struct ImageCacheEntry {
    char Path[MAX_PATH];          // empty for a freed slot
    KROHBLK WorkImage;            // the 16-bit working image, or 0
    KroRect Bounds;               // of the picture
    std::vector<void*> Users;     // the windows that use the entry (a user may be listed more than once)
    int32_t PendingRotation;      // degrees the file was turned on disk since the working image was made
};

// Why the table is or is not usable.
enum LutStatus {
    LUT_NOT_LOADED = 0,
    LUT_OK,
    LUT_MISSING,     // the file cannot be opened
    LUT_SHORT,       // fewer than 131072 bytes
    LUT_DAMAGED      // the values fall somewhere: not a tone table
};

class CImageCache {
public:
    enum { kLutEntries = 65536, kLutBytes = 131072, kTileSize = 256 };
    // From this many rows of tiles on, MakeWorkImage shares the rows out
    // among up to kMaxBands threads.
    enum { kParallelRows = 8, kMaxBands = 4 };

    // lutPath null: "Lut.bin" in the program's folder.
    explicit CImageCache(void* owner, const char* lutPath = nullptr);
    ~CImageCache();
    CImageCache(const CImageCache&) = delete;
    CImageCache& operator=(const CImageCache&) = delete;

    // Reads the table (read access, existing file, others may read it too):
    // 131072 bytes, value i to entry i. Sets the loaded flag in any case;
    // true when the table is usable.
    bool LoadLut(const char* path);
    bool IsLutLoaded() const { return m_Loaded; }
    bool IsLutValid() const { return m_LutStatus == LUT_OK; }
    LutStatus GetLutStatus() const { return m_LutStatus; }
    const ImageCacheLut& GetLut() const { return m_Lut; }
    // The program folder's "Lut.bin".
    static std::string DefaultLutPath();

    // The working image of a raster's pixels: width x height x R, G, B
    // signed 16-bit working values, read in 256 x 256 tiles through the
    // table; a new heap block, or 0 (no table, no raster, allocation, read
    // failure, or cancel). Progress runs From..To by rows of tiles; Cancel is
    // asked after rows of tiles 0, 5, 10, ... (a picture of kParallelRows
    // rows of tiles or more is made in bands on several threads: progress
    // and cancel then come from the calling thread, every 10 ms while it
    // waits for the others). Either is called on the calling thread only.
    KROHBLK MakeWorkImage(KROOBJ raster, const DevelopProgress* progress) const;

    // Joins the entry of path with user (one more use). A new entry, or one
    // without working image, is filled: a K7R image gets none and the bounds
    // of its displayed (oriented) size, another image the working image of
    // its layer 1 and that raster's bounds. 1, or 0 (nothing added) when the
    // working image cannot be made.
    int AddUser(const char* path, KROOBJ image, void* user);
    // With a user: that use ends; the last one frees the working image and
    // empties the slot. Without a user: the working image is freed and the
    // pending rotation cleared, so that the next AddUser makes a fresh one.
    void RemoveUser(const char* path, void* user);
    // 1-based index of the entry whose path equals path exactly (case
    // matters), -1 when none.
    int Find(const char* path);
    // Joins the entry of path with user like AddUser, with a working image
    // the caller made (MakeWorkImage, for instance on a worker thread) and
    // the bounds it was made from; the block passes to the cache in every
    // case: it fills an entry without one, or is freed when the entry already
    // has a working image (that one stays). 1, or 0 (nothing added, the block
    // freed) without path or block.
    int AddUserWithWorkImage(const char* path, KROHBLK work, const KroRect& bounds, void* user);
    // The entry's working image, borrowed: valid until the entry's last user
    // leaves or it is replaced. 0 when there is none.
    KROHBLK GetWorkImage(const char* path, KroRect* bounds, int32_t* pendingRotation);
    // The entry's working image with a reference of the caller's: it stays
    // valid, unchanged, until the caller gives it back with ReturnWorkImage,
    // whatever happens to the entry meanwhile (its users leave, it is
    // replaced or dropped, the cache ends). 0 when there is none. A window
    // reads its pictures from it without a copy of its own.
    KROHBLK BorrowWorkImage(const char* path, KroRect* bounds, int32_t* pendingRotation);
    // Gives a borrowed working image back; the block is freed when no entry
    // holds it and nobody else borrowed it. 1, or 0 for a block that was not
    // borrowed (left alone). Needs no cache object: the borrowers may outlive it.
    static int ReturnWorkImage(KROHBLK block);
    // One more reference to a borrowed working image, for a worker that reads
    // it for longer than its borrower may keep it (given back with
    // ReturnWorkImage too). 1, or 0 for a block that is not borrowed.
    static int RetainWorkImage(KROHBLK block);
    // How many borrowed references the block has (tests).
    static int BorrowCount(KROHBLK block);
    // A copy of it that the caller frees.
    KROHBLK GetWorkImageCopy(const char* path, KroRect* bounds, int32_t* pendingRotation);
    void AddPendingRotation(const char* path, int32_t degrees);
    // After the file was saved anew: a working image from the image's layer
    // 1 replaces the old one, the pending rotation is cleared. 1 or 0 (the
    // old working image is kept then).
    int ReplaceWorkImage(const char* path, KROOBJ image, const DevelopProgress* progress);
    void RenamePath(const char* oldPath, const char* newPath);
    void FreeAllWorkImages();

    // How many users the entry of path has (0 without an entry).
    int UserCount(const char* path);
    void* GetOwner() const { return m_Owner; }
    CWorkerList& Workers() { return *m_Workers; }

private:
    ImageCacheEntry* FindEntry(const char* path);   // under the lock
    static void FreeWorkImage(ImageCacheEntry& e);
    bool Fill(ImageCacheEntry& e, KROOBJ image);

    void* m_Owner;
    std::vector<ImageCacheEntry> m_Entries;
    CRITICAL_SECTION m_Lock;
    ImageCacheLut m_Lut;
    bool m_Loaded;
    LutStatus m_LutStatus;
    CWorkerList* m_Workers;
};
