#include "office/TextTable.h"

#include "common/TextFormat.h"

#include <QCoreApplication>

QString SheetLimitReason(qint64 filledCells)
{
    if (filledCells > SheetMaxCells)
        return FormatText(QCoreApplication::translate("SheetLimits", "больше %d заполненных ячеек"),
                          {int64_t(SheetMaxCells)});
    return FormatText(QCoreApplication::translate("SheetLimits", "в строках больше %d ячеек"),
                      {int64_t(SheetMaxCellSlots)});
}

QString NumberCellText(double value)
{
    return QString::number(value, 'g', 15);
}
