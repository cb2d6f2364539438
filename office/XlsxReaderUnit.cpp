#include "office/XlsxReaderUnit.h"

#include "common/TextFormat.h"
#include "common/UserError.h"
#include "office/NumberFormatUnit.h"
#include "office/XmlReaderUnit.h"
#include "office/ZipArchiveUnit.h"

#include <QCoreApplication>
#include <QHash>
#include <optional>

namespace {
constexpr int MaxColumns = 16384; // XFD, the last column a workbook may have
constexpr int MaxRowNumber = 1048576;

const QString WorkbookPart = QStringLiteral("xl/workbook.xml");
const QString WorkbookRelsPart = QStringLiteral("xl/_rels/workbook.xml.rels");
const QString SharedStringsPart = QStringLiteral("xl/sharedStrings.xml");
const QString StylesPart = QStringLiteral("xl/styles.xml");
const QString FirstSheetFallback = QStringLiteral("xl/worksheets/sheet1.xml");

QString Tr(const char* text)
{
    return QCoreApplication::translate("XlsxReader", text);
}

QString FailText(const QString& fileName, const QString& reason)
{
    return FormatText(Tr("Файл %s не удалось прочитать как книгу Excel (.xlsx): %s."), {fileName, reason});
}

[[noreturn]] void Fail(const QString& fileName, const QString& reason)
{
    throw TUserError(FailText(fileName, reason));
}

void CheckXml(const TXmlReader& xml, const QString& fileName, const QString& part)
{
    if (xml.hasError())
        Fail(fileName, FormatText(Tr("ошибка XML в %s, строка %d: %s"),
                                  {part, int64_t(xml.lineNumber()), xml.errorString()}));
}

// The same inside a row of the sheet, which the installer can find.
void CheckSheetXml(const TXmlReader& xml, const QString& fileName, const QString& part, int row)
{
    if (xml.hasError() && row > 0)
        Fail(fileName, FormatText(Tr("строка %d: ошибка XML в %s (строка %d текста XML): %s"),
                                  {int64_t(row), part, int64_t(xml.lineNumber()), xml.errorString()}));
    CheckXml(xml, fileName, part);
}

[[noreturn]] void FailTooManyCells(const QString& fileName, qint64 filledCells)
{
    Fail(fileName, SheetLimitReason(filledCells));
}

// The text of a shared or inline string item: its own <t> or the <t> of its runs; phonetic hints left out.
QString ReadStringItem(TXmlReader& xml)
{
    QString text;
    int depth = 1;
    int phonetic = 0;
    while (depth > 0 && !xml.atEnd()) {
        xml.ReadNext();
        if (xml.isStartElement()) {
            ++depth;
            if (xml.name() == u"rPh")
                ++phonetic;
            else if (xml.name() == u"t" && phonetic == 0) {
                text += xml.ElementText();
                --depth;
            }
        } else if (xml.isEndElement()) {
            --depth;
            if (xml.name() == u"rPh")
                --phonetic;
        }
    }
    return text;
}

QStringList ReadSharedStrings(const QByteArray& data, const QString& fileName)
{
    QStringList strings;
    TXmlReader xml(data);
    while (!xml.atEnd()) {
        xml.ReadNext();
        if (xml.isStartElement() && xml.name() == u"si") {
            if (strings.size() >= SheetMaxCells)
                FailTooManyCells(fileName, strings.size() + 1);
            strings << ReadStringItem(xml);
        }
    }
    CheckXml(xml, fileName, SharedStringsPart);
    return strings;
}

// The part of the sheet a spreadsheet program shows on opening: the active one when it is visible,
// else the first visible one (a hidden sheet holds what its author kept out of sight); sheet1.xml
// when the workbook and its relations do not say.
QString FirstSheetPart(const TZipArchive& archive, const QString& fileName)
{
    const std::optional<QByteArray> workbook = archive.Part(WorkbookPart);
    const std::optional<QByteArray> rels = archive.Part(WorkbookRelsPart);
    if (!workbook || !rels)
        return FirstSheetFallback;
    QString id;
    {
        struct TSheet
        {
            QString Id;
            bool Visible = true;
        };
        QList<TSheet> sheets;
        int active = 0;
        TXmlReader xml(*workbook);
        while (!xml.atEnd()) {
            xml.ReadNext();
            if (!xml.isStartElement())
                continue;
            if (xml.name() == u"workbookView") {
                bool ok = false;
                const int tab = xml.attributes().value("activeTab").toInt(&ok);
                if (ok && tab >= 0)
                    active = tab;
            } else if (xml.name() == u"sheet") {
                TSheet sheet;
                for (const QXmlStreamAttribute& a : xml.attributes())
                    if (a.name() == u"id" && a.prefix() == u"r")
                        sheet.Id = a.value().toString();
                    else if (a.name() == u"state")
                        sheet.Visible = a.value() != u"hidden" && a.value() != u"veryHidden";
                sheets << sheet;
            }
        }
        if (sheets.isEmpty())
            CheckXml(xml, fileName, WorkbookPart);
        if (active < sheets.size() && sheets[active].Visible)
            id = sheets[active].Id;
        for (int i = 0; id.isEmpty() && i < sheets.size(); ++i)
            if (sheets[i].Visible)
                id = sheets[i].Id;
        // No sheet visible: a workbook no program writes; its first one, as before.
        if (id.isEmpty() && !sheets.isEmpty())
            id = sheets[0].Id;
    }
    if (id.isEmpty())
        return FirstSheetFallback;
    TXmlReader xml(*rels);
    while (!xml.atEnd()) {
        xml.ReadNext();
        if (xml.isStartElement() && xml.name() == u"Relationship" && xml.attributes().value("Id") == id) {
            QString target = xml.attributes().value("Target").toString();
            if (target.startsWith(u'/'))
                return target.mid(1);
            return QStringLiteral("xl/") + target;
        }
    }
    CheckXml(xml, fileName, WorkbookRelsPart);
    return FirstSheetFallback;
}

// "C12" -> column 2 (from 0); -1 when the reference has no letters.
int ColumnOf(QStringView reference)
{
    int column = 0;
    int letters = 0;
    for (const QChar ch : reference) {
        const char16_t c = ch.toUpper().unicode();
        if (c < u'A' || c > u'Z')
            break;
        column = column * 26 + (c - u'A' + 1);
        if (column > MaxColumns)
            return MaxColumns;
        ++letters;
    }
    return letters == 0 ? -1 : column - 1;
}

// The number format code each cell style (the s attribute of a cell) gives.
QStringList ReadStyleFormats(const QByteArray& data, const QString& fileName)
{
    QHash<int, QString> custom;
    QStringList formats;
    TXmlReader xml(data);
    bool inCellXfs = false;
    while (!xml.atEnd()) {
        xml.ReadNext();
        if (xml.isStartElement() && xml.name() == u"numFmt") {
            bool ok = false;
            const int id = xml.attributes().value("numFmtId").toInt(&ok);
            if (ok)
                custom.insert(id, xml.attributes().value("formatCode").toString());
        } else if (xml.isStartElement() && xml.name() == u"cellXfs") {
            inCellXfs = true;
        } else if (xml.isEndElement() && xml.name() == u"cellXfs") {
            inCellXfs = false;
        } else if (inCellXfs && xml.isStartElement() && xml.name() == u"xf") {
            const int id = xml.attributes().value("numFmtId").toInt();
            formats << custom.value(id, BuiltInNumberFormat(id));
        }
    }
    CheckXml(xml, fileName, StylesPart);
    return formats;
}

// True when the workbook counts its dates from 1904, as old Mac workbooks do.
bool UsesDate1904(const TZipArchive& archive)
{
    const std::optional<QByteArray> workbook = archive.Part(WorkbookPart);
    if (!workbook)
        return false;
    TXmlReader xml(*workbook);
    while (!xml.atEnd()) {
        xml.ReadNext();
        if (xml.isStartElement() && xml.name() == u"workbookPr") {
            const QStringView value = xml.attributes().value("date1904");
            return value == u"1" || value == u"true";
        }
    }
    return false;
}
} // namespace

TTextTable ReadXlsxFirstSheet(const QByteArray& bytes, const QString& fileName)
{
    const TZipArchive archive(bytes, [&](const QString& reason) { return FailText(fileName, reason); });
    QStringList shared;
    if (const std::optional<QByteArray> part = archive.Part(SharedStringsPart))
        shared = ReadSharedStrings(*part, fileName);
    QStringList styleFormats;
    if (const std::optional<QByteArray> part = archive.Part(StylesPart))
        styleFormats = ReadStyleFormats(*part, fileName);
    const bool date1904 = UsesDate1904(archive);
    const QString sheetPart = FirstSheetPart(archive, fileName);
    const std::optional<QByteArray> sheet = archive.Part(sheetPart);
    if (!sheet)
        Fail(fileName, FormatText(Tr("в книге нет листа %s"), {sheetPart}));

    TTextTable table;
    TXmlReader xml(*sheet);
    TTextRow row;
    bool inRow = false;
    int nextColumn = 0;
    int lastRowNumber = 0;
    qint64 cells = 0;
    qint64 heldCells = 0; // cells the rows hold, the empty ones before a filled one included
    auto finishRow = [&] {
        row.TrimEnd();
        if (!row.Cells.isEmpty() || !row.Faults.isEmpty())
            table.push_back(std::move(row));
        row = TTextRow();
        inRow = false;
    };
    while (!xml.atEnd()) {
        xml.ReadNext();
        if (xml.isStartElement() && xml.name() == u"row") {
            if (inRow)
                finishRow();
            inRow = true;
            bool ok = false;
            const int number = xml.attributes().value("r").toInt(&ok);
            row.Number = ok && number > lastRowNumber && number <= MaxRowNumber ? number : lastRowNumber + 1;
            lastRowNumber = row.Number;
            nextColumn = 0;
        } else if (xml.isEndElement() && xml.name() == u"row") {
            finishRow();
        } else if (inRow && xml.isStartElement() && xml.name() == u"c") {
            const int cellDepth = xml.Depth();
            const QXmlStreamAttributes attributes = xml.attributes();
            const QString type = attributes.value("t").toString();
            const int style = attributes.value("s").toInt();
            int column = ColumnOf(attributes.value("r"));
            if (column < 0)
                column = nextColumn;
            if (column >= MaxColumns)
                Fail(fileName,
                     FormatText(Tr("строка %d: столбец за пределами листа"), {int64_t(row.Number)}));
            nextColumn = column + 1;
            QString value;
            bool inlineText = false;
            bool formula = false;
            while (!xml.atEnd()) {
                xml.ReadNext();
                if (xml.isEndElement() && xml.Depth() < cellDepth)
                    break;
                if (xml.isStartElement() && xml.name() == u"v")
                    value = xml.ElementText();
                else if (xml.isStartElement() && xml.name() == u"f")
                    formula = true;
                else if (xml.isStartElement() && xml.name() == u"is") {
                    value = ReadStringItem(xml);
                    inlineText = true;
                }
            }
            if (xml.hasError())
                break;
            // A formula saved by a program that does not calculate has no value to take, however it
            // says so (no value, an empty one, a text result without its text), and an error value is
            // no text of the cell: neither may pass as an empty or odd value.
            if (formula && value.isEmpty())
                row.Faults.insert(column, Tr("формула без вычисленного значения"));
            else if (type == u"e")
                row.Faults.insert(column, FormatText(Tr("ошибка в ячейке (%s)"), {value.left(20)}));
            QString text;
            TCellKind kind = TCellKind::Text;
            if (inlineText || type == u"str" || type == u"inlineStr" || type == u"e")
                text = value;
            else if (type == u"s") {
                bool ok = false;
                const int index = value.toInt(&ok);
                if (!ok || index < 0 || index >= shared.size())
                    Fail(fileName, FormatText(Tr("строка %d: ссылка на отсутствующую строку %s"),
                                              {int64_t(row.Number), value.left(20)}));
                text = shared[index];
            } else if (!value.isEmpty()) {
                // "n" and "b" are numbers; "d" (an ISO date) stays as stored.
                bool ok = false;
                const double number = value.toDouble(&ok);
                if (ok) {
                    text = NumberCellText(number);
                    const QString format = styleFormats.value(style);
                    kind = type == u"b" ? TCellKind::Number : NumberFormatKind(format);
                    if (kind == TCellKind::DateTime) {
                        if (const std::optional<QString> shown = DateTimeText(number, format, date1904))
                            text = *shown;
                        else
                            kind = TCellKind::Number;
                    }
                } else {
                    text = value;
                    if (type == u"d")
                        kind = TCellKind::DateTime;
                }
            }
            heldCells += text.isEmpty() ? 0 : row.SlotsFor(column);
            if (!text.isEmpty() && (++cells > SheetMaxCells || heldCells > SheetMaxCellSlots))
                FailTooManyCells(fileName, cells);
            row.SetCell(column, text, kind);
        }
    }
    CheckSheetXml(xml, fileName, sheetPart, inRow ? row.Number : 0);
    if (inRow)
        finishRow();
    return table;
}
