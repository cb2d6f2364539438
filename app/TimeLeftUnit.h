#pragma once

#include <QString>
#include <QtGlobal>
#include <functional>
#include <optional>

// "0:49", "12:05", "1:02:03": minutes and seconds, hours when there are any.
QString FormatTimeLeft(qint64 seconds);

// The time a long operation has left, from the bytes done and the rate so far.
class TTimeLeft
{
public:
    // Milliseconds of a monotonic clock; a steady clock unless a test gives its own.
    using TClock = std::function<qint64()>;
    explicit TTimeLeft(TClock clock = {});

    void Start();
    // Seconds left for done of total bytes; none until the rate can be told (nothing done yet, or
    // less than MinimumSample of the operation gone by).
    std::optional<qint64> SecondsLeft(qint64 done, qint64 total) const;
    // The status line: "Вычитано 41 % — осталось 0:49" (upload: "Записано"); without an estimate
    // only the percentage.
    QString Text(bool upload, qint64 done, qint64 total) const;

    static constexpr qint64 MinimumSample = 1000; // ms

private:
    TClock Clock;
    qint64 StartedAt = 0;
};
