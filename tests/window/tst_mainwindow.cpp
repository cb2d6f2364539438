#include "app/MainUnit.h"
#include "app/StartupUnit.h"
#include "common/IniFile.h"
#include "common/MemoryMap.h"
#include "common/Nolt.h"
#include "editors/TimeSettingsUnit.h"
#include "simulator/ControllerSimulatorUnit.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

// Answers every message box that opens, remembering its text.
class TBoxAnswerer : public QObject
{
public:
    explicit TBoxAnswerer(QMessageBox::StandardButton answer = QMessageBox::Ok) : Answer(answer)
    {
        connect(&Timer, &QTimer::timeout, this, [this] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                Texts << box->text();
                QAbstractButton* b = box->button(Answer);
                if (!b)
                    b = box->buttons().value(0);
                b->click();
            }
        });
        Timer.start(20);
    }
    QStringList Texts;

private:
    QMessageBox::StandardButton Answer;
    QTimer Timer;
};

void WaitIdle(TfrmMain& w)
{
    QTRY_VERIFY_WITH_TIMEOUT(!w.OperationRunning(), 30000);
}

template <class T> T* Child(QWidget* parent, const char* name)
{
    T* c = parent->findChild<T*>(QLatin1String(name));
    if (!c)
        qFatal("no control %s", name);
    return c;
}

} // namespace

class TestMainWindow : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir Dir;

private slots:
    void initTestCase()
    {
        QVERIFY(QDir::setCurrent(Dir.path()));
        FixSettingsFileName(Dir.filePath(QStringLiteral("qxr5148-config")));
    }
    void init() { QFile::remove(SettingsFileName()); }

    void windowAsAnInstallerSeesIt()
    {
        TfrmMain w({QStringLiteral("/dev/pts/77")});
        QCOMPARE(w.windowTitle(), QStringLiteral("Конфигуратор QXR5148 v1.51"));
        QCOMPARE(w.PageControl1->count(), 10);
        const QStringList captions{QStringLiteral(" Доступ"),       QStringLiteral(" Точки "),
                                   QStringLiteral(" Пользователи"), QStringLiteral(" Брелоки "),
                                   QStringLiteral(" Зоны "),        QStringLiteral(" Техзоны "),
                                   QStringLiteral(" Реле "),        QStringLiteral(" Разное "),
                                   QStringLiteral(" GPRS "),        QStringLiteral(" Журнал событий ")};
        for (int i = 0; i < captions.size(); ++i)
            QCOMPARE(w.PageControl1->tabText(i), captions[i]);
        // No stored port: the one named on the command line is chosen.
        QCOMPARE(w.cbPort->currentData().toString(), QStringLiteral("/dev/pts/77"));
        QCOMPARE(w.cbBaudrate->count(), 10);
        QCOMPARE(w.cbBaudrate->currentText(), QStringLiteral("38400"));
        QVERIFY(w.cbBaudrate->isHidden());
        QVERIFY(w.edDeviceType->isReadOnly());

        w.SetProjectName(QStringLiteral("/somewhere/site.nlt"));
        QCOMPARE(w.windowTitle(), QStringLiteral("Конфигуратор QXR5148 v1.51 - site.nlt"));
        QVERIFY(w.ProjectNameProvisional());
    }

    void missingPortOrBaudRate()
    {
        {
            IniFile ini(SettingsFileName());
            ini.WriteString("ComPort", "BaudRate", "256000"); // not one of the offered rates
            ini.UpdateFile();
        }
        TfrmMain w({QStringLiteral("/dev/pts/77")});
        QCOMPARE(w.cbBaudrate->currentIndex(), -1);
        TBoxAnswerer boxes;
        QTest::mouseClick(w.btnUpload, Qt::LeftButton);
        QTRY_COMPARE(boxes.Texts, QStringList{QStringLiteral("Не выбрана скорость COM-порта")});
        QCOMPARE(w.btnUpload->text(), QStringLiteral("Отправить в устройство"));

        w.cbPort->setCurrentIndex(-1);
        QTest::mouseClick(w.btnDownload, Qt::LeftButton);
        QTRY_COMPARE(boxes.Texts.size(), 2);
        QCOMPARE(boxes.Texts[1], QStringLiteral("Не выбран COM-порт"));
    }

    // Settings typed in, saved to a project, uploaded, downloaded into a fresh
    // window and loaded from the project come back the same.
    void miscSettingsThroughControllerAndProject()
    {
        TControllerSimulator sim;
        sim.Identity().KeyboardType = 2; // SATEL
        sim.SetEngineerPassword(QStringLiteral("4321"));
        const QString project = Dir.filePath(QStringLiteral("site.nlt"));
        QByteArray uploaded;
        {
            TfrmMain w({sim.SlavePath()});
            w.cbPort->setCurrentIndex(w.cbPort->findData(sim.SlavePath()));
            TTimeSettingsFrame* misc = w.TimeSettings();
            Child<QLineEdit>(misc, "edPassword")->setText(QStringLiteral("4321"));
            Child<QLineEdit>(misc, "edBalanceRequest")->setText(QStringLiteral("*100#"));
            Child<QSpinBox>(misc, "seSirene")->setValue(180);
            Child<QSpinBox>(misc, "seTemperature1")->setValue(-20);
            Child<QSpinBox>(misc, "seTemperature2")->setValue(60);
            Child<QSpinBox>(misc, "seAlarmOverflowCount")->setValue(7);
            w.SetProjectName(project);
            w.SaveProject(w.btnSaveProject);
            QVERIFY(!w.ProjectNameProvisional());
            TBoxAnswerer boxes; // the balance request differs from the blank controller's: confirm it
            QTest::mouseClick(w.btnUpload, Qt::LeftButton);
            QTRY_VERIFY(w.OperationRunning() || !w.lblStatus->isHidden());
            WaitIdle(w);
            QCOMPARE(w.lblStatus->text(), QStringLiteral("Операция выполнена успешно"));
            QCOMPARE(w.edDeviceType->text(), QStringLiteral("QXR5148-1"));
            QCOMPARE(w.edKeyboardType->text(), QStringLiteral("SATEL"));
            QCOMPARE(w.edDeviceSerial->text(), QStringLiteral("12345"));
            QVERIFY(boxes.Texts.join(QLatin1Char('\n')).contains(QStringLiteral("*100#")));
            QCOMPARE(uint8_t(sim.Memory().Read(BlockAddress[8] + 4, 1)[0]), uint8_t(180));
            QCOMPARE(sim.Memory().Read(BlockAddress[19], 2).toHex(), QByteArray("ec3c"));
            QCOMPARE(sim.Memory().ReadByte(BlockAddress[17]), uint8_t(7));
            // Blocks that no editor owns yet stay as the controller had them.
            QCOMPARE(sim.Memory().Read(BlockAddress[1], 8), QByteArray(8, '\xFF'));
            uploaded = sim.Memory().Read(BlockAddress[8], 5);
        }
        {
            TfrmMain fresh({sim.SlavePath()});
            fresh.cbPort->setCurrentIndex(fresh.cbPort->findData(sim.SlavePath()));
            // A download signs in too: the installer types the controller's password.
            Child<QLineEdit>(fresh.TimeSettings(), "edPassword")->setText(QStringLiteral("4321"));
            TBoxAnswerer boxes;
            QTest::mouseClick(fresh.btnDownload, Qt::LeftButton);
            WaitIdle(fresh);
            QCOMPARE(fresh.lblStatus->text(), QStringLiteral("Операция выполнена успешно"));
            TTimeSettingsFrame* misc = fresh.TimeSettings();
            QCOMPARE(Child<QLineEdit>(misc, "edBalanceRequest")->text(), QStringLiteral("*100#"));
            QCOMPARE(Child<QSpinBox>(misc, "seSirene")->value(), 180);
            QCOMPARE(Child<QSpinBox>(misc, "seTemperature1")->value(), -20);
            QCOMPARE(Child<QSpinBox>(misc, "seTemperature2")->value(), 60);
            QCOMPARE(Child<QSpinBox>(misc, "seAlarmOverflowCount")->value(), 7);
            QCOMPARE(misc->GetDelays(), uploaded);
            QVERIFY(fresh.ProjectNameProvisional());
            QVERIFY(fresh.ProjectName().endsWith(QStringLiteral("-12345.nlt")));

            TfrmMain loaded;
            loaded.SetProjectName(project);
            loaded.LoadProject(loaded.btnLoadProject);
            TTimeSettingsFrame* m2 = loaded.TimeSettings();
            QCOMPARE(Child<QLineEdit>(m2, "edPassword")->text(), QStringLiteral("4321"));
            QCOMPARE(Child<QLineEdit>(m2, "edBalanceRequest")->text(), QStringLiteral("*100#"));
            QCOMPARE(Child<QSpinBox>(m2, "seSirene")->value(), 180);
        }
    }

    void wrongPasswordStopsWithItsMessage()
    {
        TControllerSimulator sim;
        sim.SetEngineerPassword(QStringLiteral("1111"));
        TfrmMain w({sim.SlavePath()});
        w.cbPort->setCurrentIndex(w.cbPort->findData(sim.SlavePath()));
        Child<QLineEdit>(w.TimeSettings(), "edPassword")->setText(QStringLiteral("2222"));
        TBoxAnswerer boxes;
        QTest::mouseClick(w.btnDownload, Qt::LeftButton);
        WaitIdle(w);
        QTRY_COMPARE(boxes.Texts.size(), 1);
        QCOMPARE(boxes.Texts[0], QStringLiteral("Ошибка аутентификации: \r\nНеверный пароль инженера"));
        QCOMPARE(w.lblStatus->text(), QStringLiteral("Неверный пароль инженера"));
        QVERIFY(w.btnLoadProject->isEnabled());
        QCOMPARE(sim.CountRequests(CmdReadMemory), 0);
    }

    // A second click on the running button cancels at once and restores the window.
    void cancelDuringUpload()
    {
        TControllerSimulator sim;
        TfrmMain w({sim.SlavePath()});
        w.cbPort->setCurrentIndex(w.cbPort->findData(sim.SlavePath()));
        TBoxAnswerer boxes;
        bool checked = false;
        // The operation runs inside the click; the cancel click comes from within it.
        connect(&sim, &TControllerSimulator::RequestHandled, &w, [&](int command) {
            if (command != CmdSetClock || checked)
                return;
            checked = true;
            QVERIFY(w.OperationRunning());
            QVERIFY(!w.btnLoadProject->isEnabled());
            QVERIFY(!w.btnDownload->isEnabled());
            QCOMPARE(w.btnUpload->text(), QStringLiteral("Отмена"));
            QTest::mouseClick(w.btnUpload, Qt::LeftButton);
            QCOMPARE(w.lblStatus->text(), QStringLiteral("Операция прервана пользователем"));
            QCOMPARE(w.btnUpload->text(), QStringLiteral("Отправить в устройство"));
        });
        QTest::mouseClick(w.btnUpload, Qt::LeftButton);
        QVERIFY(checked);
        WaitIdle(w);
        const auto requests = sim.Journal().size();
        QTest::qWait(200);
        QCOMPARE(sim.Journal().size(), requests); // nothing sent after the cancel
        QCOMPARE(sim.CountRequests(CmdRestart), 0);
        QCOMPARE(sim.CountRequests(CmdWriteMemory), 0);
        QVERIFY(boxes.Texts.isEmpty());
        QCOMPARE(w.lblStatus->text(), QStringLiteral("Операция прервана пользователем"));
        QVERIFY(w.btnLoadProject->isEnabled());
    }

    void closingDuringOperationCancelsFirst()
    {
        TControllerSimulator sim;
        auto* w = new TfrmMain({sim.SlavePath()});
        w->setAttribute(Qt::WA_DeleteOnClose);
        QPointer<TfrmMain> alive(w);
        w->cbPort->setCurrentIndex(w->cbPort->findData(sim.SlavePath()));
        w->show();
        TBoxAnswerer boxes;
        connect(&sim, &TControllerSimulator::RequestHandled, w, [&](int command) {
            if (command == CmdReadMemory && alive && alive->OperationRunning())
                alive->close();
        });
        QTest::mouseClick(w->btnDownload, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(alive.isNull(), 10000);
        const auto requests = sim.Journal().size();
        QTest::qWait(200);
        QCOMPARE(sim.Journal().size(), requests);
        QVERIFY(boxes.Texts.isEmpty());
    }
};

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
