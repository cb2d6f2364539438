#include "eventlog/EventTextsUnit.h"

#include "common/TextFormat.h"

#include <QCoreApplication>

namespace {

constexpr uint8_t StateDisarmed = 0x20;
constexpr uint8_t StateStayHome = 0x40;
constexpr uint8_t SourceIsZone = 0x10;
constexpr uint8_t SourceNumberMask = 0x0F;

constexpr int StampSecond = 0;
constexpr int StampMinute = 1;
constexpr int StampHour = 2;
constexpr int StampDay = 3;
constexpr int StampMonth = 4;
constexpr int StampYear = 5;

int64_t StampByte(const QByteArray& stamp, int index)
{
    return index < stamp.size() ? int64_t(uint8_t(stamp[index])) : 0;
}

} // namespace

QString GroupStateText(uint8_t stateByte)
{
    if (stateByte & StateDisarmed)
        return QCoreApplication::translate("EventTexts", "Снята с охраны");
    if (stateByte & StateStayHome)
        return QCoreApplication::translate("EventTexts", "Поставлена, \"остаюсь дома\"");
    return QCoreApplication::translate("EventTexts", "Поставлена");
}

QString GroupSourceText(uint8_t stateByte)
{
    const QString prefix = (stateByte & SourceIsZone)
                               ? QCoreApplication::translate("EventTexts", "Зона №")
                               : QCoreApplication::translate("EventTexts", "Пользователь №");
    return prefix + QString::number((stateByte & SourceNumberMask) + 1);
}

QString StatusTimeText(const QByteArray& sixBytes)
{
    return FormatText(QStringLiteral("%.2d.%.2d.%.2d %.2d:%.2d:%.2d"),
                      {StampByte(sixBytes, StampDay), StampByte(sixBytes, StampMonth),
                       StampByte(sixBytes, StampYear), StampByte(sixBytes, StampHour),
                       StampByte(sixBytes, StampMinute), StampByte(sixBytes, StampSecond)});
}
