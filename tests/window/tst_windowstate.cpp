#include "BoxAnswerer.h"
#include "app/CompareDialogUnit.h"
#include "app/MainUnit.h"
#include "app/StartupUnit.h"
#include "editors/BitmaskEditorUnit.h"
#include "link/DeviceCommands.h"
#include "common/IniFile.h"
#include "common/Utils.h"
#include "editors/AccessUserRecordUnit.h"
#include "editors/AccessUsersEditorUnit.h"
#include "editors/EnrollCardUnit.h"
#include "editors/TimeSettingsUnit.h"
#include "editors/UserEditorUnit.h"
#include "eventlog/EventLogFrameUnit.h"
#include "simulator/ControllerSimulatorUnit.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QUrl>

namespace {

// A download from the simulator's blank memory succeeds and says that the memory is blank.
QString BlankDownloadStatus()
{
    return ResultText(ResSuccess) + QStringLiteral(". ") + AccessUserCountNote(BlankAccessUserCount);
}

template <class T> T* Child(QObject* parent, const char* name)
{
    T* c = parent->findChild<T*>(QLatin1String(name));
    if (!c)
        qFatal("no control %s", name);
    return c;
}

// Every control of the window through which a click or a key could start I/O or change the
// project, found by walking the widgets: a button that a job forgets fails the check.
QList<QWidget*> InputControls(TfrmMain& w)
{
    QList<QWidget*> controls;
    for (QWidget* c : w.findChildren<QWidget*>()) {
        if (c->window() != &w)
            continue;
        bool inTabBar = false;
        for (QWidget* p = c->parentWidget(); p && !inTabBar; p = p->parentWidget())
            inTabBar = qobject_cast<QTabBar*>(p) != nullptr;
        const auto* edit = qobject_cast<QLineEdit*>(c);
        if (!inTabBar && (qobject_cast<QAbstractButton*>(c) || qobject_cast<QComboBox*>(c) ||
                          qobject_cast<QAbstractSpinBox*>(c) || qobject_cast<QAbstractItemView*>(c) ||
                          (edit && !edit->isReadOnly())))
            controls << c;
    }
    return controls;
}

QString NameOf(const QWidget* c)
{
    QString name = c->objectName();
    for (const QWidget* p = c->parentWidget(); p && name.size() < 120; p = p->parentWidget())
        if (!p->objectName().isEmpty())
            name = p->objectName() + QLatin1Char('/') + name;
    return QStringLiteral("%1 (%2)").arg(name, QLatin1String(c->metaObject()->className()));
}

QList<QPair<QPointer<QWidget>, bool>> EnabledStates(TfrmMain& w)
{
    QList<QPair<QPointer<QWidget>, bool>> states;
    for (QWidget* c : InputControls(w))
        states.append({c, c->isEnabled()});
    return states;
}

TAccessUserRecordDynArray Users(int count)
{
    TAccessUserRecordDynArray records;
    for (int i = 0; i < count; ++i) {
        TAccessUserRecord r;
        r.Bytes.fill(0);
        r.Bytes[RecDoors] = uint8_t(0x05);
        SetRecordName(r, QStringLiteral("Пользователь %1").arg(i + 1));
        SetRecordDepartment(r, QStringLiteral("Отдел %1").arg(i % 7));
        SetRecordCard(r, DisplayTextToCode(QString::number(1000000000 + i)));
        records.push_back(r);
    }
    return records;
}

} // namespace

class TestWindowState : public QObject
{
    Q_OBJECT
    QTemporaryDir Dir;

private slots:
    void initTestCase()
    {
        QVERIFY(QDir::setCurrent(Dir.path()));
        FixSettingsFileName(Dir.filePath(QStringLiteral("qxr5148-config")));
    }
    void init() { QFile::remove(SettingsFileName()); }

    void everyControlWaitsForTheJob_data()
    {
        QTest::addColumn<QString>("job");
        for (const char* job : {"upload", "download", "event log", "project load", "project save",
                                "event export", "users export", "users import", "enrolment", "compare"})
            QTest::newRow(job) << QString::fromLatin1(job);
    }

    // While any job runs, every control that could start I/O or change the project is disabled, but
    // the job's own cancel; afterwards every control is as its editor had it.
    void everyControlWaitsForTheJob()
    {
        QFETCH(QString, job);
        TControllerSimulator sim;
        TfrmMain w({sim.SlavePath()});
        w.cbPort->setCurrentIndex(w.cbPort->findData(sim.SlavePath()));
        w.AccessUsers()->SetRecords(Users(300));
        const QString project = Dir.filePath(QStringLiteral("state.nlt"));
        w.SetProjectName(project);
        w.SaveProject();
        w.Exports().FileChooser = [&](const QString&) { return Dir.filePath(QStringLiteral("out.csv")); };
        w.Exports().OpenFiles = false;
        TBoxAnswerer boxes;
        QTimer closeEnrolment;
        connect(&closeEnrolment, &QTimer::timeout, this, [] {
            if (auto* d = qobject_cast<TfrmEnrollCard*>(QApplication::activeModalWidget()))
                d->reject();
            // The differences come once the compare is over.
            if (auto* d = qobject_cast<TfrmCompare*>(QApplication::activeModalWidget()))
                d->reject();
        });
        closeEnrolment.start(20);

        const auto before = EnabledStates(w);
        QAbstractButton* cancel = nullptr;
        QStringList stillEnabled;
        int checks = 0;
        connect(&w.WindowState(), &TWindowState::JobChanged, this, [&](TWindowJob running) {
            if (running == TWindowJob::Idle)
                return;
            ++checks;
            QCOMPARE(w.WindowState().CancelButton(), cancel);
            if (cancel)
                QCOMPARE(cancel->text(), QStringLiteral("Отмена"));
            for (QWidget* c : InputControls(w))
                if (c->isEnabled() != (c == cancel))
                    stillEnabled << NameOf(c);
        });

        QTabWidget* tabs = w.tabEditors;
        if (job == QLatin1String("upload")) {
            cancel = w.btnUpload;
            QTest::mouseClick(w.btnUpload, Qt::LeftButton);
        } else if (job == QLatin1String("compare")) {
            cancel = w.btnCompare;
            QTest::mouseClick(w.btnCompare, Qt::LeftButton);
        } else if (job == QLatin1String("download")) {
            cancel = w.btnDownload;
            QTest::mouseClick(w.btnDownload, Qt::LeftButton);
        } else if (job == QLatin1String("event log")) {
            cancel = w.btnRead;
            QTest::mouseClick(w.btnRead, Qt::LeftButton);
        } else if (job == QLatin1String("project load")) {
            cancel = w.btnLoadProject;
            w.LoadProject();
        } else if (job == QLatin1String("project save")) {
            cancel = w.btnSaveProject;
            w.SaveProject();
        } else if (job == QLatin1String("event export")) {
            cancel = w.EventLog()->btnExcel;
            w.ExportEvents();
        } else if (job == QLatin1String("users export")) {
            cancel = Child<QPushButton>(w.AccessUsers(), "btnExcel");
            w.ExportUsers();
        } else if (job == QLatin1String("users import")) {
            // Over within a second: locked like the rest, with no cancel.
            const QString file = Dir.filePath(QStringLiteral("import.csv"));
            QFile csv(file);
            QVERIFY(csv.open(QIODevice::WriteOnly));
            csv.write("Имя пользователя;Двери\r\nА;1xxxxxxx\r\nБ;xx3xxxxx\r\n");
            csv.close();
            w.ImportFileChooser = [file] { return file; };
            QTest::mouseClick(Child<QPushButton>(w.AccessUsers(), "btnImport"), Qt::LeftButton);
            QCOMPARE(int(w.AccessUsers()->Records().size()), 2);
        } else {
            tabs->setCurrentIndex(2);
            QTest::mouseClick(Child<QToolButton>(w.Users()[0], "btnEnrollCard"), Qt::LeftButton);
        }
        QTRY_VERIFY_WITH_TIMEOUT(w.WindowState().IsIdle(), 30000);
        QCOMPARE(checks, 1);
        QVERIFY2(stillEnabled.isEmpty(), qPrintable(stillEnabled.join(QLatin1Char('\n'))));
        // Downloads and readings bring new contents whose editors decide anew.
        if (job != QLatin1String("download") && job != QLatin1String("event log")) {
            // Rebuilt controls (a load makes the door boxes anew) have no state to compare.
            for (const auto& [control, enabled] : before)
                if (control)
                    QVERIFY2(control->isEnabled() == enabled, qPrintable(NameOf(control)));
        }
        QCOMPARE(w.btnUpload->text(), QStringLiteral("Отправить в устройство"));
        QCOMPARE(w.btnLoadProject->text(), QStringLiteral("Загрузить проект"));
    }

    // One job at a time by the state itself, not only by the locked controls: a second one does not
    // begin, takes nothing over, and its end is not the first one's.
    void secondJobDoesNotBegin()
    {
        QWidget root;
        auto* upload = new QPushButton(QStringLiteral("Отправить"), &root);
        auto* save = new QPushButton(QStringLiteral("Сохранить"), &root);
        auto* edit = new QLineEdit(&root);
        TWindowState state(&root);
        QList<TWindowJob> changes;
        connect(&state, &TWindowState::JobChanged, this, [&](TWindowJob job) { changes << job; });
        {
            TJobScope first(state, TWindowJob::Upload, upload);
            QVERIFY(first.IsStarted());
            {
                TJobScope second(state, TWindowJob::SaveProject, save);
                QVERIFY(!second.IsStarted());
                QCOMPARE(state.Job(), TWindowJob::Upload);
                QCOMPARE(state.CancelButton(), upload);
                QVERIFY(!state.IsCancelOf(save));
                QCOMPARE(save->text(), QStringLiteral("Сохранить"));
                QVERIFY(!save->isEnabled());
            }
            QCOMPARE(state.Job(), TWindowJob::Upload);
            QCOMPARE(upload->text(), QStringLiteral("Отмена"));
            QVERIFY(upload->isEnabled());
            QVERIFY(!save->isEnabled() && !edit->isEnabled());
            QVERIFY(!state.Begin(TWindowJob::Enrol, nullptr));
            QCOMPARE(state.Job(), TWindowJob::Upload);
        }
        QVERIFY(state.IsIdle());
        QCOMPARE(upload->text(), QStringLiteral("Отправить"));
        QVERIFY(upload->isEnabled() && save->isEnabled() && edit->isEnabled());
        QCOMPARE(changes, (QList<TWindowJob>{TWindowJob::Upload, TWindowJob::Idle}));
    }

    // The window's jobs called while an upload runs, as a shortcut or a timer could: none begins.
    void jobsWaitWhileAnUploadRuns()
    {
        TControllerSimulator sim;
        TfrmMain w({sim.SlavePath()});
        w.cbPort->setCurrentIndex(w.cbPort->findData(sim.SlavePath()));
        w.AccessUsers()->SetRecords(Users(600));
        const QString project = Dir.filePath(QStringLiteral("during-upload.nlt"));
        const QString exported = Dir.filePath(QStringLiteral("during-upload.csv"));
        QFile::remove(project);
        QFile::remove(exported);
        w.SetProjectName(project);
        w.Exports().FileChooser = [&](const QString&) { return exported; };
        w.Exports().OpenFiles = false;
        TBoxAnswerer boxes;
        int writes = 0;
        bool tried = false;
        connect(&sim, &TControllerSimulator::RequestHandled, &w, [&](int command) {
            if (command != CmdWriteMemory || ++writes != 20)
                return;
            tried = true;
            QCOMPARE(w.WindowState().Job(), TWindowJob::Upload);
            w.SaveProject();
            w.ExportUsers();
            QCOMPARE(w.WindowState().Job(), TWindowJob::Upload);
            QCOMPARE(w.btnUpload->text(), QStringLiteral("Отмена"));
        });
        QTest::mouseClick(w.btnUpload, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(w.WindowState().IsIdle(), 60000);
        QVERIFY(tried);
        QCOMPARE(w.lblStatus->text(), ResultText(ResSuccess));
        QCOMPARE(sim.CountRequests(CmdRestart), 1);
        QVERIFY(!QFile::exists(project));
        QVERIFY(!QFile::exists(exported));
    }

    // A project loaded through the window's job shows its first user whole: the lock on the page
    // during the load must not count as the editor's own disabling of the name and card boxes.
    void loadShowsTheFirstUserWhole()
    {
        const QString project = Dir.filePath(QStringLiteral("whole.nlt"));
        {
            TfrmMain w;
            w.AccessUsers()->SetRecords(Users(3));
            w.SetProjectName(project);
            w.SaveProject();
        }
        TfrmMain w;
        w.SetProjectName(project);
        w.LoadProject();
        QCOMPARE(Child<QLineEdit>(w.AccessUsers(), "edUserName")->text(), QStringLiteral("Пользователь 1"));
        QCOMPARE(Child<QLineEdit>(w.AccessUsers(), "edCard")->text(),
                 CodeToDisplayText(RecordCard(Users(1)[0])));
        QCOMPARE(Child<QLineEdit>(w.AccessUsers(), "edDepartment")->text(), QStringLiteral("Отдел 0"));
    }

    // The enrol button of a phone user, pressed in the middle of an upload of many access users:
    // nothing happens, and the upload completes.
    void enrolButtonDuringUploadDoesNothing()
    {
        TControllerSimulator sim;
        TfrmMain w({sim.SlavePath()});
        w.cbPort->setCurrentIndex(w.cbPort->findData(sim.SlavePath()));
        w.AccessUsers()->SetRecords(Users(2048));
        TBoxAnswerer boxes;
        auto* enrol = Child<QToolButton>(w.Users()[0], "btnEnrollCard");
        int writes = 0;
        connect(&sim, &TControllerSimulator::RequestHandled, &w, [&](int command) {
            if (command == CmdWriteMemory && ++writes == 50)
                QTest::mouseClick(enrol, Qt::LeftButton);
        });
        QTest::mouseClick(w.btnUpload, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(w.WindowState().IsIdle(), 60000);
        QVERIFY(writes > 50);
        QCOMPARE(sim.CountRequests(CmdReadCard), 0);
        QCOMPARE(w.lblStatus->text(), ResultText(ResSuccess));
        QVERIFY(boxes.Texts.isEmpty() || !boxes.Texts.join(QString()).contains(QStringLiteral("карт")));
        QCOMPARE(sim.CountRequests(CmdRestart), 1);
    }

    // The export leaves the form on the selected user: a tick afterwards changes that user's doors
    // only by the tick.
    void usersExportKeepsTheSelectedUser()
    {
        TfrmMain w;
        w.AccessUsers()->SetRecords(Users(3));
        w.AccessUsers()->SelectRows(1, 1);
        auto* name = Child<QLineEdit>(w.AccessUsers(), "edUserName");
        QCOMPARE(name->text(), QStringLiteral("Пользователь 2"));
        w.Exports().FileChooser = [&](const QString&) { return Dir.filePath(QStringLiteral("users.csv")); };
        w.Exports().OpenFiles = false;
        w.ExportUsers();
        QVERIFY(QFile::exists(Dir.filePath(QStringLiteral("users.csv"))));
        QCOMPARE(name->text(), QStringLiteral("Пользователь 2"));
        QVERIFY(name->isEnabled());
        auto* doors = Child<TBitmaskEditorFrame>(w.AccessUsers(), "AccessEditor");
        doors->SlotBox(1)->click();
        const TAccessUserRecord& user = w.AccessUsers()->Records()[1];
        QCOMPARE(int(user.Bytes[RecDoors]), 0x07);
        QCOMPARE(RecordName(user), QStringLiteral("Пользователь 2"));
        QCOMPARE(RecordDepartment(user), QStringLiteral("Отдел 1"));

        // An empty list stays closed to editing.
        w.AccessUsers()->SetRecords({});
        w.ExportUsers();
        QVERIFY(!name->isEnabled());
        QVERIFY(!doors->SlotBox(1)->isEnabled());
    }

    // A phone user's password equal to the engineer's is refused each time its box is left, not
    // only the first time.
    void duplicatePasswordRefusedEveryTime()
    {
        TfrmMain w;
        w.show();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        Child<QLineEdit>(w.TimeSettings(), "edPassword")->setText(QStringLiteral("4321"));
        w.tabEditors->setCurrentIndex(2);
        auto* password = Child<QLineEdit>(w.Users()[0], "edPassword");
        auto* name = Child<QLineEdit>(w.Users()[0], "edUserName");
        TBoxAnswerer boxes;
        password->setFocus();
        QTest::keyClicks(password, QStringLiteral("4321"));
        name->setFocus();
        QTRY_COMPARE(boxes.Texts.size(), 1);
        QTRY_COMPARE(w.focusWidget(), password); // back in the box after the error
        w.activateWindow();
        QTRY_VERIFY(password->hasFocus());
        name->setFocus();
        QTRY_COMPARE(boxes.Texts.size(), 2);
        QVERIFY(boxes.Texts[1].contains(QStringLiteral("совпадает с паролем")));
    }

    // The engineer's password equal to a phone user's: refused when its box is left by a click or by
    // Tab, the focus back in the box once the box is answered, and refused again on the next leave.
    void duplicateEngineerPasswordGetsTheFocusBack_data()
    {
        QTest::addColumn<bool>("click");
        QTest::newRow("click") << true;
        QTest::newRow("Tab") << false;
    }
    void duplicateEngineerPasswordGetsTheFocusBack()
    {
        QFETCH(bool, click);
        TfrmMain w;
        w.show();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        Child<QLineEdit>(w.Users()[1], "edPassword")->setText(QStringLiteral("5678"));
        for (int i = 0; i < w.tabEditors->count(); ++i)
            if (w.tabEditors->widget(i)->isAncestorOf(w.TimeSettings()))
                w.tabEditors->setCurrentIndex(i);
        auto* password = Child<QLineEdit>(w.TimeSettings(), "edPassword");
        auto* other = Child<QLineEdit>(w.TimeSettings(), "edPhoneNumber");
        QTest::mouseClick(password, Qt::LeftButton);
        QTRY_VERIFY(password->hasFocus());
        password->selectAll();
        QTest::keyClicks(password, QStringLiteral("5678"));
        TBoxAnswerer boxes;
        for (int leave = 1; leave <= 2; ++leave) {
            if (click)
                QTest::mouseClick(other, Qt::LeftButton);
            else
                QTest::keyClick(password, Qt::Key_Tab);
            QTRY_COMPARE(boxes.Texts.size(), leave);
            QVERIFY2(boxes.Texts.last().contains(QStringLiteral("совпадает с паролем")),
                     qPrintable(boxes.Texts.last()));
            QTRY_VERIFY(!QApplication::activeModalWidget());
            // What a window manager does when the box has closed; the offscreen platform does not.
            w.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&w));
            QTRY_VERIFY(password->hasFocus());
            QTest::qWait(50); // and it stays there
            QVERIFY(password->hasFocus());
            QCOMPARE(password->text(), QStringLiteral("5678"));
        }
    }

    // A controller without an engineer password: the download's empty password stays empty through
    // the project file, and the upload signs in with it.
    void emptyEngineerPasswordStaysEmpty()
    {
        TControllerSimulator sim;
        sim.SetEngineerPassword(QString());
        const QString project = Dir.filePath(QStringLiteral("blank.nlt"));
        {
            TfrmMain w({sim.SlavePath()});
            w.cbPort->setCurrentIndex(w.cbPort->findData(sim.SlavePath()));
            TBoxAnswerer boxes;
            QTest::mouseClick(w.btnDownload, Qt::LeftButton);
            QCOMPARE(w.lblStatus->text(), BlankDownloadStatus());
            auto* password = Child<QLineEdit>(w.TimeSettings(), "edPassword");
            QCOMPARE(password->text(), QString());
            password->setFocus();
            w.cbPort->setFocus(); // leaving the empty box does not fill it
            QCOMPARE(password->text(), QString());
            w.SetProjectName(project);
            w.SaveProject();
        }
        QCOMPARE(IniFile(project).ReadString(QStringLiteral("Miscelaneous"),
                                             QStringLiteral("EngineerPassword"), QStringLiteral("?")),
                 QString());
        TfrmMain w({sim.SlavePath()});
        w.cbPort->setCurrentIndex(w.cbPort->findData(sim.SlavePath()));
        w.SetProjectName(project);
        w.LoadProject();
        QCOMPARE(Child<QLineEdit>(w.TimeSettings(), "edPassword")->text(), QString());
        TBoxAnswerer boxes;
        QTest::mouseClick(w.btnUpload, Qt::LeftButton);
        QCOMPARE(w.lblStatus->text(), ResultText(ResSuccess));
        QCOMPARE(sim.CountRequests(CmdRestart), 1);
    }

    // No program opens the file: the box says where it was saved and offers its folder.
    void exportThatNothingOpens()
    {
        TfrmMain w;
        const QString file = Dir.filePath(QStringLiteral("nothing-opens.csv"));
        w.Exports().FileChooser = [&](const QString&) { return file; };
        QList<QUrl> asked;
        w.Exports().OpenUrl = [&](const QUrl& url) {
            asked << url;
            return false;
        };
        QStringList texts;
        QTimer answer;
        connect(&answer, &QTimer::timeout, this, [&] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                texts << box->text();
                QAbstractButton* chosen = box->buttons().value(0);
                for (QAbstractButton* b : box->buttons())
                    if (b->text() == QStringLiteral("Открыть папку"))
                        chosen = b;
                chosen->click();
            }
        });
        answer.start(20);
        w.AccessUsers()->SetRecords(Users(2));
        w.ExportUsers();
        QVERIFY(QFile::exists(file));
        QCOMPARE(texts.size(), 2);
        QVERIFY2(texts[0].contains(QDir::toNativeSeparators(file)), qPrintable(texts[0]));
        QVERIFY(texts[0].contains(QStringLiteral("Ни одна программа")));
        // Nor does anything open the folder: the second box names it.
        QVERIFY2(texts[1].contains(QStringLiteral("Папку ") + QDir::toNativeSeparators(Dir.path()) +
                                   QStringLiteral(" открыть не удалось")),
                 qPrintable(texts[1]));
        QCOMPARE(asked.size(), 2);
        QCOMPARE(asked[0], QUrl::fromLocalFile(file));
        QCOMPARE(asked[1], QUrl::fromLocalFile(QFileInfo(file).absolutePath()));
    }

    // The status line tells the latest job's outcome in the words of its box.
    void statusShowsTheLatestOutcome()
    {
        TControllerSimulator sim;
        TfrmMain w({sim.SlavePath(), QStringLiteral("/dev/qxr5148-no-such-port")});
        TBoxAnswerer boxes;
        w.cbPort->setCurrentIndex(w.cbPort->findData(QStringLiteral("/dev/qxr5148-no-such-port")));
        QTest::mouseClick(w.btnDownload, Qt::LeftButton);
        QTRY_COMPARE(boxes.Texts.size(), 1);
        QCOMPARE(w.lblStatus->text(), boxes.Texts[0].simplified());

        // A card read afterwards: its success replaces the error.
        w.cbPort->setCurrentIndex(w.cbPort->findData(sim.SlavePath()));
        sim.SetCard(QByteArray::fromHex("A1B2C3D4E5F6"));
        w.tabEditors->setCurrentIndex(2);
        QTest::mouseClick(Child<QToolButton>(w.Users()[0], "btnEnrollCard"), Qt::LeftButton);
        QCOMPARE(Child<QLineEdit>(w.Users()[0], "edCard")->text(), QStringLiteral("A1B2C3D4E5F6"));
        QCOMPARE(w.lblStatus->text(), ResultText(ResSuccess));

        // An export's figure does not stay beside a later reading.
        auto* label = Child<QLabel>(w.EventLog(), "lblStatus");
        w.Exports().FileChooser = [&](const QString&) { return Dir.filePath(QStringLiteral("ev.csv")); };
        w.Exports().OpenFiles = false;
        w.ExportEvents();
        QCOMPARE(label->text(), QStringLiteral("100%"));
        QTest::mouseClick(w.btnRead, Qt::LeftButton);
        QTRY_VERIFY(w.WindowState().IsIdle());
        QCOMPARE(label->text(), QString());
    }

    // A close during a save cancels the save, and the changes it left unsaved are still asked for.
    void closingDuringASaveStillAsks()
    {
        TfrmMain w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QTRY_VERIFY(w.WindowState().IsIdle());
        w.AccessUsers()->SetRecords(Users(50));
        QVERIFY(w.ProjectModified());
        w.SetProjectName(Dir.filePath(QStringLiteral("cut-short.nlt")));
        connect(&w.WindowState(), &TWindowState::JobChanged, &w, [&](TWindowJob job) {
            if (job == TWindowJob::SaveProject)
                w.close();
        });
        TBoxAnswerer boxes(QMessageBox::Cancel);
        w.SaveProject();
        QTRY_COMPARE(boxes.Texts.size(), 1);
        QVERIFY2(boxes.Texts[0].contains(QStringLiteral("Сохранить изменения?")), qPrintable(boxes.Texts[0]));
        QVERIFY(w.isVisible());
        QVERIFY(w.ProjectModified());
    }

    // "Сохранить" in the question, and then the save fails (a file too large to be a project) or its
    // file dialog is cancelled: the close or the load does not go on, and the changes stay.
    void unsavedChangesSaveThatDoesNotHappen_data()
    {
        QTest::addColumn<bool>("close");     // or a load
        QTest::addColumn<bool>("saveFails"); // or its dialog cancelled
        QTest::newRow("close, save fails") << true << true;
        QTest::newRow("close, save cancelled") << true << false;
        QTest::newRow("load, save fails") << false << true;
        QTest::newRow("load, save cancelled") << false << false;
    }
    void unsavedChangesSaveThatDoesNotHappen()
    {
        QFETCH(bool, close);
        QFETCH(bool, saveFails);
        const QString big = Dir.filePath(QStringLiteral("too-large.nlt"));
        const QByteArray bigBytes(int(IniFile::MaxFileSize) + 1, 'x');
        {
            QFile f(big);
            QVERIFY(f.open(QIODevice::WriteOnly));
            QCOMPARE(f.write(bigBytes), qint64(bigBytes.size()));
        }
        TfrmMain w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QTRY_VERIFY(w.WindowState().IsIdle());
        w.AccessUsers()->SetRecords(Users(3));
        QVERIFY(w.ProjectModified());

        QStringList seen; // what opened, in order
        QTimer driver;
        connect(&driver, &QTimer::timeout, this, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            if (auto* box = qobject_cast<QMessageBox*>(modal)) {
                const bool question = box->objectName() == QLatin1String("dlgUnsavedChanges");
                seen << (question ? QStringLiteral("question") : QStringLiteral("error: ") + box->text());
                (question ? box->button(QMessageBox::Save) : box->buttons().value(0))->click();
            } else if (auto* dialog = qobject_cast<QFileDialog*>(modal)) {
                if (dialog->objectName() != QLatin1String("dlgSaveProject") || !saveFails) {
                    seen << dialog->objectName();
                    dialog->reject();
                    return;
                }
                auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
                QVERIFY(edit);
                edit->setText(big);
                if (dialog->selectedFiles().value(0) == big) {
                    seen << dialog->objectName();
                    QMetaObject::invokeMethod(dialog, "accept");
                }
            }
        });
        driver.start(20);

        if (close)
            QVERIFY(!w.close());
        else
            QTest::mouseClick(w.btnLoadProject, Qt::LeftButton);
        QTRY_VERIFY(!QApplication::activeModalWidget());
        QCOMPARE(seen.value(0), QStringLiteral("question"));
        QCOMPARE(seen.value(1), QStringLiteral("dlgSaveProject"));
        if (saveFails) {
            QCOMPARE(seen.size(), 3);
            QVERIFY2(seen[2].startsWith(QStringLiteral("error: ")) && seen[2].contains(big),
                     qPrintable(seen[2]));
        } else {
            QCOMPARE(seen.size(), 2); // no open dialog after the cancelled save
        }
        QVERIFY(w.isVisible());
        QVERIFY(w.ProjectModified());
        QCOMPARE(int(w.AccessUsers()->Records().size()), 3);
        QFile f(big);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QVERIFY(f.readAll() == bigBytes);
    }

    // Closing with changes asks; after a save or a download it does not, until the next edit.
    void unsavedChangesAreAskedFor()
    {
        TControllerSimulator sim;
        TfrmMain w({sim.SlavePath()});
        w.cbPort->setCurrentIndex(w.cbPort->findData(sim.SlavePath()));
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QTRY_VERIFY(w.WindowState().IsIdle());
        QVERIFY(!w.ProjectModified());

        auto* phone = Child<QLineEdit>(w.Users()[0], "edPhoneNumber");
        w.tabEditors->setCurrentIndex(2);
        phone->setFocus();
        QTest::keyClicks(phone, QStringLiteral("+79001234567"));
        QTRY_VERIFY(w.windowTitle().endsWith(QLatin1Char('*')));
        {
            TBoxAnswerer cancel(QMessageBox::Cancel);
            QVERIFY(!w.close());
            QCOMPARE(cancel.Texts.size(), 1);
            QVERIFY(w.isVisible());
        }
        QCOMPARE(phone->text(), QStringLiteral("+79001234567"));

        w.SetProjectName(Dir.filePath(QStringLiteral("asked.nlt")));
        w.SaveProject();
        QVERIFY(!w.ProjectModified());
        QTRY_VERIFY(!w.windowTitle().endsWith(QLatin1Char('*')));

        // Undone is unchanged.
        phone->setFocus();
        QTest::keyClick(phone, Qt::Key_Backspace);
        QVERIFY(w.ProjectModified());
        QTest::keyClicks(phone, QStringLiteral("7"));
        QVERIFY(!w.ProjectModified());

        TBoxAnswerer boxes;
        QTest::mouseClick(w.btnDownload, Qt::LeftButton);
        QCOMPARE(w.lblStatus->text(), BlankDownloadStatus());
        QVERIFY(!w.ProjectModified());
        boxes.Texts.clear();
        QVERIFY(w.close());
        QVERIFY(boxes.Texts.isEmpty());
    }
};

QTEST_MAIN(TestWindowState)
#include "tst_windowstate.moc"
