#pragma once

#include <QtGlobal>

// The one bar of a job, which only grows. A job reports in stretches that each count from their own
// start: a backup read and then the upload, checksums and then the reading, a maximum that grows
// when block 22's count is read. Each new stretch fills what is left of the bar from where it
// stands, so the bar never goes back and ends full with the job's last stretch.
class TJobProgress
{
public:
    static constexpr int Scale = 1000;

    // A new job: the bar is empty.
    void Start();
    // done of total bytes of the present stretch: a position that goes back, or another total,
    // begins a new stretch there. Returns the bar's value, 0..Scale.
    int Report(qint64 done, qint64 total);
    int Value() const { return Bar; }
    int Percent() const { return Bar * 100 / Scale; }

private:
    int Bar = 0;
    int Base = 0;     // where the present stretch began on the bar
    qint64 From = 0;  // and at which position of its total
    qint64 Done = -1; // the last report's position; none yet
    qint64 Total = -1;
};
