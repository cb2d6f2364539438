#include "BoxAnswerer.h"
#include "app/MainUnit.h"
#include "app/StartupUnit.h"
#include "common/DeviceCommands.h"
#include "common/MemoryMap.h"
#include "editors/AccessUsersEditorUnit.h"
#include "simulator/ControllerSimulatorUnit.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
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
    std::unique_ptr<QTranslator> English;

    void Language(bool english)
    {
        if (english && !English) {
            English = std::make_unique<QTranslator>();
            QVERIFY(English->load(QStringLiteral(":/i18n/qxr5148_en.qm")));
            QCoreApplication::installTranslator(English.get());
        } else if (!english && English) {
            QCoreApplication::removeTranslator(English.get());
            English.reset();
        }
    }

private slots:
    void initTestCase()
    {
        QVERIFY(Dir.isValid());
        QVERIFY(QDir::setCurrent(Dir.path()));
        FixSettingsFileName(Dir.filePath(QStringLiteral("qxr5148-config")));
    }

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
        w.resize(smallest);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QStringList unreachable;
        ForEachPage(w.PageControl1, [&](const QString& page) {
            for (const QString& b : UnreachableButtons(w))
                unreachable << page + QStringLiteral(": ") + b;
        });
        unreachable.removeDuplicates();
        QVERIFY2(unreachable.isEmpty(), qPrintable(unreachable.join(QLatin1Char('\n'))));
        Language(false);
    }
};

QTEST_MAIN(TestScreen)
#include "tst_screen.moc"
