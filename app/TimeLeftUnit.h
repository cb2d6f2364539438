#pragma once

#include <QString>
#include <QtGlobal>
#include <functional>
#include <optional>

// "0:49", "12:05", "1:02:03": minutes and seconds, hours when there are any.
QString FormatTimeLeft(qint64 seconds);

// The time a long operation has left: the bytes still to go at the line's rate, corrected by the
// rate measured since the first bytes were done, until the measured rate alone decides.
class TTimeLeft
{
public:
    // Milliseconds of a monotonic clock; a steady clock unless a test gives its own.
    using TClock = std::function<qint64()>;
    explicit TTimeLeft(TClock clock = {});

    // A new operation over a line that carries lineBytesPerSecond at most (0: not known).
    void Start(double lineBytesPerSecond = 0);
    // Seconds left for done of total bytes, told with each progress report. None until the rate
    // is sound: the sign-in and the questions before the first bytes do not count, and the bytes
    // done since then must have taken MinimumSample.
    std::optional<qint64> SecondsLeft(qint64 done, qint64 total);
    // The status line: "Вычитано 41 % — осталось 0:49" (upload: "Записано"); without an estimate
    // only the percentage.
    QString Text(bool upload, qint64 done, qint64 total);

    static constexpr qint64 MinimumSample = 1000; // ms
    // After this long the measured rate alone counts; before, the line's rate shares in it.
    static constexpr qint64 SettleTime = 8000; // ms

private:
    TClock Clock;
    double LineRate = 0; // bytes per ms
    qint64 FirstAt = -1; // when the first bytes were reported done
    qint64 FirstDone = 0;
};
