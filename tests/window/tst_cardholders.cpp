#include "BoxAnswerer.h"
#include "session/CardHoldersUnit.h"
#include "app/MainUnit.h"
#include "common/IniFile.h"
#include "common/UserError.h"
#include "common/Utils.h"
#include "editors/AccessUsersEditorUnit.h"
#include "editors/AllKeychainsEditorUnit.h"
#include "editors/UserEditorUnit.h"
#include "simulator/ControllerSimulatorUnit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

namespace {
// The type and the object name must both match, so a control that changes its class is not found
// either. A miss ends the whole test program through qFatal, which is why callers use the result
// without a null check.
template <class T> T* Child(QWidget* parent, const char* name)
{
    T* c = parent->findChild<T*>(QLatin1String(name));
    if (!c)
        qFatal("no control %s", name);
    return c;
}

// card10 is the ten-digit display form of a code, not the twelve digits that HexToCard gets
// elsewhere. Fields other than the name and the card keep the record's defaults.
TAccessUserRecord AccessUser(const QString& name, const QString& card10)
{
    TAccessUserRecord r;
    SetRecordName(r, name);
    SetRecordCard(r, DisplayTextToCode(card10));
    return r;
}

// Typed by the user and left.
void TypeAndLeave(QLineEdit* edit, const QString& text)
{
    // setText resets the modified flag to false, so the flag is set after it; the other order
    // would leave an edit that looks untouched by the user.
    edit->setText(text);
    edit->setModified(true);
    // Sent straight to the edit, the event runs its handlers before sendEvent returns, and the
    // window needs neither real focus nor to be active. sendEvent takes no ownership, so the event
    // can live on the stack.
    QFocusEvent leave(QEvent::FocusOut, Qt::TabFocusReason);
    QCoreApplication::sendEvent(edit, &leave);
}

QByteArray FileBytes(const QString& name)
{
    QFile f(name);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

// Phone user 1 "Иван" with card 0000000000AB, keychain 3 with 00000000CDEF for user 1, access users
// "Анна" (0000000001) and "Борис" (00000000EF).
void FillHolders(TfrmMain& w)
{
    Child<QLineEdit>(w.Users()[0], "edUserName")->setText(QStringLiteral("Иван"));
    w.EditorChanged(Child<QLineEdit>(w.Users()[0], "edUserName"));
    Child<QLineEdit>(w.Users()[0], "edCard")->setText(QStringLiteral("0000000000AB"));
    TKeychain keychain;
    keychain.Card = QStringLiteral("00000000CDEF");
    // Owners and editors count from 0: owner 0 is phone user 1 and editor 2 is keychain 3, which
    // the messages show as "брелок 3 (владелец 1. Иван)".
    keychain.Owner = 0;
    w.Keychains()->KeychainEditor(2)->SetKeychain(keychain);
    w.AccessUsers()->SetRecords({AccessUser(QStringLiteral("Анна"), QStringLiteral("0000000001")),
                                 AccessUser(QStringLiteral("Борис"), QStringLiteral("00000000EF"))});
}
} // namespace

class TestCardHolders : public QObject
{
    Q_OBJECT
    QTemporaryDir Dir;

private slots:
    void duplicatesFound_data()
    {
        // The list is positional: item 0 is the phone user, item 1 the keychain, and the rest are
        // access users numbered from 0. An empty string in the first two places leaves that holder
        // out.
        QTest::addColumn<QStringList>("cards"); // phone user, keychain, access users (12 digits)
        QTest::addColumn<QStringList>("pairs");
        QTest::newRow("none") << QStringList{"0000000000AB", "00000000CDEF", "000000000001"} << QStringList{};
        // Zeros stand three times here, yet no pair is expected: codes of zeros or of F digits
        // mean that there is no card, also in the access user's form with two leading zeros.
        QTest::newRow("no card is no one's card")
            << QStringList{"000000000000", "FFFFFFFFFFFF", "000000000000", "00FFFFFFFFFF", "000000000000"}
            << QStringList{};
        // One card in three places gives two pairs, both starting at the first holder in the list.
        // There is no third pair of keychain 0 with access user 1.
        QTest::newRow("all three kinds")
            << QStringList{"0000000000AB", "0000000000AB", "000000000001", "0000000000AB"}
            << QStringList{"PhoneUser 0 + Keychain 0", "PhoneUser 0 + AccessUser 1"};
        QTest::newRow("two access users") << QStringList{"", "", "000000000001", "000000000001"}
                                          << QStringList{"AccessUser 0 + AccessUser 1"};
        QTest::newRow("two access users without a card")
            << QStringList{"", "", "00FFFFFFFFFF", "00FFFFFFFFFF", "000000000000", "000000000000"}
            << QStringList{};
    }
    void duplicatesFound()
    {
        QFETCH(QStringList, cards);
        QFETCH(QStringList, pairs);
        TCardHolders holders;
        if (!cards[0].isEmpty())
            holders.push_back(PhoneUserCardHolder(0, "Иван", HexToCard(cards[0])));
        if (!cards[1].isEmpty())
            holders.push_back(KeychainCardHolder(0, QString(), HexToCard(cards[1])));
        TAccessUserRecordDynArray records;
        // mid(2) skips the phone user and the keychain, so cards[3] becomes record 1 and is
        // reported as "AccessUser 1".
        for (const QString& card : cards.mid(2)) {
            TAccessUserRecord r;
            SetRecordCard(r, CardTextToCode(card));
            records.push_back(r);
        }
        // Access users go to the end of the list. The expected pairs name the earlier holder
        // first, so another order of insertion would change them.
        const TCardHolders access = AccessUserCardHolders(records);
        holders.insert(holders.end(), access.begin(), access.end());
        // Indexed by the enum's value, so the names must stand in the order of TCardHolderKind.
        const char* kinds[] = {"PhoneUser", "Keychain", "AccessUser"};
        QStringList got;
        for (const TCardDuplicate& d : FindCardDuplicates(holders))
            got << QStringLiteral("%1 %2 + %3 %4")
                       .arg(kinds[int(d.First.Kind)])
                       .arg(d.First.Index)
                       .arg(kinds[int(d.Second.Kind)])
                       .arg(d.Second.Index);
        // The order of the pairs is compared too, not just which ones were found.
        QCOMPARE(got, pairs);
    }

    // The holder asked about is the one of that kind and number: another kind with the same
    // number and the same card is another holder; no card is no one's.
    void otherCardHolder_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("other"); // "Kind index", or empty
        QTest::newRow("phone user 1, keychain 1 has it")
            << int(TCardHolderKind::PhoneUser) << 0 << "Keychain 0";
        QTest::newRow("keychain 1, phone user 1 has it")
            << int(TCardHolderKind::Keychain) << 0 << "PhoneUser 0";
        QTest::newRow("access user 1, access user 3 has it")
            << int(TCardHolderKind::AccessUser) << 0 << "AccessUser 2";
        // The row names count from 1 and the index column from 0: "keychain 2" is index 1, whose
        // card 00000000CDEF nobody else has.
        QTest::newRow("keychain 2, alone with its card") << int(TCardHolderKind::Keychain) << 1 << "";
        QTest::newRow("access user 2, no card like access user 4")
            << int(TCardHolderKind::AccessUser) << 1 << "";
        QTest::newRow("phone user 2, no card like keychain 3") << int(TCardHolderKind::PhoneUser) << 1 << "";
        // The list holds keychains 0 to 2, so number 7 has no entry; the lookup must then give
        // nothing rather than fail.
        QTest::newRow("not there") << int(TCardHolderKind::Keychain) << 7 << "";
    }
    void otherCardHolder()
    {
        QFETCH(int, kind);
        QFETCH(int, index);
        QFETCH(QString, other);
        // Phone user 0 and keychain 0 share a real card, while phone user 1 and keychain 2 share
        // only zeros, which must not count as a match.
        TCardHolders holders = {PhoneUserCardHolder(0, "Иван", HexToCard("0000000000AB")),
                                PhoneUserCardHolder(1, "Пётр", HexToCard("000000000000")),
                                KeychainCardHolder(0, QString(), HexToCard("0000000000AB")),
                                KeychainCardHolder(1, QString(), HexToCard("00000000CDEF")),
                                KeychainCardHolder(2, QString(), HexToCard("000000000000"))};
        TAccessUserRecordDynArray records;
        // Records 0 and 2 share card 1; records 1 and 3 are both without a card.
        for (const char* card : {"000000000001", "00FFFFFFFFFF", "000000000001", "00FFFFFFFFFF"}) {
            TAccessUserRecord r;
            SetRecordCard(r, CardTextToCode(QLatin1String(card)));
            records.push_back(r);
        }
        const TCardHolders access = AccessUserCardHolders(records);
        holders.insert(holders.end(), access.begin(), access.end());
        const char* kinds[] = {"PhoneUser", "Keychain", "AccessUser"};
        const std::optional<TCardHolder> found = OtherCardHolder(holders, TCardHolderKind(kind), index);
        // An empty optional turns into an empty string, which is what the rows without another
        // holder expect.
        QCOMPARE(found ? QStringLiteral("%1 %2").arg(kinds[int(found->Kind)]).arg(found->Index) : QString(),
                 other);
    }

    // Typed or enrolled, a card another holder has is said at once, naming that holder.
    void typedCardNamesTheOtherHolder()
    {
        TfrmMain w;
        FillHolders(w);
        TBoxAnswerer boxes;

        // A keychain with the access user's card.
        TypeAndLeave(Child<QLineEdit>(w.Keychains()->KeychainEditor(5), "edCard"),
                     QStringLiteral("000000000001"));
        // QTRY_COMPARE runs the event loop while it waits, so a box that opens after the focus
        // event has returned is still counted.
        QTRY_COMPARE(boxes.Texts.size(), 1);
        QCOMPARE(boxes.Texts[0],
                 QStringLiteral("Введенный код совпадает с кодом, который уже есть: пользователь "
                                "доступа 1 «Анна». Пожалуйста, введите другой код"));

        // An access user with the keychain's card.
        w.AccessUsers()->SelectRows(1, 1);
        // Row 1 is the second access user. The eight typed digits come back as ten, 000000CDEF, so
        // a short code is filled with zeros on the left.
        TypeAndLeave(Child<QLineEdit>(w.AccessUsers(), "edCard"), QStringLiteral("0000CDEF"));
        QTRY_COMPARE(boxes.Texts.size(), 2);
        QVERIFY2(boxes.Texts[1].contains(QStringLiteral("брелок 3 (владелец 1. Иван)")),
                 qPrintable(boxes.Texts[1]));
        // Stored all the same: the upload asks about it.
        QCOMPARE(CodeToDisplayText(RecordCard(w.AccessUsers()->Records()[1])), QStringLiteral("000000CDEF"));

        // An enrolled card, the phone user's.
        w.AccessUsers()->CardEnroller = [] { return std::optional<QByteArray>(HexToCard("0000000000AB")); };
        // The click takes its card from the CardEnroller callback set above, so no controller is
        // needed to enroll one.
        Child<QPushButton>(w.AccessUsers(), "btEnrollCard")->click();
        QTRY_COMPARE(boxes.Texts.size(), 3);
        QVERIFY2(boxes.Texts[2].contains(QStringLiteral("пользователь 1 «Иван»")),
                 qPrintable(boxes.Texts[2]));

        // A phone user's card that an access user has: refused with the phone users' own check.
        QLineEdit* card2 = Child<QLineEdit>(w.Users()[1], "edCard");
        // Card 1 now has two other holders: access user 1 from FillHolders and the keychain of
        // editor 5, typed at the start of this test.
        card2->setText(QStringLiteral("000000000001"));
        QString error;
        // The phone users' check reports a duplicate by throwing. EditorChanged is called directly
        // so that the exception lands here and does not have to pass through Qt's event handling.
        try {
            w.EditorChanged(card2);
        } catch (const TUserError& e) {
            error = e.message();
        }
        // The keychain typed above holds it too, and comes first.
        QVERIFY2(error.contains(QStringLiteral("брелок 6.")), qPrintable(error));
        // A unique card passes.
        TypeAndLeave(Child<QLineEdit>(w.Keychains()->KeychainEditor(6), "edCard"), QStringLiteral("123"));
        // Checks that nothing happens: the count is 3 already, so QTRY_COMPARE would pass at once.
        // The fixed wait gives a late box time to appear.
        QTest::qWait(50);
        QCOMPARE(boxes.Texts.size(), 3);
    }

    // All duplicates in one question before anything is sent; Cancel stops the upload.
    void uploadAsksAboutDuplicates()
    {
        TControllerSimulator sim;
        TfrmMain w({sim.SlavePath()});
        // The window gets the simulator's path in its constructor so that the list of ports has
        // it; findData would return -1 for an unknown path and leave no port chosen.
        w.cbPort->setCurrentIndex(w.cbPort->findData(sim.SlavePath()));
        FillHolders(w);
        // Three pairs come of this: phone user 1 with Анна on AB, and keychain 3 with Борис and
        // with Вера on CDEF. Борис with Вера is not counted as a fourth.
        w.AccessUsers()->SetRecords({AccessUser(QStringLiteral("Анна"), QStringLiteral("00000000AB")),
                                     AccessUser(QStringLiteral("Борис"), QStringLiteral("000000CDEF")),
                                     AccessUser(QStringLiteral("Вера"), QStringLiteral("000000CDEF"))});
        TBoxAnswerer boxes(QMessageBox::Cancel);
        QTest::mouseClick(w.btnUpload, Qt::LeftButton);
        QTRY_COMPARE(boxes.Texts.size(), 1);
        const QString& question = boxes.Texts[0];
        QVERIFY2(question.contains(QStringLiteral("(3)")), qPrintable(question));
        QVERIFY(question.contains(
            QStringLiteral("код 00000000AB: пользователь 1 «Иван» и пользователь доступа 1 «Анна»")));
        QVERIFY(question.contains(
            QStringLiteral("брелок 3 (владелец 1. Иван) и пользователь доступа 2 «Борис»")));
        QVERIFY(
            question.contains(QStringLiteral("брелок 3 (владелец 1. Иван) и пользователь доступа 3 «Вера»")));
        // An idle window and an empty journal together show that the question came before any
        // exchange with the controller.
        QVERIFY(w.WindowState().IsIdle());
        QCOMPARE(sim.Journal().size(), 0);
    }

    // A refused file leaves the list and the project file as they were and lists its rows; a good
    // one replaces the list or goes after it, and its duplicate cards are warned about.
    void importThroughTheWindow()
    {
        TfrmMain w;
        FillHolders(w);
        const QString project = Dir.filePath(QStringLiteral("import.nlt"));
        w.SetProjectName(project);
        w.SaveProject();
        const QByteArray saved = FileBytes(project);
        const TAccessUserRecordDynArray before = w.AccessUsers()->Records();

        const QString bad = Dir.filePath(QStringLiteral("bad.csv"));
        {
            QFile f(bad);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("\xC8\xEC\xFF \xEF\xEE\xEB\xFC\xE7\xEE\xE2\xE0\xF2\xE5\xEB\xFF;\xCA\xEE\xE4 "
                    "\xEA\xE0\xF0\xF2\xFB\r\n"
                    "A;00000000AB\r\nB;12345678901\r\nC;XYZ\r\n"); // Windows-1251 titles
        }
        const QString good = Dir.filePath(QStringLiteral("good.csv"));
        {
            QFile f(good);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("Имя пользователя,Код карты\nГлеб,00000000AB\nДина,0000000001\nЕгор,\n");
        }
        QString next = bad;
        w.ImportFileChooser = [&] { return next; };
        TBoxAnswerer boxes;
        QPushButton* import = Child<QPushButton>(w.AccessUsers(), "btnImport");
        import->click();
        QTRY_COMPARE(boxes.Texts.size(), 1);
        QVERIFY2(boxes.Texts[0].contains(QStringLiteral("строка 3: Код карты «12345678901»")),
                 qPrintable(boxes.Texts[0]));
        QVERIFY(boxes.Texts[0].contains(QStringLiteral("строка 4: Код карты «XYZ»")));
        QCOMPARE(w.AccessUsers()->Records(), before);
        QVERIFY(!w.ProjectModified());
        QCOMPARE(FileBytes(project), saved);
        QVERIFY2(w.lblStatus->text().startsWith(
                     QStringLiteral("Пользователи из файла bad.csv не импортированы")) &&
                     !w.lblStatus->text().endsWith(u':'),
                 qPrintable(w.lblStatus->text()));

        next = good;
        Child<QCheckBox>(w.AccessUsers(), "cbImportAppend")->setChecked(true);
        import->click();
        QTRY_COMPARE(boxes.Texts.size(), 2);
        QCOMPARE(int(w.AccessUsers()->Records().size()), 5);
        QCOMPARE(RecordName(w.AccessUsers()->Records()[2]), QStringLiteral("Глеб"));
        QCOMPARE(RecordName(w.AccessUsers()->Records()[4]), QStringLiteral("Егор"));
        const QString& warning = boxes.Texts[1];
        QVERIFY2(warning.contains(QStringLiteral("Импортировано пользователей: 3")), qPrintable(warning));
        QVERIFY(warning.contains(QStringLiteral("пользователь 1 «Иван» и пользователь доступа 3 «Глеб»")));
        QVERIFY(warning.contains(
            QStringLiteral("пользователь доступа 1 «Анна» и пользователь доступа 4 «Дина»")));
        QVERIFY(w.ProjectModified());
        QVERIFY(w.lblStatus->text().startsWith(QStringLiteral("Импортировано пользователей: 3")));

        // Replacing a list asks first: the question names what is listed and what comes.
        Child<QCheckBox>(w.AccessUsers(), "cbImportAppend")->setChecked(false);
        import->click();
        QTRY_COMPARE(boxes.Texts.size(), 4);
        QVERIFY2(boxes.Texts[2].contains(QStringLiteral("Пользователей в списке: 5")) &&
                     boxes.Texts[2].contains(QStringLiteral("good.csv (3)")),
                 qPrintable(boxes.Texts[2]));
        QCOMPARE(int(w.AccessUsers()->Records().size()), 3);
        QCOMPARE(RecordName(w.AccessUsers()->Records()[0]), QStringLiteral("Глеб"));

        QCOMPARE(FileBytes(project), saved); // the window saves only when told
    }
};

// The window tests need the application object with widgets that QTEST_MAIN creates. The .moc file
// is included because the Q_OBJECT class is declared in this source file.
QTEST_MAIN(TestCardHolders)
#include "tst_cardholders.moc"
