#pragma once

#include <QString>
#include <QtGlobal>
#include <functional>
#include <optional>
#include <vector>

// "0:49", "12:05", "1:02:03": minutes and seconds, hours when there are any.
QString FormatTimeLeft(qint64 seconds);

// The time a long operation has left: the bytes still to go at the line's rate, corrected by the
// rate measured over the last few seconds, until the measured rate alone decides.
class TTimeLeft
{
public:
    // Milliseconds of a monotonic clock; a steady clock unless a test gives its own.
    using TClock = std::function<qint64()>;
    explicit TTimeLeft(TClock clock = {});

    // A new operation over a line that carries lineBytesPerSecond at most (0: not known).
    void Start(double lineBytesPerSecond = 0);
    // Seconds left for done of total bytes, told with each progress report. None until the rate
    // is sound: not within QuietStart of the job's start, the sign-in and the questions before the
    // first bytes do not count, the bytes done since then must have taken MinimumSample, and at
    // least a hundredth of the work is done. A position that goes back (the next phase of a job)
    // starts the measuring again.
    std::optional<qint64> SecondsLeft(qint64 done, qint64 total);
    // The status line: "Вычитано 41 % — осталось 0:49" (upload: "Записано"); without an estimate
    // only the percentage, which is done of total unless percent gives the job's own.
    QString Text(bool upload, qint64 done, qint64 total, std::optional<int> percent = std::nullopt);

    static constexpr qint64 MinimumSample = 1000; // ms
    // No estimate in a job's first seconds: a job over by then needs none, and the pieces that the
    // checksums let it skip make its start no guide to the rest.
    static constexpr qint64 QuietStart = 3000; // ms
    // The measured rate is that of this last stretch: a stall at the start (erasing, checks) or a
    // change of pace counts no longer than it lasts.
    static constexpr qint64 Window = 5000; // ms
    // After this long the measured rate alone counts; before, the line's rate shares in it.
    static constexpr qint64 SettleTime = 8000; // ms

private:
    struct TPoint
    {
        qint64 At = 0;
        qint64 Done = 0;
    };
    TClock Clock;
    double LineRate = 0;        // bytes per ms
    std::vector<TPoint> Points; // since the first bytes, oldest first: the last Window and one older
    qint64 FirstAt = 0;         // when the first bytes (of this phase) were reported
    qint64 StartedAt = 0;       // when the job began
};
