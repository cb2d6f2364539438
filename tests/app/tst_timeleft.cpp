#include "app/TimeLeftUnit.h"

#include <QTest>

using TReports = QList<QPair<qint64, qint64>>; // clock in ms, bytes done

class TestTimeLeft : public QObject
{
    Q_OBJECT
private slots:
    // The text of the last of a series of progress reports.
    void text_data()
    {
        QTest::addColumn<bool>("upload");
        QTest::addColumn<double>("line"); // bytes per second, 0: not known
        QTest::addColumn<TReports>("reports");
        QTest::addColumn<qint64>("total");
        QTest::addColumn<QString>("text");
        // 30 s of sign-in and questions before the first bytes: the old estimate said 12:35.
        QTest::newRow("the time before the first bytes does not count")
            << true << 3840.0 << TReports{{30000, 100}, {31000, 3940}} << qint64(100000)
            << QStringLiteral("Записано 3 % — осталось 0:26");
        // The line at half the rate it could carry: after 2 s the measured rate has a quarter share.
        QTest::newRow("early: the line's rate corrected by the measured one")
            << false << 3840.0 << TReports{{1000, 64}, {3000, 3904}} << qint64(100000)
            << QStringLiteral("Вычитано 3 % — осталось 0:32");
        QTest::newRow("settled: the measured rate alone")
            << false << 3840.0 << TReports{{0, 64}, {8000, 15424}} << qint64(100500)
            << QStringLiteral("Вычитано 15 % — осталось 0:45");
        QTest::newRow("line's rate not known")
            << false << 0.0 << TReports{{5000, 100}, {7000, 1100}} << qint64(2100)
            << QStringLiteral("Вычитано 52 % — осталось 0:02");
        QTest::newRow("less than a hundredth done") << false << 0.0 << TReports{{0, 10}, {5000, 90}}
                                                    << qint64(10000) << QStringLiteral("Вычитано 0 %");
        // Six seconds of erasing at the start, then a steady 1000 bytes a second: the old estimate
        // from the whole time said 3:05.
        QTest::newRow("a stall at the start counts no longer than it lasts")
            << false << 0.0 << TReports{{0, 100},     {6000, 200},   {7000, 1200},  {8000, 2200},
                                        {9000, 3200}, {10000, 4200}, {11000, 5200}, {12000, 6200}}
            << qint64(100000) << QStringLiteral("Вычитано 6 % — осталось 1:34");
        // A backup read before the upload: the upload's bytes are measured from its own start.
        QTest::newRow("the next phase starts the measuring again")
            << true << 0.0 << TReports{{0, 100}, {2000, 9000}, {3000, 200}, {4500, 1700}} << qint64(10000)
            << QStringLiteral("Записано 17 % — осталось 0:09");
        // The checksums said that little is to be read: the line's rate alone said 0:24 for a
        // download that took 1.7 s. A job is given no time in its first seconds.
        QTest::newRow("none in the job's first seconds")
            << false << 3840.0 << TReports{{300, 64}, {1500, 9000}, {2900, 90000}} << qint64(100000)
            << QStringLiteral("Вычитано 90 %");
        QTest::newRow("first report")
            << false << 3840.0 << TReports{{5000, 400}} << qint64(1000) << QStringLiteral("Вычитано 40 %");
        QTest::newRow("too early to tell") << false << 3840.0 << TReports{{0, 100}, {999, 200}}
                                           << qint64(1000) << QStringLiteral("Вычитано 20 %");
        QTest::newRow("nothing moved since the first report")
            << false << 3840.0 << TReports{{0, 500}, {5000, 500}} << qint64(1000)
            << QStringLiteral("Вычитано 50 %");
        QTest::newRow("nothing done yet")
            << false << 3840.0 << TReports{{5000, 0}} << qint64(1000) << QStringLiteral("Вычитано 0 %");
        QTest::newRow("done") << false << 3840.0 << TReports{{0, 100}, {84000, 1000}} << qint64(1000)
                              << QStringLiteral("Вычитано 100 % — осталось 0:00");
        // A maximum that shrinks under the position (block 22's count) says 100 %, never more.
        QTest::newRow("past the end") << false << 3840.0 << TReports{{0, 100}, {3000, 1200}} << qint64(1000)
                                      << QStringLiteral("Вычитано 100 % — осталось 0:00");
        QTest::newRow("hours") << true << 0.0 << TReports{{0, 1}, {60000, 2}} << qint64(100)
                               << QStringLiteral("Записано 2 % — осталось 1:38:00");
        QTest::newRow("no total") << false << 3840.0 << TReports{{5000, 0}} << qint64(0)
                                  << QStringLiteral("Вычитано 0 %");
    }

    void text()
    {
        QFETCH(bool, upload);
        QFETCH(double, line);
        QFETCH(TReports, reports);
        QFETCH(qint64, total);
        QFETCH(QString, text);
        qint64 now = 500000;
        TTimeLeft timeLeft([&now] { return now; });
        timeLeft.Start(line);
        QString shown;
        for (const auto& [at, done] : reports) {
            now = 500000 + at;
            shown = timeLeft.Text(upload, done, total);
        }
        QCOMPARE(shown, text);
    }

    // The rate is that of this operation: a restart forgets the earlier one.
    void startForgetsTheEarlierRate()
    {
        qint64 now = 0;
        TTimeLeft timeLeft([&now] { return now; });
        timeLeft.Start();
        now = TTimeLeft::QuietStart;
        timeLeft.SecondsLeft(100, 300);
        now += 2000;
        QCOMPARE(timeLeft.SecondsLeft(200, 300), std::optional<qint64>(2));
        now = 100000;
        timeLeft.Start();
        now += 2000;
        QCOMPARE(timeLeft.SecondsLeft(200, 300), std::nullopt);
        now += 2000;
        QCOMPARE(timeLeft.SecondsLeft(250, 300), std::optional<qint64>(2));
    }
};

QTEST_MAIN(TestTimeLeft)
#include "tst_timeleft.moc"
