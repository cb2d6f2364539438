#include "eventlog/EventDayStripUnit.h"
#include "eventlog/EventLogExportUnit.h"
#include "eventlog/EventLogFrameUnit.h"
#include "eventlog/EventLogModelUnit.h"
#include "eventlog/EventRecordUnit.h"
#include "simulator/SimulatorEventsUnit.h"

#include <QCalendarWidget>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QtTest>

namespace {

// "2026-12-01:a" an alarm that day, ":t" a trouble, ":o" anything else; "-" a stamp that is no date.
std::vector<std::pair<QDate, TEventKind>> Days(const QString& list)
{
    std::vector<std::pair<QDate, TEventKind>> days;
    for (const QString& item : list.split(u' ', Qt::SkipEmptyParts)) {
        const QStringList parts = item.split(u':');
        const TEventKind kind = parts[1] == u"a"   ? TEventKind::Alarm
                                : parts[1] == u"t" ? TEventKind::Trouble
                                                   : TEventKind::Other;
        days.emplace_back(QDate::fromString(parts[0], QStringLiteral("yyyy-MM-dd")), kind);
    }
    return days;
}

// A record with this event code at this time; byte 8 tells the fake describer which user it is.
QByteArray Record(int code, const QDateTime& time, int user)
{
    QByteArray r = MakeEventRecord(uint8_t(code), time, 0);
    r[8] = char(user);
    return r;
}

const QStringList UserNames = {QStringLiteral("Иван"), QStringLiteral("Пётр"), QStringLiteral("Анна")};

QStringList Describe(const QByteArray& record)
{
    const int code = EventCode(record);
    return {EventTimeText(DecodeEventStamp(record.mid(EventStampOffset, EventStampSize))),
            code == 1 ? QStringLiteral("Тревога в зоне") : QStringLiteral("Снятие"),
            UserNames.value(uchar(record[8])), code == 1 ? QStringLiteral("Z1") : QString(),
            QStringLiteral("дверь %1").arg(uchar(record[8]) + 1)};
}

// Five events oldest first: 1 Dec Иван disarms, 1 Dec an alarm in Z1, 2 Dec Пётр, 4 Dec Анна, and
// one whose stamp is no date.
std::vector<TEventRow> FixtureRows()
{
    const auto at = [](int day, int hour) {
        return QDateTime(QDate(2026, 12, day), QTime(hour, 0), Qt::UTC);
    };
    std::vector<TEventRow> rows;
    for (const QByteArray& r : {Record(16, at(1, 8), 0), Record(1, at(1, 23), 0), Record(16, at(2, 9), 1),
                                Record(16, at(4, 10), 2)})
        rows.push_back(MakeEventRow(r, Describe(r)));
    QByteArray blank(EventRecordSize, char(0xFF));
    blank[8] = 1;
    rows.push_back(MakeEventRow(blank, Describe(blank)));
    return rows;
}

} // namespace

class TestEventFilters : public QObject
{
    Q_OBJECT
private slots:
    // Bins per day from the first event's day to the last one's, per week beyond a year.
    void dayBins_data()
    {
        QTest::addColumn<QString>("events");
        QTest::addColumn<QString>("bins"); // "first..last=events/alarms/troubles" each
        QTest::newRow("none") << ""
                              << "";
        QTest::newRow("one day, each kind") << "2026-12-01:a 2026-12-01:t 2026-12-01:o"
                                            << "2026-12-01..2026-12-01=3/1/1";
        QTest::newRow("an empty day between") << "2026-12-03:o 2026-12-01:a"
                                              << "2026-12-01..2026-12-01=1/1/0 2026-12-02..2026-12-02=0/0/0 "
                                                 "2026-12-03..2026-12-03=1/0/0";
        QTest::newRow("a stamp that is no date is left out") << "-:a 2026-12-01:t"
                                                             << "2026-12-01..2026-12-01=1/0/1";
        QTest::newRow("across the year's end") << "2026-12-31:o 2027-01-01:o"
                                               << "2026-12-31..2026-12-31=1/0/0 2027-01-01..2027-01-01=1/0/0";
    }
    void dayBins()
    {
        QFETCH(QString, events);
        QFETCH(QString, bins);
        QStringList got;
        for (const TDayBin& b : EventDayBins(Days(events)))
            got << QStringLiteral("%1..%2=%3/%4/%5")
                       .arg(b.First.toString(Qt::ISODate), b.Last.toString(Qt::ISODate))
                       .arg(b.Events)
                       .arg(b.Alarms)
                       .arg(b.Troubles);
        QCOMPARE(got.join(u' '), bins);
    }

    // 366 days keep a bar a day; one more and the bars are weeks from Monday to Sunday.
    void dayBinsSwitchToWeeks_data()
    {
        QTest::addColumn<QDate>("last");
        QTest::addColumn<int>("count");
        QTest::addColumn<QDate>("firstBinStart");
        QTest::addColumn<QDate>("firstBinEnd");
        // 2025-01-01 is a Wednesday.
        QTest::newRow("366 days") << QDate(2026, 1, 1) << 366 << QDate(2025, 1, 1) << QDate(2025, 1, 1);
        QTest::newRow("367 days") << QDate(2026, 1, 2) << 53 << QDate(2024, 12, 30) << QDate(2025, 1, 5);
    }
    void dayBinsSwitchToWeeks()
    {
        QFETCH(QDate, last);
        QFETCH(int, count);
        QFETCH(QDate, firstBinStart);
        QFETCH(QDate, firstBinEnd);
        const std::vector<TDayBin> bins =
            EventDayBins({{QDate(2025, 1, 1), TEventKind::Alarm}, {last, TEventKind::Other}});
        QCOMPARE(int(bins.size()), count);
        QCOMPARE(bins.front().First, firstBinStart);
        QCOMPARE(bins.front().Last, firstBinEnd);
        QCOMPARE(bins.front().Alarms, 1);
        QCOMPARE(bins.back().Events, 1);
        QVERIFY(bins.back().Last >= last);
    }

    void filterRows_data()
    {
        QTest::addColumn<TEventFilter>("filter");
        QTest::addColumn<QList<int>>("shown"); // indexes of FixtureRows, newest first
        TEventFilter f;
        QTest::newRow("nothing set: all, newest first") << f << QList<int>{4, 3, 2, 1, 0};
        f.Text = QStringLiteral("иВАН");
        QTest::newRow("text in the user column, case aside") << f << QList<int>{1, 0};
        f.Text = QStringLiteral("дверь 3");
        QTest::newRow("text in the note") << f << QList<int>{3};
        f.Text = QStringLiteral("2026-12-02");
        QTest::newRow("text in the time") << f << QList<int>{2};
        f = TEventFilter();
        f.From = QDate(2026, 12, 1);
        f.To = QDate(2026, 12, 1);
        QTest::newRow("one day, both ends inclusive") << f << QList<int>{1, 0};
        f.To.reset();
        f.From = QDate(2026, 12, 2);
        QTest::newRow("from a day on; no date is never in range") << f << QList<int>{3, 2};
        f = TEventFilter();
        f.Event = QStringLiteral("Тревога в зоне");
        QTest::newRow("event picked") << f << QList<int>{1};
        f.Event = QStringLiteral("Тревога");
        QTest::newRow("a pick matches whole texts only") << f << QList<int>{};
        f = TEventFilter();
        f.User = QStringLiteral("Иван");
        f.Zone = QStringLiteral("Z1");
        QTest::newRow("user and zone together") << f << QList<int>{1};
    }
    void filterRows()
    {
        QFETCH(TEventFilter, filter);
        QFETCH(QList<int>, shown);
        const std::vector<int> got = FilterEventRows(FixtureRows(), filter);
        QCOMPARE(QList<int>(got.cbegin(), got.cend()), shown);
    }

    // The tab as the user drives it: pick lists of the values present, "N из M", the export of
    // what is shown, a click on a day's bar, and an archive shown in place of the reading.
    void frameFilters()
    {
        TEventLogFrame frame;
        frame.Describe = Describe;
        frame.resize(900, 500);
        frame.show();
        QByteArray block;
        for (const TEventRow& r : FixtureRows())
            block += r.Record;
        frame.ShowEvents(block);
        QCOMPARE(frame.lblShown->text(), QStringLiteral("5 из 5"));
        QCOMPARE(frame.cbUserFilter->count(), 4); // all, and the three names
        QCOMPARE(frame.cbUserFilter->itemText(0), QStringLiteral("Все пользователи"));

        frame.cbUserFilter->setCurrentIndex(frame.cbUserFilter->findText(QStringLiteral("Пётр")));
        QCOMPARE(frame.lblShown->text(), QStringLiteral("2 из 5")); // also the one without a date
        frame.edFind->setText(QStringLiteral("дверь 2"));
        QCOMPARE(frame.lblShown->text(), QStringLiteral("2 из 5"));
        const std::optional<TSheet> sheet = BuildEventSheet(frame);
        QVERIFY(sheet);
        QCOMPARE(sheet->Rows.size(), size_t(3)); // titles and the two shown
        QCOMPARE(CellText(sheet->Rows[1][0]), QStringLiteral("1899-12-30 00:00:00"));
        QCOMPARE(CellText(sheet->Rows[2][0]), QStringLiteral("2026-12-02 09:00:00"));
        QCOMPARE(sheet->Rows[2][1], TCellValue(QStringLiteral("Снятие")));
        QCOMPARE(sheet->Rows[2][2], TCellValue(QStringLiteral("Пётр")));

        frame.SetFilter(TEventFilter());
        QCOMPARE(frame.lblShown->text(), QStringLiteral("5 из 5"));
        // The strip: 1..4 December, four bars; a click on the first shows that day.
        QCOMPARE(int(frame.DayStrip->Bins().size()), 4);
        QCOMPARE(frame.DayStrip->Bins()[0].Alarms, 1);
        QVERIFY(frame.DayStrip->BinTip(0).startsWith(QStringLiteral("01.12.2026: событий 2, тревог 1")));
        QTest::mouseClick(frame.DayStrip, Qt::LeftButton, {}, QPoint(frame.DayStrip->width() / 8, 10));
        QCOMPARE(frame.deFrom->date(), QDate(2026, 12, 1));
        QCOMPARE(frame.deTo->date(), QDate(2026, 12, 1));
        QCOMPARE(frame.lblShown->text(), QStringLiteral("2 из 5"));
        // An empty day's bar changes nothing.
        frame.SetFilter(TEventFilter());
        QTest::mouseClick(frame.DayStrip, Qt::LeftButton, {}, QPoint(frame.DayStrip->width() * 5 / 8, 10));
        QCOMPARE(frame.lblShown->text(), QStringLiteral("5 из 5"));

        // An archive in place of the reading; the filters stay and the reading comes back.
        frame.SetArchiveSources({QStringLiteral("Архив AB123")});
        frame.edFind->setText(QStringLiteral("Анна"));
        frame.ShowArchive(0, {FixtureRows()[3].Record, FixtureRows()[3].Record, FixtureRows()[0].Record});
        QCOMPARE(frame.ShownArchive(), 0);
        QCOMPARE(frame.cbSource->currentIndex(), 1);
        QCOMPARE(frame.lblShown->text(), QStringLiteral("2 из 3"));
        frame.ShowEvents(FixtureRows()[2].Record); // a reading goes on behind the archive
        QCOMPARE(frame.lblShown->text(), QStringLiteral("2 из 3"));
        frame.cbSource->setCurrentIndex(0);
        QCOMPARE(frame.ShownArchive(), -1);
        QCOMPARE(frame.lblShown->text(), QStringLiteral("1 из 6"));
    }

    // Events over more than a year: a bar is a week, and a click on it shows that whole week from
    // Monday to Sunday, not only its first day.
    void weeklyBarShowsItsWeek()
    {
        TEventLogFrame frame;
        frame.Describe = Describe;
        frame.resize(900, 500);
        frame.show();
        // 2025-01-01 is a Wednesday: its week runs from 30 December to 5 January.
        QByteArray block;
        for (const QDate day :
             {QDate(2025, 1, 1), QDate(2025, 1, 3), QDate(2025, 1, 5), QDate(2025, 1, 6), QDate(2026, 1, 2)})
            block += Record(16, QDateTime(day, QTime(12, 0), Qt::UTC), 0);
        frame.ShowEvents(block);
        const std::vector<TDayBin>& bins = frame.DayStrip->Bins();
        QCOMPARE(int(bins.size()), 53);
        const int width = frame.DayStrip->width();
        QTest::mouseClick(frame.DayStrip, Qt::LeftButton, {}, QPoint(width / 53 / 2, 10));
        QCOMPARE(frame.deFrom->date(), QDate(2024, 12, 30));
        QCOMPARE(frame.deTo->date(), QDate(2025, 1, 5));
        QCOMPARE(frame.lblShown->text(), QStringLiteral("3 из 5"));
        // The last bar's week holds the last event.
        frame.SetFilter(TEventFilter());
        QTest::mouseClick(frame.DayStrip, Qt::LeftButton, {}, QPoint(width - 2, 10));
        QCOMPARE(frame.deFrom->date(), QDate(2025, 12, 29));
        QCOMPARE(frame.deTo->date(), QDate(2026, 1, 4));
        QCOMPARE(frame.lblShown->text(), QStringLiteral("1 из 5"));
    }

    // A day box without a limit opens its calendar at the events shown, not at the year 2000 that
    // stands for "no limit"; a box with a day opens at that day.
    void calendarsOpenAtTheEvents()
    {
        TEventLogFrame frame;
        frame.Describe = Describe;
        frame.resize(900, 500);
        frame.show();
        QVERIFY(QTest::qWaitForWindowExposed(&frame));
        QByteArray block;
        for (const TEventRow& r : FixtureRows())
            block += r.Record;
        // Events of November too, so that the two ends lie in different months.
        block.prepend(Record(16, QDateTime(QDate(2026, 11, 20), QTime(12, 0), Qt::UTC), 0));
        frame.ShowEvents(block);
        const auto opened = [](QDateEdit* box) {
            QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(box->width() - 4, box->height() / 2));
            QCalendarWidget* calendar = box->calendarWidget();
            const bool shown = calendar->isVisible();
            const QDate page(calendar->yearShown(), calendar->monthShown(), 1);
            calendar->window()->hide();
            return shown ? page : QDate();
        };
        QCOMPARE(opened(frame.deFrom), QDate(2026, 11, 1));
        QCOMPARE(opened(frame.deTo), QDate(2026, 12, 1));
        frame.deTo->setDate(QDate(2026, 12, 2));
        QCOMPARE(opened(frame.deTo), QDate(2026, 12, 1));
        QCOMPARE(frame.lblShown->text(), QStringLiteral("4 из 6"));
        frame.deFrom->setDate(QDate(2025, 3, 4));
        QCOMPARE(opened(frame.deFrom), QDate(2025, 3, 1));
    }
};

QTEST_MAIN(TestEventFilters)
#include "tst_eventfilters.moc"
