#include "office/TextTable.h"

QString NumberCellText(double value)
{
    return QString::number(value, 'g', 15);
}

TCellKind NumberFormatKind(const QString& formatCode)
{
    // Only the first section counts: the one for positive numbers, which these cells hold.
    bool quoted = false;
    bool bracket = false;
    for (qsizetype i = 0; i < formatCode.size(); ++i) {
        const QChar ch = formatCode[i];
        if (quoted) {
            quoted = ch != u'"';
            continue;
        }
        if (bracket) {
            bracket = ch != u']';
            continue;
        }
        switch (ch.unicode()) {
        case u'"':
            quoted = true;
            break;
        case u'[':
            bracket = true;
            break;
        case u'\\':
        case u'_':
        case u'*':
            ++i; // the next character is shown or filled with, not a format
            break;
        case u';':
            return TCellKind::Number;
        case u'E':
        case u'e':
            if (i + 1 < formatCode.size() && (formatCode[i + 1] == u'+' || formatCode[i + 1] == u'-'))
                return TCellKind::ExponentNumber;
            break;
        case u'/':
            return TCellKind::FractionNumber;
        default:
            break;
        }
    }
    return TCellKind::Number;
}
