#include "link/MemoryMap.h"

static_assert(AccessUserAreaStart + uint32_t(MaxAccessUsers * AccessUserRecordSize) == EventLogStart);
static_assert(EventLogStart + uint32_t(EventLogCapacity * EventRecordSize) == EventLogEnd);

TLogRanges LogRanges(int position, int recordCount)
{
    const int n = recordCount * EventRecordSize;
    const int h = position * EventRecordSize;
    TLogRanges r;
    if (h >= n) {
        r.Older = {EventLogStart + uint32_t(h - n), n};
    } else {
        r.Older = {EventLogEnd - uint32_t(n - h), n - h};
        r.Newer = {EventLogStart, h};
    }
    return r;
}
