/*
 * Checks the list of keychains, each a card code with an owner, against its 7-byte records and its
 * project sections. Six bytes hold the code as twelve hex digits and the seventh holds the owner,
 * 0 to 7, or 0xFF for none, which the program shows as -1. Short codes are completed in two ways:
 * the encoder adds F on the right, while a box being typed in or left adds zeros on the left. The
 * tests share no state, as each builds its own frame, and only the focus test needs a real active
 * window.
 */
#include "editors/AllKeychainsEditorUnit.h"
#include "editors/KeychainEditorUnit.h"

#include "common/IniFile.h"

#include <QComboBox>
#include <QFocusEvent>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
// fromHex skips characters that are not hex digits without a warning, so a mistyped literal gives
// a shorter array, not an error.
QByteArray Hex(const char* text)
{
    return QByteArray::fromHex(text);
}

// The rows use the same object names, so the search has to start at one row's editor and not at
// the frame. The index counts from 0 and must be below KeychainCount, because KeychainEditor
// returns null there; the message counts from 1.
template <class T> T* Control(const TAllKeychainsEditorFrame& frame, int index, const char* name)
{
    T* child = frame.KeychainEditor(index)->findChild<T*>(QString::fromLatin1(name));
    if (!child)
        qFatal("keychain %d has no control %s", index + 1, name);
    return child;
}
QLineEdit* Card(const TAllKeychainsEditorFrame& frame, int index)
{
    return Control<QLineEdit>(frame, index, "edCard");
}
QComboBox* User(const TAllKeychainsEditorFrame& frame, int index)
{
    return Control<QComboBox>(frame, index, "cbUser");
}
// Encodes the whole list and cuts out one record; row 3 takes bytes 21 to 27. Byte 6 of the result
// is the owner.
QByteArray Record(const TAllKeychainsEditorFrame& frame, int index)
{
    return frame.EncodeKeychains().mid(KeychainRecordSize * index, KeychainRecordSize);
}
} // namespace

class TestKeychains : public QObject
{
    Q_OBJECT
private slots:
    void encodeRecord_data();
    void encodeRecord();
    void decodeRecord_data();
    void decodeRecord();
    void blankMemory();
    void newRows();
    void renameKeepsSelections();
    void ownerClearedToNone();
    void cardChangeReported();
    void cardBoxFilterAndLeave();
    void enrolButton();
    void projectKeys();
    void projectRoundTrip();
    void projectLoadOddValues();
};

// A short code is filled with F on the right: "12AB" becomes 12 AB FF FF FF FF. An owner outside 0
// to 7, here -1 and 8, is written as 0xFF.
void TestKeychains::encodeRecord_data()
{
    QTest::addColumn<QString>("card");
    QTest::addColumn<int>("owner");
    QTest::addColumn<QByteArray>("record");
    QTest::newRow("empty, no owner") << "" << -1 << Hex("FFFFFFFFFFFFFF");
    QTest::newRow("short code") << "12AB" << 1 << Hex("12ABFFFFFFFF01");
    QTest::newRow("lower case") << "00a1b2c3d4e5" << 7 << Hex("00A1B2C3D4E507");
    QTest::newRow("zeros") << "000000000000" << 0 << Hex("00000000000000");
    QTest::newRow("owner out of range") << "1" << 8 << Hex("1FFFFFFFFFFFFF");
}

void TestKeychains::encodeRecord()
{
    QFETCH(QString, card);
    QFETCH(int, owner);
    QFETCH(QByteArray, record);
    QCOMPARE(EncodeKeychain({card, owner}), record);
}

// The F filler is not removed, so a card saved as "12AB" comes back as "12ABFFFFFFFF". Bytes
// missing from a short record count as 0xFF, which also means no owner.
void TestKeychains::decodeRecord_data()
{
    QTest::addColumn<QByteArray>("record");
    QTest::addColumn<QString>("card");
    QTest::addColumn<int>("owner");
    QTest::newRow("user 8") << Hex("00a1b2c3d4e507") << "00A1B2C3D4E5" << 7;
    QTest::newRow("user 1") << Hex("12ABFFFFFFFF00") << "12ABFFFFFFFF" << 0;
    QTest::newRow("owner 8 is none") << Hex("00000000000008") << "000000000000" << -1;
    QTest::newRow("owner 0x80 is none") << Hex("00000000000080") << "000000000000" << -1;
    QTest::newRow("short") << Hex("1234") << "1234FFFFFFFF" << -1;
}

// Runs each record through DecodeKeychain and then through row 5 of a frame, so that the two paths
// cannot drift apart.
void TestKeychains::decodeRecord()
{
    QFETCH(QByteArray, record);
    QFETCH(QString, card);
    QFETCH(int, owner);
    const TKeychain keychain = DecodeKeychain(record);
    QCOMPARE(keychain.Card, card);
    QCOMPARE(keychain.Owner, owner);

    // The same through a row of the list, and back to the bytes it stands for.
    TAllKeychainsEditorFrame frame;
    QByteArray block(KeychainsSize, char(0xFF));
    // Row 5 starts at byte 35. The two-byte record replaces only bytes 35 and 36, and the 0xFF
    // already there stands for the rest.
    block.replace(KeychainRecordSize * 5, record.size(), record);
    frame.DecodeKeychains(block);
    QCOMPARE(Card(frame, 5)->text(), card);
    QCOMPARE(User(frame, 5)->currentIndex(), owner);
    // Not compared with the input record: an owner byte of 08 or 80 reads as none and is written
    // back as FF.
    QCOMPARE(Record(frame, 5), EncodeKeychain({card, owner}));
}

// Erased memory appears as a code of twelve F with no owner, not as an empty box, and must encode
// back to the same bytes.
void TestKeychains::blankMemory()
{
    TAllKeychainsEditorFrame frame;
    frame.DecodeKeychains(QByteArray(KeychainsSize, char(0xFF)));
    for (int i = 0; i < KeychainCount; ++i) {
        QCOMPARE(Card(frame, i)->text(), QStringLiteral("FFFFFFFFFFFF"));
        QCOMPARE(User(frame, i)->currentIndex(), -1);
    }
    QCOMPARE(frame.EncodeKeychains(), QByteArray(KeychainsSize, char(0xFF)));

    // A block cut short reads the missing keychains as blank.
    frame.DecodeKeychains(Hex("11223344556602"));
    // The input is a single record, so row 0 is filled and the later rows must read as blank.
    QCOMPARE(Card(frame, 0)->text(), QStringLiteral("112233445566"));
    QCOMPARE(User(frame, 0)->currentIndex(), 2);
    QCOMPARE(Card(frame, 1)->text(), QStringLiteral("FFFFFFFFFFFF"));
    QCOMPARE(User(frame, 11)->currentIndex(), -1);
}

// A new list encodes to the same bytes as erased memory, and asking for a row past the end gives
// null, not a crash.
void TestKeychains::newRows()
{
    TAllKeychainsEditorFrame frame;
    QCOMPARE(frame.EncodeKeychains(), QByteArray(KeychainsSize, char(0xFF)));
    QVERIFY(!frame.KeychainEditor(KeychainCount));
    for (int i = 0; i < KeychainCount; ++i) {
        QComboBox* user = User(frame, i);
        QCOMPARE(user->count(), 8);
        // Until SetUserName is called an item is the bare number, one more than its index.
        QCOMPARE(user->itemText(0), QStringLiteral("1"));
        QCOMPARE(user->itemText(7), QStringLiteral("8"));
        QVERIFY(!user->isEditable());
    }
}

// The list has no entry for "none", so the clear button is the way back to index -1; the test
// follows that through the caption, the record and the project.
void TestKeychains::ownerClearedToNone()
{
    TAllKeychainsEditorFrame frame;
    frame.SetUserName(1, QStringLiteral("Склад"));
    User(frame, 3)->setCurrentIndex(1);
    QCOMPARE(frame.KeychainEditor(3)->OwnerText(), QStringLiteral("2. Склад"));
    auto* clear = frame.KeychainEditor(3)->findChild<QToolButton*>(QStringLiteral("btClearUser"));
    QVERIFY(clear);
    clear->click();
    QCOMPARE(User(frame, 3)->currentIndex(), -1);
    QCOMPARE(frame.KeychainEditor(3)->OwnerText(), QString());
    QCOMPARE(uint8_t(Record(frame, 3)[6]), uint8_t(0xFF));
    IniFile ini{QString()};
    frame.SaveToProject(ini);
    // The default of 99 tells a stored -1 apart from a key that was not written.
    QCOMPARE(ini.ReadInteger(KeychainSection(3), QStringLiteral("User"), 99), -1);
}

// Typed and left, or enrolled: the main window hears of it for its duplicate check; a box left
// unchanged is not reported.
void TestKeychains::cardChangeReported()
{
    TAllKeychainsEditorFrame frame;
    QList<int> reported;
    connect(&frame, &TAllKeychainsEditorFrame::OnCardChanged, this, [&](int index) { reported << index; });
    QLineEdit* card = Card(frame, 5);
    card->setText(QStringLiteral("12"));
    // setText resets the modified flag, so it has to be set afterwards for the text to count as
    // typed.
    card->setModified(true);
    // The event is sent straight to the box, which spares the test a shown and active window.
    QFocusEvent leave(QEvent::FocusOut, Qt::TabFocusReason);
    QCoreApplication::sendEvent(card, &leave);
    // The second leave finds nothing new, so row 5 must appear once in the list.
    QCoreApplication::sendEvent(card, &leave);
    QCOMPARE(reported, QList<int>{5});
    frame.SetCardEnroller([] { return std::optional<QByteArray>(QByteArray::fromHex("0011223344AA")); });
    // Enrolling reports the change at once, without the box gaining or losing focus.
    frame.KeychainEditor(7)->findChild<QToolButton*>(QStringLiteral("btEnrollCard"))->click();
    QCOMPARE(reported, (QList<int>{5, 7}));
}

// Changing an item's text must keep the chosen index in each row, as the record stores the index
// and not the name.
void TestKeychains::renameKeepsSelections()
{
    TAllKeychainsEditorFrame frame;
    User(frame, 0)->setCurrentIndex(1);
    User(frame, 4)->setCurrentIndex(2);
    frame.SetUserName(1, QStringLiteral("Склад"));
    // An empty name still gives "3. " with the dot, unlike a user who was never named and shows as
    // the bare number.
    frame.SetUserName(2, QString());
    frame.SetUserName(8, QStringLiteral("nobody")); // no such user: nothing changes
    for (int i = 0; i < KeychainCount; ++i) {
        QComboBox* user = User(frame, i);
        QCOMPARE(user->count(), 8);
        QCOMPARE(user->itemText(0), QStringLiteral("1"));
        QCOMPARE(user->itemText(1), QStringLiteral("2. Склад"));
        QCOMPARE(user->itemText(2), QStringLiteral("3. "));
        // Only rows 0 and 4 were given an owner; the others must not pick one up from the
        // renaming.
        QCOMPARE(user->currentIndex(), i == 0 ? 1 : i == 4 ? 2 : -1);
    }
    QCOMPARE(uint8_t(Record(frame, 0)[6]), uint8_t(1));
    QCOMPARE(uint8_t(Record(frame, 4)[6]), uint8_t(2));
    QCOMPARE(uint8_t(Record(frame, 3)[6]), uint8_t(0xFF));
}

void TestKeychains::cardBoxFilterAndLeave()
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* frame = new TAllKeychainsEditorFrame(&window);
    layout->addWidget(frame);
    window.show();
    // Qt delivers focus changes only within an active window, and the padding on leaving depends
    // on them.
    QVERIFY(QTest::qWaitForWindowActive(&window));

    QLineEdit* card = Card(*frame, 0);
    card->setFocus(Qt::TabFocusReason);
    QTest::keyClicks(card, QStringLiteral("1g2-ab"));
    // Characters that are not hex digits are dropped as they are typed, and the case is kept; the
    // record is the same for both cases.
    QCOMPARE(card->text(), QStringLiteral("12ab"));
    // Still being typed: encoded as leaving will make it.
    QCOMPARE(Record(*frame, 0), Hex("0000000012ABFF"));
    // Moving to the next box makes the first one lose focus, which writes the zero padding into
    // its text.
    Card(*frame, 1)->setFocus(Qt::TabFocusReason);
    QCOMPARE(card->text(), QStringLiteral("00000000"
                                          "12ab"));

    // Pasted text is cleaned before it is cut to 12 digits.
    card->setText(QStringLiteral("11-22-33-44-55-66-77"));
    // The pasted text has 14 digits in 20 characters. Cut to 12 characters first, it would keep
    // only 11223344.
    QCOMPARE(card->text(), QStringLiteral("112233445566"));

    // Entered and left without typing: the empty box becomes twelve zeros.
    QCOMPARE(Record(*frame, 1), Hex("FFFFFFFFFFFFFF"));
    Card(*frame, 2)->setFocus(Qt::TabFocusReason);
    QCOMPARE(Card(*frame, 1)->text(), QStringLiteral("000000000000"));
    QCOMPARE(Record(*frame, 1), Hex("000000000000FF"));
}

void TestKeychains::enrolButton()
{
    TAllKeychainsEditorFrame frame;
    std::optional<QByteArray> answer = Hex("0A1B2C3D4E5F");
    // The lambda holds answer by reference, so resetting it later changes what the next click
    // receives.
    frame.SetCardEnroller([&answer] { return answer; });
    auto* button = Control<QToolButton>(frame, 3, "btEnrollCard");
    Card(frame, 3)->setText(QStringLiteral("123"));
    button->click();
    QCOMPARE(Card(frame, 3)->text(), QStringLiteral("0A1B2C3D4E5F"));
    answer.reset(); // cancelled
    button->click();
    QCOMPARE(Card(frame, 3)->text(), QStringLiteral("0A1B2C3D4E5F"));
}

// Row 0 gets only a card and the last named section only an owner, so each key is also seen with
// its empty value.
void TestKeychains::projectKeys()
{
    TAllKeychainsEditorFrame frame;
    Card(frame, 0)->setText(QStringLiteral("ABC"));
    User(frame, 11)->setCurrentIndex(7);
    QTemporaryDir dir;
    IniFile ini(dir.filePath(QStringLiteral("p.nlt")));
    frame.SaveToProject(ini);
    QStringList sections;
    for (int i = 1; i <= KeychainCount; ++i)
        sections.append(QStringLiteral("Keychain%1").arg(i));
    QCOMPARE(ini.ReadSections(), sections);
    // Both keys are written for each keychain, User before Card, even when nothing was entered.
    for (const QString& section : sections)
        QCOMPARE(ini.ReadSectionKeys(section), (QStringList{"User", "Card"}));
    QCOMPARE(ini.ReadInteger(QStringLiteral("Keychain1"), QStringLiteral("User"), 0), -1);
    QCOMPARE(ini.ReadString(QStringLiteral("Keychain1"), QStringLiteral("Card"), QString()),
             QStringLiteral("ABC"));
    QCOMPARE(ini.ReadInteger(QStringLiteral("Keychain12"), QStringLiteral("User"), 0), 7);
    // The "?" default shows that the empty Card value is really in the file and not just missing.
    QCOMPARE(ini.ReadString(QStringLiteral("Keychain12"), QStringLiteral("Card"), "?"), QString());
}

void TestKeychains::projectRoundTrip()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("p.nlt"));
    QByteArray block;
    {
        TAllKeychainsEditorFrame source;
        for (int i = 0; i < KeychainCount; ++i) {
            // Rows 0, 3, 6 and so on stay empty; the others get the row number in six digits and
            // an A, so row 10 holds "000010A". The odd length shows that the text is saved without
            // padding.
            Card(source, i)->setText(i % 3 == 0 ? QString()
                                                : QStringLiteral("%1A").arg(i, 6, 10, QChar('0')));
            // Rows 0 to 8 take owners -1 to 7, then the cycle starts again, so "none" and all
            // eight users are covered.
            User(source, i)->setCurrentIndex(i % 9 - 1);
        }
        block = source.EncodeKeychains();
        IniFile ini(file);
        source.SaveToProject(ini);
        ini.UpdateFile();
    }
    const IniFile ini(file);
    TAllKeychainsEditorFrame target;
    // Names are not part of the keychain sections; one set before loading must survive it and
    // appear beside the loaded owner.
    target.SetUserName(0, QStringLiteral("Иван"));
    target.LoadFromProject(ini);
    QCOMPARE(target.EncodeKeychains(), block);
    QCOMPARE(Card(target, 1)->text(), QStringLiteral("000001A"));
    QCOMPARE(User(target, 1)->currentIndex(), 0);
    QCOMPARE(User(target, 1)->currentText(), QStringLiteral("1. Иван"));
    QCOMPARE(User(target, 0)->currentIndex(), -1);
}

// Feeds in values that the frame would not save itself: an owner past the last user, a word for a
// number, a code with foreign characters, one that is too long, and missing keys.
void TestKeychains::projectLoadOddValues()
{
    QTemporaryDir dir;
    IniFile ini(dir.filePath(QStringLiteral("odd.nlt")));
    ini.WriteInteger(QStringLiteral("Keychain1"), QStringLiteral("User"), 8);
    ini.WriteString(QStringLiteral("Keychain1"), QStringLiteral("Card"), QStringLiteral("12 zz 34"));
    ini.WriteString(QStringLiteral("Keychain2"), QStringLiteral("User"), QStringLiteral("two"));
    ini.WriteString(QStringLiteral("Keychain2"), QStringLiteral("Card"), QStringLiteral("1234567890ABCDEF"));
    ini.WriteInteger(QStringLiteral("Keychain3"), QStringLiteral("User"), 3);

    TAllKeychainsEditorFrame frame;
    // Each row starts with a code and an owner, so the empty results below prove that loading
    // clears old values.
    for (int i = 0; i < KeychainCount; ++i) {
        Card(frame, i)->setText(QStringLiteral("FFFF"));
        User(frame, i)->setCurrentIndex(5);
    }
    frame.LoadFromProject(ini);
    QCOMPARE(Card(frame, 0)->text(), QStringLiteral("1234")); // filtered, no zero prefix
    QCOMPARE(User(frame, 0)->currentIndex(), -1);
    QCOMPARE(Card(frame, 1)->text(), QStringLiteral("1234567890AB"));
    QCOMPARE(User(frame, 1)->currentIndex(), -1);
    QCOMPARE(Card(frame, 2)->text(), QString());
    // The two keys are independent: Keychain3 has no Card, yet its owner is still taken.
    QCOMPARE(User(frame, 2)->currentIndex(), 3);
    QCOMPARE(Card(frame, 3)->text(), QString()); // a missing section is an empty keychain
    QCOMPARE(User(frame, 3)->currentIndex(), -1);
}

// This defines main, so each of these test files has to be built into a program of its own.
QTEST_MAIN(TestKeychains)
#include "tst_keychains.moc"
