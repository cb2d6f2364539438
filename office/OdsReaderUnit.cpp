#include "office/OdsReaderUnit.h"

#include "common/TextFormat.h"
#include "common/UserError.h"
#include "office/XmlReaderUnit.h"

#include <QCoreApplication>
#include <QHash>
#include <QSet>

namespace {
constexpr int MaxColumns = 16384;
constexpr int MaxRowNumber = 1048576;
constexpr int MaxStyleDepth = 16;  // parent styles followed at most this far
constexpr int MaxCellText = 32767; // what a spreadsheet cell holds; spaces by count go no further

const QString MimetypePart = QStringLiteral("mimetype");
const QString ContentPart = QStringLiteral("content.xml");
const QString StylesPart = QStringLiteral("styles.xml");
const QString SettingsPart = QStringLiteral("settings.xml");
const QString ManifestPart = QStringLiteral("META-INF/manifest.xml");
const QByteArray OdsMimetype = "application/vnd.oasis.opendocument.spreadsheet";

const QString OfficeNs = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:office:1.0");
const QString TableNs = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:table:1.0");
const QString TextNs = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:text:1.0");
const QString StyleNs = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:style:1.0");
const QString NumberNs = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:datastyle:1.0");
const QString ConfigNs = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:config:1.0");

QString Tr(const char* text)
{
    return QCoreApplication::translate("OdsReader", text);
}

QString FailText(const QString& fileName, const QString& reason)
{
    return FormatText(Tr("Файл %s не удалось прочитать как таблицу OpenDocument (.ods): %s."),
                      {fileName, reason});
}

[[noreturn]] void Fail(const QString& fileName, const QString& reason)
{
    throw TUserError(FailText(fileName, reason));
}

void CheckXml(const TXmlReader& xml, const QString& fileName, const QString& part, int row = 0)
{
    if (xml.hasError() && row > 0)
        Fail(fileName, FormatText(Tr("строка %d: ошибка XML в %s (строка %d текста XML): %s"),
                                  {int64_t(row), part, int64_t(xml.lineNumber()), xml.errorString()}));
    if (xml.hasError())
        Fail(fileName, FormatText(Tr("ошибка XML в %s, строка %d: %s"),
                                  {part, int64_t(xml.lineNumber()), xml.errorString()}));
}

bool Is(const TXmlReader& xml, const QString& ns, QStringView name)
{
    return xml.namespaceUri() == ns && xml.name() == name;
}

QStringView Attribute(const TXmlReader& xml, const QString& ns, const QString& name)
{
    return xml.attributes().value(ns, name);
}

// A spreadsheet saved with a password keeps its parts encrypted; the manifest says which.
bool IsEncrypted(const TZipArchive& archive)
{
    const std::optional<QByteArray> manifest = archive.Part(ManifestPart);
    return manifest && manifest->contains("encryption-data");
}

// A repeat count: at least 1, at most limit.
int Repeat(QStringView text, int limit)
{
    bool ok = false;
    const qint64 n = text.toLongLong(&ok);
    return !ok || n < 1 ? 1 : int(std::min<qint64>(n, limit));
}

// Cell styles with their data styles, and the kind each data style gives a number.
class TStyles
{
public:
    void Read(const QByteArray& data, const QString& fileName, const QString& part)
    {
        TXmlReader xml(data);
        QString dataStyle; // the number style being read
        QString styleName; // the style being read
        while (!xml.atEnd()) {
            xml.ReadNext();
            if (xml.isStartElement()) {
                // The styles come before the body; what the body holds is read with its rows.
                if (Is(xml, OfficeNs, u"body"))
                    break;
                if (Is(xml, StyleNs, u"style")) {
                    styleName = Attribute(xml, StyleNs, QStringLiteral("name")).toString();
                    const QString& name = styleName;
                    CellStyles.insert(
                        name, {Attribute(xml, StyleNs, QStringLiteral("data-style-name")).toString(),
                               Attribute(xml, StyleNs, QStringLiteral("parent-style-name")).toString()});
                } else if (xml.namespaceUri() == NumberNs && xml.name().endsWith(u"-style")) {
                    dataStyle = Attribute(xml, StyleNs, QStringLiteral("name")).toString();
                    DataStyles.insert(dataStyle, TCellKind::Number);
                } else if (!dataStyle.isEmpty() && Is(xml, NumberNs, u"scientific-number")) {
                    DataStyles.insert(dataStyle, TCellKind::ExponentNumber);
                } else if (!dataStyle.isEmpty() && Is(xml, NumberNs, u"fraction")) {
                    DataStyles.insert(dataStyle, TCellKind::FractionNumber);
                } else if (Is(xml, StyleNs, u"table-properties") &&
                           Attribute(xml, TableNs, QStringLiteral("display")) == u"false") {
                    HiddenTables.insert(styleName);
                }
            } else if (xml.isEndElement() && xml.namespaceUri() == NumberNs &&
                       xml.name().endsWith(u"-style")) {
                dataStyle.clear();
            }
        }
        CheckXml(xml, fileName, part);
    }

    TCellKind NumberKind(const QString& cellStyle) const
    {
        QString name = cellStyle;
        for (int depth = 0; depth < MaxStyleDepth && !name.isEmpty(); ++depth) {
            const auto style = CellStyles.constFind(name);
            if (style == CellStyles.cend())
                break;
            if (!style->DataStyle.isEmpty())
                return DataStyles.value(style->DataStyle, TCellKind::Number);
            name = style->Parent;
        }
        return TCellKind::Number;
    }

    bool IsHiddenTable(const QString& tableStyle) const { return HiddenTables.contains(tableStyle); }

private:
    struct TCellStyle
    {
        QString DataStyle;
        QString Parent;
    };
    QHash<QString, TCellStyle> CellStyles;
    QHash<QString, TCellKind> DataStyles;
    QSet<QString> HiddenTables;
};

// The name of the sheet the settings say was active when the file was saved; empty when they do not.
QString ActiveTableName(const TZipArchive& archive)
{
    const std::optional<QByteArray> settings = archive.Part(SettingsPart);
    if (!settings)
        return QString();
    TXmlReader xml(*settings);
    while (!xml.atEnd()) {
        xml.ReadNext();
        if (xml.isStartElement() && xml.name() == u"config-item" &&
            xml.attributes().value(ConfigNs, QStringLiteral("name")) == u"ActiveTable")
            return xml.ElementText();
    }
    return QString(); // damaged settings only lose the choice of sheet
}

// Which table of the spreadsheet a spreadsheet program shows on opening: the active one when it is
// visible, else the first visible one, else the first; -1 when there is none.
int ShownTable(const QByteArray& content, const TStyles& styles, const QString& active)
{
    TXmlReader xml(content);
    QList<bool> visible;
    int chosen = -1;
    while (!xml.atEnd()) {
        xml.ReadNext();
        if (xml.isStartElement() && Is(xml, TableNs, u"table")) {
            const bool shown =
                !styles.IsHiddenTable(Attribute(xml, TableNs, QStringLiteral("style-name")).toString());
            if (shown && chosen < 0 && !active.isEmpty() &&
                Attribute(xml, TableNs, QStringLiteral("name")) == active)
                chosen = int(visible.size());
            visible << shown;
            xml.SkipElement();
        }
    }
    if (chosen >= 0)
        return chosen;
    const int first = int(visible.indexOf(true));
    return first >= 0 ? first : (visible.isEmpty() ? -1 : 0);
}

// The text of one paragraph's content, up to its end element: blanks collapsed as the format has it,
// spaces, tabs and line breaks from their elements, notes left out. A blank at the end is kept:
// office programs write a name's trailing space so.
void ReadParagraph(TXmlReader& xml, QString& text)
{
    int depth = 1;
    int skipped = 0; // inside a note or an annotation
    bool lastBlank = true;
    while (depth > 0 && !xml.atEnd()) {
        xml.ReadNext();
        if (xml.isStartElement()) {
            ++depth;
            if (skipped > 0 || (xml.namespaceUri() == TextNs && xml.name() == u"note") ||
                (xml.namespaceUri() == OfficeNs && xml.name() == u"annotation")) {
                ++skipped;
            } else if (Is(xml, TextNs, u"s")) {
                const int room = std::max(0, MaxCellText - int(text.size()));
                text += QString(Repeat(Attribute(xml, TextNs, QStringLiteral("c")), room), u' ');
                lastBlank = false;
            } else if (Is(xml, TextNs, u"tab")) {
                text += u'\t';
                lastBlank = false;
            } else if (Is(xml, TextNs, u"line-break")) {
                text += u'\n';
                lastBlank = true;
            }
        } else if (xml.isEndElement()) {
            --depth;
            if (skipped > 0)
                --skipped;
        } else if (xml.isCharacters() && skipped == 0) {
            for (const QChar ch : xml.text()) {
                const bool blank = ch == u' ' || ch == u'\t' || ch == u'\n' || ch == u'\r';
                if (blank) {
                    if (!lastBlank)
                        text += u' ';
                } else {
                    text += ch;
                }
                lastBlank = blank;
            }
        }
    }
}

// The paragraphs of a cell, up to its end element.
QString ReadCellText(TXmlReader& xml)
{
    QString text;
    bool first = true;
    int depth = 1;
    while (depth > 0 && !xml.atEnd()) {
        xml.ReadNext();
        if (xml.isStartElement()) {
            if (depth == 1 && xml.namespaceUri() == TextNs && (xml.name() == u"p" || xml.name() == u"h")) {
                if (!first)
                    text += u'\n';
                first = false;
                ReadParagraph(xml, text);
            } else {
                ++depth; // an annotation, a frame: not what the cell shows
            }
        } else if (xml.isEndElement()) {
            --depth;
        }
    }
    return text;
}
} // namespace

bool IsOdsArchive(const TZipArchive& archive)
{
    if (const std::optional<QByteArray> mimetype = archive.Part(MimetypePart))
        return mimetype->trimmed().startsWith(OdsMimetype);
    const std::optional<QByteArray> content = archive.Part(ContentPart);
    return content && content->contains("office:spreadsheet");
}

TTextTable ReadOdsFirstSheet(const QByteArray& bytes, const QString& fileName)
{
    const TZipArchive archive(bytes, [&](const QString& reason) { return FailText(fileName, reason); });
    if (IsEncrypted(archive))
        Fail(fileName, Tr("файл защищён паролем; снимите пароль в программе, которой он сохранён "
                          "(«Сохранить как» без пароля), и импортируйте его снова"));
    const std::optional<QByteArray> content = archive.Part(ContentPart);
    if (!content)
        Fail(fileName, FormatText(Tr("в файле нет части %s"), {ContentPart}));
    TStyles styles;
    if (const std::optional<QByteArray> part = archive.Part(StylesPart))
        styles.Read(*part, fileName, StylesPart);
    styles.Read(*content, fileName, ContentPart);

    const int shown = ShownTable(*content, styles, ActiveTableName(archive));
    int tableIndex = 0;
    TTextTable table;
    qint64 cells = 0;
    qint64 heldCells = 0; // cells the rows hold, the empty ones before a filled one included
    TXmlReader xml(*content);
    int tableDepth = 0; // inside the table shown; nested tables of cells are read as their cell's text
    bool tableDone = false;
    std::vector<QString> columnStyles; // default cell style of each column, as far as given
    int rowNumber = 0;                 // of the row before the one being read
    bool inRow = false;
    while (!xml.atEnd() && !tableDone) {
        xml.ReadNext();
        if (!xml.isStartElement()) {
            if (xml.isEndElement() && tableDepth > 0 && --tableDepth == 0)
                tableDone = true;
            continue;
        }
        if (tableDepth == 0) {
            if (Is(xml, TableNs, u"table")) {
                if (tableIndex++ == shown)
                    tableDepth = 1;
                else
                    xml.SkipElement();
            }
            continue;
        }
        ++tableDepth;
        if (Is(xml, TableNs, u"table-column")) {
            const int repeat =
                Repeat(Attribute(xml, TableNs, QStringLiteral("number-columns-repeated")), MaxColumns);
            const QString style =
                Attribute(xml, TableNs, QStringLiteral("default-cell-style-name")).toString();
            for (int i = 0; i < repeat && columnStyles.size() < size_t(MaxColumns); ++i)
                columnStyles.push_back(style);
            continue;
        }
        if (!Is(xml, TableNs, u"table-row"))
            continue;
        inRow = true;
        const int rowRepeat =
            Repeat(Attribute(xml, TableNs, QStringLiteral("number-rows-repeated")), MaxRowNumber);
        const QString rowStyle =
            Attribute(xml, TableNs, QStringLiteral("default-cell-style-name")).toString();
        TTextRow row;
        int column = 0;
        // The cells of the row, up to its end element.
        while (!xml.atEnd()) {
            xml.ReadNext();
            if (xml.isEndElement() && Is(xml, TableNs, u"table-row"))
                break;
            if (!xml.isStartElement())
                continue;
            const bool covered = Is(xml, TableNs, u"covered-table-cell");
            if (!covered && !Is(xml, TableNs, u"table-cell")) {
                xml.SkipElement();
                continue;
            }
            const int repeat =
                Repeat(Attribute(xml, TableNs, QStringLiteral("number-columns-repeated")), MaxColumns);
            const QString type = Attribute(xml, OfficeNs, QStringLiteral("value-type")).toString();
            QString style = Attribute(xml, TableNs, QStringLiteral("style-name")).toString();
            if (style.isEmpty())
                style = size_t(column) < columnStyles.size() && !columnStyles[size_t(column)].isEmpty()
                            ? columnStyles[size_t(column)]
                            : rowStyle;
            const QXmlStreamAttributes attributes = xml.attributes();
            const QString value = attributes.value(OfficeNs, QStringLiteral("value")).toString();
            const bool hasValue = attributes.hasAttribute(OfficeNs, QStringLiteral("value"));
            const QString stringValue = attributes.value(OfficeNs, QStringLiteral("string-value")).toString();
            const bool hasStringValue = attributes.hasAttribute(OfficeNs, QStringLiteral("string-value"));
            const QString dateValue = attributes.value(OfficeNs, QStringLiteral("date-value")).toString();
            const QString timeValue = attributes.value(OfficeNs, QStringLiteral("time-value")).toString();
            const bool hasBooleanValue = attributes.hasAttribute(OfficeNs, QStringLiteral("boolean-value"));
            const bool formula = attributes.hasAttribute(TableNs, QStringLiteral("formula"));
            QString text = ReadCellText(xml);
            TCellKind kind = TCellKind::Text;
            bool valueMissing = false;
            if (covered) {
                text.clear(); // hidden under a merged cell: not what the installer sees
            } else if (type == u"float" || type == u"percentage" || type == u"currency") {
                bool ok = false;
                const double number = value.toDouble(&ok);
                if (ok) {
                    text = NumberCellText(number);
                    kind = styles.NumberKind(style);
                }
                valueMissing = !hasValue;
            } else if (type == u"date" || type == u"time") {
                // As the sheet shows it; the stored value when the file holds no shown text.
                const QString& stored = type == u"date" ? dateValue : timeValue;
                if (text.isEmpty())
                    text = stored;
                kind = TCellKind::DateTime;
                valueMissing = stored.isEmpty();
            } else if (type == u"string" && hasStringValue) {
                text = stringValue;
            } else if (type == u"boolean") {
                valueMissing = !hasBooleanValue;
            } else if (type != u"string") {
                valueMissing = true;
            }
            if (column >= MaxColumns)
                Fail(fileName,
                     FormatText(Tr("строка %d: столбец за пределами листа"), {int64_t(rowNumber + 1)}));
            // A formula that was never calculated holds no value that could be taken.
            if (formula && !covered && (valueMissing || text.isEmpty()))
                for (int i = 0; i < repeat && column + i < MaxColumns; ++i)
                    row.Faults.insert(column + i, Tr("формула без вычисленного значения"));
            if (!text.isEmpty()) {
                const int last = std::min(column + repeat, MaxColumns) - 1;
                cells += qint64(repeat) * rowRepeat;
                heldCells += qint64(row.SlotsFor(last)) * rowRepeat;
                if (cells > SheetMaxCells || heldCells > SheetMaxCellSlots)
                    Fail(fileName, SheetLimitReason(cells));
                for (int i = 0; i < repeat && column + i < MaxColumns; ++i)
                    row.SetCell(column + i, text, kind);
            }
            column += repeat;
        }
        if (xml.hasError())
            break;
        inRow = false;
        row.TrimEnd();
        if (!row.Cells.isEmpty() || !row.Faults.isEmpty()) {
            for (int i = 0; i < rowRepeat && rowNumber < MaxRowNumber; ++i) {
                row.Number = ++rowNumber;
                table.push_back(row);
            }
        } else {
            rowNumber = int(std::min<qint64>(qint64(rowNumber) + rowRepeat, MaxRowNumber));
        }
        --tableDepth; // the row's end element was read above
    }
    CheckXml(xml, fileName, ContentPart, inRow ? rowNumber + 1 : 0);
    return table;
}
