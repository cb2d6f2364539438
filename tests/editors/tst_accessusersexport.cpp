#include "../office/XlsxProbe.h"
#include "editors/AccessUsersExportUnit.h"
#include "office/CsvReaderUnit.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {
TAccessUserRecord MakeRecord(const QString& name, const QString& department, const QString& phone1,
                             const QString& phone2)
{
    TAccessUserRecord record;
    SetRecordName(record, name);
    SetRecordDepartment(record, department);
    SetRecordPhone(record, RecPhone1, phone1);
    SetRecordPhone(record, RecPhone2, phone2);
    const uint8_t intervals[RecIntervalBytes] = {8, 0, 17, 30, 20, 15, 23, 59};
    for (int i = 0; i < RecIntervalBytes; ++i)
        record.Bytes[size_t(RecIntervals + i)] = intervals[i];
    record.Bytes[RecDoors] = 0x05;
    record.Bytes[RecDaysOfWeek] = 0x1F;
    SetRecordCard(record, DisplayTextToCode(QStringLiteral("00000A0B0C")));
    return record;
}

// One line as LibreOffice's text import splits it by default: at commas and semicolons outside quotes.
QStringList SplitAtCommasAndSemicolons(const QString& line)
{
    QStringList fields{QString()};
    bool quoted = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar ch = line[i];
        if (quoted && ch == u'"' && i + 1 < line.size() && line[i + 1] == u'"')
            fields.last() += line[++i];
        else if (ch == u'"')
            quoted = !quoted;
        else if (!quoted && (ch == u',' || ch == u';'))
            fields << QString();
        else
            fields.last() += ch;
    }
    return fields;
}
} // namespace

class TestAccessUsersExport : public QObject
{
    Q_OBJECT
private slots:
    void bitDigits_data();
    void bitDigits();
    void intervalText_data();
    void intervalText();
    void emptyListGivesTitleRow();
    void rowContent();
    void separatorStaysInItsCell_data();
    void separatorStaysInItsCell();
    void progressAndCancel();
    void numberLikeTextsStayText_data();
    void numberLikeTextsStayText();
    void csvSplitsInOfficePrograms();

private:
    static QString Ref(const char* column, int row) { return column + QString::number(row); }
};

// Bit n appears as the digit n + 1 at place n and a clear bit as x, so the text keeps eight
// characters. 0x05 has bits 0 and 2 set and gives 1x3xxxxx; 0x80 puts an 8 in the last place
// alone.
void TestAccessUsersExport::bitDigits_data()
{
    QTest::addColumn<int>("mask");
    QTest::addColumn<QString>("text");
    QTest::newRow("0x05") << 0x05 << "1x3xxxxx";
    QTest::newRow("Monday to Friday") << 0x1F << "12345xxx";
    QTest::newRow("none") << 0x00 << "xxxxxxxx";
    QTest::newRow("only bit 7") << 0x80 << "xxxxxxx8";
    QTest::newRow("all") << 0xFF << "12345678";
}

void TestAccessUsersExport::bitDigits()
{
    QFETCH(int, mask);
    QFETCH(QString, text);
    QCOMPARE(BitDigits(uint8_t(mask)), text);
}

void TestAccessUsersExport::intervalText_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    // The length is passed because the bytes hold a zero: without it the QByteArray would end
    // after \x08. 0x11 and 0x1E are 17 and 30.
    QTest::newRow("working day") << QByteArray("\x08\x00\x11\x1E", 4) << "08:00-17:30";
    // The bytes are not limited to the clock: 0x64 is 100 and 0xFF is 255. Two digits are a
    // minimum width, not a cut.
    QTest::newRow("above 99") << QByteArray("\x64\x05\xFF\x00", 4) << "100:05-255:00";
}

void TestAccessUsersExport::intervalText()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    for (int offset : {RecIntervals, RecIntervals + 4}) {
        TAccessUserRecord record;
        for (int i = 0; i < 4; ++i)
            record.Bytes[size_t(offset + i)] = uint8_t(bytes[i]);
        QCOMPARE(IntervalText(record, offset), text);
    }
}

void TestAccessUsersExport::emptyListGivesTitleRow()
{
    const std::optional<TSheet> sheet = BuildUsersSheet({});
    QVERIFY(sheet);
    QCOMPARE(sheet->Rows.size(), size_t(1));
    QTemporaryDir dir;
    const QString file = dir.filePath("users.xlsx");
    QVERIFY(WriteXlsx(file, *sheet));
    const TXlsxProbe probe(file);
    const QStringList titles = UsersTitles();
    QCOMPARE(titles.size(), UsersSheetColumns);
    QCOMPARE(titles[8], QString("Код карты"));
    // The flags follow the columns older lists have.
    QCOMPARE(titles.mid(9), (QStringList{"Отчеты на тел. 1", "Отчеты на тел. 2", "Отчеты на охранные тел.",
                                         "Включить сирену", "Доступ звонком с тел. 1", "Озвучивать статус"}));
    const char* columns[] = {"A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M", "N", "O"};
    for (int c = 0; c < UsersSheetColumns; ++c) {
        const TProbeCell cell = probe.Cells.value(Ref(columns[c], 1));
        QCOMPARE(cell.Value, titles[c]);
        QVERIFY(cell.Bordered);
    }
    QCOMPARE(probe.Cells.size(), UsersSheetColumns);
}

void TestAccessUsersExport::rowContent()
{
    TAccessUserRecordDynArray records = {MakeRecord("Иванов", "Склад", "0123456", ""),
                                         MakeRecord("Петров", "", "", "+79161234567")};
    records[1].Bytes[RecDoors] = 0xFF;
    records[1].Bytes[RecDaysOfWeek] = 0x7F;
    records[0].Bytes[RecFlags] = FlagReportPhone1 | FlagActionSirene | FlagActionNotifyStatus | 0x03;
    QTemporaryDir dir;
    const QString file = dir.filePath("users.xlsx");
    QVERIFY(WriteXlsx(file, *BuildUsersSheet(records)));
    const TXlsxProbe probe(file);
    QCOMPARE(probe.Cells["A2"].Value, QString("Иванов"));
    QCOMPARE(probe.Cells["B2"].Value, QString("Склад"));
    // The leading zero and the "+" survive: the phones are text cells.
    QCOMPARE(probe.Cells["C2"].Type, QString("s"));
    QCOMPARE(probe.Cells["C2"].Value, QString("0123456"));
    QCOMPARE(probe.Cells["D3"].Type, QString("s"));
    QCOMPARE(probe.Cells["D3"].Value, QString("+79161234567"));
    QCOMPARE(probe.Cells["D2"].Value, QString());
    // Both phone columns are formatted as text, so that a number typed into them later stays one too.
    for (const char* ref : {"C2", "D2", "C3", "D3"})
        QVERIFY2(probe.Cells[ref].NumFmt == QLatin1String("@"), ref);
    QCOMPARE(probe.Cells["E2"].Value, QString("08:00-17:30"));
    QCOMPARE(probe.Cells["F2"].Value, QString("20:15-23:59"));
    QCOMPARE(probe.Cells["G2"].Value, QString("1x3xxxxx"));
    QCOMPARE(probe.Cells["H2"].Value, QString("12345xxx"));
    // All doors are eight digits: as a number a spreadsheet would show 1.2E+07.
    QCOMPARE(probe.Cells["G3"].Value, QString("12345678"));
    QCOMPARE(probe.Cells["H3"].Value, QString("1234567x"));
    for (const char* ref : {"G2", "G3", "H2", "H3"}) {
        QVERIFY2(probe.Cells[ref].Type == QLatin1String("s"), ref);
        QVERIFY2(probe.Cells[ref].NumFmt == QLatin1String("@"), ref);
    }
    // The card code as the editor shows it, leading zeros kept: a text cell.
    QCOMPARE(probe.Cells["I2"].Type, QString("s"));
    QCOMPARE(probe.Cells["I2"].Value, QString("00000A0B0C"));
    // One column per flag, in the editor's order; bits 0 and 1 have no meaning and no column.
    const char* flagColumns[] = {"J", "K", "L", "M", "N", "O"};
    const QStringList flags2 = {"да", "нет", "нет", "да", "нет", "да"};
    for (int f = 0; f < 6; ++f) {
        QCOMPARE(probe.Cells[Ref(flagColumns[f], 2)].Value, flags2[f]);
        QCOMPARE(probe.Cells[Ref(flagColumns[f], 3)].Value, QString("нет"));
    }
    // Every value is a text cell in a text column: a spreadsheet keeps it as it is written.
    for (int row = 1; row <= 3; ++row)
        for (const char* column :
             {"A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M", "N", "O"}) {
            const TProbeCell& cell = probe.Cells[Ref(column, row)];
            QVERIFY2(cell.Bordered, qPrintable(Ref(column, row)));
            QVERIFY2(cell.NumFmt == QLatin1String("@"), qPrintable(Ref(column, row)));
            QVERIFY2(cell.Type == QLatin1String("s") || cell.Value.isEmpty(), qPrintable(Ref(column, row)));
        }
    QVERIFY(probe.Widths.value(1) >= QString("Имя пользователя").size());
    QCOMPARE(probe.Selection, QString("A1"));
}

void TestAccessUsersExport::separatorStaysInItsCell_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("department");
    QTest::newRow("in the name") << "Анна;Мария"
                                 << "Офис";
    QTest::newRow("in the department") << "Анна"
                                       << "Склад;2";
    QTest::newRow("quote and separator") << "\"A\";B"
                                         << ";";
}

// A ";" once moved the rest of its row one column to the right; every value now keeps its column.
void TestAccessUsersExport::separatorStaysInItsCell()
{
    QFETCH(QString, name);
    QFETCH(QString, department);
    const std::optional<TSheet> sheet = BuildUsersSheet({MakeRecord(name, department, "0555", "0666")});
    QVERIFY(sheet);
    const auto& row = sheet->Rows[1];
    QCOMPARE(row.size(), size_t(UsersSheetColumns));
    QCOMPARE(row[0], TCellValue(name));
    QCOMPARE(row[1], TCellValue(department));
    QCOMPARE(row[2], TCellValue(QString("0555")));
    QCOMPARE(row[3], TCellValue(QString("0666")));
    QCOMPARE(row[4], TCellValue(QString("08:00-17:30")));
    QCOMPARE(row[7], TCellValue(QString("12345xxx")));
    QCOMPARE(row[8], TCellValue(QString("00000A0B0C")));
    QCOMPARE(row[9], TCellValue(QString("нет")));
}

void TestAccessUsersExport::progressAndCancel()
{
    // The two builds cover a full run and a stopped one. Without a cancel the last report must be
    // 300 of 300.
    const TAccessUserRecordDynArray records(300, MakeRecord("A", "B", "1", "2"));
    int lastDone = 0;
    QVERIFY(BuildUsersSheet(records, [&](int done, int total, bool&) {
        QCOMPARE(total, 300);
        lastDone = done;
    }));
    QCOMPARE(lastDone, 300);
    // The callback sets the flag at 5 and would clear it again at 6, so BuildUsersSheet has to
    // look at it right after the report. It also has to report at exactly 5 records. A cancelled
    // build gives no sheet.
    QVERIFY(!BuildUsersSheet(records, [](int done, int, bool& cancel) { cancel = done == 5; }));
}

// A name or a department that looks like a number, a date or a code is still its text: "007" would
// be 7, "12.03" a number or a date, "1E05" 100000.
void TestAccessUsersExport::numberLikeTextsStayText_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("department");
    QTest::newRow("leading zeros") << "007"
                                   << "0101";
    QTest::newRow("whole number") << "101"
                                  << "42";
    QTest::newRow("decimal, date") << "12.03"
                                   << "01.03.2024";
    QTest::newRow("exponent") << "1E05"
                              << "-3";
}

void TestAccessUsersExport::numberLikeTextsStayText()
{
    QFETCH(QString, name);
    QFETCH(QString, department);
    const std::optional<TSheet> sheet = BuildUsersSheet({MakeRecord(name, department, "", "")});
    QTemporaryDir dir;
    const QString xlsx = dir.filePath("users.xlsx");
    QVERIFY(WriteXlsx(xlsx, *sheet));
    const TXlsxProbe probe(xlsx);
    QCOMPARE(probe.Cells["A2"].Type, QString("s"));
    QCOMPARE(probe.Cells["A2"].Value, name);
    QCOMPARE(probe.Cells["B2"].Type, QString("s"));
    QCOMPARE(probe.Cells["B2"].Value, department);
    // In the .csv both are quoted, which an import tells from a number an office program saved.
    const QString csv = dir.filePath("users.csv");
    QVERIFY(WriteCsv(csv, *sheet));
    QFile in(csv);
    QVERIFY(in.open(QIODevice::ReadOnly));
    const QString text = DecodeCsvBytes(in.readAll());
    const TTextTable table = ParseCsv(text, u';');
    QCOMPARE(table.size(), size_t(2));
    QCOMPARE(table[1].Cells.mid(0, 2), (QStringList{name, department}));
    QCOMPARE(table[1].Kind(0), TCellKind::Text);
    QCOMPARE(table[1].Kind(1), TCellKind::Text);
}

// LibreOffice's text import splits at commas as well as at semicolons, outside quotes: every text is
// quoted, so that a comma or a ";" in a name leaves every value in its column.
void TestAccessUsersExport::csvSplitsInOfficePrograms()
{
    TAccessUserRecordDynArray records = {MakeRecord("Иванов, И.", "123", "+79161234567", ""),
                                         MakeRecord("\"", "a;b,\"c\"", "", "0441234503")};
    records[0].Bytes[RecDoors] = 0xFF;
    QTemporaryDir dir;
    const QString file = dir.filePath("users.csv");
    QVERIFY(WriteCsv(file, *BuildUsersSheet(records)));
    QFile in(file);
    QVERIFY(in.open(QIODevice::ReadOnly));
    const QByteArray bytes = in.readAll();
    QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));
    const QString text = QString::fromUtf8(bytes.mid(3));
    const QStringList lines = text.split("\r\n");
    QCOMPARE(lines.size(), 4);
    QCOMPARE(lines[1], QString("\"Иванов, И.\";\"123\";\"+79161234567\";;\"08:00-17:30\";\"20:15-23:59\";"
                               "\"12345678\";\"12345xxx\";\"00000A0B0C\";\"нет\";\"нет\";\"нет\";\"нет\";"
                               "\"нет\";\"нет\""));
    QCOMPARE(lines[3], QString());
    QCOMPARE(SplitAtCommasAndSemicolons(lines[0]), UsersTitles());
    QCOMPARE(SplitAtCommasAndSemicolons(lines[1]), UsersExportFields(records[0]));
    QCOMPARE(SplitAtCommasAndSemicolons(lines[2]), UsersExportFields(records[1]));
}

QTEST_GUILESS_MAIN(TestAccessUsersExport)
#include "tst_accessusersexport.moc"
