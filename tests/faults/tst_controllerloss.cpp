#include "BoxAnswerer.h"
#include "app/BackupCheckBoxUnit.h"
#include "app/MainUnit.h"
#include "app/StartupUnit.h"
#include "common/Utils.h"
#include "editors/EnrollCardUnit.h"
#include "editors/TimeSettingsUnit.h"
#include "editors/UserEditorUnit.h"
#include "eventlog/EventLogFrameUnit.h"
#include "link/Nolt.h"
#include "session/DeviceOperationsUnit.h"
#include "simulator/SimulatorIdentityUnit.h"

#include "ChildProcess.h"
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>

#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <csignal>

// The controller goes away in the middle of the installer's work: the simulator program is killed
// under a running operation, then started again on the same port.
namespace {

const QString Password = QStringLiteral("1234");
// Every request gives up after its attempts; losing the controller may cost no more than that.
constexpr int RequestTimeoutMs = DefaultAttempts * DefaultAttemptMs;

class TQuietHost : public QObject, public IOperationHost
{
public:
    bool Confirm(const QString&) override { return true; }
    void Message(const QString& text) override { Messages << text; }
    void Progress(qint64, qint64) override {}
    void PanelChanged(const TDevicePanel&) override {}
    QStringList Messages;
};

QStringList ErrorBoxes(const QStringList& texts)
{
    QStringList errors;
    for (const QString& t : texts)
        if (!t.startsWith(QStringLiteral("Будет изменен"))) // the first upload's questions
            errors << t;
    return errors;
}

} // namespace

class TestControllerLoss : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir Dir;
    TChildProcess Sim;

    QString PortLink() const { return Dir.filePath(QStringLiteral("controller")); }
    void StartSimulator(const QStringList& extra = {})
    {
        Sim.start(qEnvironmentVariable("QXR_BUILD_DIR") + QStringLiteral("/simulator/qxr5148-sim"),
                  QStringList{QStringLiteral("--link"), PortLink(), QStringLiteral("--password"), Password,
                              QStringLiteral("--fill-log"), QStringLiteral("3000")} +
                      extra);
        QVERIFY(Sim.waitForReadyRead(5000));
        Sim.readLine();
        QTRY_VERIFY(QFileInfo(PortLink()).exists());
    }
    // The link goes with the simulator: the terminal's number, once free, is soon another test's
    // simulator, which a poll through the stale link would find.
    void KillSimulatorNow()
    {
        Sim.kill();
        QFile::remove(PortLink());
    }
    void KillSimulator()
    {
        KillSimulatorNow();
        QVERIFY(Sim.waitForFinished(5000));
    }
    void Prepare(TfrmMain& w)
    {
        w.cbPort->setCurrentIndex(w.cbPort->findData(PortLink()));
        QCOMPARE(w.cbPort->currentData().toString(), PortLink());
        w.TimeSettings()->findChild<QLineEdit*>(QStringLiteral("edPassword"))->setText(Password);
        w.EventLog()->findChild<QSpinBox*>()->setValue(3000);
    }
    // Clicks the button; once the operation has moved some bytes, the controller dies. Returns
    // the time from the kill to the end of the operation.
    qint64 ClickAndKill(TfrmMain& w, QPushButton* button)
    {
        QElapsedTimer sinceKill;
        QTimer watch;
        connect(&watch, &QTimer::timeout, this, [&] {
            if (!sinceKill.isValid() && w.OperationRunning() && w.pbUploading->value() > 300) {
                KillSimulatorNow();
                sinceKill.start();
            }
        });
        watch.start(5);
        QTest::mouseClick(button, Qt::LeftButton); // returns when the operation has ended
        watch.stop();
        Sim.waitForFinished(5000);
        return sinceKill.isValid() ? sinceKill.elapsed() : -1;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(QDir::setCurrent(Dir.path()));
        FixSettingsFileName(Dir.filePath(QStringLiteral("qxr5148-config")));
    }
    void cleanup()
    {
        if (Sim.state() != QProcess::NotRunning)
            KillSimulator();
    }

    void killedDuringOperation_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("backup");
        QTest::newRow("upload") << QStringLiteral("btnUpload") << false;
        QTest::newRow("upload's backup") << QStringLiteral("btnUpload") << true;
        QTest::newRow("download") << QStringLiteral("btnDownload") << false;
        QTest::newRow("event log reading") << QStringLiteral("btnRead") << false;
    }
    void killedDuringOperation()
    {
        QFETCH(QString, button);
        QFETCH(bool, backup);
        StartSimulator({QStringLiteral("--baud"), QStringLiteral("38400")});
        TfrmMain w({PortLink()});
        Prepare(w);
        w.cbBackupBeforeUpload->setChecked(backup);
        auto* b = w.findChild<QPushButton*>(button);
        QVERIFY(b);
        const QString caption = b->text();
        TBoxAnswerer boxes;

        const qint64 afterKill = ClickAndKill(w, b);
        QVERIFY2(afterKill >= 0, "the operation ended before the controller was lost");
        QVERIFY2(afterKill < RequestTimeoutMs + 1000, qPrintable(QString::number(afterKill)));
        QTRY_COMPARE(ErrorBoxes(boxes.Texts).size(), 1);
        // Lost during the backup, the upload has written nothing and says so.
        QCOMPARE(
            ErrorBoxes(boxes.Texts)[0],
            QStringLiteral("%1Связь с устройством через порт %2 потеряна: устройство выключено или "
                           "отсоединено (кабель, USB-адаптер). Проверьте подключение и повторите операцию.")
                .arg(backup ? QStringLiteral("Резервная копия конфигурации контроллера не сделана, поэтому в "
                                             "контроллер ничего не записано.\r\n")
                            : QString(),
                     PortLink()));
        QVERIFY(!w.Nolt()->Port->isOpen());
        // The status line says what the box said, not "Неизвестная ошибка".
        QCOMPARE(w.lblStatus->text(), ErrorBoxes(boxes.Texts)[0].simplified());
        QCOMPARE(b->text(), caption);
        for (QPushButton* other : {w.btnUpload, w.btnDownload, w.btnRead, w.btnLoadProject, w.btnSaveProject})
            QVERIFY2(other->isEnabled(), qPrintable(other->objectName()));
        QVERIFY(w.cbPort->isEnabled());

        // Back on the same port, unpaced: the same button does the whole job.
        StartSimulator();
        boxes.Texts.clear();
        QTest::mouseClick(b, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!w.OperationRunning(), 30000);
        // A download from this blank controller adds its note.
        QVERIFY2(w.lblStatus->text().startsWith(QStringLiteral("Операция выполнена успешно")),
                 qPrintable(w.lblStatus->text()));
        QCOMPARE(ErrorBoxes(boxes.Texts), QStringList());
    }

    // The controller refuses one request in the middle of an upload.
    void statusInTheMiddleOfAnUpload()
    {
        StartSimulator({QStringLiteral("--status-once"), QStringLiteral("60=17")});
        TfrmMain w({PortLink()});
        Prepare(w);
        TBoxAnswerer boxes;
        QTest::mouseClick(w.btnUpload, Qt::LeftButton);
        QCOMPARE(ErrorBoxes(boxes.Texts).size(), 1);
        QVERIFY2(ErrorBoxes(boxes.Texts)[0].endsWith(QStringLiteral(": \r\nОшибка записи флэш-памяти")),
                 qPrintable(ErrorBoxes(boxes.Texts)[0]));
        QCOMPARE(w.lblStatus->text(), ErrorBoxes(boxes.Texts)[0].simplified());
        QVERIFY(w.lblStatus->text().endsWith(QStringLiteral("Ошибка записи флэш-памяти")));
        QVERIFY(!w.Nolt()->Port->isOpen());
        QCOMPARE(w.btnUpload->text(), QStringLiteral("Отправить в устройство"));
        QVERIFY(w.btnDownload->isEnabled() && w.btnLoadProject->isEnabled() && w.cbPort->isEnabled());

        boxes.Texts.clear();
        QTest::mouseClick(w.btnUpload, Qt::LeftButton);
        QCOMPARE(ErrorBoxes(boxes.Texts), QStringList());
        QCOMPARE(w.lblStatus->text(), QStringLiteral("Операция выполнена успешно"));
    }

    // The controller stops answering for a while (frozen, a laptop's adapter asleep) and then
    // answers every request it has queued: the download still reads the right bytes.
    void controllerPausesAndResumes()
    {
        StartSimulator();
        TQuietHost host;
        TNolt link;
        link.Port->setPortName(PortLink());
        TDeviceOperations reference(link, host);
        TOperationInput in;
        in.EngineerPassword = PasswordFromDigits(Password);
        QVERIFY(reference.Run(TOperationKind::Download, in));

        const qint64 pid = Sim.processId();
        TDeviceOperations paused(link, host);
        QTimer::singleShot(100, &host, [pid] { ::kill(pid_t(pid), SIGSTOP); });
        QTimer::singleShot(100 + 2500, &host, [pid] { ::kill(pid_t(pid), SIGCONT); });
        QVERIFY(paused.Run(TOperationKind::Download, in));
        for (int i = 1; i <= BlockCount; ++i)
            QVERIFY2(paused.Blocks()[i] == reference.Blocks()[i],
                     qPrintable(QStringLiteral("block %1").arg(i)));
        QVERIFY(host.Messages.isEmpty());
    }

    // The installer closes the window while a silent controller holds the operation.
    void closingWhileTheControllerIsSilent()
    {
        StartSimulator();
        auto* w = new TfrmMain({PortLink()});
        w->setAttribute(Qt::WA_DeleteOnClose);
        QPointer<TfrmMain> alive(w);
        Prepare(*w);
        w->show();
        // The password and the event count typed in are unsaved: the close asks, and is told to
        // discard them.
        TBoxAnswerer boxes(QMessageBox::Discard);
        QElapsedTimer sinceClose;
        bool stopped = false;
        QTimer watch;
        connect(&watch, &QTimer::timeout, this, [&] {
            if (alive && alive->OperationRunning() && alive->pbUploading->value() > 300 && !stopped) {
                stopped = true;
                ::kill(pid_t(Sim.processId()), SIGSTOP);
                QTimer::singleShot(300, &watch, [&] {
                    sinceClose.start();
                    alive->close();
                });
            }
        });
        watch.start(5);
        QTest::mouseClick(w->btnDownload, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(alive.isNull(), RequestTimeoutMs);
        // Not held for the request's attempts (the window goes with the event loop's next turn).
        QVERIFY2(sinceClose.elapsed() < RequestTimeoutMs / 2,
                 qPrintable(QString::number(sinceClose.elapsed())));
        QCOMPARE(boxes.Texts.size(), 1);
        QVERIFY2(boxes.Texts[0].contains(QStringLiteral("Сохранить изменения?")), qPrintable(boxes.Texts[0]));
        ::kill(pid_t(Sim.processId()), SIGCONT);
    }

    // The controller dies while the enrolment dialog polls its reader; back with a card, a new
    // enrolment reads it.
    void killedDuringCardPoll()
    {
        StartSimulator();
        TfrmMain w({PortLink()});
        Prepare(w);
        TUserEditorFrame* user = w.Users()[0];
        auto* enrol = user->findChild<QToolButton*>(QStringLiteral("btnEnrollCard"));
        QVERIFY(enrol);
        QStringList errors;
        bool killed = false;
        QTimer driver;
        connect(&driver, &QTimer::timeout, this, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            if (auto* box = qobject_cast<QMessageBox*>(modal)) {
                errors << box->text();
                box->buttons().value(0)->click();
            } else if (modal && !killed) {
                QTimer::singleShot(2 * EnrollPollMs, &driver, [&] { KillSimulatorNow(); });
                killed = true;
            }
        });
        driver.start(20);
        // Returns when the dialog has closed: the error ends it, with no "Отмена" needed.
        QTest::mouseClick(enrol, Qt::LeftButton);
        QVERIFY(killed);
        QVERIFY2(errors.size() == 1,
                 qPrintable(errors.join(u'|') + QStringLiteral(" / ") + w.lblStatus->text()));
        QCOMPARE(w.lblStatus->text(), errors[0].simplified());
        const QString lost = QStringLiteral("Связь с устройством через порт %1 потеряна").arg(PortLink());
        const QString gone = QStringLiteral("Порт %1 не найден").arg(PortLink());
        QVERIFY2(errors[0].startsWith(lost) || errors[0].startsWith(gone), qPrintable(errors[0]));
        QVERIFY(!w.Nolt()->Port->isOpen());
        QCOMPARE(user->findChild<QLineEdit*>(QStringLiteral("edCard"))->text(), QString());
        Sim.waitForFinished(5000);

        StartSimulator({QStringLiteral("--card"), QStringLiteral("A1B2C3D4E5F6")});
        QTest::mouseClick(enrol, Qt::LeftButton);
        QCOMPARE(errors.size(), 1);
        QCOMPARE(user->findChild<QLineEdit*>(QStringLiteral("edCard"))->text(),
                 QStringLiteral("A1B2C3D4E5F6"));
    }
};

QTEST_MAIN(TestControllerLoss)
#include "tst_controllerloss.moc"
