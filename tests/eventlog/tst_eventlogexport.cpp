#include "../office/XlsxProbe.h"
#include "eventlog/EventLogExportUnit.h"
#include "eventlog/EventLogFrameUnit.h"
#include "office/CsvReaderUnit.h"
#include "office/SheetFileReaderUnit.h"

#include <QFile>

#include <QTemporaryDir>
#include <QtTest>

namespace {
constexpr int RecordSize = 16;
const QDateTime FirstTime(QDate(2023, 5, 1), QTime(8, 0, 0));

// Records run oldest first and are numbered from 1 in bytes 0..3, low byte first: number 300 gives
// 2C 01 00 00.
QByteArray Records(int count)
{
    QByteArray block;
    for (int s = 1; s <= count; ++s) {
        QByteArray r(RecordSize, '\0');
        for (int i = 0; i < 4; ++i)
            r[i] = char((s >> (8 * i)) & 0xFF);
        block += r;
    }
    return block;
}

// Record 1 has a user with a leading zero, record 2 a note with ";".
QStringList Describe(const QByteArray& record)
{
    int s = 0;
    // The cast to quint8 keeps a byte of 0x80 or more from being sign-extended where char is
    // signed, which would spoil numbers such as 200.
    for (int i = 0; i < 4; ++i)
        s |= int(quint8(record[i])) << (8 * i);
    return {FirstTime.addSecs(s).toString("yyyy-MM-dd HH:mm:ss"), QStringLiteral("Вход %1").arg(s),
            s == 1 ? QStringLiteral("0123") : QStringLiteral("U%1").arg(s), QString::number(s),
            s == 2 ? QStringLiteral("left;right") : QStringLiteral("N%1").arg(s)};
}
} // namespace

class TestEventLogExport : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void rowsNewestFirst();
    void workbook();
    void textsKeepTheirCells_data();
    void textsKeepTheirCells();
    void longExportReaches100();
    void cancelStops();
    void noEventsGiveTitlesOnly();

private:
    TEventLogFrame* Frame = nullptr;
};

void TestEventLogExport::init()
{
    Frame = new TEventLogFrame;
    Frame->Describe = Describe;
}

void TestEventLogExport::cleanup()
{
    delete Frame;
    Frame = nullptr;
}

void TestEventLogExport::rowsNewestFirst()
{
    Frame->ShowEvents(Records(3));
    const std::optional<TSheet> sheet = BuildEventSheet(*Frame);
    QVERIFY(sheet);
    QCOMPARE(sheet->Rows.size(), size_t(4));
    QCOMPARE(sheet->TableColumns, EventSheetColumns);
    QVERIFY(sheet->IsTextColumn(EventSheetUserColumn));
    for (int c = 0; c < EventSheetColumns; ++c)
        QCOMPARE(sheet->Rows[0][size_t(c)], TCellValue(Frame->GridCell(c + 1, 0)));

    // Row 2 holds record 3, the newest: a date-time, then texts, the zone's too.
    const auto& newest = sheet->Rows[1];
    QCOMPARE(newest.size(), size_t(5));
    QCOMPARE(newest[0], TCellValue(QDateTime(FirstTime.date(), FirstTime.time().addSecs(3), Qt::UTC)));
    QCOMPARE(newest[1], TCellValue(QString("Вход 3")));
    QCOMPARE(newest[3], TCellValue(QString("3")));
    QCOMPARE(newest[4], TCellValue(QString("N3")));

    // The ";" of record 2's note stays in its cell.
    const auto& noted = sheet->Rows[2];
    QCOMPARE(noted.size(), size_t(5));
    QCOMPARE(noted[4], TCellValue(QString("left;right")));

    // The user column keeps record 1's leading zero.
    QCOMPARE(sheet->Rows[3][2], TCellValue(QString("0123")));
}

void TestEventLogExport::workbook()
{
    Frame->ShowEvents(Records(3));
    QTemporaryDir dir;
    const QString file = dir.filePath("events.xlsx");
    QVERIFY(WriteXlsx(file, *BuildEventSheet(*Frame)));
    const TXlsxProbe probe(file);
    QCOMPARE(probe.Cells["A1"].Value, Frame->GridCell(1, 0));
    QCOMPARE(probe.Cells["A2"].Type, QString("n"));
    QVERIFY(probe.Cells["A2"].NumFmt.contains("hh:mm"));
    QCOMPARE(probe.Cells["D2"].Type, QString("s"));
    QCOMPARE(probe.Cells["C4"].Type, QString("s"));
    QCOMPARE(probe.Cells["C4"].Value, QString("0123"));
    for (int r = 1; r <= 4; ++r) {
        for (const char* column : {"A", "B", "C", "D", "E"}) {
            const QString ref = column + QString::number(r);
            QVERIFY2(probe.Cells[ref].Bordered, qPrintable(ref));
            if (r > 1 && column[0] != 'A')
                QVERIFY2(probe.Cells[ref].NumFmt == QLatin1String("@"), qPrintable(ref));
        }
    }
    QCOMPARE(probe.Cells["E3"].Value, QString("left;right"));
    QVERIFY(!probe.Cells.contains("F3"));
    QCOMPARE(probe.Selection, QString("A1"));
}

void TestEventLogExport::textsKeepTheirCells_data()
{
    QTest::addColumn<QString>("suffix");
    QTest::newRow("xlsx") << "xlsx";
    QTest::newRow("csv") << "csv";
}

// Names and notes with the characters that once split them, moved them or lost their quotes, and
// texts that look like numbers: each comes back from the file in its own cell as a text, also where an
// office program splits a .csv at commas as well as at semicolons.
void TestEventLogExport::textsKeepTheirCells()
{
    QFETCH(QString, suffix);
    const QList<QStringList> events = {{"2023-05-01 08:00:03", "Начало программирования, инженер",
                                        "Петров; охрана", "101", "55.453012,37.365120"},
                                       {"2023-05-01 08:00:02", "Вход", "\"", "Зона \"1\"", "left;right"},
                                       {"2023-05-01 08:00:01", "Снятие", "\"Кавычки\"", "007", "12.03"},
                                       {"2023-05-01 08:00:00", "Взятие", " Анна ", "", ";"}};
    const std::optional<TSheet> sheet = BuildEventSheet(events);
    QVERIFY(sheet);
    QTemporaryDir dir;
    const QString file = dir.filePath("events." + suffix);
    QVERIFY(suffix == "csv" ? WriteCsv(file, *sheet) : WriteXlsx(file, *sheet));
    QFile in(file);
    QVERIFY(in.open(QIODevice::ReadOnly));
    const QByteArray bytes = in.readAll();
    const TTextTable table = ReadSheetBytes(bytes, file);
    QCOMPARE(table.size(), size_t(events.size() + 1));
    for (int r = 0; r < events.size(); ++r) {
        const TTextRow& row = table[size_t(r + 1)];
        QStringList want = events[r];
        while (!want.isEmpty() && want.constLast().isEmpty())
            want.removeLast();
        QCOMPARE(row.Cells, want);
        for (int c = 1; c < row.Cells.size(); ++c)
            QVERIFY2(row.Kind(c) == TCellKind::Text, qPrintable(QStringLiteral("%1:%2").arg(r).arg(c)));
    }
    if (suffix != "csv")
        return;
    // LibreOffice's default separators are commas and semicolons: a comma outside quotes splits too.
    for (const QString& line : DecodeCsvBytes(bytes).split("\r\n", Qt::SkipEmptyParts)) {
        bool quoted = false;
        int separators = 0;
        for (const QChar ch : line) {
            if (ch == u'"')
                quoted = !quoted;
            else if (!quoted && (ch == u',' || ch == u';'))
                ++separators;
        }
        QVERIFY2(separators <= EventSheetColumns - 1, qPrintable(line));
    }
}

void TestEventLogExport::longExportReaches100()
{
    constexpr int Events = 16384;
    Frame->ShowEvents(Records(Events));
    QList<int> percents;
    // Integer division gives 100 only when done equals total, so the list ends in 100 only if the
    // last event is reported too. With a total of 16384, 163 events are still 0 % and 164 are 1 %.
    const std::optional<TSheet> sheet = BuildEventSheet(*Frame, [&](int done, int total, bool&) {
        const int percent = done * 100 / total;
        if (percents.isEmpty() || percents.last() != percent)
            percents << percent;
    });
    QVERIFY(sheet);
    QCOMPARE(sheet->Rows.size(), size_t(Events + 1));
    QCOMPARE(percents.last(), 100);
    QVERIFY(percents.size() >= 100);
    QVERIFY(std::is_sorted(percents.begin(), percents.end()));
}

void TestEventLogExport::cancelStops()
{
    Frame->ShowEvents(Records(50));
    int calls = 0;
    const auto sheet = BuildEventSheet(*Frame, [&](int done, int, bool& cancel) {
        ++calls;
        // The build must stop right at this call: ten calls mean one per event, starting with done
        // = 1, and no sheet comes back, not even a partial one.
        cancel = done == 10;
    });
    QVERIFY(!sheet);
    QCOMPARE(calls, 10);
}

void TestEventLogExport::noEventsGiveTitlesOnly()
{
    const auto sheet = BuildEventSheet(*Frame);
    QVERIFY(sheet);
    QCOMPARE(sheet->Rows.size(), size_t(1));
    std::vector<TCellValue> titles;
    for (int c = 1; c <= EventSheetColumns; ++c)
        titles.push_back(Frame->GridCell(c, 0));
    QCOMPARE(sheet->Rows[0], titles);
}

QTEST_MAIN(TestEventLogExport)
#include "tst_eventlogexport.moc"
