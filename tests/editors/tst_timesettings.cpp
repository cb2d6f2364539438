#include "EditorTestSupport.h"
#include "editors/TimeSettingsUnit.h"

#include "editors/BitmaskEditorUnit.h"
#include "common/IniFile.h"

#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <memory>

namespace {
// Used as the section name for saving and loading. The hand-written file in
// projectDefaultsAndFilters() repeats this exact spelling, so the two must change together.
const QString Section = QStringLiteral("Miscelaneous");

// Gives the shared window helper a short name for this frame. Elsewhere is the widget that takes
// the focus when a test needs to leave an edit.
struct TWindow : TFrameWindow<TTimeSettingsFrame>
{
};

} // namespace

class TestTimeSettings : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void controlsAndLimits_data();
    void controlsAndLimits();
    void editLimits();
    void editFilters_data();
    void editFilters();
    void filterKeepsCaret();
    void delaysBlock();
    void temperatureBytes_data();
    void temperatureBytes();
    void spinBytes();
    void emptySpinCountsAsMinimum();
    void paradoxSerial_data();
    void paradoxSerial();
    void minimalBalance();
    void smsCentreAndUssd();
    void engineerPasswordPaddedOnLeaving();
    void engineerPasswordWhileStillInEdit();
    void engineerPasswordFromDevice();
    void rejectedPasswordIsCheckedAgain();
    void satelModeClearsKeypadFlags();
    void eventControlFlags();
    void projectRoundTrip();
    void projectDefaultsAndFilters();

private:
    std::unique_ptr<TWindow> W;
};

// Waits for activation and not just exposure: without an active window, keyboard focus and the
// focus-out events behind the padding would not arrive reliably.
void TestTimeSettings::init()
{
    W = std::make_unique<TWindow>();
    QVERIFY(QTest::qWaitForWindowActive(&W->Window));
}

// One row per spin box, with an empty unit where no label should stand beside it. The byte-sized
// values use the full 0 to 255; temperatures start at -126, which temperatureBytes() relies on for
// clamping.
void TestTimeSettings::controlsAndLimits_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("minimum");
    QTest::addColumn<int>("maximum");
    QTest::addColumn<QString>("unit");
    const QString sec = QStringLiteral("сек");
    QTest::newRow("seEnter1") << "seEnter1" << 0 << 255 << sec;
    QTest::newRow("seExit1") << "seExit1" << 0 << 255 << sec;
    QTest::newRow("seEnter2") << "seEnter2" << 0 << 255 << sec;
    QTest::newRow("seExit2") << "seExit2" << 0 << 255 << sec;
    QTest::newRow("seSirene") << "seSirene" << 0 << 255 << sec;
    QTest::newRow("seDelaySendingNoPower") << "seDelaySendingNoPower" << 0 << 255 << QStringLiteral("мин");
    QTest::newRow("seAlarmOverflowCount") << "seAlarmOverflowCount" << 0 << 255 << QString();
    QTest::newRow("seTemperature1") << "seTemperature1" << -126 << 127 << QStringLiteral("°C");
    QTest::newRow("seTemperature2") << "seTemperature2" << -126 << 127 << QStringLiteral("°C");
    QTest::newRow("seSmsLimit") << "seSmsLimit" << 0 << 255 << QString();
}

void TestTimeSettings::controlsAndLimits()
{
    QFETCH(QString, name);
    QFETCH(int, minimum);
    QFETCH(int, maximum);
    QFETCH(QString, unit);
    // The Latin-1 copy lives until the end of this statement, so the pointer is valid for the
    // whole call.
    QSpinBox* spin = W->Spin(name.toLatin1().constData());
    QCOMPARE(spin->minimum(), minimum);
    QCOMPARE(spin->maximum(), maximum);
    QCOMPARE(spin->value(), 0);
    QVERIFY(spin->isVisible());
    // The unit label stands to the right of its spin edit, on the same line.
    QString shownUnit;
    // Labels with a buddy are captions and are skipped. Of the rest, one matches if it starts
    // right of the spin box and overlaps it vertically. With no match shownUnit stays empty, which
    // is what the rows without a unit expect.
    for (QLabel* label : W->Frame->findChildren<QLabel*>()) {
        if (label->buddy() || !label->isVisible())
            continue;
        const QRect r = label->geometry();
        if (r.left() > spin->geometry().right() && r.top() < spin->geometry().bottom() &&
            r.bottom() > spin->geometry().top())
            shownUnit = label->text();
    }
    QCOMPARE(shownUnit, unit);
}

// The limits fit the encoded sizes: 6 password digits fill 3 bytes, 8 serial digits fill 4, and 11
// request characters leave one byte of a 12-byte block for the length. The phone number holds a
// plus and 20 digits.
void TestTimeSettings::editLimits()
{
    const struct
    {
        const char* Name;
        int MaxLength;
    } edits[] = {{"edPassword", 6},
                 {"edPhoneNumber", 21},
                 {"edBalanceRequest", 11},
                 {"edMinimalBalance", 6},
                 {"edParadoxKeyboardSerial", 8}};
    for (const auto& e : edits) {
        QLineEdit* edit = W->Edit(e.Name);
        QCOMPARE(edit->maxLength(), e.MaxLength);
        QVERIFY(edit->text().isEmpty());
    }
    QLineEdit* serial = W->Edit("edParadoxKeyboardSerial");
    QVERIFY(serial->isHidden());
    // The caption is found through its buddy link. It has to be hidden along with the edit, or it
    // would stand beside nothing.
    for (QLabel* label : W->Frame->findChildren<QLabel*>())
        if (label->buddy() == serial)
            QVERIFY(label->isHidden());
    QVERIFY(W->Frame->findChild<TBitmaskEditorFrame*>(QStringLiteral("CentralFlagsEditor")));
    QVERIFY(W->Frame->findChild<TBitmaskEditorFrame*>(QStringLiteral("EventControlFlagsEditor")));
}

// Text set at once and text typed key by key can end differently, so each row gives both results.
// The serial rows leave the typed result empty because that edit is hidden and the typing step is
// skipped.
void TestTimeSettings::editFilters_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("set");   // the text put in at once (pasted, loaded)
    QTest::addColumn<QString>("typed"); // the text typed key by key
    QTest::newRow("password digits") << "edPassword"
                                     << "1a2"
                                     << "12"
                                     << "12";
    QTest::newRow("sms centre spaces") << "edPhoneNumber"
                                       << " +7 (912) 345 "
                                       << "+7912345"
                                       << "+7912345";
    // Set at once, the plus follows a letter and is dropped. Typed, the letter has already been
    // refused when the plus arrives in an empty edit, so the plus is kept.
    QTest::newRow("sms centre letter first") << "edPhoneNumber"
                                             << "a+7"
                                             << "7"
                                             << "+7";
    QTest::newRow("sms centre double plus") << "edPhoneNumber"
                                            << "++7"
                                            << "+7"
                                            << "+7";
    // The input has 21 digits after the plus; the limit of 21 characters leaves room for 20 of
    // them.
    QTest::newRow("sms centre 20 digits") << "edPhoneNumber"
                                          << "+123456789012345678901"
                                          << "+12345678901234567890"
                                          << "+12345678901234567890";
    QTest::newRow("ussd") << "edBalanceRequest"
                          << "*1a0 0#"
                          << "*100#"
                          << "*100#";
    QTest::newRow("balance digits") << "edMinimalBalance"
                                    << "1x5"
                                    << "15"
                                    << "15";
    QTest::newRow("serial hex") << "edParadoxKeyboardSerial"
                                << "12xz34"
                                << "1234"
                                << "";
    QTest::newRow("serial limit") << "edParadoxKeyboardSerial"
                                  << "abcdef0123"
                                  << "abcdef01"
                                  << "";
}

// Runs the same input through setText and through real key events.
void TestTimeSettings::editFilters()
{
    QFETCH(QString, name);
    QFETCH(QString, input);
    QFETCH(QString, set);
    QFETCH(QString, typed);
    QLineEdit* edit = W->Edit(name.toLatin1().constData());
    edit->setText(input);
    QCOMPARE(edit->text(), set);
    if (edit->isVisible()) {
        edit->clear();
        edit->setFocus();
        QTest::keyClicks(edit, input);
        QCOMPARE(edit->text(), typed);
        // The caret must end after the last accepted character; a filter that rewrites the text
        // could leave it elsewhere.
        QCOMPARE(edit->cursorPosition(), typed.size());
    }
}

// Edits in the middle of the text, where a filter that resets the text would throw the caret to
// the end.
void TestTimeSettings::filterKeepsCaret()
{
    QLineEdit* password = W->Edit("edPassword");
    password->setFocus();
    QTest::keyClicks(password, QStringLiteral("1234"));
    password->setCursorPosition(2);
    QTest::keyClick(password, Qt::Key_A);
    QCOMPARE(password->text(), QStringLiteral("1234"));
    QCOMPARE(password->cursorPosition(), 2);
    // The accepted digit goes in at position 2, turning 1234 into 12934, and moves the caret by
    // one.
    QTest::keyClick(password, Qt::Key_9);
    QCOMPARE(password->text(), QStringLiteral("12934"));
    QCOMPARE(password->cursorPosition(), 3);
    // A rejected key still counts as typing: the padding is pending until the edit is left.
    password->clear();
    QTest::keyClicks(password, QStringLiteral("7x"));
    // The text is the single digit 7. Typing is pending, so it is read as 0007, two digits to a
    // byte, with FF filling the unused third byte.
    QCOMPARE(W->Frame->GetEngineerPassword(), Hex("0007FF"));
}

// The block puts each exit delay before its entry delay: 30, 20, 10, 5, 180 become 1E 14 0A 05 B4.
// Five different values make a swapped pair visible.
void TestTimeSettings::delaysBlock()
{
    W->Spin("seExit1")->setValue(30);
    W->Spin("seEnter1")->setValue(20);
    W->Spin("seExit2")->setValue(10);
    W->Spin("seEnter2")->setValue(5);
    W->Spin("seSirene")->setValue(180);
    QCOMPARE(W->Frame->GetDelays(), Hex("1E140A05B4"));

    TTimeSettingsFrame other;
    other.SetDelays(Hex("1E140A05B4"));
    QCOMPARE(other.GetDelays(), Hex("1E140A05B4"));
    QCOMPARE(other.findChild<QSpinBox*>(QStringLiteral("seEnter1"))->value(), 20);
    QCOMPARE(other.findChild<QSpinBox*>(QStringLiteral("seSirene"))->value(), 180);

    // A short block reads as blank memory.
    other.SetDelays(Hex("01"));
    // The one byte given sets the first exit delay to 1; the other four read as 0xFF, which is 255
    // and within the spin box range.
    QCOMPARE(other.GetDelays(), Hex("01FFFFFFFF"));
}

// Bytes are signed two's complement: 0xEC is 236 - 256 = -20. 0x80 and 0x81 mean -128 and -127,
// below the minimum, so they show as -126 and go back as 0x82, not as the byte received.
void TestTimeSettings::temperatureBytes_data()
{
    QTest::addColumn<int>("byte");
    QTest::addColumn<int>("shown");
    QTest::addColumn<int>("byteBack");
    QTest::newRow("-20") << 0xEC << -20 << 0xEC;
    QTest::newRow("60") << 0x3C << 60 << 0x3C;
    QTest::newRow("127") << 0x7F << 127 << 0x7F;
    QTest::newRow("-128 clamps") << 0x80 << -126 << 0x82;
    QTest::newRow("-127 clamps") << 0x81 << -126 << 0x82;
    QTest::newRow("-126") << 0x82 << -126 << 0x82;
    QTest::newRow("-1") << 0xFF << -1 << 0xFF;
}

// Feeds the same byte to both thresholds, so that a difference between the two conversions is
// caught.
void TestTimeSettings::temperatureBytes()
{
    QFETCH(int, byte);
    QFETCH(int, shown);
    QFETCH(int, byteBack);
    W->Frame->SetTemperature1(uint8_t(byte));
    W->Frame->SetTemperature2(uint8_t(byte));
    QCOMPARE(W->Spin("seTemperature1")->value(), shown);
    QCOMPARE(W->Spin("seTemperature2")->value(), shown);
    QCOMPARE(W->Frame->GetTemperature1(), uint8_t(byteBack));
    QCOMPARE(W->Frame->GetTemperature2(), uint8_t(byteBack));
}

// Starts from the controls for the temperatures and from the setters for the counters. The values
// 200 and 255 would come out wrong if a byte were treated as signed.
void TestTimeSettings::spinBytes()
{
    W->Spin("seTemperature1")->setValue(-20);
    W->Spin("seTemperature2")->setValue(60);
    QCOMPARE(W->Frame->GetTemperature1(), uint8_t(0xEC));
    QCOMPARE(W->Frame->GetTemperature2(), uint8_t(0x3C));

    W->Frame->SetAlarmOverflowCount(7);
    W->Frame->SetDelaySendingNoPower(200);
    W->Frame->SetSmsLimit(255);
    QCOMPARE(W->Spin("seAlarmOverflowCount")->value(), 7);
    QCOMPARE(W->Spin("seDelaySendingNoPower")->value(), 200);
    QCOMPARE(W->Frame->GetAlarmOverflowCount(), uint8_t(7));
    QCOMPARE(W->Frame->GetDelaySendingNoPower(), uint8_t(200));
    QCOMPARE(W->Frame->GetSmsLimit(), uint8_t(255));
}

// A spin box whose text is not a number must count as its minimum, not as the last valid value.
// That is 0 for the siren and -126 for the temperature, so the two cannot be confused.
void TestTimeSettings::emptySpinCountsAsMinimum()
{
    QSpinBox* sirene = W->Spin("seSirene");
    QSpinBox* temperature = W->Spin("seTemperature1");
    sirene->setValue(180);
    temperature->setValue(40);

    for (QSpinBox* spin : {sirene, temperature}) {
        spin->setFocus();
        spin->selectAll();
        QTest::keyClick(spin, Qt::Key_Backspace);
    }
    // Read while still in the edit, as a shortcut-started upload would.
    QCOMPARE(W->Frame->GetDelays().at(4), char(0));
    QCOMPARE(W->Frame->GetTemperature1(), uint8_t(0x82)); // -126

    // "-" alone is not a number either.
    QTest::keyClick(temperature, Qt::Key_Minus);
    QCOMPARE(W->Frame->GetTemperature1(), uint8_t(0x82));
    // Leaving the edit has to replace the lone minus with the minimum, in the value and in the
    // text shown.
    W->Elsewhere->setFocus();
    QCOMPARE(temperature->value(), -126);
    QCOMPARE(temperature->text(), QStringLiteral("-126"));

    sirene->setFocus();
    sirene->selectAll();
    QTest::keyClick(sirene, Qt::Key_Backspace);
    W->Elsewhere->setFocus();
    QCOMPARE(sirene->value(), 0);
    QCOMPARE(sirene->text(), QStringLiteral("0"));
}

// Text is padded on the left with zeros to eight hex digits, so 1a2B becomes the bytes 00 00 1A
// 2B. Decoding yields eight upper-case digits, so short or lower-case input does not come back as
// it was typed.
void TestTimeSettings::paradoxSerial_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("block");
    QTest::addColumn<QString>("decoded");
    QTest::newRow("empty") << "" << Hex("00000000") << "00000000";
    QTest::newRow("mixed case") << "1a2B" << Hex("00001A2B") << "00001A2B";
    QTest::newRow("full") << "DEADbeef" << Hex("DEADBEEF") << "DEADBEEF";
}

// Tests the plain conversion functions first and then the same data through the edit, which takes
// text by setText even though it is hidden.
void TestTimeSettings::paradoxSerial()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, block);
    QFETCH(QString, decoded);
    QCOMPARE(EncodeParadoxSerial(text), block);
    QCOMPARE(DecodeParadoxSerial(block), decoded);

    QLineEdit* edit = W->Edit("edParadoxKeyboardSerial");
    edit->setText(text);
    QCOMPARE(W->Frame->GetParadoxSerial(), block);
    W->Frame->SetParadoxSerial(block);
    QCOMPARE(edit->text(), decoded);
    // The shown text is now the padded form; reading it again must still yield the same four
    // bytes.
    QCOMPARE(W->Frame->GetParadoxSerial(), block);
}

// The value travels as six ASCII digits and not as a binary number. Blank memory, six 0xFF bytes,
// is shown and sent as 000000.
void TestTimeSettings::minimalBalance()
{
    QLineEdit* edit = W->Edit("edMinimalBalance");
    W->Frame->SetMinimalBalance(Hex("FFFFFFFFFFFF"));
    QCOMPARE(edit->text(), QStringLiteral("000000"));
    QCOMPARE(W->Frame->GetMinimalBalance(), QByteArray("000000"));

    W->Frame->SetMinimalBalance(QByteArray("001500"));
    QCOMPARE(edit->text(), QStringLiteral("001500"));

    edit->clear();
    // The letter is refused, leaving 15, and focus-out pads it to 000015.
    W->TypeAndLeave(edit, QStringLiteral("1x5"));
    QCOMPARE(edit->text(), QStringLiteral("000015"));
    QCOMPARE(W->Frame->GetMinimalBalance(), QByteArray("000015"));

    // Unpadded text (still being typed) is sent padded.
    edit->setFocus();
    edit->setText(QStringLiteral("7"));
    QCOMPARE(W->Frame->GetMinimalBalance(), QByteArray("000007"));
}

// Both values are sent in 12-byte blocks that start with a length byte and are filled up with
// 0xFF.
void TestTimeSettings::smsCentreAndUssd()
{
    QLineEdit* phone = W->Edit("edPhoneNumber");
    phone->setText(QStringLiteral(" +1 (234) 567-89-01 "));
    QCOMPARE(phone->text(), QStringLiteral("+12345678901"));
    // 07 counts the seven bytes that follow: the type 91 for an international number and six bytes
    // of digits. Each byte holds two digits swapped, so 12 is stored as 21. The eleventh digit has
    // no partner and is paired with F, giving F1.
    QCOMPARE(W->Frame->GetSmsCentre(), Hex("079121436587 09F1FFFFFFFF"));
    phone->clear();
    W->Frame->SetSmsCentre(Hex("079121436587 09F1FFFFFFFF"));
    QCOMPARE(phone->text(), QStringLiteral("+12345678901"));

    QLineEdit* ussd = W->Edit("edBalanceRequest");
    W->TypeAndLeave(ussd, QStringLiteral("*1a0 0#"));
    QCOMPARE(ussd->text(), QStringLiteral("*100#"));
    // 05 is the number of characters, followed by the ASCII codes of *100# and six filler bytes.
    QCOMPARE(W->Frame->GetUssdRequest(), Hex("052A31303023FFFFFFFFFFFF"));
    // Blank controller memory: eleven 0xFF characters, none of them allowed.
    W->Frame->SetUssdRequest(Hex("FFFFFFFFFFFFFFFFFFFFFFFF"));
    QCOMPARE(ussd->text(), QString());
    W->Frame->SetUssdRequest(Hex("052A31303023FFFFFFFFFFFF"));
    QCOMPARE(ussd->text(), QStringLiteral("*100#"));
}

// Typing marks the password as modified. Leaving the edit pads it to four digits, raises the
// signal once and clears the mark.
void TestTimeSettings::engineerPasswordPaddedOnLeaving()
{
    QLineEdit* password = W->Edit("edPassword");
    QSignalSpy spy(W->Frame, &TTimeSettingsFrame::OnPasswordChanged);

    password->setFocus();
    QTest::keyClicks(password, QStringLiteral("1a2"));
    QCOMPARE(password->text(), QStringLiteral("12"));
    QVERIFY(W->Frame->PasswordModified());
    QCOMPARE(spy.count(), 0); // only on leaving

    QTest::keyClick(password, Qt::Key_Tab);
    QVERIFY(!password->hasFocus());
    QCOMPARE(password->text(), QStringLiteral("0012"));
    QCOMPARE(spy.count(), 1);
    // The signal carries the edit itself, which lets a handler read the text or tell which edit
    // changed.
    QCOMPARE(spy.at(0).at(0).value<QLineEdit*>(), password);
    QVERIFY(!W->Frame->PasswordModified());
    QCOMPARE(W->Frame->GetEngineerPassword(), Hex("0012FF"));

    // Passing through without a change raises nothing.
    password->setFocus();
    W->Elsewhere->setFocus();
    QCOMPARE(spy.count(), 1);

    // The handler sees the padded text.
    QString seen;
    // Records the text at the moment of the signal, so padding done after it would be caught as 7
    // instead of 0007.
    connect(W->Frame, &TTimeSettingsFrame::OnPasswordChanged, this,
            [&seen](QLineEdit* edit) { seen = edit->text(); });
    password->clear();
    W->TypeAndLeave(password, QStringLiteral("7"));
    QCOMPARE(seen, QStringLiteral("0007"));
    QCOMPARE(spy.count(), 2);

    // Four digits is the least length, not a fixed one: six digits stay as typed and fill the
    // three bytes with no filler.
    password->clear();
    W->TypeAndLeave(password, QStringLiteral("123456"));
    QCOMPARE(password->text(), QStringLiteral("123456"));
    QCOMPARE(W->Frame->GetEngineerPassword(), Hex("123456"));
}

// Reading applies the padding to the bytes sent but leaves the edit alone, because the user may
// still be typing.
void TestTimeSettings::engineerPasswordWhileStillInEdit()
{
    QLineEdit* password = W->Edit("edPassword");
    // Never visited: the blank password.
    QCOMPARE(W->Frame->GetEngineerPassword(), Hex("FFFFFF"));
    password->setFocus();
    QTest::keyClicks(password, QStringLiteral("12"));
    // An upload started from the keyboard reads it before the edit is left.
    QCOMPARE(W->Frame->GetEngineerPassword(), Hex("0012FF"));
    QCOMPARE(password->text(), QStringLiteral("12"));
}

// Setting the password from device bytes counts as a modification but does not ask for padding,
// unlike typing.
void TestTimeSettings::engineerPasswordFromDevice()
{
    QLineEdit* password = W->Edit("edPassword");
    QSignalSpy spy(W->Frame, &TTimeSettingsFrame::OnPasswordChanged);

    W->Frame->SetEngineerPassword(Hex("1234FF"));
    QCOMPARE(password->text(), QStringLiteral("1234"));
    QVERIFY(W->Frame->PasswordModified());
    // Setting the same text again still counts as a change.
    password->setFocus();
    // Entering and leaving raises the signal and clears the mark, so the second call with the same
    // bytes has to set it anew although the text stays the same.
    W->Elsewhere->setFocus();
    QCOMPARE(spy.count(), 1);
    W->Frame->SetEngineerPassword(Hex("1234FF"));
    QVERIFY(W->Frame->PasswordModified());

    // A shorter stored password is sent back as the controller holds it, so sign-in still matches.
    W->Frame->SetEngineerPassword(Hex("123FFF"));
    QCOMPARE(password->text(), QStringLiteral("123"));
    // Padding would have turned 123 into 0123 and sent 01 23 FF, a different password from the one
    // stored.
    QCOMPARE(W->Frame->GetEngineerPassword(), Hex("123FFF"));

    // Hexadecimal letters are not password digits.
    W->Frame->SetEngineerPassword(Hex("12ABFF"));
    // The nibbles A and B are dropped in the same way as the F filler, so only 12 remains.
    QCOMPARE(password->text(), QStringLiteral("12"));
    W->Frame->SetEngineerPassword(Hex("FFFFFF"));
    QCOMPARE(password->text(), QString());
    QCOMPARE(W->Frame->GetEngineerPassword(), Hex("FFFFFF"));
}

// A rejected password has to stay marked as modified. Otherwise leaving the edit a second time
// would raise no signal and the bad value would pass unchecked.
void TestTimeSettings::rejectedPasswordIsCheckedAgain()
{
    QLineEdit* password = W->Edit("edPassword");
    int calls = 0;
    bool reject = true;
    // Like the uniqueness check: a rejected password is marked so, and its error box takes the focus
    // wherever it goes.
    connect(W->Frame, &TTimeSettingsFrame::OnPasswordChanged, this, [&](QLineEdit*) {
        ++calls;
        // Called from inside the signal handler, this keeps the modified mark that leaving the
        // edit would otherwise clear.
        if (reject)
            W->Frame->MarkPasswordRejected();
    });
    W->TypeAndLeave(password, QStringLiteral("5555"));
    QCOMPARE(calls, 1);
    QVERIFY(W->Frame->PasswordModified());

    W->TypeAndLeave(password, QString()); // left again unchanged: checked and refused again
    QCOMPARE(calls, 2);
    QVERIFY(W->Frame->PasswordModified());

    reject = false;
    // Set back to 1 so that the next check for 2 stands for one further call, this time accepted.
    calls = 1;
    password->setFocus();
    W->Elsewhere->setFocus();
    QCOMPARE(calls, 2);
    QVERIFY(!W->Frame->PasswordModified());
    // The password edit no longer has the focus and the mark is cleared, so moving the focus again
    // must not raise the signal.
    W->Frame->setFocus();
    QCOMPARE(calls, 2);
}

// Bits 0 to 3 exist only for Satel mode and must not reach the upload outside it, whether they
// were set before or after the switch.
void TestTimeSettings::satelModeClearsKeypadFlags()
{
    auto* flags = W->Frame->findChild<TBitmaskEditorFrame*>(QStringLiteral("CentralFlagsEditor"));
    // The count covers bits 0 to 12, including positions 9 and 10, which have no box. Bit numbers
    // therefore still match slot numbers.
    QCOMPARE(flags->SlotCount(), 13);
    QVERIFY(flags->SlotBox(9) == nullptr);
    QVERIFY(flags->SlotBox(10) == nullptr);
    QCOMPARE(flags->SlotBox(11)->text(), QStringLiteral("Использовать пароль инженера"));
    // Off at creation: the keypad-only flags are hidden and cannot be set.
    for (int bit = 0; bit < 4; ++bit)
        QVERIFY(!flags->SlotBox(bit)->isVisible());
    W->Frame->SetCentralFlags(0xFFFF);
    // From 0xFFFF the boxes keep bits 4 to 8, 11 and 12: 0x01F0 + 0x1800 = 0x19F0. Bits 13 to 15
    // have no slot and are lost.
    QCOMPARE(W->Frame->GetCentralFlags(), uint16_t(0x19F0));

    W->Frame->SetSatelMode(true);
    for (int bit = 0; bit < 4; ++bit)
        QVERIFY(flags->SlotBox(bit)->isVisible());
    W->Frame->SetCentralFlags(0xFFFF);
    QCOMPARE(W->Frame->GetCentralFlags(), uint16_t(0x19FF)); // bits 9 and 10 belong to the GPRS tab

    // The four flags are set at this point, so this shows that leaving the mode unchecks them and
    // does not merely hide them.
    W->Frame->SetSatelMode(false);
    QCOMPARE(W->Frame->GetCentralFlags(), uint16_t(0x19F0));
    for (int bit = 0; bit < 4; ++bit) {
        QVERIFY(!flags->SlotBox(bit)->isVisible());
        QVERIFY(!flags->SlotBox(bit)->isChecked());
    }
}

// Three slots mean that bits 0 to 2 survive, so 0xFF comes back as 0x07. The value 0x05 leaves the
// middle bit clear, which shows that the bits are kept apart.
void TestTimeSettings::eventControlFlags()
{
    auto* flags = W->Frame->findChild<TBitmaskEditorFrame*>(QStringLiteral("EventControlFlagsEditor"));
    QCOMPARE(flags->SlotCount(), 3);
    QCOMPARE(flags->SlotBox(1)->text(), QStringLiteral("Событие \"Доступ предоставлен\""));
    W->Frame->SetEventControlFlags(0xFF);
    QCOMPARE(W->Frame->GetEventControlFlags(), uint8_t(0x07));
    W->Frame->SetEventControlFlags(0x05);
    QCOMPARE(W->Frame->GetEventControlFlags(), uint8_t(0x05));
    // The two flag columns stand side by side below the values.
    auto* central = W->Frame->findChild<TBitmaskEditorFrame*>(QStringLiteral("CentralFlagsEditor"));
    QVERIFY(flags->x() > central->x());
    QVERIFY(central->y() > W->Spin("seSmsLimit")->y());
}

// Gives the settings distinct values, saves them, checks the raw keys, then loads them into a
// second window and compares the bytes.
void TestTimeSettings::projectRoundTrip()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString fileName = dir.filePath(QStringLiteral("p.nlt"));

    TTimeSettingsFrame& f = *W->Frame;
    // Must come before SetCentralFlags: 0x1803 includes bits 0 and 1, which are dropped outside
    // Satel mode.
    f.SetSatelMode(true);
    W->Edit("edPassword")->setText(QStringLiteral("4321"));
    W->Edit("edPhoneNumber")->setText(QStringLiteral("+79001234567"));
    W->Edit("edBalanceRequest")->setText(QStringLiteral("*102#"));
    W->Edit("edMinimalBalance")->setText(QStringLiteral("000150"));
    W->Edit("edParadoxKeyboardSerial")->setText(QStringLiteral("00ABCDEF"));
    f.SetDelays(Hex("1E140A05B4"));
    f.SetCentralFlags(0x1803);
    f.SetEventControlFlags(0x06);
    f.SetDelaySendingNoPower(15);
    f.SetAlarmOverflowCount(3);
    f.SetTemperature1(0xEC);
    f.SetTemperature2(0x3C);
    f.SetSmsLimit(50);
    {
        IniFile ini(fileName);
        f.SaveToProject(ini, Section);
        ini.UpdateFile();
    }
    // The lists are compared in order, so this fixes the sequence of the keys as well as their
    // exact spelling.
    QCOMPARE(SectionKeys(fileName, Section),
             QStringList({"EngineerPassword", "SmsCenterPhone", "BallanceUssdRequest", "MinimalBalance",
                          "ParadoxKeyboardSerial", "Enter1", "Enter2", "Exit1", "Exit2", "Sirene",
                          "CentralFlags", "EventControlFlags", "DelaySendingNoPower", "AlarmOverflowCount",
                          "Temperature1", "Temperature2", "SmsLimit"}));
    const IniFile saved(fileName);
    QCOMPARE(saved.ReadString(Section, "EngineerPassword", ""), QStringLiteral("4321"));
    // The default -1 is not a value these settings can have, so a missing key fails the check.
    QCOMPARE(saved.ReadInteger(Section, "Enter1", -1), 20);
    QCOMPARE(saved.ReadInteger(Section, "Exit1", -1), 30);
    QCOMPARE(saved.ReadInteger(Section, "Sirene", -1), 180);
    QCOMPARE(saved.ReadInteger(Section, "CentralFlags", -1), 0x1803);
    QCOMPARE(saved.ReadInteger(Section, "EventControlFlags", -1), 6);
    // Saved as a signed number, -20, and not as the byte 0xEC that goes to the controller.
    QCOMPARE(saved.ReadInteger(Section, "Temperature1", 0), -20);

    TWindow other;
    // Needed before loading for the same reason as above: the loaded keypad flags would otherwise
    // be cleared.
    other.Frame->SetSatelMode(true);
    // Attached before the load, so a signal raised during loading would be counted too.
    QSignalSpy spy(other.Frame, &TTimeSettingsFrame::OnPasswordChanged);
    other.Frame->LoadFromProject(saved, Section);
    TTimeSettingsFrame& g = *other.Frame;
    QCOMPARE(g.GetEngineerPassword(), f.GetEngineerPassword());
    QCOMPARE(g.GetSmsCentre(), f.GetSmsCentre());
    QCOMPARE(g.GetUssdRequest(), f.GetUssdRequest());
    QCOMPARE(g.GetMinimalBalance(), f.GetMinimalBalance());
    QCOMPARE(g.GetParadoxSerial(), Hex("00ABCDEF"));
    QCOMPARE(g.GetDelays(), Hex("1E140A05B4"));
    QCOMPARE(g.GetCentralFlags(), uint16_t(0x1803));
    QCOMPARE(g.GetEventControlFlags(), uint8_t(0x06));
    QCOMPARE(g.GetDelaySendingNoPower(), uint8_t(15));
    QCOMPARE(g.GetAlarmOverflowCount(), uint8_t(3));
    QCOMPARE(g.GetTemperature1(), uint8_t(0xEC));
    QCOMPARE(g.GetTemperature2(), uint8_t(0x3C));
    QCOMPARE(g.GetSmsLimit(), uint8_t(50));
    // A password loaded from a project is not marked as modified, unlike one set from the device,
    // so passing through the edit below raises nothing.
    QVERIFY(!g.PasswordModified());
    other.Edit("edPassword")->setFocus();
    other.Elsewhere->setFocus();
    QCOMPARE(spy.count(), 0);
}

// Loads a hand-written file with short, badly formatted, out-of-range and absent values, and
// checks what each kind turns into.
void TestTimeSettings::projectDefaultsAndFilters()
{
    QTemporaryDir dir;
    const QString fileName = dir.filePath(QStringLiteral("old.nlt"));
    {
        // The file object closes at the end of this block, which puts the text on disk before
        // IniFile reads it.
        QFile file(fileName);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[Miscelaneous]\r\n"
                   "EngineerPassword=12\r\n"
                   "SmsCenterPhone= +7 (900) 12-34\r\n"
                   "BallanceUssdRequest=*1a00#\r\n"
                   "ParadoxKeyboardSerial=1a2B\r\n"
                   "Sirene=300\r\n"
                   "CentralFlags=15\r\n"
                   "Exit1=abc\r\n");
    }
    TTimeSettingsFrame& f = *W->Frame;
    // Three values that differ from the defaults show which settings a load resets and which it
    // leaves alone.
    W->Spin("seExit1")->setValue(9);
    W->Spin("seTemperature1")->setValue(33);
    W->Spin("seSmsLimit")->setValue(44);
    // The file holds CentralFlags=15, exactly the four keypad-only bits, so with the mode off
    // nothing of it may remain.
    f.SetSatelMode(false);
    f.LoadFromProject(IniFile(fileName), Section);

    // Loading pads at once to four digits, without waiting for the edit to be left.
    QCOMPARE(W->Edit("edPassword")->text(), QStringLiteral("0012"));
    QVERIFY(!f.PasswordModified());
    QCOMPARE(f.GetEngineerPassword(), Hex("0012FF"));
    QCOMPARE(W->Edit("edPhoneNumber")->text(), QStringLiteral("+79001234"));
    QCOMPARE(W->Edit("edBalanceRequest")->text(), QStringLiteral("*100#"));
    QCOMPARE(W->Edit("edMinimalBalance")->text(), QStringLiteral("000000"));
    // Padding keeps the letter case of the file; the upper-case form appears only after decoding
    // from bytes.
    QCOMPARE(W->Edit("edParadoxKeyboardSerial")->text(), QStringLiteral("00001a2B"));
    QCOMPARE(f.GetParadoxSerial(), Hex("00001A2B"));
    // 300 is limited to the maximum of 255 and does not wrap to 44, as cutting it to a byte would.
    QCOMPARE(W->Spin("seSirene")->value(), 255);
    // The text abc is no number, so the delay becomes 0 and the earlier 9 is lost.
    QCOMPARE(W->Spin("seExit1")->value(), 0);
    // Outside Satel mode the keypad-only flags are dropped, and the upload sends them as 0.
    QCOMPARE(f.GetCentralFlags(), uint16_t(0));
    // Older projects carry no thresholds or SMS limit: the values shown stay.
    QCOMPARE(W->Spin("seTemperature1")->value(), 33);
    QCOMPARE(W->Spin("seSmsLimit")->value(), 44);

    // A missing section: empty texts padded, numbers 0.
    f.LoadFromProject(IniFile(fileName), QStringLiteral("Absent"));
    // Unlike an untouched edit, which reads as blank, a load without a password key gives four
    // zeros.
    QCOMPARE(W->Edit("edPassword")->text(), QStringLiteral("0000"));
    QCOMPARE(W->Edit("edPhoneNumber")->text(), QString());
    QCOMPARE(W->Edit("edParadoxKeyboardSerial")->text(), QStringLiteral("00000000"));
    // The delays are reset to 0 when their keys are missing, including the siren time that the
    // first load had set to 255.
    QCOMPARE(f.GetDelays(), Hex("0000000000"));
}

QTEST_MAIN(TestTimeSettings)
#include "tst_timesettings.moc"
