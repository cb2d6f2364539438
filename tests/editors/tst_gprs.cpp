/*
 * Drives the GPRS settings frame through its widgets and checks what comes out on three sides: two
 * bits of a flags word, a 320-byte block, and the keys of a project file. The block is checked
 * against the codec functions too, so a layout error shows up apart from a widget error. Controls
 * are looked up by object name and captions by buddy, which makes both part of what the frame must
 * keep. The framework calls init before each test function and each data row, so a test starts
 * from a new frame with both switches off and sets the flags it needs before typing.
 */
#include "EditorTestSupport.h"
#include "editors/GprsSettingsUnit.h"

#include "common/IniFile.h"

#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <memory>

namespace {
// Used for saving and loading in these tests; projectDefaults also writes the same name by hand as
// [GPRS], so the two must stay equal.
const QString Section = QStringLiteral("GPRS");

// Stops the whole run through qFatal when the control is absent. QVERIFY cannot be used here,
// because it leaves with a plain return and this helper has to return a pointer.
template <class T> T* Child(const QWidget* frame, const char* name)
{
    // The search is recursive, so the control may sit inside nested panels or group boxes.
    T* child = frame->findChild<T*>(QString::fromLatin1(name));
    if (!child)
        qFatal("no control %s", name);
    return child;
}

QLineEdit* Edit(const QWidget* frame, const char* name)
{
    return Child<QLineEdit>(frame, name);
}

QCheckBox* Box(const QWidget* frame, const char* name)
{
    return Child<QCheckBox>(frame, name);
}

// Finds the label through its buddy link, so a caption needs setBuddy on its edit even when it
// already stands beside it. The qFatal at the end never returns, which is why no value follows it.
QLabel* CaptionOf(const QWidget* frame, const QWidget* control)
{
    for (QLabel* label : frame->findChildren<QLabel*>())
        if (label->buddy() == control)
            return label;
    qFatal("no caption for %s", qPrintable(control->objectName()));
}

// The frame in a shown window, with a second page to switch to as a tab would.
struct TWindow
{
    QWidget Window;
    // Owned by Window as its child widget and deleted with it; this pointer must not be deleted
    // separately.
    TGprsSettingsFrame* Frame;

    TWindow()
    {
        auto* layout = new QVBoxLayout(&Window);
        Frame = new TGprsSettingsFrame(&Window);
        layout->addWidget(Frame);
        // Key focus, mouse clicks and the geometry checks need a window that is shown and laid
        // out.
        Window.show();
    }
};

// The arguments go APN, login, password, server, while the block stores server, login, password,
// APN. Works on disabled edits as well, since setText does not depend on the enabled state.
void Fill(const QWidget* frame, const QString& apn, const QString& login, const QString& password,
          const QString& server)
{
    Edit(frame, "edGprsApn")->setText(apn);
    Edit(frame, "edLogin")->setText(login);
    Edit(frame, "edPassword")->setText(password);
    Edit(frame, "edEventServer")->setText(server);
}
} // namespace

class TestGprs : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void controlsAtStart();
    void gprsBits_data();
    void gprsBits();
    void otherFlagsIgnored();
    void enablingRules_data();
    void enablingRules();
    void disabledTextsStillSent();
    void lengthLimit();
    void blockLayout();
    void gapsNotRead();
    void blankMemory();
    void codePageOnly();
    void passwordHiddenByDefault();
    void passwordRevealed();
    void passwordHiddenAgain();
    void projectRoundTrip();
    void projectValuesKeptExactly_data();
    void projectValuesKeptExactly();
    void projectDefaults();
    void projectLongTextCut();

private:
    // Replaced by init before each run. The last window goes with the test object, which
    // QTEST_MAIN destroys before the application object, as widgets require.
    std::unique_ptr<TWindow> W;
};

void TestGprs::init()
{
    // The new window is built before the assignment destroys the old one, so pointers taken from W
    // in an earlier test are dead from here on.
    W = std::make_unique<TWindow>();
    // A failure here makes the framework skip the test function, so the tests need no check of
    // their own that the window is up.
    QVERIFY(QTest::qWaitForWindowExposed(&W->Window));
}

// Pins the state of an untouched frame: both switches off, and therefore the four edits and their
// captions disabled.
void TestGprs::controlsAtStart()
{
    const struct
    {
        const char* Name;
        const char* Caption;
    } edits[] = {{"edGprsApn", "GPRS APN"},
                 {"edLogin", "Логин"},
                 {"edPassword", "Пароль"},
                 {"edEventServer", "Сервер событий"}};
    for (const auto& e : edits) {
        QLineEdit* edit = Edit(W->Frame, e.Name);
        // A field takes 32 bytes in the block, one for the length and 31 for text; one character
        // is one byte in the code page.
        QCOMPARE(edit->maxLength(), 31);
        QVERIFY(edit->text().isEmpty());
        QVERIFY(!edit->isEnabled());
        QLabel* caption = CaptionOf(W->Frame, edit);
        QCOMPARE(caption->text(), QString::fromUtf8(e.Caption));
        QVERIFY(!caption->isEnabled());
    }
    QCOMPARE(Box(W->Frame, "cbGPRSEnabled")->text(), QStringLiteral("Включить GPRS"));
    QCOMPARE(Box(W->Frame, "cbEventServerEnabled")->text(),
             QStringLiteral("Включить отправку событий на сервер"));
    QVERIFY(!Box(W->Frame, "cbGPRSEnabled")->isChecked());
    QVERIFY(!Box(W->Frame, "cbEventServerEnabled")->isChecked());
    QCOMPARE(W->Frame->GetGprsBits(), uint16_t(0));
}

// GPRS is bit 9 (0x200) and event sending is bit 10 (0x400), so both together give 0x600.
void TestGprs::gprsBits_data()
{
    QTest::addColumn<bool>("gprs");
    QTest::addColumn<bool>("events");
    QTest::addColumn<int>("bits");
    QTest::newRow("none") << false << false << 0x000;
    QTest::newRow("gprs only") << true << false << 0x200;
    QTest::newRow("events only") << false << true << 0x400;
    QTest::newRow("both") << true << true << 0x600;
}

// Checks both directions for each row: boxes to word on the shown frame, then word to boxes on a
// second frame that was never shown.
void TestGprs::gprsBits()
{
    QFETCH(bool, gprs);
    QFETCH(bool, events);
    QFETCH(int, bits);
    Box(W->Frame, "cbGPRSEnabled")->setChecked(gprs);
    Box(W->Frame, "cbEventServerEnabled")->setChecked(events);
    QCOMPARE(W->Frame->GetGprsBits(), uint16_t(bits));

    // The download direction: the word with every other central flag set still gives the same boxes.
    TGprsSettingsFrame fresh;
    // 0xF9FF is the 16-bit complement of 0x0600. For "gprs only" the word is 0x0200 | 0xF9FF =
    // 0xFBFF: bit 9 set, bit 10 clear, and GetGprsBits must still return just 0x0200.
    fresh.SetGprsBits(uint16_t(bits | 0xF9FF));
    QCOMPARE(Box(&fresh, "cbGPRSEnabled")->isChecked(), gprs);
    QCOMPARE(Box(&fresh, "cbEventServerEnabled")->isChecked(), events);
    QCOMPARE(fresh.GetGprsBits(), uint16_t(bits));
    // Setting the bits from code must run the same enabling rules as a click.
    QCOMPARE(Edit(&fresh, "edGprsApn")->isEnabled(), gprs);
    QCOMPARE(Edit(&fresh, "edEventServer")->isEnabled(), events);
}

// Both boxes are switched on first, so the second word has to clear them; on a new frame the test
// would pass even if the call did nothing.
void TestGprs::otherFlagsIgnored()
{
    W->Frame->SetGprsBits(0x0600);
    W->Frame->SetGprsBits(0xF9FF); // bits 9 and 10 clear, every other bit set
    QCOMPARE(W->Frame->GetGprsBits(), uint16_t(0));
    QVERIFY(!Box(W->Frame, "cbGPRSEnabled")->isChecked());
    QVERIFY(!Box(W->Frame, "cbEventServerEnabled")->isChecked());
}

void TestGprs::enablingRules_data()
{
    QTest::addColumn<bool>("gprs");
    QTest::addColumn<bool>("events");
    QTest::newRow("none") << false << false;
    QTest::newRow("gprs only") << true << false;
    QTest::newRow("events only") << false << true;
    QTest::newRow("both") << true << true;
}

// Checks that each switch governs its own controls only: GPRS the APN, login, password and reveal
// box, event sending the server address.
void TestGprs::enablingRules()
{
    QFETCH(bool, gprs);
    QFETCH(bool, events);
    // Clicked by the user, starting from the opposite state, so that each box really changes.
    QCheckBox* gprsBox = Box(W->Frame, "cbGPRSEnabled");
    QCheckBox* eventsBox = Box(W->Frame, "cbEventServerEnabled");
    // For "gprs only" the boxes start as off and on, and the two clicks turn them into on and off.
    gprsBox->setChecked(!gprs);
    eventsBox->setChecked(!events);
    // The click is aimed at the tick mark near the left edge. The default position is the widget's
    // centre, which in a box stretched by the layout can lie beyond its text, where a click does
    // not toggle it.
    QTest::mouseClick(gprsBox, Qt::LeftButton, {}, QPoint(4, gprsBox->height() / 2));
    QTest::mouseClick(eventsBox, Qt::LeftButton, {}, QPoint(4, eventsBox->height() / 2));
    QCOMPARE(gprsBox->isChecked(), gprs);
    QCOMPARE(eventsBox->isChecked(), events);

    for (const char* name : {"edGprsApn", "edLogin", "edPassword"}) {
        QCOMPARE(Edit(W->Frame, name)->isEnabled(), gprs);
        QCOMPARE(CaptionOf(W->Frame, Edit(W->Frame, name))->isEnabled(), gprs);
    }
    QCOMPARE(Box(W->Frame, "cbShowPassword")->isEnabled(), gprs);
    QLineEdit* server = Edit(W->Frame, "edEventServer");
    QCOMPARE(server->isEnabled(), events);
    QCOMPARE(CaptionOf(W->Frame, server)->isEnabled(), events);
}

// Switching a feature off greys its edits but must not empty them, or the block sent to the
// controller would lose the stored texts.
void TestGprs::disabledTextsStillSent()
{
    W->Frame->SetGprsBits(0x0600);
    Fill(W->Frame, QStringLiteral("internet"), QStringLiteral("user"), QStringLiteral("secret"),
         QStringLiteral("10.0.0.1:5000"));
    // Taken while both switches are on, then compared with the block after both are off: the flags
    // travel in the separate word and leave no trace in these 320 bytes.
    const QByteArray enabled = W->Frame->GetGprsBlock();
    W->Frame->SetGprsBits(0);
    QVERIFY(!Edit(W->Frame, "edGprsApn")->isEnabled());
    QCOMPARE(Edit(W->Frame, "edPassword")->text(), QStringLiteral("secret"));
    QCOMPARE(W->Frame->GetGprsBlock(), enabled);
    QCOMPARE(DecodeGprsBlock(enabled).Apn, QStringLiteral("internet"));
}

// Checks the 31-character limit twice: in the edits, where extra keys are refused, and in
// EncodeGprsBlock, which gets texts that never passed through an edit.
void TestGprs::lengthLimit()
{
    // A disabled edit takes no key presses, so both switches must be on before typing.
    W->Frame->SetGprsBits(0x0600);
    const QString typed = QString(35, u'a');
    for (const char* name : {"edGprsApn", "edLogin", "edPassword", "edEventServer"}) {
        QLineEdit* edit = Edit(W->Frame, name);
        edit->setFocus();
        QTest::keyClicks(edit, typed);
        QCOMPARE(edit->text(), QString(31, u'a'));
    }
    const QByteArray block = W->Frame->GetGprsBlock();
    // Start of the server, login, password and APN fields. Each begins with its length byte, and
    // the text follows from offset + 1.
    for (int offset : {0, 32, 64, 160}) {
        QCOMPARE(uint8_t(block[offset]), uint8_t(31));
        QCOMPARE(block.mid(offset + 1, 31), QByteArray(31, 'a'));
    }

    // The codec alone cuts as well.
    TGprsSettings settings;
    // The structure itself sets no limit: it holds all 40 characters, and the encoder writes 31 of
    // them with a length byte of 31.
    settings.Apn = QString(40, u'x');
    const QByteArray cut = EncodeGprsBlock(settings);
    QCOMPARE(uint8_t(cut[160]), uint8_t(31));
    QCOMPARE(cut.mid(161, 31), QByteArray(31, 'x'));
    QCOMPARE(cut[192], char(0)); // the gap after it is not overwritten
}

// Fixes the byte layout against a block built by hand, then sends the same bytes through the frame
// and expects them back unchanged.
void TestGprs::blockLayout()
{
    TGprsSettings settings;
    settings.EventServer = QStringLiteral("srv");
    settings.Login = QStringLiteral("lg");
    settings.Password = QStringLiteral("пароль"); // Windows-1251 bytes
    settings.Apn = QStringLiteral("internet.mts.ru");
    const QByteArray block = EncodeGprsBlock(settings);
    QCOMPARE(block.size(), 320);

    // Starts as zeros, so whatever put does not touch, that is the two gaps, is expected as 0x00,
    // unlike the 0xFF filler inside a field.
    QByteArray expected(320, '\0');
    // Builds one field: length byte, text, then 0xFF up to 32 bytes. "srv" gives 03 73 72 76 and
    // 28 bytes of 0xFF. Both replace calls swap equal lengths, so the field stays 32 bytes and the
    // block 320.
    auto put = [&expected](int offset, const QByteArray& text) {
        QByteArray field(32, char(0xFF));
        field[0] = char(text.size());
        field.replace(1, text.size(), text);
        expected.replace(offset, 32, field);
    };
    put(0, "srv");
    put(32, "lg");
    // Given as bytes because the six Cyrillic letters must take six bytes here; a plain literal in
    // UTF-8 would take twelve.
    put(64, QByteArray::fromHex("EFE0F0EEEBFC"));
    put(160, "internet.mts.ru");
    QCOMPARE(block, expected);
    // Already covered by the full comparison, but a failure here names the gap: 96 + 64 = 160,
    // where the APN begins, and 192 + 128 = 320, the end of the block.
    QCOMPARE(block.mid(96, 64), QByteArray(64, '\0'));
    QCOMPARE(block.mid(192, 128), QByteArray(128, '\0'));

    // Both switches are off at this point, so this also shows that texts are loaded into disabled
    // edits.
    W->Frame->SetGprsBlock(block);
    QCOMPARE(Edit(W->Frame, "edEventServer")->text(), settings.EventServer);
    QCOMPARE(Edit(W->Frame, "edLogin")->text(), settings.Login);
    QCOMPARE(Edit(W->Frame, "edPassword")->text(), settings.Password);
    QCOMPARE(Edit(W->Frame, "edGprsApn")->text(), settings.Apn);
    QCOMPARE(W->Frame->GetGprsBlock(), block);
}

// The frame keeps no copy of the block it received: the output is built from the four texts alone,
// so a read followed by a write clears the gaps.
void TestGprs::gapsNotRead()
{
    TGprsSettings settings;
    settings.Login = QStringLiteral("user");
    settings.Apn = QStringLiteral("apn");
    QByteArray block = EncodeGprsBlock(settings);
    // Whatever the controller keeps in the gaps is not taken and goes back as 0x00.
    block.replace(96, 64, QByteArray(64, char(0x5A)));
    // The two gaps get different patterns, neither of them 0x00 or 0xFF, so a byte carried over
    // cannot pass for normal filler.
    block.replace(192, 128, QByteArray(128, char(0xA5)));
    W->Frame->SetGprsBlock(block);
    QCOMPARE(Edit(W->Frame, "edLogin")->text(), QStringLiteral("user"));
    QCOMPARE(Edit(W->Frame, "edGprsApn")->text(), QStringLiteral("apn"));
    QCOMPARE(W->Frame->GetGprsBlock(), EncodeGprsBlock(settings));
}

// An erased field has 0xFF as its length byte, which is more than the 31 text bytes it can hold,
// and must read as empty rather than as 31 characters of 0xFF.
void TestGprs::blankMemory()
{
    // All 0xFF, and a block that arrived short, which reads as blank memory after its end.
    for (const QByteArray& block : {QByteArray(320, char(0xFF)), QByteArray()}) {
        W->Frame->SetGprsBlock(block);
        for (const char* name : {"edGprsApn", "edLogin", "edPassword", "edEventServer"})
            QCOMPARE(Edit(W->Frame, name)->text(), QString());
        // The result is not the input: each field now begins with length 0 instead of 0xFF, and
        // the gaps turn from 0xFF into 0x00.
        const QByteArray back = W->Frame->GetGprsBlock();
        // Erased memory holds no text: sent back as empty fields.
        for (int offset : {0, 32, 64, 160})
            QCOMPARE(back.mid(offset, 32), char(0) + QByteArray(31, char(0xFF)));
        QCOMPARE(back.mid(96, 64), QByteArray(64, '\0'));
        QCOMPARE(back.mid(192, 128), QByteArray(128, '\0'));
    }
    // Blank memory in the flags word: both on.
    W->Frame->SetGprsBits(0xFFFF);
    // Of 0xFFFF only bits 9 and 10 belong to this frame, so 0x0600 comes back.
    QCOMPARE(W->Frame->GetGprsBits(), uint16_t(0x0600));
}

// Checks the character filter for text set from code and for typed text. Dropping a character
// early keeps the text on screen equal to the one stored in the block.
void TestGprs::codePageOnly()
{
    W->Frame->SetGprsBits(0x0600);
    QLineEdit* login = Edit(W->Frame, "edLogin");
    // A character the controller cannot store is dropped at once instead of being sent as "?".
    login->setText(QStringLiteral("ab") + QString::fromUtf8("\xF0\x9F\x98\x80") + QStringLiteral("cd€Ж"));
    // The emoji is two UTF-16 units, and both must go; half a pair left behind would still be an
    // unstorable character.
    QCOMPARE(login->text(), QStringLiteral("abcd€Ж"));
    // Login begins at offset 32: length 06, then 61 62 63 64 for "abcd", 88 for the euro sign, C6
    // for the Cyrillic letter, and FF as the first filler byte.
    QCOMPARE(W->Frame->GetGprsBlock().mid(32, 8), QByteArray::fromHex("0661626364") + "\x88\xC6\xFF");

    login->setFocus();
    login->setCursorPosition(2);
    const QString cjk = QString::fromUtf8("\xE4\xB8\xAD"); // typed through an input method
    // Sent as a raw key event that carries its own text, because keyClicks handles Latin-1
    // characters only.
    QTest::sendKeyEvent(QTest::Press, login, Qt::Key_unknown, cjk, Qt::NoModifier);
    QTest::sendKeyEvent(QTest::Release, login, Qt::Key_unknown, cjk, Qt::NoModifier);
    QCOMPARE(login->text(), QStringLiteral("abcd€Ж"));
    // The refused character must also leave the cursor alone; putting the old text back with
    // setText would move it to the end, position 6.
    QCOMPARE(login->cursorPosition(), 2);
}

// Checks that masking is a matter of display only: text() and the encoded block still carry the
// real password.
void TestGprs::passwordHiddenByDefault()
{
    W->Frame->SetGprsBits(0x0200);
    QLineEdit* password = Edit(W->Frame, "edPassword");
    QCheckBox* show = Box(W->Frame, "cbShowPassword");
    QCOMPARE(password->echoMode(), QLineEdit::Password);
    QVERIFY(!show->isChecked());
    password->setFocus();
    QTest::keyClicks(password, QStringLiteral("s3cret"));
    QVERIFY(!password->displayText().contains(QStringLiteral("s3cret")));
    // One mask character per typed character, so the length stays visible.
    QCOMPARE(password->displayText().size(), 6);
    // Hidden on screen only: the controller and the project get the text itself.
    QCOMPARE(DecodeGprsBlock(W->Frame->GetGprsBlock()).Password, QStringLiteral("s3cret"));
    // The reveal box stands on the password's line, to its right.
    QVERIFY(show->geometry().left() > password->geometry().right());
    // Together with the next check this asks for vertical overlap, not equal tops, since the two
    // widgets may differ in height.
    QVERIFY(show->geometry().top() < password->geometry().bottom());
    QVERIFY(show->geometry().bottom() > password->geometry().top());
}

// Clicks the reveal box twice, so that both the change to plain text and the way back to masking
// are covered.
void TestGprs::passwordRevealed()
{
    W->Frame->SetGprsBits(0x0200);
    QLineEdit* password = Edit(W->Frame, "edPassword");
    QCheckBox* show = Box(W->Frame, "cbShowPassword");
    password->setText(QStringLiteral("s3cret"));
    QTest::mouseClick(show, Qt::LeftButton, {}, QPoint(4, show->height() / 2));
    QVERIFY(show->isChecked());
    QCOMPARE(password->echoMode(), QLineEdit::Normal);
    QCOMPARE(password->displayText(), QStringLiteral("s3cret"));
    QTest::mouseClick(show, Qt::LeftButton, {}, QPoint(4, show->height() / 2));
    QVERIFY(!show->isChecked());
    QCOMPARE(password->echoMode(), QLineEdit::Password);
    QVERIFY(!password->displayText().contains(QStringLiteral("s3cret")));
}

// A revealed password must not stay revealed: switching GPRS off or hiding the frame unticks the
// box and masks the text again.
void TestGprs::passwordHiddenAgain()
{
    W->Frame->SetGprsBits(0x0200);
    QLineEdit* password = Edit(W->Frame, "edPassword");
    QCheckBox* show = Box(W->Frame, "cbShowPassword");

    // Switching GPRS off.
    show->setChecked(true);
    W->Frame->SetGprsBits(0);
    QCOMPARE(password->echoMode(), QLineEdit::Password);
    QVERIFY(!show->isChecked());
    QVERIFY(!show->isEnabled());
    // Switching GPRS back on must not bring the earlier reveal back.
    W->Frame->SetGprsBits(0x0200);
    QCOMPARE(password->echoMode(), QLineEdit::Password);

    // Leaving the tab.
    show->setChecked(true);
    // Hiding and showing the frame gives it the same events as changing to another tab and back.
    W->Frame->hide();
    W->Frame->show();
    QVERIFY(!show->isChecked());
    QCOMPARE(password->echoMode(), QLineEdit::Password);
}

// Saves one switch on and the other off, so that swapped flags would be noticed, then loads the
// file into a second frame and compares bits and block.
void TestGprs::projectRoundTrip()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString fileName = dir.filePath(QStringLiteral("p.nlt"));

    Box(W->Frame, "cbGPRSEnabled")->setChecked(true);
    Box(W->Frame, "cbEventServerEnabled")->setChecked(false);
    Fill(W->Frame, QStringLiteral("internet.beeline.ru"), QStringLiteral("beeline"),
         QStringLiteral("Пароль-1"), QStringLiteral("alarm.example.com:7000"));
    {
        IniFile ini(fileName);
        W->Frame->SaveToProject(ini, Section);
        ini.UpdateFile();
    }
    // The list comparison is strict about order as well as names, so moving a write in
    // SaveToProject fails here.
    QCOMPARE(SectionKeys(fileName, Section), (QStringList{"GprsEnabled", "EventServer", "Login", "Password",
                                                          "GprsApn", "EventServerEnabled"}));
    // The format keeps the password as plain text.
    const IniFile plain(fileName);
    QCOMPARE(plain.ReadString(Section, QStringLiteral("Password"), QString()), QStringLiteral("Пароль-1"));
    QCOMPARE(plain.ReadString(Section, QStringLiteral("GprsEnabled"), QString()), QStringLiteral("1"));
    QCOMPARE(plain.ReadString(Section, QStringLiteral("EventServerEnabled"), QString()), QStringLiteral("0"));

    TGprsSettingsFrame fresh;
    fresh.LoadFromProject(IniFile(fileName), Section);
    QCOMPARE(fresh.GetGprsBits(), W->Frame->GetGprsBits());
    QCOMPARE(fresh.GetGprsBlock(), W->Frame->GetGprsBlock());
    QVERIFY(Edit(&fresh, "edPassword")->isEnabled());
    // Event sending was saved as off, so the address must be loaded and yet stay disabled.
    QVERIFY(!Edit(&fresh, "edEventServer")->isEnabled());
    QCOMPARE(Edit(&fresh, "edEventServer")->text(), QStringLiteral("alarm.example.com:7000"));
    QCOMPARE(Edit(&fresh, "edPassword")->echoMode(), QLineEdit::Password);
}

// Values that an ini reader could easily change: blanks it might trim, quotes it might strip, and
// separators it might split at.
void TestGprs::projectValuesKeptExactly_data()
{
    QTest::addColumn<QString>("value");
    QTest::newRow("leading blank") << " pass";
    QTest::newRow("trailing blank") << "pass ";
    QTest::newRow("only blanks") << "   ";
    QTest::newRow("double quotes") << "\"pass\"";
    QTest::newRow("single quotes") << "'pass'";
    QTest::newRow("one quote") << "\"pass";
    QTest::newRow("equals and semicolon") << "a=b;c";
}

void TestGprs::projectValuesKeptExactly()
{
    QFETCH(QString, value);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString fileName = dir.filePath(QStringLiteral("p.nlt"));
    // The same value goes into all four edits, so one row covers each text key.
    Fill(W->Frame, value, value, value, value);
    {
        IniFile ini(fileName);
        W->Frame->SaveToProject(ini, Section);
        ini.UpdateFile();
    }
    const IniFile plain(fileName);
    // Read through IniFile directly, so a change made while saving cannot be hidden by an opposite
    // change while loading.
    QCOMPARE(plain.ReadString(Section, QStringLiteral("Password"), QString()), value);

    TGprsSettingsFrame fresh;
    fresh.LoadFromProject(IniFile(fileName), Section);
    for (const char* name : {"edGprsApn", "edLogin", "edPassword", "edEventServer"})
        QCOMPARE(Edit(&fresh, name)->text(), value);
}

// A key absent from the file must reset its control to the default, not leave what the previous
// project had there.
void TestGprs::projectDefaults()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString fileName = dir.filePath(QStringLiteral("p.nlt"));
    {
        QFile file(fileName);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Written by hand to leave out four of the six keys and to give a switch a value that is
        // not a number.
        file.write("[GPRS]\r\nLogin=only\r\nGprsEnabled=yes\r\n");
    }
    // Filled with other values first; on an empty frame the checks below would hold even if
    // loading touched nothing.
    W->Frame->SetGprsBits(0x0600);
    Fill(W->Frame, QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d"));
    W->Frame->LoadFromProject(IniFile(fileName), Section);
    QCOMPARE(W->Frame->GetGprsBits(), uint16_t(0)); // "yes" is no integer: the default
    QCOMPARE(Edit(W->Frame, "edLogin")->text(), QStringLiteral("only"));
    for (const char* name : {"edGprsApn", "edPassword", "edEventServer"}) {
        QVERIFY(Edit(W->Frame, name)->text().isEmpty());
        QVERIFY(!Edit(W->Frame, name)->isEnabled());
    }
}

void TestGprs::projectLongTextCut()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString fileName = dir.filePath(QStringLiteral("p.nlt"));
    {
        IniFile ini(fileName);
        // Written past the frame, whose edit could not hold 40 characters, to stand for a file
        // edited elsewhere.
        ini.WriteString(Section, QStringLiteral("GprsApn"), QString(40, u'n'));
        ini.WriteString(Section, QStringLiteral("GprsEnabled"), QStringLiteral("1"));
        ini.UpdateFile();
    }
    W->Frame->LoadFromProject(IniFile(fileName), Section);
    const QByteArray block = W->Frame->GetGprsBlock();
    QCOMPARE(uint8_t(block[160]), uint8_t(31));
    QCOMPARE(block.mid(161, 31), QByteArray(31, 'n'));
    QVERIFY(Edit(W->Frame, "edGprsApn")->isEnabled());
}

QTEST_MAIN(TestGprs)
#include "tst_gprs.moc"
