#include "app/ProjectChangesUnit.h"

#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

// Whether the project has changes, told by comparing its text with the last saved one a moment
// after the user's input: how often that costly text is taken is what is counted here.
class TestProjectChanges : public QObject
{
    Q_OBJECT
private:
    // Key releases, clicks and a focus change in the window, one right after the other.
    static void Input(QLineEdit& edit, int keys)
    {
        for (int i = 0; i < keys; ++i)
            QTest::keyClick(&edit, Qt::Key_A);
        QTest::mouseClick(&edit, Qt::LeftButton);
    }

private slots:
    // A burst of input is compared once, after its pause; while a job runs nothing is compared,
    // however much input comes, and the job's end compares once more.
    void comparedOncePerPauseAndNeverDuringAJob()
    {
        QWidget window;
        auto* edit = new QLineEdit(&window);
        (new QVBoxLayout(&window))->addWidget(edit);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        int snapshots = 0;
        TProjectChanges changes(&window, [&] {
            ++snapshots;
            return edit->text().toUtf8();
        });
        int signalled = 0;
        connect(&changes, &TProjectChanges::ModifiedChanged, this, [&] { ++signalled; });
        changes.MarkUnchanged();
        snapshots = 0;

        Input(*edit, 10);
        QTRY_COMPARE_WITH_TIMEOUT(snapshots, 1, 10000);
        QVERIFY(changes.IsModified());
        QCOMPARE(signalled, 1);
        QTest::qWait(1000); // long past the pause: no second comparison
        QCOMPARE(snapshots, 1);

        changes.SetPaused(true);
        for (int burst = 0; burst < 3; ++burst) {
            Input(*edit, 5);
            QTest::qWait(600);
        }
        QCOMPARE(snapshots, 1);
        edit->clear(); // as a job may leave the editors half-way
        QCOMPARE(changes.Check(), true);
        QCOMPARE(snapshots, 1);

        changes.SetPaused(false);
        changes.CheckSoon();
        QTRY_COMPARE_WITH_TIMEOUT(snapshots, 2, 10000);
        QVERIFY(!changes.IsModified());
        QCOMPARE(signalled, 2);
    }
};

QTEST_MAIN(TestProjectChanges)
#include "tst_projectchanges.moc"
