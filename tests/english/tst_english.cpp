#include "ShownTexts.h"
#include "app/CompareDialogUnit.h"
#include "app/MainUnit.h"
#include "app/StartupUnit.h"
#include "link/DeviceCommands.h"
#include "editors/EnrollCardUnit.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

using namespace ShownTextsWalk;

namespace {

// Fails with every Russian text in the list, one a line.
void VerifyEnglish(const QList<TShownText>& texts)
{
    QStringList offending;
    // The two-argument arg fills both places in one pass, so a "%1" inside a widget's text is
    // printed as it stands.
    for (const TShownText& t : texts)
        if (HasCyrillic(t.Text))
            offending << QStringLiteral("%1: \"%2\"").arg(t.Where, t.Text);
    offending.removeDuplicates();
    // QFAIL returns from this helper only; the failure is recorded, but the calling test runs on
    // to its next statement.
    if (!offending.isEmpty())
        QFAIL(qPrintable(QStringLiteral("%1 Russian texts:\n").arg(offending.size()) +
                         offending.join(QLatin1Char('\n'))));
}

} // namespace

class TestEnglish : public QObject
{
    Q_OBJECT
private:
    // Lives as long as the test object, so the settings file stays in place for every test.
    QTemporaryDir Dir;

private slots:
    void initTestCase()
    {
        QVERIFY(Dir.isValid());
        QVERIFY(QDir::setCurrent(Dir.path()));
        const QString program = Dir.filePath(QStringLiteral("qxr5148-config"));
        // The name must be fixed before the file is written, since the path written to is the one
        // SettingsFileName returns: the program path with ".ini" added.
        FixSettingsFileName(program);
        QCOMPARE(SettingsFileName(), Dir.filePath(QStringLiteral("qxr5148-config.ini")));
        QFile ini(SettingsFileName());
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write("[General]\r\nLocale=ENU\r\n");
        // Closing flushes the two lines to disk; SelectLanguage has to find them there.
        ini.close();
        QCOMPARE(SelectLanguage(*QCoreApplication::instance()), QStringLiteral("ENU"));
    }

    // Without the English texts loaded every walk below would only find Russian.
    void translationsLoaded()
    {
        // The source texts are Russian, and translate returns the source unchanged when it finds
        // no translation. A missing catalogue would thus give "Порт" here.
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
        QVERIFY(window.tabEditors->count() > 0);
        VerifyEnglish(texts);
    }

    void enrolDialog()
    {
        // Declared ahead of the dialog because the callback holds a reference to it and may be
        // called for as long as the dialog exists.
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
        // Waiting for a second poll means that the dialog has already taken one answer and gone on
        // asking. The answers report success but set nothing else, and the dialog must not take
        // that for a card.
        QTRY_VERIFY(polls >= 2);
        QVERIFY(!dialog.Card());
        VerifyEnglish(ShownTexts(&dialog));
        dialog.reject();
    }

    // A row of every kind of project key, with the tab's and the field's captions.
    void compareDialog()
    {
        const QStringList keys = {"AccessPoint0/Name",
                                  "General/AccessUserCount",
                                  "General/AccessOpenTime",
                                  "AccessUser1/Name",
                                  "AccessUser1/Department",
                                  "AccessUser1/Flags",
                                  "AccessUser1/Flags2",
                                  "AccessUser1/Card",
                                  "AccessUser1/IntervalStartHour1",
                                  "AccessUser1/IntervalEndMin2",
                                  "AccessUser1/DaysOfWeek",
                                  "AccessUser1/PhoneNumber2",
                                  "User1/Phone",
                                  "User1/Group2",
                                  "User1/RussianSMS",
                                  "User1/ReactionOpenCall",
                                  "User1/SmsEvents",
                                  "User1/Control",
                                  "Keychain1/User",
                                  "Keychain12/Card",
                                  "Z1/Name",
                                  "Z7/ZoneType",
                                  "Z2/Group1",
                                  "Z8/Name3",
                                  "Relay1/RelayType",
                                  "Relay2/Inversion",
                                  "Relays/TroubleFlags",
                                  "Miscelaneous/CentralFlags",
                                  "Miscelaneous/EventControlFlags",
                                  "Miscelaneous/DelaySendingNoPower",
                                  "GPRS/Login",
                                  "GPRS/EventServerEnabled",
                                  "Block3/0x0000"};
        QList<TDifference> differences;
        // Splits each key at its first slash: "Z1/Name" becomes "Z1" and "Name". The values "1"
        // and "0" differ, as in a real difference.
        for (const QString& k : keys)
            differences.append(
                {k.section(u'/', 0, 0), k.section(u'/', 1), QStringLiteral("1"), QStringLiteral("0")});
        for (const bool beforeUpload : {false, true}) {
            TfrmCompare dialog(differences, beforeUpload);
            dialog.show();
            VerifyEnglish(ShownTexts(&dialog));
            // Row 20, counted from zero, is the entry "Z1/Name" in the list above. A key inserted
            // before it moves the row, and the index must follow.
            QCOMPARE(dialog.sgDifferences->model()->index(20, 1).data().toString(),
                     QStringLiteral("Z1 \u2014 Name"));
        }
        // Without differences the dialog may be read unshown, because the walk does not depend on
        // visibility.
        TfrmCompare empty({}, false);
        VerifyEnglish(ShownTexts(&empty));
    }
};

// Creates the QApplication that the widgets need and that initTestCase passes to SelectLanguage.
QTEST_MAIN(TestEnglish)
#include "tst_english.moc"
