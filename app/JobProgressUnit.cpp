#include "app/JobProgressUnit.h"

#include <algorithm>

void TJobProgress::Start()
{
    Bar = Base = 0;
    From = 0;
    Done = Total = -1;
}

int TJobProgress::Report(qint64 done, qint64 total)
{
    done = std::max<qint64>(0, done);
    if (Done >= 0 && (done < Done || total != Total)) {
        Base = Bar;
        From = done;
    }
    Done = done;
    Total = total;
    const qint64 span = total - From;
    const double part = span > 0 ? std::clamp(double(done - From) / double(span), 0.0, 1.0) : 0.0;
    Bar = std::max(Bar, Base + int(part * (Scale - Base)));
    return Bar;
}
