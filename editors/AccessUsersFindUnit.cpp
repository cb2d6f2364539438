/*
 * Searches the user records for a typed text, matching it anywhere in the name, department, card
 * code or either phone. A text that looks like a phone number is also reduced to its digits, so
 * its punctuation doesn't prevent a match.
 */
#include "editors/AccessUsersFindUnit.h"

#include <QRegularExpression>

namespace {
// The digits of a text written as a phone number ("+7 (912) 345-67"), or empty.
QString NumberDigits(const QString& text)
{
    static const QRegularExpression form(QStringLiteral("^\\s*\\+?[0-9 ()\\-]*$"));
    if (!form.match(text).hasMatch())
        return QString();
    QString digits;
    for (const QChar ch : text)
        if (ch.isDigit())
            digits += ch;
    return digits;
}

bool Matches(const TAccessUserRecord& record, const QString& text, const QString& digits)
{
    if (RecordName(record).contains(text, Qt::CaseInsensitive) ||
        RecordDepartment(record).contains(text, Qt::CaseInsensitive) ||
        CodeToDisplayText(RecordCard(record)).contains(text, Qt::CaseInsensitive))
        return true;
    for (const int offset : {RecPhone1, RecPhone2}) {
        const QString phone = RecordPhone(record, offset);
        // An empty string is contained in every phone, so without the check on digits any text
        // that isn't a number would match every user.
        if (phone.contains(text) || (!digits.isEmpty() && phone.contains(digits)))
            return true;
    }
    return false;
}
} // namespace

bool AccessUserMatches(const TAccessUserRecord& record, const QString& text)
{
    return !text.isEmpty() && Matches(record, text, NumberDigits(text));
}

int FindAccessUser(const TAccessUserRecordDynArray& records, const QString& text, int from, bool backward)
{
    const int count = int(records.size());
    if (text.isEmpty() || count == 0)
        return -1;
    const QString digits = NumberDigits(text);
    // Nothing selected: forward starts at the first row, backward at the last.
    const int start = from < 0 || from >= count ? (backward ? count : -1) : from;
    for (int k = 1; k <= count; ++k) {
        // The second count keeps the row from going negative, as % keeps the sign: backward from
        // row 0 of 5, -1 becomes 4. The starting row comes last, so a sole match that is already
        // selected is found again.
        const int row = ((backward ? start - k : start + k) % count + count) % count;
        if (Matches(records[size_t(row)], text, digits))
            return row;
    }
    return -1;
}
