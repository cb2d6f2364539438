#include "BoxAnswerer.h"
#include "Ser2netGuard.h"
#include "app/MainUnit.h"
#include "app/NetworkPortDialogUnit.h"
#include "app/StartupUnit.h"
#include "common/IniFile.h"
#include "editors/AccessUsersEditorUnit.h"
#include "link/Nolt.h"
#include "simulator/ControllerSimulatorUnit.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <functional>

// The port list as the installer uses it: the settings' port kept when it is missing, a port
// typed in, network ports asked for and remembered.
namespace {

const QString AbsentPort = QStringLiteral("/dev/qxr5148-absent");

// Does what a user does in the next dialog that opens, once.
class TDialogHand : public QObject
{
public:
    explicit TDialogHand(std::function<void(QDialog*)> act) : Act(std::move(act))
    {
        connect(&Timer, &QTimer::timeout, this, [this] {
            auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!d || d == Done)
                return;
            Done = d;
            ++Opened;
            Act(d);
        });
        Timer.start(20);
    }
    int Opened = 0;

private:
    std::function<void(QDialog*)> Act;
    QDialog* Done = nullptr;
    QTimer Timer;
};

int EntryIndex(TfrmMain& w, const QString& text)
{
    return w.cbPort->findText(text);
}

void Choose(TfrmMain& w, int index)
{
    w.cbPort->setCurrentIndex(index);
    emit w.cbPort->activated(index);
}

QString SettingsValue(const char* section, const QString& key)
{
    return IniFile(SettingsFileName()).ReadString(QLatin1String(section), key, {});
}

void SavePort(const QString& port)
{
    IniFile ini(SettingsFileName());
    ini.WriteString(QStringLiteral("ComPort"), QStringLiteral("Port"), port);
    ini.UpdateFile();
}

} // namespace

class TestPortList : public QObject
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

    // The settings' port stays the port while it is missing, marked so in the list, and the status
    // line says so; a port named on the command line is taken for the run, and that is said too.
    void savedPortIsNeverReplacedSilently_data()
    {
        QTest::addColumn<bool>("commandLinePort");
        QTest::newRow("alone") << false;
        QTest::newRow("with a port on the command line") << true;
    }
    void savedPortIsNeverReplacedSilently()
    {
        QFETCH(bool, commandLinePort);
        SavePort(AbsentPort);
        TControllerSimulator sim;
        TfrmMain w(commandLinePort ? QStringList{sim.SlavePath()} : QStringList{});
        w.show();
        QTRY_VERIFY(!w.lblStatus->isHidden());
        const int absent = w.cbPort->findData(AbsentPort);
        QVERIFY(absent >= 0);
        QCOMPARE(w.cbPort->itemText(absent), QStringLiteral("qxr5148-absent (нет в системе)"));
        if (commandLinePort) {
            QCOMPARE(w.cbPort->currentData().toString(), sim.SlavePath());
            QCOMPARE(w.lblStatus->text(),
                     QStringLiteral("Порт qxr5148-absent из настроек сейчас не найден; выбран "
                                    "порт %1 из командной строки.")
                         .arg(PortShownName(sim.SlavePath())));
            return;
        }
        QCOMPARE(w.cbPort->currentIndex(), absent);
#ifdef Q_OS_WIN
        // Qt shortens only the \\.\ form of a name there.
        QCOMPARE(w.Nolt()->Port->portName(), AbsentPort);
#else
        QCOMPARE(w.Nolt()->Port->portName(), QStringLiteral("qxr5148-absent"));
#endif
        QCOMPARE(w.lblStatus->text(),
                 QStringLiteral("Порт qxr5148-absent из настроек сейчас не найден; он оставлен "
                                "выбранным. Подключите устройство или выберите в списке "
                                "другой порт."));
        // The list opened again keeps it.
        w.cbPort->showPopup();
        w.cbPort->hidePopup();
        QCOMPARE(w.cbPort->currentData().toString(), AbsentPort);
    }

    // The last project reopened at the start reports its progress; the note on the missing port
    // stays once it is loaded, as nothing newer has been said.
    void missingPortNoteOutlastsTheReopenedProject()
    {
        const QString project = Dir.filePath(QStringLiteral("last.nlt"));
        {
            IniFile ini(project);
            ini.WriteInteger(QStringLiteral("General"), QStringLiteral("AccessUserCount"), 3);
            for (int i = 1; i <= 3; ++i)
                ini.WriteString(QStringLiteral("AccessUser%1").arg(i), QStringLiteral("Name"),
                                QStringLiteral("Сотрудник %1").arg(i));
            ini.UpdateFile();
        }
        SavePort(AbsentPort);
        {
            IniFile ini(SettingsFileName());
            ini.WriteString(QStringLiteral("General"), QStringLiteral("Project"), project);
            ini.UpdateFile();
        }
        TfrmMain w;
        w.show();
        QTRY_COMPARE(int(w.AccessUsers()->Records().size()), 3);
        QTRY_VERIFY(w.WindowState().IsIdle());
        QCoreApplication::processEvents();
        QVERIFY(!w.lblStatus->isHidden());
        QVERIFY2(w.lblStatus->text().startsWith(
                     QStringLiteral("Порт qxr5148-absent из настроек сейчас не найден")),
                 qPrintable(w.lblStatus->text()));
    }

    // A present saved port, a pseudo-terminal the system does not list: chosen, unmarked, silent.
    void savedPortThatIsThere()
    {
        TControllerSimulator sim;
        SavePort(sim.SlavePath());
        TfrmMain w;
        w.show();
        QCoreApplication::processEvents();
        QCOMPARE(w.cbPort->currentData().toString(), sim.SlavePath());
        QCOMPARE(w.cbPort->currentText(), PortShownName(sim.SlavePath()));
        QVERIFY(w.lblStatus->isHidden());
    }

    // A port named on the command line is this run's, also when the settings' port is there: the
    // status says so, and the settings' port stays offered.
    void commandLinePortOverAPresentSavedPort()
    {
        TControllerSimulator saved;
        TControllerSimulator given;
        SavePort(saved.SlavePath());
        TfrmMain w(QStringList{given.SlavePath()});
        w.show();
        QTRY_VERIFY(!w.lblStatus->isHidden());
        QCOMPARE(w.cbPort->currentData().toString(), given.SlavePath());
        QCOMPARE(w.Nolt()->Port->portName(), PortShownName(given.SlavePath()));
        QCOMPARE(w.lblStatus->text(),
                 QStringLiteral("Выбран порт %1 из командной строки; порт %2 из "
                                "настроек остался в списке.")
                     .arg(PortShownName(given.SlavePath()), PortShownName(saved.SlavePath())));
        QVERIFY(w.cbPort->findData(saved.SlavePath()) >= 0);
        w.cbPort->showPopup();
        w.cbPort->hidePopup();
        QCOMPARE(w.cbPort->currentData().toString(), given.SlavePath());
        QVERIFY(w.cbPort->findData(saved.SlavePath()) >= 0);
    }

    // A simulator started while the window is open: its name typed in, and the job runs on it.
    void typedPortName()
    {
        TfrmMain w;
        w.show();
        TControllerSimulator sim;
        TDialogHand hand([&](QDialog* d) {
            auto* input = qobject_cast<QInputDialog*>(d);
            QVERIFY(input);
            input->setTextValue(sim.SlavePath());
            input->accept();
        });
        Choose(w, EntryIndex(w, QStringLiteral("Другой порт...")));
        QCOMPARE(hand.Opened, 1);
        QCOMPARE(w.cbPort->currentData().toString(), sim.SlavePath());
        QCOMPARE(w.Nolt()->Port->portName(), PortShownName(sim.SlavePath()));
        TBoxAnswerer boxes;
        QTest::mouseClick(w.btnDownload, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!w.OperationRunning(), 30000);
        QVERIFY2(w.lblStatus->text().startsWith(QStringLiteral("Операция выполнена успешно")),
                 qPrintable(w.lblStatus->text() + boxes.Texts.join(u'\n')));
    }

    // Ports typed in are offered again after a restart: the five used last, the last first in the
    // settings file; choosing one from the list moves it up.
    void typedPortsAreRemembered()
    {
        const auto typed = [](int n) { return QStringLiteral("/dev/qxr5148-typed%1").arg(n); };
        {
            TfrmMain w;
            w.show();
            for (int n = 1; n <= 6; ++n) {
                TDialogHand hand([&](QDialog* d) {
                    auto* input = qobject_cast<QInputDialog*>(d);
                    QVERIFY(input);
                    input->setTextValue(typed(n));
                    input->accept();
                });
                Choose(w, EntryIndex(w, QStringLiteral("Другой порт...")));
                QCOMPARE(w.cbPort->currentData().toString(), typed(n));
            }
            Choose(w, w.cbPort->findData(typed(3)));
        }
        QCOMPARE(SettingsValue("TypedPorts", QStringLiteral("Port1")), typed(3));
        QCOMPARE(SettingsValue("TypedPorts", QStringLiteral("Port2")), typed(6));
        QCOMPARE(SettingsValue("TypedPorts", QStringLiteral("Port5")), typed(2));
        TfrmMain w;
        for (int n = 2; n <= 6; ++n)
            QVERIFY2(w.cbPort->findData(typed(n)) >= 0, qPrintable(typed(n)));
        QCOMPARE(w.cbPort->findData(typed(1)), -1);
        // Not there now, as the settings' own port would be marked.
        QCOMPARE(w.cbPort->itemText(w.cbPort->findData(typed(4))),
                 QStringLiteral("qxr5148-typed4 (нет в системе)"));
    }

    // "Сетевой порт..." asks for the address, refuses a bad one in the dialog, adds the port to the
    // list and remembers the last ones used, the last first; a cancel keeps the port before.
    void networkPortEntry()
    {
        TfrmMain w({QStringLiteral("/dev/pts/77")});
        w.show();
        const QString before = w.cbPort->currentData().toString();
        {
            TDialogHand cancel([](QDialog* d) { d->reject(); });
            Choose(w, EntryIndex(w, QStringLiteral("Сетевой порт...")));
            QCOMPARE(cancel.Opened, 1);
        }
        QCOMPARE(w.cbPort->currentData().toString(), before);

        QString error;
        {
            TDialogHand hand([&error](QDialog* d) {
                auto* dialog = qobject_cast<TNetworkPortDialog*>(d);
                QVERIFY(dialog);
                dialog->edHost->setText(QStringLiteral("my box"));
                dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
                error = dialog->lblError->isVisible() ? dialog->lblError->text() : QString();
                dialog->cbProtocol->setCurrentIndex(0);
                dialog->edHost->setText(QStringLiteral("box.local"));
                dialog->sePort->setValue(3001);
                dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
            });
            Choose(w, EntryIndex(w, QStringLiteral("Сетевой порт...")));
        }
        QVERIFY2(error.contains(QStringLiteral("my box")), qPrintable(error));
        QCOMPARE(w.cbPort->currentData().toString(), QStringLiteral("rfc2217://box.local:3001"));
        QCOMPARE(w.cbPort->currentText(), QStringLiteral("rfc2217://box.local:3001"));
        QCOMPARE(w.Nolt()->Port->portName(), QStringLiteral("rfc2217://box.local:3001"));
        QCOMPARE(SettingsValue("NetworkPorts", QStringLiteral("Port1")),
                 QStringLiteral("rfc2217://box.local:3001"));

        // Six more: the five used last stay, the last first; choosing one from the list moves it up.
        for (int port = 4001; port <= 4006; ++port) {
            TDialogHand hand([port](QDialog* d) {
                auto* dialog = qobject_cast<TNetworkPortDialog*>(d);
                dialog->cbProtocol->setCurrentIndex(1);
                dialog->edHost->setText(QStringLiteral("10.0.0.9"));
                dialog->sePort->setValue(port);
                dialog->accept();
            });
            Choose(w, EntryIndex(w, QStringLiteral("Сетевой порт...")));
        }
        Choose(w, w.cbPort->findData(QStringLiteral("socket://10.0.0.9:4003")));
        QStringList remembered;
        for (int i = 1; i <= RecentNetworkPortCount + 1; ++i)
            remembered << SettingsValue("NetworkPorts", QStringLiteral("Port%1").arg(i));
        QCOMPARE(remembered,
                 QStringList({"socket://10.0.0.9:4003", "socket://10.0.0.9:4006", "socket://10.0.0.9:4005",
                              "socket://10.0.0.9:4004", "socket://10.0.0.9:4002", ""}));
        QCOMPARE(w.cbPort->findData(QStringLiteral("rfc2217://box.local:3001")), -1);

        // The next start offers them, and the port of the last job stays chosen.
        TBoxAnswerer boxes;
        QTest::mouseClick(w.btnDownload, Qt::LeftButton); // saves the settings, then fails to connect
        QTRY_VERIFY_WITH_TIMEOUT(!w.OperationRunning(), 15000);
        TfrmMain next;
        for (const QString& url : remembered.mid(0, RecentNetworkPortCount))
            QVERIFY2(next.cbPort->findData(url) >= 0, qPrintable(url));
        QCOMPARE(next.cbPort->currentData().toString(), QStringLiteral("socket://10.0.0.9:4003"));
    }

    // A whole job through the window over a network port, and a failure that names the address.
    void jobOverTheNetworkThroughTheWindow()
    {
        if (!TSer2netGuard::Available())
            QSKIP("ser2net is not installed (./run installs it)");
        TControllerSimulator sim;
        TSer2netGuard server(sim.SlavePath());
        QVERIFY(server.Running());
        SavePort(server.TelnetUrl());
        TfrmMain w;
        w.show();
        QCOMPARE(w.cbPort->currentData().toString(), server.TelnetUrl());
        TBoxAnswerer boxes;
        boxes.UnsavedAnswer = QMessageBox::Discard;
        QTest::mouseClick(w.btnDownload, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!w.OperationRunning(), 30000);
        QVERIFY2(w.lblStatus->text().startsWith(QStringLiteral("Операция выполнена успешно")),
                 qPrintable(w.lblStatus->text() + boxes.Texts.join(u'\n')));

        server.Stop();
        QTest::mouseClick(w.btnDownload, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!w.OperationRunning() && !boxes.Texts.isEmpty(), 15000);
        QVERIFY2(boxes.Texts.constLast().contains(server.TelnetUrl()), qPrintable(boxes.Texts.constLast()));
        QVERIFY(w.btnDownload->isEnabled() && w.btnUpload->isEnabled() && w.cbPort->isEnabled());
    }
};

QTEST_MAIN(TestPortList)
#include "tst_portlist.moc"
