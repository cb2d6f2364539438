#include "BoxAnswerer.h"
#include "app/MainUnit.h"
#include "app/StartupUnit.h"
#include "simulator/ControllerSimulatorUnit.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

// What an installer meets on the way through the window: a blank controller, the questions and
// texts of the jobs.
class TestWalkthrough : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir Dir;

    static void RunJob(TfrmMain& w, QPushButton* button)
    {
        QTest::mouseClick(button, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!w.OperationRunning(), 60000);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(Dir.isValid());
        QVERIFY(QDir::setCurrent(Dir.path()));
        FixSettingsFileName(Dir.filePath(QStringLiteral("qxr5148-config")));
    }

    void init() { QFile::remove(SettingsFileName()); }

    // Erased memory reads as empty fields, and putting those back asks nothing: there is no old
    // value to lose.
    void blankControllerShowsEmptyFieldsAndAsksNothing()
    {
        TControllerSimulator sim;
        TfrmMain w({sim.SlavePath()});
        w.show();
        TBoxAnswerer boxes;
        RunJob(w, w.btnDownload);
        QVERIFY2(boxes.Texts.isEmpty(), qPrintable(boxes.Texts.join(QLatin1Char('\n'))));
        QStringList filled;
        for (QLineEdit* e : w.findChildren<QLineEdit*>())
            if (e->text().contains(QStringLiteral("яя")) || e->text().contains(QStringLiteral("??")))
                filled << e->objectName() + QStringLiteral(": ") + e->text();
        QVERIFY2(filled.isEmpty(), qPrintable(filled.join(QLatin1Char('\n'))));

        RunJob(w, w.btnUpload);
        QCOMPARE(w.lblStatus->text(), QStringLiteral("Операция выполнена успешно"));
        QVERIFY2(boxes.Texts.isEmpty(), qPrintable(boxes.Texts.join(QLatin1Char('\n'))));
    }
};

QTEST_MAIN(TestWalkthrough)
#include "tst_walkthrough.moc"
