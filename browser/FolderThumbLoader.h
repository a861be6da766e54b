// Fills the thumbnail list with the image files of one folder (or a given set
// of files) and decodes their thumbnails on one worker thread, in list order,
// taking a cached thumbnail file from the cache index where one is valid.
//
// Messages go to the list's main window (CThumbList::GetMainWindow):
// WM_ITEMS_ADDED and WM_LOAD_STARTED are sent by Start, WM_FOLDER_LOADED by
// the watcher thread when the worker is done (or by Start when there is
// nothing to load), WM_THUMBNAIL_READY is posted by the worker with the cell
// index and a new image object that the receiver owns.
//
// The threads get a copy of what they work on and never touch the loader,
// the list or a window; Stop ends them through an event and removes their
// queued thumbnails, releasing the images. Every operation runs on the GUI
// thread that owns the main window.
#pragma once
#include <stdint.h>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>
#include <windows.h>

class CThumbList;
class CThumbCacheIndex;

class CFolderThumbLoader {
public:
    enum {
        ENTRY_CELL_MASK   = 0xFFFF,
        ENTRY_FROM_CACHE  = 0x10000,   // the entry is a cached thumbnail file
        RAW_DECODE_SIZE   = 390
    };

    // Neither is owned. The decode size follows the list's view mode:
    // 390 for mode 3, 260 for mode 2, 120 otherwise.
    CFolderThumbLoader(CThumbList* list, CThumbCacheIndex* cacheIndex);
    virtual ~CFolderThumbLoader();
    CFolderThumbLoader(const CFolderThumbLoader&) = delete;
    CFolderThumbLoader& operator=(const CFolderThumbLoader&) = delete;

    // Queues the folder's image files in enumeration order and starts; the
    // result of Start, or 0 when busy or the folder cannot be enumerated.
    int LoadFolder(const char* folder);
    // Queues one file (emptying the queue first when clearFirst is set); 1
    // when its extension is supported (a file already queued stays queued
    // once), else 0.
    int QueueFile(const char* path, int clearFirst);
    // Lists the queued files that the list does not show yet, sends
    // WM_ITEMS_ADDED, and starts decoding every cell not yet decoded, in list
    // order. 1 when the threads were started; 0 with nothing queued (after
    // sending WM_FOLDER_LOADED) or without a list.
    int Start();
    // Ends the threads (each finishes the thumbnail it is decoding) and
    // removes their queued WM_THUMBNAIL_READY messages, releasing the images.
    // No message of the stopped load reaches the main window afterwards.
    int Stop();
    // Pauses (1) or resumes (0) the worker between two files; 1 when a
    // worker is running, 0 when there is none.
    int SuspendWorkers(int suspend);
    // After a switch to view mode 2 or 3: decodes every listed file again at
    // 390 pixels, once. 1 when started, 0 when nothing is to be done.
    int RedecodeLarge();
    // Stops the loader and deletes it (null is harmless): the way to delete
    // a loader from a message handler. Called while Start
    // makes the list items, Start ends early and deletes it.
    static void DestroyLoader(CFolderThumbLoader* loader);

    // 1 for ".jpg", ".jpeg", ".k7r", ".tif" and ".tiff" (any case).
    static int IsSupportedImageFile(const char* path);

    int IsBusy() const;
    int GetDecodeSize() const { return m_DecodeSize; }
    // The queued files; after Start the listed files in list order.
    const std::vector<std::string>& GetFiles() const { return m_Files; }

    struct LoadJob;

private:
    void ClearFiles();
    int  StartThreads(bool announce);
    // Ends the threads; queued thumbnails are removed unless the worker had
    // got through every file and purgeFinished is false.
    void EndLoad(bool purgeFinished);
    void PurgeThumbnails(HWND target);

    std::vector<std::string>        m_Files;
    std::unordered_set<std::string> m_Queued;     // m_Files folded to lower case
    CThumbList*                     m_List;
    CThumbCacheIndex*               m_CacheIndex;
    int                             m_DecodeSize;
    std::shared_ptr<LoadJob>        m_Job;        // the running (or last) load
    HANDLE                          m_Worker = nullptr;
    HANDLE                          m_Watcher = nullptr;
    // Start lets messages sent from other threads through while it makes
    // the list items; what those handlers ask of the loader meanwhile:
    bool                            m_Listing = false;
    bool                            m_AbortListing = false;        // a Stop
    bool                            m_DeleteAfterListing = false;  // a DestroyLoader
};
