// The preview-window manager's command queue: requests that must not run
// inside the handler that raises them (closing a window, quitting, rotating
// a file, a white-balance choice) wait here and are carried out one per tick.
// Consecutive requests of one file collapse at pop time.
#pragma once
#include <windows.h>
#include <stdint.h>
#include <vector>

class CPreviewWindow;

enum PreviewCommandCode : int32_t {
    PREVIEW_CMD_SET_WHITE_BALANCE = 3,
    PREVIEW_CMD_ROTATE = 4,
    PREVIEW_CMD_CLOSE = 5,
    PREVIEW_CMD_QUIT = 6
};

struct PreviewCommand {
    char            Path[MAX_PATH];  // empty for close and quit
    int32_t         Arg;             // white-balance index
    int32_t         Angle;           // rotation in degrees
    CPreviewWindow* Target;          // window to close
    int32_t         Command;         // PreviewCommandCode
};

class CPreviewCommandQueue {
public:
    CPreviewCommandQueue();
    ~CPreviewCommandQueue();
    CPreviewCommandQueue(const CPreviewCommandQueue&) = delete;
    CPreviewCommandQueue& operator=(const CPreviewCommandQueue&) = delete;

    // Appends a copy of the record.
    void Push(const PreviewCommand& record);
    int IsEmpty();
    int IsPaused() const { return m_Paused; }
    // Nothing resumes a paused queue.
    void Pause() { m_Paused = 1; }
    // Tidies the head (collapse of close requests, merge of others), then
    // copies it out and removes it: 1, or 0 when the queue is empty.
    int Pop(PreviewCommand* out);
    int GetCount();

private:
    void CollapseCloses();
    void MergeIntoHead();

    std::vector<PreviewCommand> m_Records;
    CRITICAL_SECTION m_Lock;
    int m_Paused;
};
