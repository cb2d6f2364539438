/*
 * Paces bytes by working out when each would have crossed the line, from the clock value the
 * caller passes in. Push queues runs, and Take and NextDue both fix the front run's start through
 * StartFront before they use it. FreeAt carries the end of one run over to the start of the next.
 */
#include "simulator/SimulatorLineUnit.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double BitsPerByte = 10; // start, 8 data bits, stop
constexpr double Rounding = 1e-9;  // a byte due exactly now counts as arrived

} // namespace

double TPacedLine::ByteTimeAt(int baudRate)
{
    return baudRate > 0 ? BitsPerByte * 1000.0 / baudRate : 0;
}

void TPacedLine::Push(const QByteArray& bytes, double now, double pauseMs)
{
    if (bytes.isEmpty())
        return;
    Runs.push_back({bytes, now, pauseMs});
}

// Fixed once per run, since the start depends on FreeAt, which is final only when the run before
// has left. With FreeAt 30, a run pushed at 12 with a pause of 20 starts at 50.
void TPacedLine::StartFront()
{
    TRun& r = Runs.front();
    if (!r.Started) {
        r.Started = true;
        r.StartAt = std::max(r.PushedAt, FreeAt) + r.PauseMs;
    }
}

QByteArray TPacedLine::Take(double now)
{
    QByteArray out;
    while (!Runs.empty()) {
        StartFront();
        TRun& r = Runs.front();
        if (now + Rounding < r.StartAt + ByteMs)
            break;
        const int size = int(r.Bytes.size());
        // At 10 ms a byte, a run of 3 started at 0 has 2 bytes due at 25. Sent remembers them, so
        // the next call gives just the third.
        const int due = ByteMs > 0
                            ? int(std::min<double>(size, std::floor((now - r.StartAt) / ByteMs + Rounding)))
                            : size;
        if (due > r.Sent) {
            out += r.Bytes.mid(r.Sent, due - r.Sent);
            r.Sent = due;
        }
        if (r.Sent < size)
            break;
        // Uses the computed end and not now, so a late Take does not delay the runs behind.
        FreeAt = r.StartAt + ByteMs * size;
        Runs.pop_front();
    }
    return out;
}

std::optional<double> TPacedLine::NextDue()
{
    if (Runs.empty())
        return std::nullopt;
    StartFront();
    const TRun& r = Runs.front();
    return r.StartAt + ByteMs * (r.Sent + 1);
}

void TPacedLine::Clear()
{
    Runs.clear();
    FreeAt = 0;
}
