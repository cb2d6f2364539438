#include "office/CsvReaderUnit.h"

#include "common/Win1251.h"

#include <QStringDecoder>

namespace {
const QChar Quote = u'"';
const QByteArray Utf8Bom = QByteArrayLiteral("\xEF\xBB\xBF");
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

TTextTable ParseCsv(const QString& text, QChar separator)
{
    TTextTable table;
    TTextRow row;
    QString field;
    bool quoted = false;     // inside a quoted field
    bool wasQuoted = false;  // the current field began with a quote
    bool rowStarted = false; // something of the current record has been read
    auto endField = [&] {
        row.Cells << field;
        field.clear();
        wasQuoted = false;
    };
    auto endRow = [&] {
        endField();
        row.Number = int(table.size()) + 1;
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
