// Row loops of the library: rows are independent, so they are spread over the
// processors, while progress and cancellation are still reported on the
// calling thread in row order, exactly as a plain loop would report them.
#pragma once
#include <stdint.h>
#include <functional>
#include "VavuVadod.h"

// Threads a row loop may use; 0 (the default) means one per processor.
void FSetWorkerThreads(int32_t threads);
int32_t FGetWorkerThreads();

// The position reported after row i of n: From + (To - From) * i / n.
int32_t ProgressPosition(const ProgressRange* progress, int32_t i, int32_t n);

// After row i of n: polls Cancel on rows 0, 50, 100, ... and reports progress.
// False when the work is to stop.
bool ReportRowDone(ProgressRange* progress, int32_t i, int32_t n);

// Runs fn(row) for every row of [0, rows). False when cancelled; an exception
// thrown by fn is passed on after every thread has stopped.
bool FRunRows(int32_t rows, ProgressRange* progress, const std::function<void(int32_t)>& fn);

// The same over bands of `bandRows` rows: fn(first, end) makes rows [first, end);
// each row is still reported on its own, in order, once its band is done.
bool FRunRowBands(int32_t rows, int32_t bandRows, ProgressRange* progress,
                  const std::function<void(int32_t, int32_t)>& fn);

// The same with the reports left to rowDone(i), called on the calling thread
// after every row in row order; false from it stops the work (answer false).
bool FRunRowBandsReporting(int32_t rows, int32_t bandRows, const std::function<bool(int32_t)>& rowDone,
                           const std::function<void(int32_t, int32_t)>& fn);

// Runs fn(first, end) over bands of rows that cover [0, rows), with no
// progress; `minRows` is the smallest band worth a thread.
void FRunBands(int32_t rows, int32_t minRows, const std::function<void(int32_t, int32_t)>& fn);
