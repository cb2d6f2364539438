#include "BoxAnswerer.h"
#include "TestLanguage.h"
#include "app/MainUnit.h"
#include "app/StartupUnit.h"
#include "common/IniFile.h"
#include "editors/AccessUsersEditorUnit.h"
#include "link/DeviceCommands.h"
#include "link/MemoryMap.h"
#include "simulator/ControllerSimulatorUnit.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTranslator>
#include <memory>

namespace {

// Room a window manager takes on a 768-line screen: a panel and the title bar.
constexpr int FrameAllowance = 80;

// Every tab page and every nested tab page, each shown in turn.
void ForEachPage(QTabWidget* tabs, const std::function<void(const QString&)>& visit, const QString& path = {})
{
    for (int i = 0; i < tabs->count(); ++i) {
        tabs->setCurrentIndex(i);
        const QString here = path + tabs->tabText(i).trimmed();
        QCoreApplication::processEvents();
        visit(here);
        for (QTabWidget* inner : tabs->widget(i)->findChildren<QTabWidget*>())
            if (inner->isVisible())
                ForEachPage(inner, visit, here + QStringLiteral("/"));
    }
}

// The buttons of the shown page that cannot be seen whole even after their scroll area has
// scrolled to them.
QStringList UnreachableButtons(TfrmMain& w)
{
    QStringList out;
    for (QAbstractButton* b : w.findChildren<QAbstractButton*>()) {
        if (!b->isVisible() || qobject_cast<QTabBar*>(b->parentWidget()))
            continue;
        for (QWidget* p = b->parentWidget(); p; p = p->parentWidget())
            if (auto* scroll = qobject_cast<QScrollArea*>(p)) {
                scroll->ensureWidgetVisible(b, 0, 0);
                break;
            }
        QCoreApplication::processEvents();
        if (b->visibleRegion().boundingRect() != b->rect())
            out << QStringLiteral("%1 \"%2\"").arg(b->objectName(), b->text());
    }
    return out;
}

} // namespace

class TestScreen : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir Dir;
    TTestLanguage Languages;

    void Language(bool english) { Languages.Set(english); }

private slots:
    void initTestCase()
    {
        QVERIFY(Dir.isValid());
        QVERIFY(QDir::setCurrent(Dir.path()));
        FixSettingsFileName(Dir.filePath(QStringLiteral("qxr5148-config")));
    }
    // A port kept from an earlier test names a terminal whose simulator has gone: its number is
    // soon another test program's simulator, which a window started on it would talk to.
    void init() { QFile::remove(SettingsFileName()); }

    void fitsTheScreen_data()
    {
        QTest::addColumn<bool>("english");
        QTest::addColumn<QSize>("screen");
        QTest::newRow("Russian 1024x768") << false << QSize(1024, 768);
        QTest::newRow("English 1024x768") << true << QSize(1024, 768);
    }

    // The window fits the screen, and at its smallest size every button of every tab can be
    // reached: seen whole, if need be once its page has scrolled to it.
    void fitsTheScreen()
    {
        QFETCH(bool, english);
        QFETCH(QSize, screen);
        Language(english);
        TfrmMain w;
        const QSize room = screen - QSize(0, FrameAllowance);
        const QSize smallest = w.minimumSizeHint().expandedTo(w.minimumSize());
        QVERIFY2(smallest.width() <= room.width() && smallest.height() <= room.height(),
                 qPrintable(QStringLiteral("smallest %1x%2").arg(smallest.width()).arg(smallest.height())));
        QVERIFY2(w.sizeHint().width() <= room.width() && w.sizeHint().height() <= room.height(),
                 qPrintable(
                     QStringLiteral("size hint %1x%2").arg(w.sizeHint().width()).arg(w.sizeHint().height())));
        // Beside the tabs, nothing is wider than the buttons: a wider check box would take the tabs'
        // room and hide their captions.
        int buttons = 0;
        QList<QWidget*> side;
        for (QWidget* c : w.centralWidget()->findChildren<QWidget*>())
            if (c->parentWidget() == w.centralWidget() && c != w.tabEditors) {
                side << c;
                if (qobject_cast<QPushButton*>(c))
                    buttons = qMax(buttons, qMax(c->sizeHint().width(), c->minimumWidth()));
            }
            // Where the offscreen platform has no system fonts (Windows) its default is 12 points, not the
            // system's 9: the widths tell nothing there.
#ifdef Q_OS_UNIX
        for (QWidget* c : side)
            if (qobject_cast<QCheckBox*>(c))
                QVERIFY2(c->sizeHint().width() <= buttons, qPrintable(c->objectName()));
#endif
        w.resize(smallest);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QStringList unreachable;
        ForEachPage(w.tabEditors, [&](const QString& page) {
            for (const QString& b : UnreachableButtons(w))
                unreachable << page + QStringLiteral(": ") + b;
        });
        unreachable.removeDuplicates();
        QVERIFY2(unreachable.isEmpty(), qPrintable(unreachable.join(QLatin1Char('\n'))));
        Language(false);
    }

    // The list is read again at each opening: a port that appears after the start (the simulator's
    // pty started later, as an adapter plugged in) is offered, sorted, with its description, and
    // the list, the messages and the settings file spell a port alike.
    void portAppearsWhenTheListOpensAgain()
    {
#ifndef Q_OS_UNIX
        QSKIP("the names are Unix ones: ttyS0, the simulator's pts/N, the default port");
#endif
        QList<TPortEntry> system{{QStringLiteral("ttyS0"), QString()}};
        TfrmMain w;
        w.cbPort->SystemPorts = [&system] { return system; };
        w.show();
        w.cbPort->showPopup();
        w.cbPort->hidePopup();
        // The port and the two entries that ask for another one.
        QStringList shown;
        for (int i = 0; i < w.cbPort->count(); ++i)
            shown << w.cbPort->itemText(i);
        QVERIFY2(w.cbPort->count() == 3, qPrintable(shown.join(QStringLiteral(" | "))));

        TControllerSimulator sim;
        system << TPortEntry{sim.SlavePath(), QStringLiteral("Controller simulator")}
               << TPortEntry{QStringLiteral("ttyACM0"), QStringLiteral("USB modem")};
        w.cbPort->showPopup();
        w.cbPort->hidePopup();
        const QString pty = PortShownName(sim.SlavePath());
        QVERIFY(pty.startsWith(QLatin1String("pts/")));
        QStringList items;
        for (int i = 0; i < w.cbPort->count(); ++i)
            items << w.cbPort->itemText(i);
        QCOMPARE(items, QStringList({pty + QStringLiteral(" \u2014 Controller simulator"),
                                     QStringLiteral("ttyACM0 \u2014 USB modem"), QStringLiteral("ttyS0"),
                                     QStringLiteral("Другой порт..."), QStringLiteral("Сетевой порт...")}));
        // Opening the list chose nothing.
        QCOMPARE(w.cbPort->currentText(), QStringLiteral("ttyS0"));

        w.cbPort->setCurrentIndex(w.cbPort->findData(sim.SlavePath()));
        {
            TBoxAnswerer boxes;
            QTest::mouseClick(w.btnDownload, Qt::LeftButton);
            QTRY_VERIFY_WITH_TIMEOUT(!w.OperationRunning(), 30000);
            QVERIFY2(boxes.Texts.isEmpty(), qPrintable(boxes.Texts.join(QLatin1Char('\n'))));
        }
        QCOMPARE(
            IniFile(SettingsFileName()).ReadString(QStringLiteral("ComPort"), QStringLiteral("Port"), {}),
            pty);

        // Gone again: still chosen, and the message names it as the list does.
        system.removeAt(1);
        w.cbPort->showPopup();
        w.cbPort->hidePopup();
        QCOMPARE(w.cbPort->currentText(), pty);
        TBoxAnswerer boxes;
        boxes.UnsavedAnswer = QMessageBox::Discard;
        w.cbPort->setCurrentIndex(w.cbPort->findData(QStringLiteral("ttyACM0")));
        QTest::mouseClick(w.btnDownload, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!w.OperationRunning() && !boxes.Texts.isEmpty(), 30000);
        QVERIFY2(boxes.Texts[0].contains(QStringLiteral("ttyACM0")) &&
                     !boxes.Texts[0].contains(QStringLiteral("/dev/")),
                 qPrintable(boxes.Texts[0]));
        QVERIFY2(w.lblStatus->text().contains(QStringLiteral(" ttyACM0")), qPrintable(w.lblStatus->text()));
    }

    // A blank controller (block 22 reads FF FF) has no access users, and the status line says its
    // memory is blank; a count above the area's keeps the first records and says so.
    void downloadFromABlankController_data()
    {
        QTest::addColumn<int>("stored");
        QTest::addColumn<int>("users");
        QTest::addColumn<QString>("status");
        QTest::newRow("blank") << 0xFFFF << 0
                               << QStringLiteral("Операция выполнена успешно. Память контроллера пуста: "
                                                 "пользователей доступа нет.");
        QTest::newRow("three") << 3 << 3 << QStringLiteral("Операция выполнена успешно");
        QTest::newRow("over the area")
            << 3000 << MaxAccessUsers
            << QStringLiteral("Операция выполнена успешно. Число пользователей доступа в контроллере 3000 "
                              "больше 2048; прочитаны первые 2048.");
    }

    void downloadFromABlankController()
    {
        QFETCH(int, stored);
        QFETCH(int, users);
        QFETCH(QString, status);
        TControllerSimulator sim;
        QByteArray count(2, '\0');
        count[0] = char(stored & 0xFF);
        count[1] = char(stored >> 8);
        QCOMPARE(sim.Memory().Write(BlockAddress[AccessUserCountBlock], count), 0);
        TfrmMain w({sim.SlavePath()});
        w.cbPort->setCurrentIndex(w.cbPort->findData(sim.SlavePath()));
        w.show();
        TBoxAnswerer boxes;
        QTest::mouseClick(w.btnDownload, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!w.OperationRunning(), 60000);
        QCOMPARE(int(w.AccessUsers()->Records().size()), users);
        // Each record is two 64-byte reads; the other blocks take about sixty.
        QVERIFY2(sim.CountRequests(CmdReadMemory) < 100 + 2 * users,
                 qPrintable(QString::number(sim.CountRequests(CmdReadMemory))));
        QCOMPARE(w.lblStatus->text(), status);
        // The progress said how far it had come, and gave way to the result.
        QVERIFY(w.lblProgress->text().startsWith(QStringLiteral("Вычитано 100 %")));
        QVERIFY(w.lblProgress->isHidden());
    }

    void saveSaysSoWithTheFileName()
    {
        TfrmMain w;
        const QString file = Dir.filePath(QStringLiteral("site.nlt"));
        w.SetProjectName(file);
        w.SaveProject();
        QCOMPARE(w.lblStatus->text(), QStringLiteral("Проект сохранён: ") + QDir::toNativeSeparators(file));
        QVERIFY(w.lblStatus->isVisible() || !w.isVisible());
    }
};

QTEST_MAIN(TestScreen)
#include "tst_screen.moc"
