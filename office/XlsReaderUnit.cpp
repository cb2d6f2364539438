#include "office/XlsReaderUnit.h"

#include "common/TextFormat.h"
#include "common/UserError.h"
#include "office/NumberFormatUnit.h"

#include <QCoreApplication>
#include <QHash>
#include <QtEndian>
#include <cstring>
#include <map>

namespace {
constexpr quint16 RecordBof = 0x0809;
constexpr quint16 RecordEof = 0x000A;
constexpr quint16 RecordContinue = 0x003C;
constexpr quint16 RecordFilePass = 0x002F;
constexpr quint16 RecordWindow1 = 0x003D;
constexpr quint16 RecordBoundSheet = 0x0085;
constexpr quint16 RecordFormat = 0x041E;
constexpr quint16 RecordXf = 0x00E0;
constexpr quint16 RecordSst = 0x00FC;
constexpr quint16 RecordLabelSst = 0x00FD;
constexpr quint16 RecordLabel = 0x0204;
constexpr quint16 RecordRString = 0x00D6;
constexpr quint16 RecordNumber = 0x0203;
constexpr quint16 RecordRk = 0x027E;
constexpr quint16 RecordMulRk = 0x00BD;
constexpr quint16 RecordFormula = 0x0006;
constexpr quint16 RecordString = 0x0207;
constexpr quint16 RecordBoolErr = 0x0205;
constexpr quint16 RecordDateMode = 0x0022;
constexpr quint16 RecordSharedFormula = 0x04BC;
constexpr quint16 RecordArray = 0x0221;
constexpr quint16 RecordTable = 0x0236;
constexpr quint16 Biff8Version = 0x0600;
constexpr quint16 WorksheetType = 0x0010;
constexpr int MaxColumns = 16384;
constexpr int MaxCellText = 32767;

QString Tr(const char* text)
{
    return QCoreApplication::translate("XlsReader", text);
}

[[noreturn]] void Fail(const QString& fileName, const QString& reason)
{
    throw TUserError(FormatText(Tr("Файл %s не удалось прочитать как книгу Excel 97-2003 (.xls): %s."),
                                {fileName, reason}));
}

[[noreturn]] void FailDamagedCell(const QString& fileName, int row)
{
    Fail(fileName, FormatText(Tr("строка %d: запись ячейки повреждена"), {int64_t(row + 1)}));
}

quint16 U16(const char* p)
{
    return qFromLittleEndian<quint16>(p);
}

quint32 U32(const char* p)
{
    return qFromLittleEndian<quint32>(p);
}

struct TRecord
{
    quint16 Type = 0;
    QByteArray Data;
    QList<QByteArray> Continues; // the CONTINUE records that follow it
};

// The records of a stream from offset on, each with its continuations.
class TRecords
{
public:
    TRecords(const QByteArray& stream, qsizetype offset) : Stream(stream), At(offset) {}

    bool Next(TRecord& record)
    {
        if (!Raw(record.Type, record.Data))
            return false;
        record.Continues.clear();
        quint16 type = 0;
        QByteArray data;
        while (At + 4 <= Stream.size() && U16(Stream.constData() + At) == RecordContinue && Raw(type, data))
            record.Continues << data;
        return true;
    }

private:
    bool Raw(quint16& type, QByteArray& data)
    {
        if (At + 4 > Stream.size())
            return false;
        type = U16(Stream.constData() + At);
        const quint16 length = U16(Stream.constData() + At + 2);
        if (At + 4 + length > Stream.size())
            return false;
        data = Stream.mid(At + 4, length);
        At += 4 + length;
        return true;
    }

    const QByteArray& Stream;
    qsizetype At;
};

// Reads across a record and its continuations; a string's characters that run on into the next
// piece start there with a flags byte of their own.
class TPieces
{
public:
    explicit TPieces(const TRecord& record) : Pieces(QList<QByteArray>{record.Data} + record.Continues) {}

    bool AtEnd() const { return Piece >= Pieces.size(); }

    bool Bytes(qsizetype n, QByteArray* out)
    {
        while (n > 0) {
            if (!Settle())
                return false;
            const QByteArray& piece = Pieces[Piece];
            const qsizetype take = std::min(n, piece.size() - Pos);
            if (out)
                out->append(piece.constData() + Pos, take);
            Pos += take;
            n -= take;
        }
        return true;
    }

    std::optional<quint8> U8()
    {
        QByteArray b;
        if (!Bytes(1, &b))
            return std::nullopt;
        return quint8(b[0]);
    }

    std::optional<quint16> Word()
    {
        QByteArray b;
        if (!Bytes(2, &b))
            return std::nullopt;
        return U16(b.constData());
    }

    std::optional<quint32> DWord()
    {
        QByteArray b;
        if (!Bytes(4, &b))
            return std::nullopt;
        return U32(b.constData());
    }

    // A string of the BIFF8 form: a 16-bit count (or 8-bit when shortCount), flags, optional counts of
    // rich text runs and of phonetic data, the characters (8-bit or 16-bit, switching at a
    // continuation), then the runs and the phonetic data, which are passed over.
    std::optional<QString> String(bool shortCount = false)
    {
        StringStarted = false;
        std::optional<quint16> count;
        if (shortCount) {
            const std::optional<quint8> c = U8();
            if (c)
                count = *c;
        } else {
            count = Word();
        }
        const std::optional<quint8> flags = U8();
        if (!count || !flags)
            return std::nullopt;
        quint32 runs = 0;
        quint32 extra = 0;
        if (*flags & 0x08) {
            const std::optional<quint16> n = Word();
            if (!n)
                return std::nullopt;
            runs = *n;
        }
        if (*flags & 0x04) {
            const std::optional<quint32> n = DWord();
            if (!n)
                return std::nullopt;
            extra = *n;
        }
        QString text;
        bool wide = *flags & 0x01;
        int left = *count;
        while (left > 0) {
            if (!Settle())
                return std::nullopt;
            if (Pos == 0 && Piece > 0 && StringStarted) {
                const std::optional<quint8> f = RawU8();
                if (!f)
                    return std::nullopt;
                wide = *f & 0x01;
            }
            StringStarted = true;
            const QByteArray& piece = Pieces[Piece];
            const qsizetype room = (piece.size() - Pos) / (wide ? 2 : 1);
            if (room == 0) { // half a character before the continuation
                Pos = piece.size();
                continue;
            }
            const int n = int(std::min<qsizetype>(left, room));
            if (text.size() < MaxCellText) {
                if (wide)
                    text += QString::fromUtf16(reinterpret_cast<const char16_t*>(piece.constData() + Pos), n);
                else
                    text += QString::fromLatin1(piece.constData() + Pos, n);
            }
            Pos += n * (wide ? 2 : 1);
            left -= n;
        }
        StringStarted = false;
        if (!Bytes(qsizetype(runs) * 4, nullptr) || !Bytes(extra, nullptr))
            return text; // the characters are whole; what follows them is not needed
        return text.left(MaxCellText);
    }

private:
    // Moves past pieces that are used up; false at the end.
    bool Settle()
    {
        while (Piece < Pieces.size() && Pos >= Pieces[Piece].size()) {
            ++Piece;
            Pos = 0;
        }
        return Piece < Pieces.size();
    }

    std::optional<quint8> RawU8()
    {
        const QByteArray& piece = Pieces[Piece];
        if (Pos >= piece.size())
            return std::nullopt;
        return quint8(piece[Pos++]);
    }

    QList<QByteArray> Pieces;
    qsizetype Piece = 0;
    qsizetype Pos = 0;
    bool StringStarted = false;
};

double RkValue(quint32 rk)
{
    double value = 0;
    if (rk & 0x02) {
        value = double(qint32(rk) >> 2);
    } else {
        const quint64 bits = quint64(rk & 0xFFFFFFFCu) << 32;
        std::memcpy(&value, &bits, sizeof value);
    }
    return (rk & 0x01) ? value / 100 : value;
}

double DoubleAt(const char* p)
{
    const quint64 bits = qFromLittleEndian<quint64>(p);
    double value = 0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

QString ErrorText(quint8 code)
{
    switch (code) {
    case 0x00:
        return QStringLiteral("#NULL!");
    case 0x07:
        return QStringLiteral("#DIV/0!");
    case 0x0F:
        return QStringLiteral("#VALUE!");
    case 0x17:
        return QStringLiteral("#REF!");
    case 0x1D:
        return QStringLiteral("#NAME?");
    case 0x24:
        return QStringLiteral("#NUM!");
    case 0x2A:
        return QStringLiteral("#N/A");
    default:
        return QStringLiteral("#%1").arg(code);
    }
}

struct TSheetEntry
{
    quint32 Offset = 0;
    bool Visible = true;
    bool Worksheet = true;
};

class TSheetBuilder
{
public:
    // False when the sheet would hold more filled cells than are read.
    bool Put(int row, int column, const QString& text, TCellKind kind = TCellKind::Text)
    {
        if (column >= MaxColumns || text.isEmpty())
            return true;
        TTextRow& cells = Rows[row];
        Slots += cells.SlotsFor(column);
        cells.SetCell(column, text, kind);
        return ++Cells <= SheetMaxCells && Slots <= SheetMaxCellSlots;
    }

    void Fault(int row, int column, const QString& why)
    {
        if (column < MaxColumns)
            Rows[row].Faults.insert(column, why);
    }

    QString LimitReason() const { return SheetLimitReason(Cells); }

    TTextTable Table()
    {
        TTextTable table;
        for (auto& [number, row] : Rows) {
            row.Number = number + 1;
            row.TrimEnd();
            if (!row.Cells.isEmpty() || !row.Faults.isEmpty())
                table.push_back(std::move(row));
        }
        return table;
    }

private:
    std::map<int, TTextRow> Rows;
    qint64 Cells = 0;
    qint64 Slots = 0; // cells the rows hold, the empty ones before a filled one included
};
} // namespace

TTextTable ReadXlsFirstSheet(const QByteArray& bytes, const QString& fileName)
{
    TCompoundFile compound(bytes);
    if (!compound.IsValid())
        Fail(fileName, Tr("повреждён заголовок или таблица размещения"));
    const std::optional<QByteArray> workbook = compound.Stream(QStringLiteral("Workbook"));
    if (!workbook) {
        if (compound.IsDamaged())
            Fail(fileName, Tr("файл повреждён или обрезан"));
        if (compound.Stream(QStringLiteral("Book")))
            Fail(fileName, Tr("это книга Excel 5.0/95; сохраните её как книгу Excel 97-2003 или .xlsx"));
        throw TXlsNoWorkbook();
    }
    const QByteArray& stream = *workbook;

    // The workbook globals: formats, cell formats, strings, the sheets and which one is shown.
    QHash<int, QString> formats;
    QStringList xfs; // the number format code of each cell format
    bool date1904 = false;
    QStringList strings;
    QList<TSheetEntry> sheets;
    int activeTab = 0;
    {
        TRecords records(stream, 0);
        TRecord record;
        if (!records.Next(record) || record.Type != RecordBof || record.Data.size() < 4)
            Fail(fileName, Tr("нет начала книги"));
        if (U16(record.Data.constData()) != Biff8Version)
            Fail(fileName, Tr("это книга Excel 5.0/95; сохраните её как книгу Excel 97-2003 или .xlsx"));
        bool ended = false;
        while (!ended && records.Next(record)) {
            const QByteArray& d = record.Data;
            switch (record.Type) {
            case RecordFilePass:
                Fail(fileName, Tr("книга защищена паролем"));
            case RecordFormat:
                if (d.size() >= 2) {
                    TPieces pieces(record);
                    const int index = *pieces.Word();
                    formats.insert(index, pieces.String().value_or(QString()));
                }
                break;
            case RecordXf:
                if (d.size() >= 4) {
                    const int index = U16(d.constData() + 2);
                    xfs << formats.value(index, BuiltInNumberFormat(index));
                }
                break;
            case RecordDateMode:
                if (d.size() >= 2)
                    date1904 = U16(d.constData()) != 0;
                break;
            case RecordWindow1:
                if (d.size() >= 12)
                    activeTab = U16(d.constData() + 10);
                break;
            case RecordBoundSheet:
                if (d.size() >= 6)
                    sheets.push_back({U32(d.constData()), (uchar(d[4]) & 0x03) == 0, uchar(d[5]) == 0});
                break;
            case RecordSst: {
                TPieces pieces(record);
                pieces.Bytes(8, nullptr);
                while (!pieces.AtEnd()) {
                    if (strings.size() >= SheetMaxCells)
                        Fail(fileName, FormatText(Tr("больше %d строк текста"), {int64_t(SheetMaxCells)}));
                    const std::optional<QString> text = pieces.String();
                    if (!text)
                        break;
                    strings << *text;
                }
                break;
            }
            case RecordEof:
                ended = true;
                break;
            default:
                break;
            }
        }
    }

    // The sheet shown on opening.
    int chosen = -1;
    if (activeTab >= 0 && activeTab < sheets.size() && sheets[activeTab].Visible &&
        sheets[activeTab].Worksheet)
        chosen = activeTab;
    for (int i = 0; chosen < 0 && i < sheets.size(); ++i)
        if (sheets[i].Visible && sheets[i].Worksheet)
            chosen = i;
    for (int i = 0; chosen < 0 && i < sheets.size(); ++i)
        if (sheets[i].Worksheet)
            chosen = i;
    if (chosen < 0)
        Fail(fileName, Tr("в книге нет листов"));
    const qsizetype offset = sheets[chosen].Offset;
    if (offset >= stream.size())
        Fail(fileName, Tr("лист за пределами книги"));

    TSheetBuilder sheet;
    // A number cell's text and kind by its cell format: a date or a time as the sheet shows it.
    auto put = [&](int row, int column, double value, int xf) {
        TCellKind kind = TCellKind::NumberOfUnknownFormat;
        QString text = NumberCellText(value);
        if (xf < xfs.size()) {
            kind = NumberFormatKind(xfs[xf]);
            if (kind == TCellKind::DateTime) {
                if (const std::optional<QString> shown = DateTimeText(value, xfs[xf], date1904))
                    text = *shown;
                else
                    kind = TCellKind::Number;
            }
        }
        return sheet.Put(row, column, text, kind);
    };
    auto damaged = [&](int row) { FailDamagedCell(fileName, row); };
    const QString noValue = Tr("формула без вычисленного значения");
    TRecords records(stream, offset);
    TRecord record;
    if (!records.Next(record) || record.Type != RecordBof || record.Data.size() < 4 ||
        U16(record.Data.constData() + 2) != WorksheetType)
        Fail(fileName, Tr("нет начала листа"));
    int nested = 0;      // inside a chart or another part the sheet holds
    int formulaRow = -1; // a formula whose string result follows
    int formulaColumn = -1;
    while (records.Next(record)) {
        const QByteArray& d = record.Data;
        const char* p = d.constData();
        if (record.Type == RecordBof) {
            ++nested;
            continue;
        }
        if (record.Type == RecordEof) {
            if (nested-- == 0)
                break;
            continue;
        }
        if (nested > 0)
            continue;
        // The text of a string formula comes in the next record but those that share the formula.
        if (formulaRow >= 0 && record.Type != RecordString && record.Type != RecordSharedFormula &&
            record.Type != RecordArray && record.Type != RecordTable) {
            sheet.Fault(formulaRow, formulaColumn, noValue);
            formulaRow = -1;
        }
        const int row = d.size() >= 2 ? U16(p) : 0;
        const int column = d.size() >= 4 ? U16(p + 2) : 0;
        bool room = true;
        switch (record.Type) {
        case RecordLabelSst: {
            if (d.size() < 10)
                damaged(row);
            const quint32 index = U32(p + 6);
            if (index >= quint32(strings.size()))
                Fail(fileName, FormatText(Tr("строка %d: ссылка на отсутствующую строку %d"),
                                          {int64_t(row + 1), int64_t(index)}));
            room = sheet.Put(row, column, strings[qsizetype(index)]);
            break;
        }
        case RecordLabel:
        case RecordRString: {
            TPieces pieces(record);
            pieces.Bytes(6, nullptr);
            const std::optional<QString> text = d.size() >= 6 ? pieces.String() : std::nullopt;
            if (!text)
                FailDamagedCell(fileName, row);
            room = sheet.Put(row, column, *text);
            break;
        }
        case RecordNumber:
            if (d.size() < 14)
                damaged(row);
            room = put(row, column, DoubleAt(p + 6), U16(p + 4));
            break;
        case RecordRk:
            if (d.size() < 10)
                damaged(row);
            room = put(row, column, RkValue(U32(p + 6)), U16(p + 4));
            break;
        case RecordMulRk: {
            // Row, first column, six bytes per cell, last column: anything else is no such record.
            const qsizetype count = (d.size() - 6) / 6;
            if (d.size() < 12 || (d.size() - 6) % 6 != 0 || U16(p + d.size() - 2) != column + count - 1)
                damaged(row);
            for (int i = 0; room && i < count; ++i)
                room = put(row, column + i, RkValue(U32(p + 4 + 6 * i + 2)), U16(p + 4 + 6 * i));
            break;
        }
        case RecordBoolErr:
            if (d.size() < 8)
                damaged(row);
            if (p[7])
                sheet.Fault(row, column, FormatText(Tr("ошибка в ячейке (%s)"), {ErrorText(uchar(p[6]))}));
            else
                room = sheet.Put(row, column, QString::number(uchar(p[6]) ? 1 : 0), TCellKind::Number);
            break;
        case RecordFormula:
            if (d.size() < 14)
                damaged(row);
            if (U16(p + 12) != 0xFFFF) {
                room = put(row, column, DoubleAt(p + 6), U16(p + 4));
            } else if (uchar(p[6]) == 0) {
                formulaRow = row;
                formulaColumn = column;
            } else if (uchar(p[6]) == 1) {
                room = sheet.Put(row, column, QString::number(uchar(p[8]) ? 1 : 0), TCellKind::Number);
            } else if (uchar(p[6]) == 2) {
                sheet.Fault(row, column, FormatText(Tr("ошибка в ячейке (%s)"), {ErrorText(uchar(p[8]))}));
            } else {
                // An empty text, which is also what a formula that was never calculated would show.
                sheet.Fault(row, column, noValue);
            }
            break;
        case RecordString:
            if (formulaRow >= 0) {
                TPieces pieces(record);
                const std::optional<QString> text = pieces.String();
                if (!text)
                    FailDamagedCell(fileName, formulaRow);
                if (text->isEmpty())
                    sheet.Fault(formulaRow, formulaColumn, noValue);
                room = sheet.Put(formulaRow, formulaColumn, *text);
                formulaRow = -1;
            }
            break;
        default:
            break;
        }
        if (!room)
            Fail(fileName, sheet.LimitReason());
    }
    if (formulaRow >= 0)
        sheet.Fault(formulaRow, formulaColumn, noValue);
    return sheet.Table();
}
