#include "app/TimeLeftUnit.h"

#include <QTest>

class TestTimeLeft : public QObject
{
    Q_OBJECT
private slots:
    void text_data()
    {
        QTest::addColumn<bool>("upload");
        QTest::addColumn<qint64>("elapsed");
        QTest::addColumn<qint64>("done");
        QTest::addColumn<qint64>("total");
        QTest::addColumn<QString>("text");
        // 41 of 100 in 34 s: the 59 left take 48.9 s, rounded up.
        QTest::newRow("download") << false << qint64(34000) << qint64(41) << qint64(100)
                                  << QStringLiteral("Вычитано 41 % — осталось 0:49");
        QTest::newRow("upload") << true << qint64(10000) << qint64(250) << qint64(1000)
                                << QStringLiteral("Записано 25 % — осталось 0:30");
        QTest::newRow("nothing done yet")
            << false << qint64(5000) << qint64(0) << qint64(1000) << QStringLiteral("Вычитано 0 %");
        QTest::newRow("too early to tell")
            << false << qint64(999) << qint64(500) << qint64(1000) << QStringLiteral("Вычитано 50 %");
        QTest::newRow("done") << false << qint64(84000) << qint64(1000) << qint64(1000)
                              << QStringLiteral("Вычитано 100 % — осталось 0:00");
        // A maximum that shrinks under the position (block 22's count) says 100 %, never more.
        QTest::newRow("past the end") << false << qint64(3000) << qint64(1200) << qint64(1000)
                                      << QStringLiteral("Вычитано 100 % — осталось 0:00");
        QTest::newRow("hours") << true << qint64(60000) << qint64(1) << qint64(100)
                               << QStringLiteral("Записано 1 % — осталось 1:39:00");
        QTest::newRow("no total") << false << qint64(5000) << qint64(0) << qint64(0)
                                  << QStringLiteral("Вычитано 0 %");
    }

    void text()
    {
        QFETCH(bool, upload);
        QFETCH(qint64, elapsed);
        QFETCH(qint64, done);
        QFETCH(qint64, total);
        QFETCH(QString, text);
        qint64 now = 500000;
        TTimeLeft timeLeft([&now] { return now; });
        now += elapsed;
        QCOMPARE(timeLeft.Text(upload, done, total), text);
    }

    // The rate is that of this operation: a restart forgets the earlier one.
    void startForgetsTheEarlierRate()
    {
        qint64 now = 0;
        TTimeLeft timeLeft([&now] { return now; });
        now = 100000;
        timeLeft.Start();
        now += 2000;
        QCOMPARE(timeLeft.SecondsLeft(100, 300), std::optional<qint64>(4));
    }
};

QTEST_MAIN(TestTimeLeft)
#include "tst_timeleft.moc"
