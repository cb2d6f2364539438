#include "app/JobProgressUnit.h"

#include <QTest>

using TReports = QList<QPair<qint64, qint64>>; // done, total

class TestJobProgress : public QObject
{
    Q_OBJECT
private slots:
    // The bar after each report of a job.
    void bar_data()
    {
        QTest::addColumn<TReports>("reports");
        QTest::addColumn<QList<int>>("bars");
        QTest::newRow("one stretch") << TReports{{0, 200}, {50, 200}, {200, 200}} << QList<int>{0, 250, 1000};
        // A backup read that ends part way (pieces the image holds), then the upload from 0.
        QTest::newRow("the upload after its backup")
            << TReports{{0, 1000}, {560, 1000}, {0, 400}, {200, 400}, {400, 400}}
            << QList<int>{0, 560, 560, 780, 1000};
        // Block 22's count makes the maximum grow in the middle of a download.
        QTest::newRow("a maximum that grows")
            << TReports{{0, 100}, {69, 100}, {70, 2000}, {1035, 2000}, {2000, 2000}}
            << QList<int>{0, 690, 690, 845, 1000};
        QTest::newRow("a maximum that shrinks under the position")
            << TReports{{0, 100}, {50, 100}, {60, 55}} << QList<int>{0, 500, 500};
        QTest::newRow("no maximum yet") << TReports{{0, 0}, {0, 300}, {150, 300}} << QList<int>{0, 0, 500};
    }
    void bar()
    {
        QFETCH(TReports, reports);
        QFETCH(QList<int>, bars);
        TJobProgress bar;
        bar.Start();
        QList<int> shown;
        for (const auto& [done, total] : reports)
            shown << bar.Report(done, total);
        QCOMPARE(shown, bars);
    }

    // A new job starts empty again.
    void startEmpties()
    {
        TJobProgress bar;
        bar.Start();
        bar.Report(90, 100);
        bar.Start();
        QCOMPARE(bar.Report(10, 100), 100);
        QCOMPARE(bar.Percent(), 10);
    }
};

QTEST_MAIN(TestJobProgress)
#include "tst_jobprogress.moc"
