#include "app/TimeLeftUnit.h"

#include <QCoreApplication>
#include <QElapsedTimer>

QString FormatTimeLeft(qint64 seconds)
{
    seconds = qMax<qint64>(0, seconds);
    const qint64 h = seconds / 3600;
    // 3723 seconds give h = 1, m = 62 % 60 = 2 and s = 3.
    const qint64 m = seconds / 60 % 60;
    const qint64 s = seconds % 60;
    if (h > 0)
        return QStringLiteral("%1:%2:%3")
            .arg(h)
            .arg(m, 2, 10, QLatin1Char('0'))
            .arg(s, 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1:%2").arg(m).arg(s, 2, 10, QLatin1Char('0'));
}

TTimeLeft::TTimeLeft(TClock clock) : Clock(std::move(clock))
{
    if (!Clock) {
        Clock = [] {
            // Shared by the objects without a clock of their own; only differences of its readings
            // count, so its start does not matter.
            static QElapsedTimer since;
            if (!since.isValid())
                since.start();
            return since.elapsed();
        };
    }
}

void TTimeLeft::Start(double lineBytesPerSecond)
{
    LineRate = qMax(0.0, lineBytesPerSecond) / 1000;
    Points.clear();
    StartedAt = Clock();
}

std::optional<qint64> TTimeLeft::SecondsLeft(qint64 done, qint64 total)
{
    if (done <= 0 || total <= 0)
        return std::nullopt;
    const qint64 rest = qMax<qint64>(0, total - done);
    if (rest == 0)
        return 0;
    const qint64 now = Clock();
    if (!Points.empty() && done < Points.back().Done)
        Points.clear();
    if (Points.empty())
        FirstAt = now;
    Points.push_back({now, done});
    // The oldest point kept is the last one at least Window old.
    while (Points.size() > 2 && now - Points[1].At >= Window)
        Points.erase(Points.begin());
    const TPoint& from = Points.front();
    const qint64 sample = now - from.At;
    const qint64 moved = done - from.Done;
    if (now - StartedAt < QuietStart || sample < MinimumSample || moved <= 0 || done * 100 < total)
        return std::nullopt;
    // Time per byte: the measured one, and until it has settled a share of the line's own.
    double msPerByte = double(sample) / double(moved);
    if (const qint64 measuring = now - FirstAt; LineRate > 0 && measuring < SettleTime) {
        const double weight = double(measuring) / double(SettleTime);
        msPerByte = weight * msPerByte + (1 - weight) / LineRate;
    }
    // Whole seconds, rounded up: "0:00" only when nothing is left.
    const auto ms = qint64(double(rest) * msPerByte);
    return (ms + 999) / 1000;
}

QString TTimeLeft::Text(bool upload, qint64 done, qint64 total, std::optional<int> jobPercent)
{
    const int percent = jobPercent  ? qBound(0, *jobPercent, 100)
                        : total > 0 ? int(qBound(qint64(0), done * 100 / total, qint64(100)))
                                    : 0;
    const std::optional<qint64> left = SecondsLeft(done, total);
    if (!left)
        return upload ? QCoreApplication::translate("TTimeLeft", "Записано %1 %").arg(percent)
                      : QCoreApplication::translate("TTimeLeft", "Вычитано %1 %").arg(percent);
    return (upload ? QCoreApplication::translate("TTimeLeft", "Записано %1 % — осталось %2")
                   : QCoreApplication::translate("TTimeLeft", "Вычитано %1 % — осталось %2"))
        .arg(percent)
        .arg(FormatTimeLeft(*left));
}
