#include "app/TimeLeftUnit.h"

#include <QCoreApplication>
#include <QElapsedTimer>

QString FormatTimeLeft(qint64 seconds)
{
    seconds = qMax<qint64>(0, seconds);
    const qint64 h = seconds / 3600;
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
            static QElapsedTimer since;
            if (!since.isValid())
                since.start();
            return since.elapsed();
        };
    }
    Start();
}

void TTimeLeft::Start()
{
    StartedAt = Clock();
}

std::optional<qint64> TTimeLeft::SecondsLeft(qint64 done, qint64 total) const
{
    const qint64 elapsed = Clock() - StartedAt;
    if (done <= 0 || total <= 0 || elapsed < MinimumSample)
        return std::nullopt;
    const qint64 rest = qMax<qint64>(0, total - done);
    // Whole seconds, rounded up: "0:00" only when nothing is left.
    const qint64 ms = qint64(double(rest) * double(elapsed) / double(done));
    return (ms + 999) / 1000;
}

QString TTimeLeft::Text(bool upload, qint64 done, qint64 total) const
{
    const int percent = total > 0 ? int(qBound(qint64(0), done * 100 / total, qint64(100))) : 0;
    const std::optional<qint64> left = SecondsLeft(done, total);
    if (!left)
        return upload ? QCoreApplication::translate("TTimeLeft", "Записано %1 %").arg(percent)
                      : QCoreApplication::translate("TTimeLeft", "Вычитано %1 %").arg(percent);
    return (upload ? QCoreApplication::translate("TTimeLeft", "Записано %1 % — осталось %2")
                   : QCoreApplication::translate("TTimeLeft", "Вычитано %1 % — осталось %2"))
        .arg(percent)
        .arg(FormatTimeLeft(*left));
}
