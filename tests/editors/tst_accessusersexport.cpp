#include "../office/XlsxProbe.h"
#include "editors/AccessUsersExportUnit.h"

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
    void csvSplitsInOfficePrograms();

private:
    static QString Ref(const char* column, int row) { return column + QString::number(row); }
};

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
    QTest::newRow("working day") << QByteArray("\x08\x00\x11\x1E", 4) << "08:00-17:30";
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
    const QStringList titles = UsersTitleLine().split(';') << UsersCardTitle();
    QCOMPARE(titles.size(), UsersSheetColumns);
    QCOMPARE(titles.constLast(), QString("Код карты"));
    const char* columns[] = {"A", "B", "C", "D", "E", "F", "G", "H", "I"};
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
    QCOMPARE(probe.Cells["B2"].NumFmt, QString("General"));
    QCOMPARE(probe.Cells["E2"].NumFmt, QString("General"));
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
    for (int row = 1; row <= 3; ++row)
        for (const char* column : {"A", "B", "C", "D", "E", "F", "G", "H", "I"})
            QVERIFY2(probe.Cells[Ref(column, row)].Bordered, qPrintable(Ref(column, row)));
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
}

void TestAccessUsersExport::progressAndCancel()
{
    const TAccessUserRecordDynArray records(300, MakeRecord("A", "B", "1", "2"));
    int lastDone = 0;
    QVERIFY(BuildUsersSheet(records, [&](int done, int total, bool&) {
        QCOMPARE(total, 300);
        lastDone = done;
    }));
    QCOMPARE(lastDone, 300);
    QVERIFY(!BuildUsersSheet(records, [](int done, int, bool& cancel) { cancel = done == 5; }));
}

// Gnumeric splits a .csv at the character before the first quoted field and at commas otherwise, and
// LibreOffice at commas as well as semicolons: every text but the first of a line is quoted, and any
// with a comma. A reader that knows the file as it was (BOM, ";", the titles first) reads it the same.
void TestAccessUsersExport::csvSplitsInOfficePrograms()
{
    TAccessUserRecordDynArray records = {MakeRecord("Иванов, И.", "123", "+79161234567", "")};
    records[0].Bytes[RecDoors] = 0xFF;
    QTemporaryDir dir;
    const QString file = dir.filePath("users.csv");
    QVERIFY(WriteCsv(file, *BuildUsersSheet(records)));
    QFile in(file);
    QVERIFY(in.open(QIODevice::ReadOnly));
    const QByteArray bytes = in.readAll();
    QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));
    const QStringList lines = QString::fromUtf8(bytes.mid(3)).split("\r\n");
    QCOMPARE(lines.size(), 3);
    QCOMPARE(lines[0], QString("Имя пользователя;\"Подразделение\";\"Телефон1\";\"Телефон2\";\"Интервал1\";"
                               "\"Интервал2\";\"Двери\";\"Дни\";\"Код карты\""));
    // The department is a number of the general format and stays bare.
    QCOMPARE(lines[1], QString("\"Иванов, И.\";123;\"+79161234567\";;\"08:00-17:30\";\"20:15-23:59\";"
                               "\"12345678\";\"12345xxx\";\"00000A0B0C\""));
    QCOMPARE(lines[2], QString());
    const QStringList fields = SplitDelimitedLine(lines[1]);
    QCOMPARE(fields, (QStringList{"Иванов, И.", "123", "+79161234567", "", "08:00-17:30", "20:15-23:59",
                                  "12345678", "12345xxx", "00000A0B0C"}));
}

QTEST_GUILESS_MAIN(TestAccessUsersExport)
#include "tst_accessusersexport.moc"
