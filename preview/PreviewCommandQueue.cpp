/*
 * Keeps preview commands in arrival order in a vector guarded by a critical section, so threads
 * can push and pop at once. Push stores a copy at the end; Pop folds later matching records into
 * the head, hands it out and erases it. The folding helpers take no lock and read the front
 * record, so they rely on Pop holding the lock and having found a record.
 */
#include "PreviewCommandQueue.h"

#include <string.h>

namespace {

// Holds the critical section for its scope, so early returns release it too.
class QueueLock {
public:
    explicit QueueLock(CRITICAL_SECTION* cs) : m_Cs(cs) { EnterCriticalSection(m_Cs); }
    ~QueueLock() { LeaveCriticalSection(m_Cs); }
    QueueLock(const QueueLock&) = delete;
    QueueLock& operator=(const QueueLock&) = delete;

private:
    CRITICAL_SECTION* m_Cs;
};

bool SamePath(const PreviewCommand& a, const PreviewCommand& b) { return strcmp(a.Path, b.Path) == 0; }

}  // namespace

CPreviewCommandQueue::CPreviewCommandQueue() : m_Paused(0) { InitializeCriticalSection(&m_Lock); }

CPreviewCommandQueue::~CPreviewCommandQueue() { DeleteCriticalSection(&m_Lock); }

void CPreviewCommandQueue::Push(const PreviewCommand& record) {
    PreviewCommand copy = record;
    // SamePath uses strcmp, so the stored path must be terminated.
    copy.Path[MAX_PATH - 1] = 0;
    QueueLock guard(&m_Lock);
    m_Records.push_back(copy);
}

int CPreviewCommandQueue::IsEmpty() {
    QueueLock guard(&m_Lock);
    return m_Records.empty() ? 1 : 0;
}

int CPreviewCommandQueue::GetCount() {
    QueueLock guard(&m_Lock);
    return (int)m_Records.size();
}

int CPreviewCommandQueue::Pop(PreviewCommand* out) {
    QueueLock guard(&m_Lock);
    if (m_Records.empty()) return 0;
    if (m_Records.front().Command == PREVIEW_CMD_CLOSE) CollapseCloses();
    else MergeIntoHead();
    if (out) *out = m_Records.front();
    m_Records.erase(m_Records.begin());
    return 1;
}

void CPreviewCommandQueue::CollapseCloses() {
    const CPreviewWindow* target = m_Records.front().Target;
    // An erase moves the next record into slot i, so i advances only past kept records.
    for (size_t i = 1; i < m_Records.size();) {
        if (m_Records[i].Command == PREVIEW_CMD_CLOSE && m_Records[i].Target == target)
            m_Records.erase(m_Records.begin() + i);
        else
            ++i;
    }
}

void CPreviewCommandQueue::MergeIntoHead() {
    PreviewCommand& head = m_Records.front();
    for (size_t i = 1; i < m_Records.size();) {
        const PreviewCommand& later = m_Records[i];
        if (!SamePath(later, head)) {
            ++i;
            continue;
        }
        // Stopping here keeps one file's different commands in their order.
        if (later.Command != head.Command) break;
        if (head.Command == PREVIEW_CMD_SET_WHITE_BALANCE) {
            head.Arg = later.Arg;   // the last choice wins
        } else if (head.Command == PREVIEW_CMD_ROTATE) {
            // 270 and 90 give 0; -90 and -90 give -180.
            head.Angle = (head.Angle + later.Angle) % 360;   // C++ keeps the sign of the sum
        } else {
            ++i;
            continue;
        }
        m_Records.erase(m_Records.begin() + i);
    }
}
