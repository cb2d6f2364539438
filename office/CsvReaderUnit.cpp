#include "office/CsvReaderUnit.h"

#include "common/TextFormat.h"
#include "common/UserError.h"
#include "common/Win1251.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QStringDecoder>
#include <algorithm>

namespace {
const QChar Quote = u'"';
const QByteArray Utf8Bom = QByteArrayLiteral("\xEF\xBB\xBF");

// What a spreadsheet program makes a number or a date of and may have written so: "12", "-3.5",
// "03/01/24", "01.03.2024", "2024-03-01"; not "007", "1.50" or "+7916...", which a number would not
// show.
bool ReadsAsValue(const QString& field)
{
    static const QRegularExpression number(QStringLiteral("^-?[0-9]+(\\.[0-9]+)?$"));
    static const QRegularExpression date(
        QStringLiteral("^([0-9]{1,2}[./][0-9]{1,2}[./][0-9]{2,4}|[0-9]{4}-[0-9]{2}-[0-9]{2})( [0-9:]+)?$"));
    if (field.size() > 24)
        return false;
    if (date.match(field).hasMatch())
        return true;
    if (!number.match(field).hasMatch())
        return false;
    bool ok = false;
    const double value = field.toDouble(&ok);
    return ok && QString::number(value, 'g', 15) == field;
}
} // namespace

QString DecodeCsvBytes(const QByteArray& bytes)
{
    if (bytes.startsWith(Utf8Bom))
        return QString::fromUtf8(bytes.mid(Utf8Bom.size()));
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return text;
    return FromWin1251(bytes);
}

QChar DetectCsvSeparator(const QString& text)
{
    int semicolons = 0;
    int commas = 0;
    bool quoted = false;
    for (const QChar ch : text) {
        if (ch == Quote)
            quoted = !quoted;
        else if (!quoted && (ch == u'\n' || ch == u'\r'))
            break;
        else if (!quoted && ch == u';')
            ++semicolons;
        else if (!quoted && ch == u',')
            ++commas;
    }
    return commas > semicolons ? QChar(u',') : QChar(u';');
}

TTextTable ParseCsv(const QString& text, QChar separator, const QString& fileName)
{
    TTextTable table;
    TTextRow row;
    QString field;
    bool quoted = false;     // inside a quoted field
    bool wasQuoted = false;  // the current field began with a quote
    bool rowStarted = false; // something of the current record has been read
    int records = 0;
    qint64 cells = 0;
    qint64 heldCells = 0; // every field, the empty ones too
    auto endField = [&] {
        if ((!field.isEmpty() && ++cells > SheetMaxCells) || ++heldCells > SheetMaxCellSlots)
            throw TUserError(
                FormatText(QCoreApplication::translate("SheetFileReader", "Файл %s не прочитан: %s."),
                           {fileName, SheetLimitReason(cells)}));
        row.SetCell(row.Cells.size(), field,
                    !wasQuoted && ReadsAsValue(field) ? TCellKind::UnquotedValue : TCellKind::Text);
        field.clear();
        wasQuoted = false;
    };
    auto endRow = [&] {
        endField();
        row.Number = ++records;
        // A line of empty fields is no row of the table; the rows after it keep their numbers.
        if (std::any_of(row.Cells.cbegin(), row.Cells.cend(), [](const QString& c) { return !c.isEmpty(); }))
            table.push_back(std::move(row));
        row = TTextRow();
        rowStarted = false;
    };
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar ch = text[i];
        if (quoted) {
            if (ch == Quote) {
                if (i + 1 < n && text[i + 1] == Quote) {
                    field += Quote;
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                field += ch;
            }
            continue;
        }
        if (ch == Quote && field.isEmpty() && !wasQuoted) {
            quoted = wasQuoted = rowStarted = true;
        } else if (ch == separator) {
            rowStarted = true;
            endField();
        } else if (ch == u'\r' || ch == u'\n') {
            if (ch == u'\r' && i + 1 < n && text[i + 1] == u'\n')
                ++i;
            endRow();
        } else {
            // A quote after the closing one, or inside an unquoted field, is kept as a character.
            field += ch;
            rowStarted = true;
        }
    }
    if (rowStarted || !field.isEmpty())
        endRow();
    return table;
}
