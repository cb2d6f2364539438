#include "office/TextTable.h"

QString NumberCellText(double value)
{
    return QString::number(value, 'g', 15);
}
