#include "XlsxProbe.h"
#include "common/UserError.h"
#include "office/SpreadsheetUnit.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

Q_DECLARE_METATYPE(TCellValue)

class TestSpreadsheet : public QObject
{
    Q_OBJECT
private slots:
    void convert_data();
    void convert();
    void xlsxCells();
    void csvText();
    void cancelKeepsTarget_data();
    void cancelKeepsTarget();
    void failureIsReported();

private:
    static TSheet SampleSheet();
    static QStringList DirEntries(const QString& dir);
};

void TestSpreadsheet::convert_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<TCellValue>("value");
    const auto text = [](const char* s) { return TCellValue(QString::fromUtf8(s)); };
    QTest::newRow("empty") << "" << TCellValue();
    QTest::newRow("integer") << "42" << TCellValue(42.0);
    QTest::newRow("negative decimal") << "-3.5" << TCellValue(-3.5);
    QTest::newRow("all door digits") << "12345678" << TCellValue(12345678.0);
    QTest::newRow("leading zero") << "007" << text("007");
    QTest::newRow("leading plus") << "+79161234567" << text("+79161234567");
    QTest::newRow("trailing zero") << "1.50" << text("1.50");
    QTest::newRow("beyond 15 digits") << "12345678901234567890" << text("12345678901234567890");
    QTest::newRow("date-time") << "2023-05-01 12:34:56"
                               << TCellValue(QDateTime(QDate(2023, 5, 1), QTime(12, 34, 56), Qt::UTC));
    QTest::newRow("leap day") << "2024-02-29 23:59:59"
                              << TCellValue(QDateTime(QDate(2024, 2, 29), QTime(23, 59, 59), Qt::UTC));
    QTest::newRow("before 1900") << "1899-12-30 00:00:00" << text("1899-12-30 00:00:00");
    QTest::newRow("invalid date") << "2023-02-30 00:00:00" << text("2023-02-30 00:00:00");
    QTest::newRow("interval") << "08:00-17:30" << text("08:00-17:30");
    QTest::newRow("bit digits") << "1x3xxxxx" << text("1x3xxxxx");
    QTest::newRow("cyrillic") << "Зона 1" << text("Зона 1");
}

void TestSpreadsheet::convert()
{
    QFETCH(QString, text);
    QFETCH(TCellValue, value);
    QCOMPARE(ConvertGeneral(text), value);
    if (!std::holds_alternative<std::monostate>(value))
        QCOMPARE(CellText(ConvertGeneral(text)), text);
}

TSheet TestSpreadsheet::SampleSheet()
{
    // Column B is a text column; row 3 has a cell beyond the three-column table.
    TSheet sheet;
    sheet.TableColumns = 3;
    sheet.TextColumns = {false, true, false};
    sheet.Rows = {{QString("Время"), QString("Код"), QString("Имя")},
                  {QDateTime(QDate(2023, 5, 1), QTime(12, 0), Qt::UTC), QString("0123")},
                  {QString("x"), QString("5"), TCellValue(), QString("overflow")}};
    return sheet;
}

QStringList TestSpreadsheet::DirEntries(const QString& dir)
{
    return QDir(dir).entryList(QDir::Files | QDir::NoDotAndDotDot);
}

void TestSpreadsheet::xlsxCells()
{
    QTemporaryDir dir;
    const QString file = dir.filePath("out.xlsx");
    int lastDone = -1;
    int lastTotal = -1;
    QVERIFY(WriteXlsx(file, SampleSheet(), [&](int done, int total, bool&) {
        lastDone = done;
        lastTotal = total;
    }));
    QCOMPARE(lastDone, 3);
    QCOMPARE(lastTotal, 3);
    QCOMPARE(DirEntries(dir.path()), QStringList{"out.xlsx"});

    const TXlsxProbe probe(file);
    QCOMPARE(probe.Cells["A1"].Value, QString("Время"));
    QCOMPARE(probe.Cells["A1"].Type, QString("s"));
    // 2023-05-01 is day 45047 after the spreadsheet's epoch; noon is half a day.
    QCOMPARE(probe.Cells["A2"].Type, QString("n"));
    QCOMPARE(probe.Cells["A2"].Value.toDouble(), 45047.5);
    QVERIFY(probe.Cells["A2"].NumFmt.contains("yyyy-mm-dd hh:mm"));
    // The text column keeps the leading zero, as text, formatted "@".
    QCOMPARE(probe.Cells["B2"].Type, QString("s"));
    QCOMPARE(probe.Cells["B2"].Value, QString("0123"));
    QCOMPARE(probe.Cells["B2"].NumFmt, QString("@"));
    QCOMPARE(probe.Cells["B3"].Type, QString("s"));
    QCOMPARE(probe.Cells["B3"].Value, QString("5"));
    QCOMPARE(probe.Cells["A3"].Value, QString("x"));
    // Every cell of the table is bordered, the empty ones too; the one outside it is not.
    for (const char* ref : {"A1", "B1", "C1", "A2", "B2", "C2", "A3", "B3", "C3"}) {
        QVERIFY2(probe.Cells.contains(ref), ref);
        QVERIFY2(probe.Cells[ref].Bordered, ref);
    }
    QCOMPARE(probe.Cells["D3"].Value, QString("overflow"));
    QVERIFY(!probe.Cells["D3"].Bordered);
    // Widths follow the longest shown text: the date-time column is the widest.
    QVERIFY(probe.Widths.value(1) >= QString("2023-05-01 12:00:00").size());
    QVERIFY(probe.Widths.value(1) > probe.Widths.value(2));
    QCOMPARE(probe.Selection, QString("A1"));
}

void TestSpreadsheet::csvText()
{
    QTemporaryDir dir;
    const QString file = dir.filePath("out.csv");
    TSheet sheet = SampleSheet();
    sheet.Rows.push_back({QString("a;b"), QString("say \"hi\""), 2.5});
    sheet.Rows.push_back({QString("line 1\nline 2"), QString("\""), QString("cr\r")});
    QVERIFY(WriteCsv(file, sheet));
    QFile in(file);
    QVERIFY(in.open(QIODevice::ReadOnly));
    // Every text is quoted, so that an import tells it from a number an office program saved.
    const QByteArray expected = "\xEF\xBB\xBF"
                                "\"Время\";\"Код\";\"Имя\"\r\n"
                                "2023-05-01 12:00:00;\"0123\"\r\n"
                                "\"x\";\"5\";;\"overflow\"\r\n"
                                "\"a;b\";\"say \"\"hi\"\"\";2.5\r\n"
                                "\"line 1\nline 2\";\"\"\"\";\"cr\r\"\r\n";
    QCOMPARE(in.readAll(), expected);
    QCOMPARE(DirEntries(dir.path()), QStringList{"out.csv"});
}

void TestSpreadsheet::cancelKeepsTarget_data()
{
    QTest::addColumn<bool>("xlsx");
    QTest::addColumn<bool>("existing");
    QTest::newRow("xlsx, new") << true << false;
    QTest::newRow("xlsx, over a file") << true << true;
    QTest::newRow("csv, new") << false << false;
    QTest::newRow("csv, over a file") << false << true;
}

void TestSpreadsheet::cancelKeepsTarget()
{
    QFETCH(bool, xlsx);
    QFETCH(bool, existing);
    QTemporaryDir dir;
    const QString file = dir.filePath(xlsx ? "out.xlsx" : "out.csv");
    if (existing) {
        QFile old(file);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("old");
    }
    const TExportProgress cancelAtTwo = [](int done, int, bool& cancel) { cancel = done == 2; };
    const bool finished =
        xlsx ? WriteXlsx(file, SampleSheet(), cancelAtTwo) : WriteCsv(file, SampleSheet(), cancelAtTwo);
    QVERIFY(!finished);
    QCOMPARE(DirEntries(dir.path()), existing ? QStringList{QFileInfo(file).fileName()} : QStringList{});
    if (existing) {
        QFile old(file);
        QVERIFY(old.open(QIODevice::ReadOnly));
        QCOMPARE(old.readAll(), QByteArray("old"));
    }
}

void TestSpreadsheet::failureIsReported()
{
    QTemporaryDir dir;
    const QString file = dir.filePath("missing/out.xlsx");
    for (bool xlsx : {true, false}) {
        try {
            xlsx ? WriteXlsx(file, SampleSheet()) : WriteCsv(file, SampleSheet());
            QFAIL("no error");
        } catch (const TUserError& error) {
            QVERIFY(error.message().contains(QDir::toNativeSeparators(file)));
        }
    }
    QVERIFY(!QFile::exists(file));
}

QTEST_GUILESS_MAIN(TestSpreadsheet)
#include "tst_spreadsheet.moc"
