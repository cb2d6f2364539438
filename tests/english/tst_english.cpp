#include "ShownTexts.h"
#include "app/MainUnit.h"
#include "app/StartupUnit.h"
#include "common/DeviceCommands.h"
#include "editors/EnrollCardUnit.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace ShownTextsWalk;

namespace {

// Fails with every Russian text in the list, one a line.
void VerifyEnglish(const QList<TShownText>& texts)
{
    QStringList offending;
    for (const TShownText& t : texts)
        if (HasCyrillic(t.Text))
            offending << QStringLiteral("%1: \"%2\"").arg(t.Where, t.Text);
    offending.removeDuplicates();
    if (!offending.isEmpty())
        QFAIL(qPrintable(QStringLiteral("%1 Russian texts:\n").arg(offending.size()) +
                         offending.join(QLatin1Char('\n'))));
}

} // namespace

class TestEnglish : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir Dir;

private slots:
    void initTestCase()
    {
        QVERIFY(Dir.isValid());
        QVERIFY(QDir::setCurrent(Dir.path()));
        const QString program = Dir.filePath(QStringLiteral("qxr5148-config"));
        FixSettingsFileName(program);
        QCOMPARE(SettingsFileName(), Dir.filePath(QStringLiteral("qxr5148-config.ini")));
        QFile ini(SettingsFileName());
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write("[General]\r\nLocale=ENU\r\n");
        ini.close();
        QCOMPARE(SelectLanguage(*QCoreApplication::instance()), QStringLiteral("ENU"));
    }

    // Without the English texts loaded every walk below would only find Russian.
    void translationsLoaded()
    {
        QCOMPARE(QCoreApplication::translate("TfrmMain", "Порт"), QStringLiteral("Port"));
    }

    void mainWindow_data()
    {
        QTest::addColumn<bool>("satel");
        QTest::newRow("fresh") << false;
        QTest::newRow("Satel keypad") << true;
    }

    void mainWindow()
    {
        QFETCH(bool, satel);
        TfrmMain window;
        window.show();
        // The start-up title arrives after the window is shown.
        QTRY_VERIFY(!window.windowTitle().isEmpty());
        QCoreApplication::processEvents();
        window.SetSatelMode(satel);
        const QList<TShownText> texts = ShownTexts(&window);
        QVERIFY(window.PageControl1->count() > 0);
        VerifyEnglish(texts);
    }

    void enrolDialog()
    {
        int polls = 0;
        TCardEnrolment enrolment;
        enrolment.Poll = [&polls] {
            ++polls;
            TCardRead read;
            read.ResultCode = ResSuccess;
            return read;
        };
        TfrmEnrollCard dialog(enrolment);
        dialog.show();
        QTRY_VERIFY(polls >= 2);
        QVERIFY(!dialog.Card());
        VerifyEnglish(ShownTexts(&dialog));
        dialog.reject();
    }
};

QTEST_MAIN(TestEnglish)
#include "tst_english.moc"
