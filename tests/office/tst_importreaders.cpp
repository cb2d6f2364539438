#include "common/UserError.h"
#include "common/Win1251.h"
#include "office/CsvReaderUnit.h"
#include "office/NumberFormatUnit.h"
#include "office/OdsReaderUnit.h"
#include "office/SpreadsheetUnit.h"
#include "office/XlsReaderUnit.h"
#include "office/XlsxReaderUnit.h"

#include "ChildProcess.h"
#include "office/SheetFileReaderUnit.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>
#include <cstring>
#include <zip.h>

namespace {
QList<QStringList> Cells(const TTextTable& table)
{
    QList<QStringList> cells;
    for (const TTextRow& row : table)
        cells << row.Cells;
    return cells;
}

QList<QList<int>> Kinds(const TTextTable& table)
{
    QList<QList<int>> kinds;
    for (const TTextRow& row : table) {
        QList<int> line;
        for (int c = 0; c < row.Cells.size(); ++c)
            line << int(row.Kind(c));
        kinds << line;
    }
    return kinds;
}

QList<int> Numbers(const TTextTable& table)
{
    QList<int> numbers;
    for (const TTextRow& row : table)
        numbers << row.Number;
    return numbers;
}

// A workbook made part by part, for what our own writer never writes.
QByteArray Zip(const QList<QPair<QString, QByteArray>>& parts)
{
    QTemporaryDir dir;
    const QByteArray path = dir.filePath("book.xlsx").toLocal8Bit();
    int error = 0;
    zip_t* archive = zip_open(path.constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive)
        qFatal("zip_open failed");
    QList<QByteArray> kept; // the sources read them when the archive is closed
    for (const auto& [name, data] : parts) {
        kept << data;
        zip_source_t* source =
            zip_source_buffer(archive, kept.constLast().constData(), zip_uint64_t(data.size()), 0);
        if (zip_file_add(archive, name.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8) < 0)
            qFatal("zip_file_add failed");
    }
    if (zip_close(archive) != 0)
        qFatal("zip_close failed");
    QFile file(QString::fromLocal8Bit(path));
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

// A compound document of one stream, "Workbook" unless named otherwise, in 512-byte sectors: header,
// one FAT sector, one directory sector, then the stream, padded to at least 4096 bytes so that it
// needs no mini stream.
QByteArray Compound(QByteArray stream, const QString& name = QStringLiteral("Workbook"))
{
    stream.append(QByteArray(std::max<qsizetype>(0, 4096 - stream.size()), '\0'));
    const quint32 size = quint32(stream.size());
    stream.append(QByteArray((512 - stream.size() % 512) % 512, '\0'));
    const int sectors = int(stream.size() / 512);
    if (sectors > 126)
        qFatal("a stream of %d sectors needs more than one FAT sector", sectors);
    auto u16 = [](QByteArray& b, int at, quint16 v) { qToLittleEndian(v, b.data() + at); };
    auto u32 = [](QByteArray& b, int at, quint32 v) { qToLittleEndian(v, b.data() + at); };
    QByteArray header(512, '\0');
    header.replace(0, 8, QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8));
    u16(header, 0x1A, 0x3E);
    u16(header, 0x1C, 0xFFFE);
    u16(header, 0x1E, 9);
    u16(header, 0x20, 6);
    u32(header, 0x2C, 1);
    u32(header, 0x30, 1);
    u32(header, 0x38, 4096);
    u32(header, 0x3C, 0xFFFFFFFE);
    u32(header, 0x44, 0xFFFFFFFE);
    for (int i = 0; i < 109; ++i)
        u32(header, 0x4C + 4 * i, i == 0 ? 0 : 0xFFFFFFFF);
    QByteArray fat(512, '\xFF');
    u32(fat, 0, 0xFFFFFFFD);
    u32(fat, 4, 0xFFFFFFFE);
    for (int i = 0; i < sectors; ++i)
        u32(fat, 8 + 4 * i, i + 1 < sectors ? quint32(i + 3) : 0xFFFFFFFE);
    QByteArray directory(512, '\0');
    auto entry = [&](int index, const QString& name, int type, quint32 start, quint32 length) {
        const int at = index * 128;
        for (int i = 0; i < name.size(); ++i)
            u16(directory, at + 2 * i, name[i].unicode());
        u16(directory, at + 0x40, quint16(2 * name.size() + 2));
        directory[at + 0x42] = char(type);
        u32(directory, at + 0x44, 0xFFFFFFFF);
        u32(directory, at + 0x48, 0xFFFFFFFF);
        u32(directory, at + 0x4C, index == 0 ? 1 : 0xFFFFFFFF);
        u32(directory, at + 0x74, start);
        u32(directory, at + 0x78, length);
    };
    entry(0, "Root Entry", 5, 0xFFFFFFFE, 0);
    entry(1, name, 2, 2, size);
    return header + fat + directory + stream;
}

QByteArray Record(quint16 type, const QByteArray& data)
{
    QByteArray record(4, '\0');
    qToLittleEndian(type, record.data());
    qToLittleEndian(quint16(data.size()), record.data() + 2);
    return record + data;
}

QByteArray Le16(quint16 v)
{
    QByteArray b(2, '\0');
    qToLittleEndian(v, b.data());
    return b;
}

QByteArray Le32(quint32 v)
{
    QByteArray b(4, '\0');
    qToLittleEndian(v, b.data());
    return b;
}

QByteArray Cell(int row, int column, int xf)
{
    return Le16(quint16(row)) + Le16(quint16(column)) + Le16(quint16(xf));
}

QByteArray Double(double value)
{
    QByteArray bytes(8, '\0');
    std::memcpy(bytes.data(), &value, 8);
    return bytes;
}

const QByteArray OdsHead =
    "<office:document-content xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
    "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
    "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\"><office:body>"
    "<office:spreadsheet><table:table>";
const QByteArray OdsTail = "</table:table></office:spreadsheet></office:body></office:document-content>";

// An .ods of the given rows (table:table-row elements).
QByteArray Ods(const QByteArray& rows, const QByteArray& prolog = QByteArray())
{
    return Zip({{"mimetype", "application/vnd.oasis.opendocument.spreadsheet"},
                {"content.xml", prolog + OdsHead + rows + OdsTail}});
}

QByteArray OdsRow(const QByteArray& cells)
{
    return "<table:table-row>" + cells + "</table:table-row>";
}

QByteArray OdsText(const QByteArray& paragraph)
{
    return "<table:table-cell office:value-type=\"string\"><text:p>" + paragraph +
           "</text:p></table:table-cell>";
}

// An .xlsx of one sheet whose sheetData holds rows, with the styles given.
QByteArray Xlsx(const QByteArray& rows, const QByteArray& styles = QByteArray(),
                const QByteArray& workbook = QByteArray())
{
    QList<QPair<QString, QByteArray>> parts = {
        {"xl/worksheets/sheet1.xml", "<worksheet><sheetData>" + rows + "</sheetData></worksheet>"}};
    if (!styles.isEmpty())
        parts << qMakePair(QStringLiteral("xl/styles.xml"), styles);
    if (!workbook.isEmpty())
        parts << qMakePair(QStringLiteral("xl/workbook.xml"), workbook);
    return Zip(parts);
}

// A workbook of the globals given (after its BOF, before its sheet's) and one sheet of the records.
QByteArray Xls(const QByteArray& globals, const QByteArray& sheetRecords)
{
    const QByteArray bof = Le16(0x0600) + Le16(0x0005) + QByteArray(12, '\0');
    const QByteArray sheetBof = Le16(0x0600) + Le16(0x0010) + QByteArray(12, '\0');
    QByteArray head = Record(0x0809, bof) + globals;
    const qsizetype sheetAt = head.size();
    head +=
        Record(0x0085, Le32(0) + QByteArray("\x00\x00", 2) + QByteArray("\x01\x00s", 3)) + Record(0x000A, {});
    QByteArray stream = head + Record(0x0809, sheetBof) + sheetRecords + Record(0x000A, {});
    qToLittleEndian(quint32(head.size()), stream.data() + sheetAt + 4);
    return Compound(stream);
}

const char* const ReadChildArgument = "--read-child";

// The peak of this process's resident memory in KiB, 0 where the system does not tell: the high-water
// mark of its own memory (getrusage would count the test's, which an exec keeps).
long PeakMemoryKib()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return 0;
}

// The child that reads one file: prints whether it was read, its time in ms and its peak memory in
// KiB, then the message of a refusal.
int RunReadChild(const char* path)
{
    QFile in(QString::fromLocal8Bit(path));
    if (!in.open(QIODevice::ReadOnly))
        return 2;
    const QByteArray bytes = in.readAll();
    in.close();
    QElapsedTimer clock;
    clock.start();
    QByteArray outcome = "read";
    QString message;
    try {
        ReadSheetBytes(bytes, in.fileName());
    } catch (const TUserError& e) {
        outcome = "refused";
        message = e.message();
    }
    std::printf("%s %lld %ld\n%s\n", outcome.constData(), static_cast<long long>(clock.elapsed()),
                PeakMemoryKib(), message.toUtf8().constData());
    return 0;
}
// Where a compound file keeps a small stream: in 64-byte sectors of the mini stream, which the
// root entry's chain of regular sectors holds, chained by the mini FAT. Lets a test move the
// workbook's mini sectors about as a program that saves in place may leave them.
class TMiniStreamLayout
{
public:
    static constexpr quint32 EndOfChain = 0xFFFFFFFE;

    explicit TMiniStreamLayout(QByteArray bytes) : Bytes(std::move(bytes))
    {
        SectorSize = 1 << U32(0x1E, 2);
        for (int i = 0; i < 109 && i < int(U32(0x2C)); ++i) {
            const qsizetype at = Offset(U32(0x4C + 4 * i));
            for (int k = 0; k < SectorSize / 4; ++k)
                Fat << U32(at + 4 * k);
        }
        const QList<qsizetype> directory = Chain(U32(0x30));
        MiniFatSectors = Chain(U32(0x3C));
        RootEntry = directory[0];
        MiniStreamSectors = Chain(U32(RootEntry + 0x74));
        for (qsizetype e = 0; e < qsizetype(directory.size()) * SectorSize / 128; ++e) {
            const qsizetype at = directory[e * 128 / SectorSize] + e * 128 % SectorSize;
            if (QString::fromUtf16(reinterpret_cast<const char16_t*>(Bytes.constData() + at), 8) ==
                QLatin1String("Workbook"))
                WorkbookEntry = at;
        }
    }

    QByteArray Bytes;
    qsizetype RootEntry = 0;
    qsizetype WorkbookEntry = -1;

    quint32 U32(qsizetype at, int size = 4) const
    {
        quint32 v = 0;
        for (int i = size - 1; i >= 0; --i)
            v = v << 8 | uchar(Bytes[at + i]);
        return v;
    }
    void SetU32(qsizetype at, quint32 v) { qToLittleEndian(v, Bytes.data() + at); }
    // The file offsets of mini sector m and of its mini FAT entry.
    qsizetype MiniSector(quint32 m) const
    {
        return MiniStreamSectors[qsizetype(m) * 64 / SectorSize] + qsizetype(m) * 64 % SectorSize;
    }
    qsizetype MiniFatEntry(quint32 m) const
    {
        return MiniFatSectors[qsizetype(m) * 4 / SectorSize] + qsizetype(m) * 4 % SectorSize;
    }
    QList<quint32> WorkbookChain() const
    {
        QList<quint32> chain;
        for (quint32 m = U32(WorkbookEntry + 0x74); m != EndOfChain; m = U32(MiniFatEntry(m)))
            chain << m;
        return chain;
    }
    // The workbook's mini sectors in the reverse order, each chained to the next as before.
    void ReverseWorkbook()
    {
        const QList<quint32> chain = WorkbookChain();
        QList<QByteArray> pieces;
        for (const quint32 m : chain)
            pieces << Bytes.mid(MiniSector(m), 64);
        const qsizetype k = chain.size();
        for (qsizetype i = 0; i < k; ++i) {
            const quint32 place = chain[k - 1 - i];
            Bytes.replace(MiniSector(place), 64, pieces[i]);
            SetU32(MiniFatEntry(place), i + 1 < k ? chain[k - 2 - i] : EndOfChain);
        }
        SetU32(WorkbookEntry + 0x74, chain[k - 1]);
    }

private:
    qsizetype Offset(quint32 sector) const { return qsizetype(sector + 1) * SectorSize; }
    QList<qsizetype> Chain(quint32 start) const
    {
        QList<qsizetype> offsets;
        for (quint32 s = start; s != EndOfChain && offsets.size() <= Fat.size(); s = Fat[s])
            offsets << Offset(s);
        return offsets;
    }

    int SectorSize = 512;
    QList<quint32> Fat;
    QList<qsizetype> MiniFatSectors;
    QList<qsizetype> MiniStreamSectors;
};
} // namespace

class TestImportReaders : public QObject
{
    Q_OBJECT
private slots:
    void decodeText_data();
    void decodeText();
    void separator_data();
    void separator();
    void parseCsv_data();
    void parseCsv();
    void xlsxFromOurExport();
    void xlsxByHand();
    void xlsxRefused_data();
    void xlsxRefused();
    void xlsxKnownByItsParts_data();
    void xlsxKnownByItsParts();
    void xlsxSheetShownFirst_data();
    void xlsxSheetShownFirst();
    void xlsxCellsWithoutValue();
    void xlsxNumberFormats();
    void odsByHand();
    void odsSheetShownFirst_data();
    void odsSheetShownFirst();
    void odsRefused_data();
    void odsRefused();
    void numberFormatKind_data();
    void numberFormatKind();
    void xlsDamaged();
    void xlsInTheMiniStream_data();
    void xlsInTheMiniStream();
    void xlsByHand();
    void boundedReading_data();
    void boundedReading();
    void formulaWithoutValue_data();
    void formulaWithoutValue();
    void dateTimeText_data();
    void dateTimeText();
    void dateAndTimeCells();
    void refusedNamingTheRow_data();
    void refusedNamingTheRow();
    void odsBlanks_data();
    void odsBlanks();
    void passwordProtected_data();
    void passwordProtected();
};

void TestImportReaders::decodeText_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    const QString russian = QStringLiteral("Имя;Склад");
    QTest::newRow("UTF-8 with BOM") << (QByteArray("\xEF\xBB\xBF") + russian.toUtf8()) << russian;
    QTest::newRow("UTF-8 without BOM") << russian.toUtf8() << russian;
    QTest::newRow("Windows-1251") << ToWin1251(russian) << russian;
    QTest::newRow("plain ASCII") << QByteArray("a;b\r\n") << QStringLiteral("a;b\r\n");
}

void TestImportReaders::decodeText()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QCOMPARE(DecodeCsvBytes(bytes), text);
}

void TestImportReaders::separator_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("separator");
    QTest::newRow("semicolons") << "Имя пользователя;Дни\nА,Б;1"
                                << ";";
    QTest::newRow("commas") << "Имя пользователя,Дни\nА;Б,1"
                            << ",";
    QTest::newRow("comma inside quotes") << "\"Имя, пользователя\";Дни"
                                         << ";";
    QTest::newRow("single column") << "Имя пользователя\nА"
                                   << ";";
}

void TestImportReaders::separator()
{
    QFETCH(QString, text);
    QFETCH(QString, separator);
    QCOMPARE(DetectCsvSeparator(text), separator.at(0));
}

void TestImportReaders::parseCsv_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("separator");
    QTest::addColumn<QList<QStringList>>("cells");
    QTest::addColumn<QList<int>>("numbers");
    QTest::newRow("CRLF and LF") << "a;b\r\nc;d\ne;f"
                                 << ";" << QList<QStringList>{{"a", "b"}, {"c", "d"}, {"e", "f"}}
                                 << QList<int>{1, 2, 3};
    QTest::newRow("quoted separator, quote and line break")
        << "\"Анна;Мария\";\"say \"\"hi\"\"\";\"two\r\nlines\"\r\nx;;\r\n"
        << ";" << QList<QStringList>{{"Анна;Мария", "say \"hi\"", "two\r\nlines"}, {"x", "", ""}}
        << QList<int>{1, 2};
    QTest::newRow("comma separated, empty quoted field")
        << "\"\",b,\"c,d\"\n"
        << "," << QList<QStringList>{{"", "b", "c,d"}} << QList<int>{1};
    QTest::newRow("quote inside an unquoted field")
        << "ab\"c;d"
        << ";" << QList<QStringList>{{"ab\"c", "d"}} << QList<int>{1};
    // A million empty lines would otherwise be a million rows.
    QTest::newRow("empty lines are no rows, the next keep their numbers")
        << "a\n\n;;\nb"
        << ";" << QList<QStringList>{{"a"}, {"b"}} << QList<int>{1, 4};
}

void TestImportReaders::parseCsv()
{
    QFETCH(QString, text);
    QFETCH(QString, separator);
    QFETCH(QList<QStringList>, cells);
    QFETCH(QList<int>, numbers);
    const TTextTable table = ParseCsv(text, separator.at(0));
    QCOMPARE(Cells(table), cells);
    QCOMPARE(Numbers(table), numbers);
}

// What the export writes: numbers, shared strings, blanks in the bordered table, a gap row.
void TestImportReaders::xlsxFromOurExport()
{
    TSheet sheet;
    sheet.TableColumns = 4;
    sheet.TextColumns = {false, false, true};
    sheet.Rows = {{QString("Имя"), QString("Число"), QString("Телефон")},
                  {QString("Анна;Мария"), 12345678.0, QString("0123")},
                  {},
                  {TCellValue(), 0.25, QString("+7916")}};
    QTemporaryDir dir;
    const QString file = dir.filePath("sheet.xlsx");
    QVERIFY(WriteXlsx(file, sheet));
    QFile in(file);
    QVERIFY(in.open(QIODevice::ReadOnly));
    const QByteArray bytes = in.readAll();
    QVERIFY(LooksLikeZip(bytes));
    const TTextTable table = ReadXlsxFirstSheet(bytes, file);
    QCOMPARE(Cells(table),
             (QList<QStringList>{
                 {"Имя", "Число", "Телефон"}, {"Анна;Мария", "12345678", "0123"}, {"", "0.25", "+7916"}}));
    QCOMPARE(Numbers(table), (QList<int>{1, 2, 4}));
}

// Another program's workbook: the sheet named by the relations, inline and rich strings, cells
// without references, a formula's cached text, a number with an exponent.
void TestImportReaders::xlsxByHand()
{
    const QByteArray workbook =
        "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
        "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
        "<sheets><sheet name=\"Люди\" sheetId=\"7\" r:id=\"rId3\"/><sheet name=\"B\" sheetId=\"1\" "
        "r:id=\"rId1\"/>"
        "</sheets></workbook>";
    const QByteArray rels =
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" Type=\"x\" Target=\"worksheets/sheet1.xml\"/>"
        "<Relationship Id=\"rId3\" Type=\"x\" Target=\"worksheets/people.xml\"/></Relationships>";
    const QByteArray shared =
        "<sst><si><t>Дни</t></si><si><r><t>Ива</t></r><r><t>нов</t></r><rPh><t>ignored</t></rPh></si></sst>";
    const QByteArray people = "<worksheet><sheetData>"
                              "<row r=\"2\"><c r=\"C2\" t=\"s\"><v>0</v></c><c r=\"A2\" "
                              "t=\"inlineStr\"><is><t>Имя пользователя</t></is></c></row>"
                              "<row r=\"3\"><c t=\"s\"><v>1</v></c><c "
                              "t=\"str\"><f>A1</f><v>x;y</v></c><c><v>7.9161234567E10</v></c></row>"
                              "</sheetData></worksheet>";
    const QByteArray other =
        "<worksheet><sheetData><row r=\"1\"><c r=\"A1\"><v>1</v></c></row></sheetData></worksheet>";
    const QByteArray bytes = Zip({{"xl/workbook.xml", workbook},
                                  {"xl/_rels/workbook.xml.rels", rels},
                                  {"xl/sharedStrings.xml", shared},
                                  {"xl/worksheets/sheet1.xml", other},
                                  {"xl/worksheets/people.xml", people}});
    const TTextTable table = ReadXlsxFirstSheet(bytes, "book.xlsx");
    QCOMPARE(Cells(table),
             (QList<QStringList>{{"Имя пользователя", "", "Дни"}, {"Иванов", "x;y", "79161234567"}}));
    QCOMPARE(Numbers(table), (QList<int>{2, 3}));
}

void TestImportReaders::xlsxRefused_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("reason");
    const QByteArray sheet =
        "<worksheet><sheetData><row><c t=\"s\"><v>5</v></c></row></sheetData></worksheet>";
    QTest::newRow("not a zip") << QByteArray("PK\x03\x04garbage", 11) << "";
    QTest::newRow("no sheet") << Zip({{"xl/workbook.xml", "<workbook/>"}}) << "sheet1.xml";
    QTest::newRow("broken XML") << Zip({{"xl/worksheets/sheet1.xml", "<worksheet><sheetData><row>"}})
                                << "XML";
    QTest::newRow("missing shared string") << Zip({{"xl/worksheets/sheet1.xml", sheet}}) << "строка 1";
    QTest::newRow("huge part") << Zip({{"xl/worksheets/sheet1.xml", QByteArray(XlsxMaxPartSize + 1, ' ')}})
                               << "больше";
}

void TestImportReaders::xlsxRefused()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, reason);
    try {
        ReadXlsxFirstSheet(bytes, "book.xlsx");
        QFAIL("read");
    } catch (const TUserError& e) {
        QVERIFY2(e.message().contains("book.xlsx"), qPrintable(e.message()));
        QVERIFY2(e.message().contains(reason), qPrintable(e.message()));
    }
}

// A zip is taken for a workbook by its workbook part or by its first sheet: one without the
// workbook part is read from that sheet, one whose sheet is missing is a damaged workbook, and
// only a zip with neither is of another format.
void TestImportReaders::xlsxKnownByItsParts_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("outcome"); // the first cell, or the start of the refusal's reason
    const QByteArray sheet = "<worksheet><sheetData><row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>Имя</t>"
                             "</is></c></row></sheetData></worksheet>";
    QTest::newRow("no xl/workbook.xml")
        << Zip({{"[Content_Types].xml", "<Types/>"}, {"xl/worksheets/sheet1.xml", sheet}}) << "Имя";
    QTest::newRow("its sheet missing") << Zip({{"xl/workbook.xml", "<workbook/>"}})
                                       << "не удалось прочитать как книгу Excel (.xlsx): в книге нет листа";
    QTest::newRow("another program's zip")
        << Zip({{"word/document.xml", "<document/>"}}) << "не прочитан: формат не поддерживается";
}

void TestImportReaders::xlsxKnownByItsParts()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, outcome);
    QString got;
    try {
        const TTextTable table = ReadSheetBytes(bytes, "list.xlsx");
        got = table.empty() ? QString() : table[0].Cells.value(0);
    } catch (const TUserError& e) {
        got = e.message();
    }
    QVERIFY2(got == outcome || got.startsWith(QStringLiteral("Файл list.xlsx ") + outcome), qPrintable(got));
}

// Three sheets, each holding its own name in A1; the workbook says which are hidden and which is active.
void TestImportReaders::xlsxSheetShownFirst_data()
{
    QTest::addColumn<QStringList>("states"); // of sheets one, two, three
    QTest::addColumn<int>("activeTab");      // -1: no workbook view
    QTest::addColumn<QString>("taken");
    QTest::newRow("all visible, no view") << QStringList{"", "", ""} << -1 << "one";
    QTest::newRow("first hidden") << QStringList{"hidden", "", ""} << -1 << "two";
    QTest::newRow("first two hidden") << QStringList{"hidden", "veryHidden", ""} << -1 << "three";
    QTest::newRow("active visible") << QStringList{"", "", ""} << 2 << "three";
    QTest::newRow("active hidden") << QStringList{"", "hidden", ""} << 1 << "one";
    QTest::newRow("active beyond the sheets") << QStringList{"hidden", "", ""} << 7 << "two";
    QTest::newRow("none visible") << QStringList{"hidden", "hidden", "hidden"} << 0 << "one";
}

void TestImportReaders::xlsxSheetShownFirst()
{
    QFETCH(QStringList, states);
    QFETCH(int, activeTab);
    QFETCH(QString, taken);
    const QStringList names = {"one", "two", "three"};
    QByteArray workbook = "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                          "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">";
    if (activeTab >= 0)
        workbook +=
            "<bookViews><workbookView activeTab=\"" + QByteArray::number(activeTab) + "\"/></bookViews>";
    workbook += "<sheets>";
    QByteArray rels =
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
    QList<QPair<QString, QByteArray>> parts;
    for (int i = 0; i < 3; ++i) {
        const QByteArray n = QByteArray::number(i + 1);
        workbook += "<sheet name=\"" + names[i].toUtf8() + "\" sheetId=\"" + n + "\" r:id=\"rId" + n + "\"" +
                    (states[i].isEmpty() ? QByteArray() : " state=\"" + states[i].toUtf8() + "\"") + "/>";
        rels += "<Relationship Id=\"rId" + n + "\" Type=\"x\" Target=\"worksheets/sheet" + n + ".xml\"/>";
        parts << qMakePair("xl/worksheets/sheet" + QString::fromLatin1(n) + ".xml",
                           "<worksheet><sheetData><row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>" +
                               names[i].toUtf8() + "</t></is></c></row></sheetData></worksheet>");
    }
    workbook += "</sheets></workbook>";
    rels += "</Relationships>";
    parts << qMakePair(QStringLiteral("xl/workbook.xml"), workbook)
          << qMakePair(QStringLiteral("xl/_rels/workbook.xml.rels"), rels);
    QCOMPARE(Cells(ReadXlsxFirstSheet(Zip(parts), "book.xlsx")), (QList<QStringList>{{taken}}));
}

// A formula saved without its result and an error value are no texts: the row says which cells
// and why; a formula with its result is read as that result.
void TestImportReaders::xlsxCellsWithoutValue()
{
    const QByteArray sheet = "<worksheet><sheetData>"
                             "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>Имя</t></is></c></row>"
                             "<row r=\"2\"><c r=\"A2\"><f>B2*2</f></c><c r=\"B2\"><v>4</v></c></row>"
                             "<row r=\"3\"><c r=\"A3\" t=\"str\"><f>B3</f><v>ok</v></c>"
                             "<c r=\"C3\" t=\"e\"><f>1/0</f><v>#DIV/0!</v></c></row>"
                             "<row r=\"4\"><c r=\"B4\" t=\"str\"><f>X1</f></c></row>"
                             "</sheetData></worksheet>";
    const TTextTable table = ReadXlsxFirstSheet(Zip({{"xl/worksheets/sheet1.xml", sheet}}), "book.xlsx");
    QCOMPARE(Numbers(table), (QList<int>{1, 2, 3, 4}));
    QVERIFY(table[0].Faults.isEmpty());
    QCOMPARE(table[1].Faults.keys(), QList<int>{0});
    QVERIFY2(table[1].Faults[0].contains("формула без вычисленного значения"),
             qPrintable(table[1].Faults[0]));
    QCOMPARE(table[2].Cells.value(0), QStringLiteral("ok"));
    QCOMPARE(table[2].Faults.keys(), QList<int>{2});
    QVERIFY2(table[2].Faults[2].contains("#DIV/0!"), qPrintable(table[2].Faults[2]));
    // A row of one such cell is not an empty row.
    QCOMPARE(table[3].Faults.keys(), QList<int>{1});
}

// Whether a number cell shows an exponent or a fraction comes from the style its s attribute names.
void TestImportReaders::xlsxNumberFormats()
{
    const QByteArray styles = "<styleSheet><numFmts><numFmt numFmtId=\"164\" formatCode=\"0.0E+0\"/>"
                              "<numFmt numFmtId=\"165\" formatCode=\"&quot;E+&quot;0\"/></numFmts>"
                              "<cellStyleXfs><xf numFmtId=\"11\"/></cellStyleXfs>"
                              "<cellXfs><xf numFmtId=\"0\"/><xf numFmtId=\"11\"/><xf numFmtId=\"164\"/>"
                              "<xf numFmtId=\"12\"/><xf numFmtId=\"165\"/></cellXfs></styleSheet>";
    const QByteArray sheet =
        "<worksheet><sheetData><row r=\"1\">"
        "<c r=\"A1\"><v>12345</v></c><c r=\"B1\" s=\"1\"><v>100000</v></c>"
        "<c r=\"C1\" s=\"2\"><v>100000</v></c><c r=\"D1\" s=\"3\"><v>0.5</v></c>"
        "<c r=\"E1\" s=\"4\"><v>7</v></c><c r=\"F1\" s=\"1\" t=\"inlineStr\"><is><t>x</t></is></c>"
        "<c r=\"G1\" s=\"9\"><v>1E+20</v></c></row></sheetData></worksheet>";
    const TTextTable table = ReadXlsxFirstSheet(
        Zip({{"xl/styles.xml", styles}, {"xl/worksheets/sheet1.xml", sheet}}), "book.xlsx");
    QCOMPARE(Cells(table), (QList<QStringList>{{"12345", "100000", "100000", "0.5", "7", "x", "1e+20"}}));
    const int n = int(TCellKind::Number);
    QCOMPARE(Kinds(table),
             (QList<QList<int>>{{n, int(TCellKind::ExponentNumber), int(TCellKind::ExponentNumber),
                                 int(TCellKind::FractionNumber), n, int(TCellKind::Text), n}}));
}

// What LibreOffice writes and what it may: repeated rows and cells, covered cells, spaces as elements,
// several paragraphs, notes, nested groups of rows, a column's default style, a sheet after the first.
void TestImportReaders::odsByHand()
{
    const QByteArray content =
        "<office:document-content xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
        "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
        "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
        "xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\" "
        "xmlns:number=\"urn:oasis:names:tc:opendocument:xmlns:datastyle:1.0\">"
        "<office:automatic-styles>"
        "<number:number-style style:name=\"N1\"><number:scientific-number number:decimal-places=\"2\"/>"
        "</number:number-style>"
        "<number:number-style style:name=\"N2\"><number:fraction/></number:number-style>"
        "<style:style style:name=\"sci\" style:family=\"table-cell\" style:parent-style-name=\"base\"/>"
        "<style:style style:name=\"frac\" style:family=\"table-cell\" style:data-style-name=\"N2\"/>"
        "</office:automatic-styles>"
        "<office:body><office:spreadsheet><table:table table:name=\"Люди\">"
        "<table:table-column table:number-columns-repeated=\"2\"/>"
        "<table:table-column table:default-cell-style-name=\"sci\"/>"
        "<table:table-row><table:table-cell office:value-type=\"string\"><text:p>Имя  лишние</text:p>"
        "</table:table-cell><table:table-cell table:number-columns-repeated=\"2\"/>"
        "<table:table-cell office:value-type=\"string\"><text:p>Дни</text:p></table:table-cell>"
        "<table:table-cell table:number-columns-repeated=\"16000\"/></table:table-row>"
        "<table:table-row table:number-rows-repeated=\"3\"><table:table-cell "
        "table:number-columns-repeated=\"5\"/>"
        "</table:table-row>"
        "<table:table-row-group><table:table-row table:number-rows-repeated=\"2\">"
        "<table:table-cell office:value-type=\"string\" table:number-columns-spanned=\"2\">"
        "<text:p>a<text:s text:c=\"3\"/>b<text:span> c</text:span></text:p><text:p>d<text:tab/>e</text:p>"
        "<office:annotation><text:p>заметка</text:p></office:annotation></table:table-cell>"
        "<table:covered-table-cell "
        "office:value-type=\"string\"><text:p>скрыто</text:p></table:covered-table-cell>"
        "<table:table-cell office:value-type=\"float\" office:value=\"100000\"><text:p>1.00E+05</text:p>"
        "</table:table-cell>"
        "<table:table-cell office:value-type=\"float\" office:value=\"0.5\" table:style-name=\"frac\">"
        "<text:p>1/2</text:p></table:table-cell></table:table-row></table:table-row-group>"
        "<table:table-row><table:table-cell office:value-type=\"float\" office:value=\"79161234567\">"
        "<text:p>79161234567</text:p></table:table-cell>"
        "<table:table-cell office:value-type=\"string\" office:string-value=\"из "
        "атрибута\"/></table:table-row>"
        "<table:table-row table:number-rows-repeated=\"1048570\"><table:table-cell/></table:table-row>"
        "</table:table><table:table table:name=\"Второй\"><table:table-row><table:table-cell "
        "office:value-type=\"string\"><text:p>нет</text:p></table:table-cell></table:table-row></table:table>"
        "</office:spreadsheet></office:body></office:document-content>";
    // The scientific style comes from the common styles, through the automatic style's parent.
    const QByteArray styles =
        "<office:document-styles xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
        "xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\">"
        "<office:styles><style:style style:name=\"base\" style:family=\"table-cell\" "
        "style:data-style-name=\"N1\"/></office:styles></office:document-styles>";
    const TTextTable table =
        ReadOdsFirstSheet(Zip({{"mimetype", "application/vnd.oasis.opendocument.spreadsheet"},
                               {"content.xml", content},
                               {"styles.xml", styles}}),
                          "book.ods");
    QCOMPARE(Cells(table), (QList<QStringList>{{"Имя лишние", "", "", "Дни"},
                                               {"a   b c\nd\te", "", "100000", "0.5"},
                                               {"a   b c\nd\te", "", "100000", "0.5"},
                                               {"79161234567", "из атрибута"}}));
    QCOMPARE(Numbers(table), (QList<int>{1, 5, 6, 7}));
    const int t = int(TCellKind::Text);
    const QList<int> numbers = {t, t, int(TCellKind::ExponentNumber), int(TCellKind::FractionNumber)};
    QCOMPARE(Kinds(table), (QList<QList<int>>{{t, t, t, t}, numbers, numbers, {int(TCellKind::Number), t}}));
}

// Three tables, each holding its own name; styles hide some, the settings name the active one.
void TestImportReaders::odsSheetShownFirst_data()
{
    QTest::addColumn<QList<bool>>("hidden"); // of tables one, two, three
    QTest::addColumn<QString>("active");     // empty: no settings
    QTest::addColumn<QString>("taken");
    QTest::newRow("all shown, no settings") << QList<bool>{false, false, false} << ""
                                            << "one";
    QTest::newRow("first hidden") << QList<bool>{true, false, false} << ""
                                  << "two";
    QTest::newRow("active shown") << QList<bool>{false, false, false} << "three"
                                  << "three";
    QTest::newRow("active hidden") << QList<bool>{true, true, false} << "two"
                                   << "three";
    QTest::newRow("active unknown") << QList<bool>{false, false, false} << "four"
                                    << "one";
    QTest::newRow("none shown") << QList<bool>{true, true, true} << "two"
                                << "one";
}

void TestImportReaders::odsSheetShownFirst()
{
    QFETCH(QList<bool>, hidden);
    QFETCH(QString, active);
    QFETCH(QString, taken);
    QByteArray content =
        "<office:document-content xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
        "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
        "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
        "xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\"><office:automatic-styles>"
        "<style:style style:name=\"off\" style:family=\"table\"><style:table-properties "
        "table:display=\"false\"/></style:style></office:automatic-styles>"
        "<office:body><office:spreadsheet>";
    const QStringList names = {"one", "two", "three"};
    for (int i = 0; i < 3; ++i)
        content += "<table:table table:name=\"" + names[i].toUtf8() + "\"" +
                   (hidden[i] ? QByteArray(" table:style-name=\"off\"") : QByteArray()) +
                   "><table:table-row><table:table-cell office:value-type=\"string\"><text:p>" +
                   names[i].toUtf8() + "</text:p></table:table-cell></table:table-row></table:table>";
    content += "</office:spreadsheet></office:body></office:document-content>";
    QList<QPair<QString, QByteArray>> parts = {{"content.xml", content}};
    if (!active.isEmpty())
        parts << qMakePair(
            QStringLiteral("settings.xml"),
            "<office:document-settings xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
            "xmlns:config=\"urn:oasis:names:tc:opendocument:xmlns:config:1.0\"><office:settings>"
            "<config:config-item-set><config:config-item config:name=\"ActiveTable\" "
            "config:type=\"string\">" +
                active.toUtf8() +
                "</config:config-item></config:config-item-set></office:settings>"
                "</office:document-settings>");
    QCOMPARE(Cells(ReadOdsFirstSheet(Zip(parts), "book.ods")), (QList<QStringList>{{taken}}));
}

void TestImportReaders::odsRefused_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("reason");
    const QByteArray head =
        "<office:document-content xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
        "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
        "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\"><office:body>"
        "<office:spreadsheet><table:table>";
    QTest::newRow("no content") << Zip({{"mimetype", "application/vnd.oasis.opendocument.spreadsheet"}})
                                << "content.xml";
    QTest::newRow("broken XML") << Zip({{"content.xml", head + "<table:table-row><table:table-cell>"}})
                                << "XML";
    // A few bytes that would make a thousand million cells.
    QTest::newRow("repeated too often")
        << Zip({{"content.xml", head + "<table:table-row table:number-rows-repeated=\"1000000\">"
                                       "<table:table-cell table:number-columns-repeated=\"1000\" "
                                       "office:value-type=\"string\"><text:p>x</text:p></table:table-cell>"
                                       "</table:table-row></table:table></office:spreadsheet></office:body>"
                                       "</office:document-content>"}})
        << "больше";
}

void TestImportReaders::odsRefused()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, reason);
    try {
        ReadOdsFirstSheet(bytes, "book.ods");
        QFAIL("read");
    } catch (const TUserError& e) {
        QVERIFY2(e.message().contains("book.ods"), qPrintable(e.message()));
        QVERIFY2(e.message().contains(reason), qPrintable(e.message()));
    }
}

void TestImportReaders::numberFormatKind_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<int>("kind");
    QTest::newRow("general") << "General" << int(TCellKind::Number);
    QTest::newRow("exponent") << "0.00E+00" << int(TCellKind::ExponentNumber);
    QTest::newRow("lower-case exponent") << "##0.0e-0" << int(TCellKind::ExponentNumber);
    QTest::newRow("fraction") << "# ?\?/?\?" << int(TCellKind::FractionNumber);
    QTest::newRow("quoted E+") << "\"E+\"0" << int(TCellKind::Number);
    QTest::newRow("escaped slash") << "0\\/0" << int(TCellKind::Number);
    QTest::newRow("colour and condition") << "[Red][<=100]0" << int(TCellKind::Number);
    QTest::newRow("only the first section") << "0;0.00E+00" << int(TCellKind::Number);
    const int dateTime = int(TCellKind::DateTime);
    QTest::newRow("date") << "dd.mm.yyyy" << dateTime;
    QTest::newRow("date with slashes, not a fraction") << "mm/dd/yy" << dateTime;
    QTest::newRow("time") << "hh:mm" << dateTime;
    QTest::newRow("escaped date-time") << "yyyy\\-mm\\-dd\\ hh:mm:ss" << dateTime;
    QTest::newRow("elapsed hours") << "[h]:mm:ss" << dateTime;
    QTest::newRow("locale tag") << "[$-419]DD.MM.YYYY" << dateTime;
    QTest::newRow("quoted letters") << "0\" days\"" << int(TCellKind::Number);
    QTest::newRow("colour") << "[Red]0.00" << int(TCellKind::Number);
}

void TestImportReaders::numberFormatKind()
{
    QFETCH(QString, code);
    QFETCH(int, kind);
    QCOMPARE(int(NumberFormatKind(code)), kind);
}

// A workbook cut short or with its records garbled is refused with its name, never half read.
void TestImportReaders::xlsDamaged()
{
    QFile in(QStringLiteral(QXR_FIXTURES "/office/typed-text.xls"));
    QVERIFY(in.open(QIODevice::ReadOnly));
    const QByteArray whole = in.readAll();
    QVERIFY(LooksLikeCompoundDocument(whole));
    QCOMPARE(ReadXlsFirstSheet(whole, "book.xls").size(), size_t(4));
    for (const QByteArray& bytes : {whole.left(1536), whole.left(600)}) {
        try {
            ReadXlsFirstSheet(bytes, "book.xls");
            QFAIL("read");
        } catch (const TUserError& e) {
            QVERIFY2(e.message().contains("book.xls"), qPrintable(e.message()));
        } catch (const TXlsNoWorkbook&) {
            QFAIL("taken for another document");
        }
    }
}

// A workbook stream under 4096 bytes lives in the mini stream, as LibreOffice saves a short list:
// read as its .csv reads, also with its mini sectors out of order; a mini stream or mini chain cut
// short is a damaged file.
void TestImportReaders::xlsInTheMiniStream_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("read");
    QTest::newRow("as saved") << "" << true;
    QTest::newRow("its mini sectors in the reverse order") << "reverse" << true;
    QTest::newRow("the mini stream shorter than the workbook") << "short stream" << false;
    QTest::newRow("the mini chain ending early") << "short chain" << false;
}

void TestImportReaders::xlsInTheMiniStream()
{
    QFETCH(QString, change);
    QFETCH(bool, read);
    QFile in(QStringLiteral(QXR_FIXTURES "/office/one-user.xls"));
    QVERIFY(in.open(QIODevice::ReadOnly));
    TMiniStreamLayout layout(in.readAll());
    QVERIFY(layout.WorkbookEntry >= 0);
    const quint32 size = layout.U32(layout.WorkbookEntry + 0x78);
    QVERIFY2(size < layout.U32(0x38), "the workbook is not in the mini stream");
    const QList<quint32> chain = layout.WorkbookChain();
    QCOMPARE(chain.size(), qsizetype((size + 63) / 64));
    if (change == u"reverse")
        layout.ReverseWorkbook();
    else if (change == u"short stream")
        layout.SetU32(layout.RootEntry + 0x78, chain[chain.size() / 2] * 64);
    else if (change == u"short chain")
        layout.SetU32(layout.MiniFatEntry(chain[chain.size() / 2]), TMiniStreamLayout::EndOfChain);
    QFile csv(QStringLiteral(QXR_FIXTURES "/office/one-user.csv"));
    QVERIFY(csv.open(QIODevice::ReadOnly));
    const TTextTable typed = ParseCsv(DecodeCsvBytes(csv.readAll()), u';');
    QCOMPARE(typed.size(), size_t(2));
    try {
        const TTextTable table = ReadXlsFirstSheet(layout.Bytes, "book.xls");
        QVERIFY(read);
        QCOMPARE(Cells(table), Cells(typed));
    } catch (const TUserError& e) {
        QVERIFY2(!read, qPrintable(e.message()));
        QVERIFY2(e.message().contains("book.xls") && e.message().contains("повреждён"),
                 qPrintable(e.message()));
    }
}

// What the office programs' small lists do not show: strings that run on into a continuation and
// change width there, rich and phonetic strings, every kind of number record, formula results, error
// values, a hidden first sheet, a chart inside the sheet.
void TestImportReaders::xlsByHand()
{
    const QByteArray bof = Le16(0x0600) + Le16(0x0005) + QByteArray(12, '\0');
    const QByteArray sheetBof = Le16(0x0600) + Le16(0x0010) + QByteArray(12, '\0');
    // String 0: "Имя" (16-bit) whose characters continue; string 1: "abcdef" 8-bit, rich, with
    // phonetic data; string 2: "Дни".
    QByteArray sst = Le32(3) + Le32(3);
    sst += Le16(3) + QByteArray("\x01", 1) + QByteArray(reinterpret_cast<const char*>(u"И"), 2);
    QByteArray cont1 = QByteArray("\x01", 1) + QByteArray(reinterpret_cast<const char*>(u"мя"), 4);
    cont1 += Le16(6) + QByteArray("\x0C", 1) + Le16(1) + Le32(3) + "abc";
    QByteArray cont2 = QByteArray("\x00", 1) + "def" + Le32(0) + "xyz";
    cont2 += Le16(3) + QByteArray("\x01", 1) + QByteArray(reinterpret_cast<const char*>(u"Дни"), 6);
    const QByteArray format = Le16(164) + Le16(8) + QByteArray("\x00", 1) + "0.00E+00";
    QByteArray globals = Record(0x0809, bof) + Record(0x041E, format);
    for (int ifmt : {0, 164, 12}) // XF 0 general, 1 exponent, 2 fraction
        globals += Record(0x00E0, Le16(0) + Le16(quint16(ifmt)) + QByteArray(16, '\0'));
    globals += Record(0x003D, QByteArray(10, '\0') + Le16(0) + QByteArray(6, '\0'));
    const qsizetype sheetsAt = globals.size();
    globals += Record(0x0085, Le32(0) + QByteArray("\x01\x00", 2) + QByteArray("\x01\x00h", 3));
    globals += Record(0x0085, Le32(0) + QByteArray("\x00\x00", 2) + QByteArray("\x01\x00s", 3));
    globals += Record(0x00FC, sst) + Record(0x003C, cont1) + Record(0x003C, cont2) + Record(0x000A, {});

    QByteArray hidden =
        Record(0x0809, sheetBof) + Record(0x00FD, Cell(0, 0, 0) + Le32(1)) + Record(0x000A, {});
    QByteArray shown = Record(0x0809, sheetBof);
    shown += Record(0x00FD, Cell(0, 0, 0) + Le32(0)) + Record(0x00FD, Cell(0, 2, 0) + Le32(2));
    shown += Record(0x0204, Cell(1, 0, 0) + Le16(2) + QByteArray("\x00", 1) + "ok");
    double big = 79161234567.0;
    QByteArray number(8, '\0');
    std::memcpy(number.data(), &big, 8);
    shown += Record(0x0203, Cell(1, 1, 0) + number);
    shown += Record(0x027E, Cell(1, 2, 1) + Le32((100000u << 2) | 0x02));           // exponent format
    shown += Record(0x00BD, Le16(2) + Le16(0) + Le16(2) + Le32((50u << 2) | 0x03) + // 0.5, fraction
                                Le16(0) + Le32((12345u << 2) | 0x02) + Le16(1));
    // Formulas: a string result in the record after it, a boolean, an error.
    shown += Record(0x0006,
                    Cell(3, 0, 0) + QByteArray("\x00\x00\x00\x00\x00\x00\xFF\xFF", 8) + QByteArray(6, '\0'));
    shown += Record(0x0207, Le16(3) + QByteArray("\x00", 1) + "f()");
    shown += Record(0x0006,
                    Cell(3, 1, 0) + QByteArray("\x01\x00\x01\x00\x00\x00\xFF\xFF", 8) + QByteArray(6, '\0'));
    shown += Record(0x0006,
                    Cell(3, 2, 0) + QByteArray("\x02\x00\x07\x00\x00\x00\xFF\xFF", 8) + QByteArray(6, '\0'));
    // A chart's records inside the sheet are not its cells.
    shown += Record(0x0809, Le16(0x0600) + Le16(0x0020) + QByteArray(12, '\0'));
    shown += Record(0x00FD, Cell(5, 0, 0) + Le32(1)) + Record(0x000A, {});
    shown += Record(0x0205, Cell(4, 3, 0) + QByteArray("\x2A\x01", 2));
    shown += Record(0x000A, {});

    QByteArray stream = globals + hidden + shown;
    qToLittleEndian(quint32(globals.size()), stream.data() + sheetsAt + 4);
    qToLittleEndian(quint32(globals.size() + hidden.size()), stream.data() + sheetsAt + 4 + 13);
    const TTextTable table = ReadXlsFirstSheet(Compound(stream), "book.xls");
    QCOMPARE(Cells(table),
             (QList<QStringList>{
                 {"Имя", "", "Дни"}, {"ok", "79161234567", "100000"}, {"0.5", "12345"}, {"f()", "1"}, {}}));
    QCOMPARE(Numbers(table), (QList<int>{1, 2, 3, 4, 5}));
    const int t = int(TCellKind::Text);
    const int n = int(TCellKind::Number);
    QCOMPARE(Kinds(table), (QList<QList<int>>{{t, t, t},
                                              {t, n, int(TCellKind::ExponentNumber)},
                                              {int(TCellKind::FractionNumber), n},
                                              {t, n},
                                              {}}));
    QCOMPARE(table[3].Faults.keys(), QList<int>{2});
    QVERIFY2(table[3].Faults[2].contains("#DIV/0!"), qPrintable(table[3].Faults[2]));
    QVERIFY2(table[4].Faults.value(3).contains("#N/A"), qPrintable(table[4].Faults.value(3)));
}

// Files of under a megabyte that unpack or nest into gigabytes of work: each is refused, or read,
// without more memory than the machine gives a reader; the clock bound is generous, not a speed check.
void TestImportReaders::boundedReading_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("refusal"); // a part of its message; empty: read
    const QByteArray nested = QByteArray("<x>").repeated(5000000) + QByteArray("</x>").repeated(5000000);
    QTest::newRow("ods, 5 000 000 nested elements in a cell")
        << Ods(OdsRow("<table:table-cell office:value-type=\"string\"><text:p>" + nested +
                      "</text:p></table:table-cell>"))
        << "deep.ods"
        << "вложены глубже";
    QTest::newRow("ods, 1 000 000 nested spans")
        << Ods(OdsRow(OdsText(QByteArray("<text:span>").repeated(1000000) + "x" +
                              QByteArray("</text:span>").repeated(1000000))))
        << "spans.ods"
        << "вложены глубже";
    QTest::newRow("xlsx, 5 000 000 nested elements in a cell")
        << Xlsx("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is>" + nested + "</is></c></row>") << "deep.xlsx"
        << "вложены глубже";
    QTest::newRow("xlsx, a million rows")
        << Xlsx(QByteArray("<row><c><v>1</v></c></row>").repeated(1000000)) << "rows.xlsx"
        << "больше";
    QTest::newRow("xlsx, three million shared strings")
        << Zip({{"xl/sharedStrings.xml",
                 "<sst>" + QByteArray("<si><t>x</t></si>").repeated(3000000) + "</sst>"},
                {"xl/worksheets/sheet1.xml", "<worksheet/>"}})
        << "strings.xlsx"
        << "больше";
    QTest::newRow("csv, half a million lines") << QByteArray("a\n").repeated(500000) << "lines.csv"
                                               << "больше";
    QTest::newRow("xlsx, a cell in the last column of every row")
        << Xlsx(QByteArray("<row><c r=\"XFD1\"><v>1</v></c></row>").repeated(1000)) << "far.xlsx"
        << "в строках больше";
    QTest::newRow("ods, a cell after 16 000 empty ones in every row")
        << Ods(QByteArray("<table:table-row><table:table-cell table:number-columns-repeated=\"16000\"/>" +
                          OdsText("x") + "</table:table-row>")
                   .repeated(1000))
        << "far.ods"
        << "в строках больше";
    QByteArray farCells;
    for (int row = 0; row < 300; ++row)
        farCells += Record(0x0204, Cell(row, 16000, 0) + Le16(1) + QByteArray("\x00", 1) + "x");
    QTest::newRow("xls, a cell in a far column of every row") << Xls({}, farCells) << "far.xls"
                                                              << "в строках больше";
    QTest::newRow("xlsx, 30 MB of empty elements in a cell")
        << Xlsx("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is>" + QByteArray("<x/>").repeated(7500000) +
                "</is></c></row>")
        << "flat.xlsx"
        << "";
}

void TestImportReaders::boundedReading()
{
#ifndef Q_OS_LINUX
    QSKIP("the child's memory is read from /proc");
#endif
    QFETCH(QByteArray, bytes);
    QFETCH(QString, name);
    QFETCH(QString, refusal);
    QVERIFY2(bytes.size() < 1024 * 1024, qPrintable(QString::number(bytes.size())));
    QTemporaryDir dir;
    const QString file = dir.filePath(name);
    QFile out(file);
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write(bytes);
    out.close();
    TChildProcess child;
    child.start(QStringLiteral("/proc/self/exe"), {QString::fromLatin1(ReadChildArgument), file});
    QVERIFY(child.waitForFinished(90000));
    const QList<QByteArray> lines = child.readAllStandardOutput().split('\n');
    QVERIFY(lines.size() >= 2);
    const QList<QByteArray> figures = lines[0].split(' ');
    QCOMPARE(figures.size(), 3);
    const QString message = QString::fromUtf8(lines[1]);
    qInfo("%s: %s ms, %ld MB: %s", qPrintable(name), figures[1].constData(), figures[2].toLong() / 1024,
          qPrintable(message));
    QCOMPARE(figures[0], QByteArray(refusal.isEmpty() ? "read" : "refused"));
    QVERIFY2(refusal.isEmpty() || (message.contains(name) && message.contains(refusal)), qPrintable(message));
    // The sanitizers' shadow memory and quarantine make the figure theirs, not the reader's; a system
    // that hides /proc/self/status from the program gives none.
    if (qEnvironmentVariableIsSet("QXR_SANITIZED") || figures[2].toLong() == 0)
        qInfo("the memory the reading took is not known here");
    else
        QVERIFY2(figures[2].toLong() < 200 * 1024, figures[2].constData());
    QVERIFY2(figures[1].toLongLong() < 60000, figures[1].constData());
}

// Whatever form the missing value of a formula takes, the cell is no empty text but a fault of its
// row and column.
void TestImportReaders::formulaWithoutValue_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("name");
    const QByteArray a1 = "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>Имя</t></is></c></row>";
    auto xlsx = [&](const QByteArray& cell) { return Xlsx(a1 + "<row r=\"2\">" + cell + "</row>"); };
    QTest::newRow("xlsx, no value") << xlsx("<c r=\"B2\"><f>CONCAT(A1)</f></c>") << "book.xlsx";
    QTest::newRow("xlsx, an empty value") << xlsx("<c r=\"B2\"><f>CONCAT(A1)</f><v></v></c>") << "book.xlsx";
    QTest::newRow("xlsx, an empty element") << xlsx("<c r=\"B2\"><f>CONCAT(A1)</f><v/></c>") << "book.xlsx";
    QTest::newRow("xlsx, a text formula without its text")
        << xlsx("<c r=\"B2\" t=\"str\"><f>CONCAT(A1)</f></c>") << "book.xlsx";
    QTest::newRow("xlsx, a text formula with an empty text")
        << xlsx("<c r=\"B2\" t=\"str\"><f>CONCAT(A1)</f><v></v></c>") << "book.xlsx";
    const QByteArray titles = OdsRow(OdsText("Имя"));
    auto ods = [&](const QByteArray& cell) { return Ods(titles + OdsRow("<table:table-cell/>" + cell)); };
    QTest::newRow("ods, no value type") << ods("<table:table-cell table:formula=\"of:=A1\"/>") << "book.ods";
    QTest::newRow("ods, a text formula without its text")
        << ods("<table:table-cell table:formula=\"of:=A1\" office:value-type=\"string\"/>") << "book.ods";
    QTest::newRow("ods, a number without its value")
        << ods("<table:table-cell table:formula=\"of:=1+1\" office:value-type=\"float\"/>") << "book.ods";
    const QByteArray label = Record(0x0204, Cell(0, 0, 0) + Le16(3) + QByteArray("\x00", 1) + "Имя");
    const QByteArray stringFormula = Record(
        0x0006, Cell(1, 1, 0) + QByteArray("\x00\x00\x00\x00\x00\x00\xFF\xFF", 8) + QByteArray(6, '\0'));
    QTest::newRow("xls, a text formula without its STRING record")
        << Xls({},
               label + stringFormula + Record(0x0204, Cell(2, 0, 0) + Le16(1) + QByteArray("\x00", 1) + "x"))
        << "book.xls";
    QTest::newRow("xls, a text formula at the end of the sheet")
        << Xls({}, label + stringFormula) << "book.xls";
    QTest::newRow("xls, an empty text")
        << Xls({}, label + Record(0x0006, Cell(1, 1, 0) + QByteArray("\x03\x00\x00\x00\x00\x00\xFF\xFF", 8) +
                                              QByteArray(6, '\0')))
        << "book.xls";
}

void TestImportReaders::formulaWithoutValue()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, name);
    const TTextTable table = ReadSheetBytes(bytes, name);
    QVERIFY(table.size() >= 2);
    QCOMPARE(table[1].Number, 2);
    QCOMPARE(table[1].Faults.keys(), QList<int>{1});
    QVERIFY2(table[1].Faults[1].contains("формула без вычисленного значения"),
             qPrintable(table[1].Faults[1]));
    QCOMPARE(table[1].Cells.value(1), QString());
}

void TestImportReaders::dateTimeText_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<double>("serial");
    QTest::addColumn<bool>("date1904");
    QTest::addColumn<QString>("shown"); // empty: no date
    QTest::newRow("time, rounded to the second") << "hh:mm" << 0.333333333333333 << false << "08:00";
    QTest::newRow("time with seconds") << "hh:mm:ss" << 0.333333333333333 << false << "08:00:00";
    QTest::newRow("date-time") << "yyyy\\-mm\\-dd\\ hh:mm:ss" << 45292.375 << false << "2024-01-01 09:00:00";
    QTest::newRow("date") << "dd.mm.yyyy" << 45352.0 << false << "01.03.2024";
    QTest::newRow("month first, two-digit year") << "mm/dd/yy" << 45352.0 << false << "03/01/24";
    QTest::newRow("no leading zeros") << "d.m.yy h:mm" << 45352.0 + 0.25 << false << "1.3.24 6:00";
    QTest::newRow("12-hour clock") << "h:mm AM/PM" << 0.75 << false << "6:00 PM";
    QTest::newRow("elapsed hours") << "[h]:mm" << 1.5 << false << "36:00";
    QTest::newRow("month names") << "d mmm yyyy" << 45352.0 << false << "1 Mar 2024";
    QTest::newRow("Russian month names") << "[$-419]d mmmm yyyy" << 45352.0 << false << "1 март 2024";
    QTest::newRow("quoted text and colour") << "[Blue]\"в \"hh:mm" << 0.5 << false << "в 12:00";
    QTest::newRow("fraction of a second") << "mm:ss.00" << 1.0 / 86400 * 61.257 << false << "01:01.26";
    QTest::newRow("before March 1900") << "dd.mm.yyyy" << 59.0 << false << "28.02.1900";
    QTest::newRow("1904 system") << "dd.mm.yyyy" << 0.0 << true << "01.01.1904";
    QTest::newRow("negative") << "dd.mm.yyyy" << -1.0 << false << "";
    QTest::newRow("after 9999") << "dd.mm.yyyy" << 3000000.0 << false << "";
}

void TestImportReaders::dateTimeText()
{
    QFETCH(QString, code);
    QFETCH(double, serial);
    QFETCH(bool, date1904);
    QFETCH(QString, shown);
    const std::optional<QString> text = DateTimeText(serial, code, date1904);
    QCOMPARE(text.value_or(QString()), shown);
    QCOMPARE(bool(text), !shown.isEmpty());
}

// Date and time cells are their text as the sheet shows them, in every workbook format, with the kind
// that says so; a number cell stays its number.
void TestImportReaders::dateAndTimeCells()
{
    const QByteArray styles = "<styleSheet><numFmts><numFmt numFmtId=\"165\" formatCode=\"hh:mm\"/>"
                              "<numFmt numFmtId=\"166\" formatCode=\"yyyy\\-mm\\-dd\\ hh:mm\"/></numFmts>"
                              "<cellXfs><xf numFmtId=\"0\"/><xf numFmtId=\"165\"/><xf numFmtId=\"166\"/>"
                              "<xf numFmtId=\"14\"/><xf numFmtId=\"20\"/></cellXfs></styleSheet>";
    const QByteArray row = "<row r=\"1\"><c r=\"A1\" s=\"1\"><v>0.333333333333333</v></c>"
                           "<c r=\"B1\" s=\"2\"><v>45292.375</v></c><c r=\"C1\" s=\"3\"><v>45352</v></c>"
                           "<c r=\"D1\" s=\"4\"><v>0.5</v></c><c r=\"E1\"><v>45352</v></c></row>";
    const QStringList shown = {"08:00", "2024-01-01 09:00", "01.03.2024", "12:00", "45352"};
    const int d = int(TCellKind::DateTime);
    const QList<QList<int>> kinds = {{d, d, d, d, int(TCellKind::Number)}};
    TTextTable table = ReadXlsxFirstSheet(Xlsx(row, styles), "book.xlsx");
    QCOMPARE(Cells(table), QList<QStringList>{shown});
    QCOMPARE(Kinds(table), kinds);
    // A workbook of the 1904 system counts from then.
    table = ReadXlsxFirstSheet(Xlsx("<row r=\"1\"><c r=\"A1\" s=\"3\"><v>0</v></c></row>", styles,
                                    "<workbook><workbookPr date1904=\"1\"/></workbook>"),
                               "book.xlsx");
    QCOMPARE(Cells(table), (QList<QStringList>{{"01.01.1904"}}));

    // The same in an .xls, through its formats and cell formats.
    QByteArray globals = Record(0x041E, Le16(165) + Le16(5) + QByteArray("\x00", 1) + "hh:mm");
    globals += Record(0x041E, Le16(166) + Le16(16) + QByteArray("\x00", 1) + "yyyy-mm-dd hh:mm");
    for (int ifmt : {0, 165, 166, 14, 20})
        globals += Record(0x00E0, Le16(0) + Le16(quint16(ifmt)) + QByteArray(16, '\0'));
    QByteArray cells;
    const double values[] = {0.333333333333333, 45292.375, 45352, 0.5, 45352};
    for (int c = 0; c < 5; ++c)
        cells += Record(0x0203, Cell(0, c, c == 4 ? 0 : c + 1) + Double(values[c]));
    table = ReadXlsFirstSheet(Xls(globals, cells), "book.xls");
    QCOMPARE(Cells(table), QList<QStringList>{shown});
    QCOMPARE(Kinds(table), kinds);

    // An .ods has the shown text beside the value; a date without it gives its value.
    table = ReadOdsFirstSheet(
        Ods(OdsRow("<table:table-cell office:value-type=\"time\" office:time-value=\"PT08H00M00S\">"
                   "<text:p>08:00</text:p></table:table-cell>"
                   "<table:table-cell office:value-type=\"date\" office:date-value=\"2024-03-01\">"
                   "<text:p>01.03.2024</text:p></table:table-cell>"
                   "<table:table-cell office:value-type=\"date\" office:date-value=\"2024-03-01\"/>")),
        "book.ods");
    QCOMPARE(Cells(table), (QList<QStringList>{{"08:00", "01.03.2024", "2024-03-01"}}));
    QCOMPARE(Kinds(table), (QList<QList<int>>{{d, d, d}}));
}

// A record or an element that could make a cell other than the one the file shows refuses the file
// with the row where it stands.
void TestImportReaders::refusedNamingTheRow_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("reason");
    const QByteArray entity =
        "<!DOCTYPE office:document-content [<!ENTITY name SYSTEM \"file:///etc/hostname\">]>";
    QTest::newRow("ods, an external entity in a cell")
        << Ods(OdsRow(OdsText("Имя пользователя")) + OdsRow(OdsText("&name;")), entity) << "book.ods"
        << "строка 2: ошибка XML";
    QTest::newRow("xlsx, an external entity in a cell")
        << Zip({{"xl/worksheets/sheet1.xml",
                 "<!DOCTYPE worksheet [<!ENTITY name SYSTEM \"file:///etc/hostname\">]><worksheet><sheetData>"
                 "<row r=\"3\"><c r=\"A3\" t=\"inlineStr\"><is><t>&name;</t></is></c></row>"
                 "</sheetData></worksheet>"}})
        << "book.xlsx"
        << "строка 3: ошибка XML";
    const QByteArray rk = Le16(0) + Le32((7u << 2) | 0x02);
    QTest::newRow("xls, MULRK whose last column does not fit")
        << Xls({}, Record(0x00BD, Le16(4) + Le16(0) + rk + rk + Le16(5))) << "book.xls"
        << "строка 5: запись ячейки повреждена";
    QTest::newRow("xls, MULRK cut inside a cell")
        << Xls({}, Record(0x00BD, Le16(1) + Le16(0) + rk + QByteArray(3, '\0') + Le16(1))) << "book.xls"
        << "строка 2: запись ячейки повреждена";
    QTest::newRow("xls, NUMBER too short")
        << Xls({}, Record(0x0203, Cell(6, 0, 0) + QByteArray(4, '\0'))) << "book.xls"
        << "строка 7: запись ячейки повреждена";
    QTest::newRow("xls, LABEL without its text")
        << Xls({}, Record(0x0204, Cell(2, 0, 0) + Le16(20))) << "book.xls"
        << "строка 3: запись ячейки повреждена";
}

void TestImportReaders::refusedNamingTheRow()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, name);
    QFETCH(QString, reason);
    try {
        ReadSheetBytes(bytes, name);
        QFAIL("read");
    } catch (const TUserError& e) {
        QVERIFY2(e.message().contains(name), qPrintable(e.message()));
        QVERIFY2(e.message().contains(reason), qPrintable(e.message()));
    }
}

// Blanks as LibreOffice and Gnumeric write them: a trailing space as a character, a leading one and
// the second of two as elements.
void TestImportReaders::odsBlanks_data()
{
    QTest::addColumn<QByteArray>("paragraph");
    QTest::addColumn<QString>("text");
    QTest::newRow("trailing space") << QByteArray("Анна ") << "Анна ";
    QTest::newRow("leading space") << QByteArray("<text:s/>Анна") << " Анна";
    QTest::newRow("two spaces inside and at the end") << QByteArray("Ann <text:s/>b <text:s/>") << "Ann  b  ";
    QTest::newRow("blanks collapsed") << QByteArray("a \n\t b") << "a b";
    QTest::newRow("spaces by count, at most what a cell holds")
        << QByteArray("x<text:s text:c=\"2000000000\"/>") << QString("x") + QString(32766, u' ');
}

void TestImportReaders::odsBlanks()
{
    QFETCH(QByteArray, paragraph);
    QFETCH(QString, text);
    const TTextTable table = ReadOdsFirstSheet(Ods(OdsRow(OdsText(paragraph))), "book.ods");
    QCOMPARE(Cells(table), (QList<QStringList>{{text}}));
}

void TestImportReaders::passwordProtected_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("name");
    QFile ods(QStringLiteral(QXR_FIXTURES "/office/password.ods"));
    QVERIFY(ods.open(QIODevice::ReadOnly));
    QTest::newRow("ods saved by LibreOffice with a password") << ods.readAll() << "password.ods";
    // An encrypted .xlsx is a compound document holding the package.
    QTest::newRow("xlsx with a password")
        << Compound(QByteArray(5000, 'e'), "EncryptedPackage") << "password.xlsx";
}

// Not "XML error" or "format not supported": the installer learns what to do.
void TestImportReaders::passwordProtected()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, name);
    try {
        ReadSheetBytes(bytes, name);
        QFAIL("read");
    } catch (const TUserError& e) {
        QVERIFY2(e.message().contains(name), qPrintable(e.message()));
        QVERIFY2(e.message().contains("защищён паролем"), qPrintable(e.message()));
    }
}

int main(int argc, char** argv)
{
    if (argc >= 3 && qstrcmp(argv[1], ReadChildArgument) == 0)
        return RunReadChild(argv[2]);
    QCoreApplication app(argc, argv);
    TestImportReaders test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_importreaders.moc"
