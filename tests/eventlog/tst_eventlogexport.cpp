#include "../office/XlsxProbe.h"
#include "eventlog/EventLogExportUnit.h"
#include "eventlog/EventLogFrameUnit.h"

#include <QTemporaryDir>
#include <QtTest>

namespace {
constexpr int RecordSize = 16;
const QDateTime FirstTime(QDate(2023, 5, 1), QTime(8, 0, 0));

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

    // Row 2 holds record 3, the newest: a date-time, texts, and the zone as a number.
    const auto& newest = sheet->Rows[1];
    QCOMPARE(newest.size(), size_t(5));
    QCOMPARE(newest[0], TCellValue(QDateTime(FirstTime.date(), FirstTime.time().addSecs(3), Qt::UTC)));
    QCOMPARE(newest[1], TCellValue(QString("Вход 3")));
    QCOMPARE(newest[3], TCellValue(3.0));
    QCOMPARE(newest[4], TCellValue(QString("N3")));

    // The ";" of record 2's note splits it into E and F.
    const auto& shifted = sheet->Rows[2];
    QCOMPARE(shifted.size(), size_t(6));
    QCOMPARE(shifted[4], TCellValue(QString("left")));
    QCOMPARE(shifted[5], TCellValue(QString("right")));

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
    QCOMPARE(probe.Cells["D2"].Type, QString("n"));
    QCOMPARE(probe.Cells["C4"].Type, QString("s"));
    QCOMPARE(probe.Cells["C4"].Value, QString("0123"));
    for (int r = 1; r <= 4; ++r) {
        QCOMPARE(probe.Cells[QStringLiteral("C%1").arg(r)].NumFmt, QString("@"));
        for (const char* column : {"A", "B", "C", "D", "E"}) {
            const QString ref = column + QString::number(r);
            QVERIFY2(probe.Cells[ref].Bordered, qPrintable(ref));
        }
    }
    QCOMPARE(probe.Cells["F3"].Value, QString("right"));
    QVERIFY(!probe.Cells["F3"].Bordered);
    QCOMPARE(probe.Selection, QString("A1"));
}

void TestEventLogExport::longExportReaches100()
{
    constexpr int Events = 16384;
    Frame->ShowEvents(Records(Events));
    QList<int> percents;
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
        cancel = done == 10;
    });
    QVERIFY(!sheet);
    QCOMPARE(calls, 10);
}

void TestEventLogExport::noEventsGiveTitlesOnly()
{
    const auto lines = BuildEventLines(*Frame);
    QVERIFY(lines);
    QCOMPARE(lines->size(), 1);
    QCOMPARE(lines->first(), QStringList({Frame->GridCell(1, 0), Frame->GridCell(2, 0), Frame->GridCell(3, 0),
                                          Frame->GridCell(4, 0), Frame->GridCell(5, 0), ""})
                                 .join(';'));
}

QTEST_MAIN(TestEventLogExport)
#include "tst_eventlogexport.moc"
