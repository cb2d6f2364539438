#include "common/CsvReaderUnit.h"
#include "common/SpreadsheetUnit.h"
#include "common/UserError.h"
#include "common/Win1251.h"
#include "common/XlsxReaderUnit.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <zip.h>

namespace {
// Drops row numbers, kinds and faults, so a difference in the text is reported by itself.
QList<QStringList> Cells(const TTextTable& table)
{
    QList<QStringList> cells;
    for (const TTextRow& row : table)
        cells << row.Cells;
    return cells;
}

// The row numbers of the sheet, counted from 1. They reveal skipped rows that the cells alone
// would hide: 1, 2, 4 means row 3 was left out.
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
    void xlsxSheetShownFirst_data();
    void xlsxSheetShownFirst();
    void xlsxCellsWithoutValue();
};

void TestImportReaders::decodeText_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    const QString russian = QStringLiteral("Имя;Склад");
    // The mark at the front must not show up in the text, or the first column's name would no
    // longer match.
    QTest::newRow("UTF-8 with BOM") << (QByteArray("\xEF\xBB\xBF") + russian.toUtf8()) << russian;
    QTest::newRow("UTF-8 without BOM") << russian.toUtf8() << russian;
    // These bytes cannot pass for UTF-8: the first letter becomes C8, which would need a
    // continuation byte after it, but EC follows. The decoder has to notice this and take the
    // other encoding.
    QTest::newRow("Windows-1251") << ToWin1251(russian) << russian;
    // Has the same bytes in both encodings. It also shows that decoding leaves line ends alone.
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
    // This text and the next each contain the other separator in the data line, so the mere
    // presence of a character must not decide.
    QTest::newRow("semicolons") << "Имя пользователя;Дни\nА,Б;1"
                                << ";";
    QTest::newRow("commas") << "Имя пользователя,Дни\nА;Б,1"
                            << ",";
    // The quoted comma belongs to a name, and the semicolon outside the quotes is what counts.
    QTest::newRow("comma inside quotes") << "\"Имя, пользователя\";Дни"
                                         << ";";
    // With no separator at all the answer is the semicolon.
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
    // The last line has no line break and still has to become a row.
    QTest::newRow("CRLF and LF") << "a;b\r\nc;d\ne;f"
                                 << ";" << QList<QStringList>{{"a", "b"}, {"c", "d"}, {"e", "f"}}
                                 << QList<int>{1, 2, 3};
    // A doubled quote stands for one, and a line break inside quotes is content. The next row is
    // therefore number 2 although it starts on the third line of text: numbers count rows, not
    // lines. The final line break adds no further row, and "x;;" has three cells.
    QTest::newRow("quoted separator, quote and line break")
        << "\"Анна;Мария\";\"say \"\"hi\"\"\";\"two\r\nlines\"\r\nx;;\r\n"
        << ";" << QList<QStringList>{{"Анна;Мария", "say \"hi\"", "two\r\nlines"}, {"x", "", ""}}
        << QList<int>{1, 2};
    // The quoted empty field must stay a cell of its own, or the fields after it would move left.
    QTest::newRow("comma separated, empty quoted field")
        << "\"\",b,\"c,d\"\n"
        << "," << QList<QStringList>{{"", "b", "c,d"}} << QList<int>{1};
    // A quote opens a quoted field only at the field's start; here it is an ordinary character and
    // the semicolon still separates.
    QTest::newRow("quote inside an unquoted field")
        << "ab\"c;d"
        << ";" << QList<QStringList>{{"ab\"c", "d"}} << QList<int>{1};
    // An empty line yields one empty cell and keeps its number, so later rows are reported at
    // their true place.
    QTest::newRow("empty lines are rows")
        << "a\n\nb"
        << ";" << QList<QStringList>{{"a"}, {""}, {"b"}} << QList<int>{1, 2, 3};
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
    // Writes a sheet with the program's own writer and reads it back, so the two have to agree
    // with each other.
    TSheet sheet;
    sheet.TableColumns = 4;
    sheet.TextColumns = {false, false, true};
    // The values are picked to show losses: a phone number with a leading zero, a number long
    // enough to tempt a formatter into an exponent, a row with nothing in it and a blank cell
    // before filled ones.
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
    // The empty third row is left out of the table, while the blank cell in front of 0.25 is kept
    // as an empty text so that the later cells hold their columns.
    QCOMPARE(Cells(table),
             (QList<QStringList>{
                 {"Имя", "Число", "Телефон"}, {"Анна;Мария", "12345678", "0123"}, {"", "0.25", "+7916"}}));
    QCOMPARE(Numbers(table), (QList<int>{1, 2, 4}));
}

// Another program's workbook: the sheet named by the relations, inline and rich strings, cells
// without references, a formula's cached text, a number with an exponent.
void TestImportReaders::xlsxByHand()
{
    // The first sheet listed is the one wanted, and its rId3 leads to people.xml. A reader that
    // went by the file name sheet1.xml or by the lowest sheetId would return the other sheet,
    // which holds a lone 1.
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
    // The second string is made of two runs that must join to "Иванов"; the text under rPh is a
    // reading aid and has to stay out.
    const QByteArray shared =
        "<sst><si><t>Дни</t></si><si><r><t>Ива</t></r><r><t>нов</t></r><rPh><t>ignored</t></rPh></si></sst>";
    // Row 2 lists C2 before A2, so cells must be placed by reference, with an empty B2 between
    // them. Row 3 has no references and its cells take the columns in turn: A, B, C. There is no
    // row 1, so the numbers start at 2.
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
    // Asks for shared string 5 in an archive without shared strings. The row has no r attribute,
    // so the reader must count it itself to report row 1.
    const QByteArray sheet =
        "<worksheet><sheetData><row><c t=\"s\"><v>5</v></c></row></sheetData></worksheet>";
    // Begins with the zip signature, so a look at the first bytes is not enough to turn it down.
    // The length is given because the data is binary.
    QTest::newRow("not a zip") << QByteArray("PK\x03\x04garbage", 11) << "";
    QTest::newRow("no sheet") << Zip({{"xl/workbook.xml", "<workbook/>"}}) << "sheet1.xml";
    // The XML ends inside open elements, so rows read up to that point must not be returned as a
    // result.
    QTest::newRow("broken XML") << Zip({{"xl/worksheets/sheet1.xml", "<worksheet><sheetData><row>"}})
                                << "XML";
    QTest::newRow("missing shared string") << Zip({{"xl/worksheets/sheet1.xml", sheet}}) << "строка 1";
    // One byte over the limit. A run of spaces packs into a tiny archive, so the check has to look
    // at the unpacked size and not at that of the file.
    QTest::newRow("huge part") << Zip({{"xl/worksheets/sheet1.xml", QByteArray(XlsxMaxPartSize + 1, ' ')}})
                               << "больше";
}

void TestImportReaders::xlsxRefused()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, reason);
    try {
        // The result does not matter: getting past this call means the input was accepted, and the
        // next line fails the test.
        ReadXlsxFirstSheet(bytes, "book.xlsx");
        QFAIL("read");
    } catch (const TUserError& e) {
        // Each refusal has to tell the user which file it concerns, besides the reason checked
        // below.
        QVERIFY2(e.message().contains("book.xlsx"), qPrintable(e.message()));
        QVERIFY2(e.message().contains(reason), qPrintable(e.message()));
    }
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
    // activeTab counts from 0, so 2 is the third sheet; a visible active sheet wins over the first
    // one.
    QTest::newRow("active visible") << QStringList{"", "", ""} << 2 << "three";
    // A hidden active sheet is passed over in favour of the first visible one.
    QTest::newRow("active hidden") << QStringList{"", "hidden", ""} << 1 << "one";
    // An index past the last sheet is ignored, and the choice falls back to the first visible
    // sheet, not to the first listed.
    QTest::newRow("active beyond the sheets") << QStringList{"hidden", "", ""} << 7 << "two";
    // With nothing visible the first sheet is read after all, rather than refusing the file.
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
    // The view element is left out altogether for -1, which is a different case from an active tab
    // of 0.
    if (activeTab >= 0)
        workbook +=
            "<bookViews><workbookView activeTab=\"" + QByteArray::number(activeTab) + "\"/></bookViews>";
    workbook += "<sheets>";
    QByteArray rels =
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
    QList<QPair<QString, QByteArray>> parts;
    for (int i = 0; i < 3; ++i) {
        // Ties the pieces of one sheet together: for i = 1 the sheet "two" gets sheetId 2,
        // relation rId2 and the file sheet2.xml.
        const QByteArray n = QByteArray::number(i + 1);
        // A state that is empty writes no attribute, as is usual for a visible sheet.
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
    // The single cell holds the sheet's own name, so comparing it shows which sheet was chosen.
    QCOMPARE(Cells(ReadXlsxFirstSheet(Zip(parts), "book.xlsx")), (QList<QStringList>{{taken}}));
}

// A formula saved without its result and an error value are no texts: the row says which cells
// and why; a formula with its result is read as that result.
void TestImportReaders::xlsxCellsWithoutValue()
{
    // Three ways to lack a usable value: a formula without v (A2), an error result (C3) and a text
    // formula without v (B4). B2 and A3 are sound cells beside them and must not be marked.
    const QByteArray sheet = "<worksheet><sheetData>"
                             "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>Имя</t></is></c></row>"
                             "<row r=\"2\"><c r=\"A2\"><f>B2*2</f></c><c r=\"B2\"><v>4</v></c></row>"
                             "<row r=\"3\"><c r=\"A3\" t=\"str\"><f>B3</f><v>ok</v></c>"
                             "<c r=\"C3\" t=\"e\"><f>1/0</f><v>#DIV/0!</v></c></row>"
                             "<row r=\"4\"><c r=\"B4\" t=\"str\"><f>X1</f></c></row>"
                             "</sheetData></worksheet>";
    // The archive has no workbook part, so the reader has to manage with the sheet under its usual
    // name.
    const TTextTable table = ReadXlsxFirstSheet(Zip({{"xl/worksheets/sheet1.xml", sheet}}), "book.xlsx");
    QCOMPARE(Numbers(table), (QList<int>{1, 2, 3, 4}));
    QVERIFY(table[0].Faults.isEmpty());
    // Faults are keyed by column counted from 0, so 0 is A2. The healthy B2 has no entry.
    QCOMPARE(table[1].Faults.keys(), QList<int>{0});
    QVERIFY2(table[1].Faults[0].contains("формула без вычисленного значения"),
             qPrintable(table[1].Faults[0]));
    QCOMPARE(table[2].Cells.value(0), QStringLiteral("ok"));
    // The error in C3 is filed under column 2, though the row has no B3.
    QCOMPARE(table[2].Faults.keys(), QList<int>{2});
    QVERIFY2(table[2].Faults[2].contains("#DIV/0!"), qPrintable(table[2].Faults[2]));
    // A row of one such cell is not an empty row.
    QCOMPARE(table[3].Faults.keys(), QList<int>{1});
}

// Starts a core application without a graphical one, so the tests need no display.
QTEST_GUILESS_MAIN(TestImportReaders)
#include "tst_importreaders.moc"
