#include "EditorTestSupport.h"
#include "editors/UserEditorUnit.h"

#include "editors/BitmaskEditorUnit.h"
#include "common/IniFile.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <memory>

namespace {
const QString Section = QStringLiteral("User3");

// Adds lookups for the controls particular to this editor to the shared window helper. They go by
// object name, so renaming a control in the frame breaks these tests at run time, not at compile
// time.
struct TWindow : TFrameWindow<TUserEditorFrame>
{
    TBitmaskEditorFrame* Mask(const char* name) const { return Child<TBitmaskEditorFrame>(name); }
    QRadioButton* Radio(const char* group, int index) const
    {
        // The index counts the buttons in the order findChildren returns them, not by button group
        // id, and must be in range: at() does not tolerate a missing button.
        return Child<QGroupBox>(group)->findChildren<QRadioButton*>().at(index);
    }
    QByteArray Record() const { return Frame->EncodeUserRecord(); }
};

} // namespace

class TestUsers : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls this before each data row as well, not just once per test function, so rows
    // cannot inherit text or focus from one another.
    void init()
    {
        W = std::make_unique<TWindow>();
        // Focus events reach the boxes only while the window is active; starting earlier would
        // leave the padding checks to timing.
        QVERIFY(QTest::qWaitForWindowActive(&W->Window));
    }
    void cleanup() { W.reset(); }

    void freshEditorEncodesBlankUser();
    void phoneNumber_data();
    void phoneNumber();
    void passwordIsPaddedOnLeaving_data();
    void passwordIsPaddedOnLeaving();
    void cardIsPaddedOnLeaving();
    void flagsByteDecodes_data();
    void flagsByteDecodes();
    void recordRoundTrip();
    void projectMasksKeepOnlyTheirBits();
    void nameRecord();
    void projectRoundTrip();
    void projectKeySenses_data();
    void projectKeySenses();
    void codeBoxesNotifyOnlyWhenEdited();
    void rejectedCodeIsReportedAgain();
    void otherControlsNotify();
    void enrolPutsCodeIntoCardBox();

private:
    std::unique_ptr<TWindow> W;
};

void TestUsers::freshEditorEncodesBlankUser()
{
    // An empty phone still carries count 00 and type 81, then seven filler bytes. Empty codes go
    // out as FF, not as zeros, and the flags byte is 01 because group 0 is in force from the
    // start.
    QCOMPARE(W->Record(), Hex("0081FFFFFFFFFFFFFF"
                              "FFFFFF"
                              "FFFFFFFFFFFF"
                              "01"
                              "00"
                              "00"
                              "00"
                              "0000"));
    // The record cannot express a language that was not chosen: bit 4 of the flags byte is clear,
    // just as for language 0, so the state is checked on the frame.
    QCOMPARE(W->Frame->SmsLanguage(), NoSmsLanguage);
    QCOMPARE(W->Frame->EncodeUserName(), QByteArray(UserNameRecordSize, '\0'));
}

// The field is a digit count, a type byte (91 with a leading plus, 81 without) and seven bytes of
// digits with the first digit of a pair in the low nibble. For +12345 the pairs 12, 34 and 5
// become 21, 43 and F5: F fills the odd nibble and FF the unused bytes.
void TestUsers::phoneNumber_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QByteArray>("field");
    QTest::newRow("international") << "+12345"
                                   << "+12345" << Hex("059121 43F5FFFFFFFF");
    QTest::newRow("without plus") << "12345"
                                  << "12345" << Hex("058121 43F5FFFFFFFF");
    QTest::newRow("separators dropped") << "+1 (23) 4-5"
                                        << "+12345" << Hex("059121 43F5FFFFFFFF");
    // Seven bytes hold 14 digits, so the fifteenth is dropped from the box as well as from the
    // record, and the count reads 0E.
    QTest::newRow("15 digits keep 14") << "123456789012345"
                                       << "12345678901234" << Hex("0E81214365870921 43");
}

void TestUsers::phoneNumber()
{
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    QFETCH(QByteArray, field);
    QLineEdit* phone = W->Edit("edPhoneNumber");
    W->TypeAndLeave(phone, typed);
    QCOMPARE(phone->text(), shown);
    QCOMPARE(W->Record().left(9), field);

    // Back from the controller into a fresh editor.
    TWindow other;
    // A second window makes sure the text comes from the bytes. The plus has to be rebuilt from
    // the type byte, since the first two rows carry the same digits.
    other.Frame->DecodeUserRecord(W->Record());
    QCOMPARE(other.Edit("edPhoneNumber")->text(), shown);
}

// Codes are padded with leading zeros to four digits and cut at six. The record packs two digits
// to a byte from the left and fills with F, so 12 becomes 0012 and then 00 12 FF.
void TestUsers::passwordIsPaddedOnLeaving_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("left");
    QTest::addColumn<QByteArray>("pin");
    QTest::newRow("two digits") << "12"
                                << "0012" << Hex("0012FF");
    QTest::newRow("letters dropped") << "1a2"
                                     << "0012" << Hex("0012FF");
    QTest::newRow("six digits") << "123456"
                                << "123456" << Hex("123456");
    QTest::newRow("seven cut to six") << "1234567"
                                      << "123456" << Hex("123456");
}

void TestUsers::passwordIsPaddedOnLeaving()
{
    QFETCH(QString, typed);
    QFETCH(QString, left);
    QFETCH(QByteArray, pin);
    QLineEdit* password = W->Edit("edPassword");
    W->TypeAndLeave(password, typed);
    QCOMPARE(password->text(), left);
    QCOMPARE(W->Record().mid(9, 3), pin);

    TWindow other;
    other.Frame->DecodeUserRecord(W->Record());
    // The filler marks the length: 0012FF must come back as four digits with its leading zeros,
    // and 123456 as six.
    QCOMPARE(other.Edit("edPassword")->text(), left);
}

void TestUsers::cardIsPaddedOnLeaving()
{
    QLineEdit* card = W->Edit("edCard");
    // The hyphen is dropped and the three hex digits left are padded to twelve. The box keeps the
    // case as typed; in the six packed bytes case no longer exists.
    W->TypeAndLeave(card, QStringLiteral("a-bc"));
    QCOMPARE(card->text(), QStringLiteral("000000000abc"));
    QCOMPARE(W->Record().mid(12, 6), Hex("000000000ABC"));

    // Still in the box when the record is taken: sent as leaving will make it.
    W->Type(W->Edit("edPassword"), QStringLiteral("7"));
    // Encoding pads a copy of the text, so 7 goes out as 0007FF without waiting for focus to
    // leave. An empty box differs: it encodes as FFFFFF until leaving turns it into 0000.
    QCOMPARE(W->Record().mid(9, 3), Hex("0007FF"));
}

// Bit 0 selects group 0, bits 2 and 3 are the two send flags, bit 4 is the language and bits 5 to
// 7 the reaction. 0xDD is 110 1 1 1 0 1: reaction 6, language 1, both send flags, group 0.
void TestUsers::flagsByteDecodes_data()
{
    QTest::addColumn<int>("flags");
    QTest::addColumn<int>("group");
    QTest::addColumn<bool>("send1");
    QTest::addColumn<bool>("send2");
    QTest::addColumn<int>("language");
    QTest::addColumn<int>("reaction");
    QTest::newRow("no group bit") << 0x00 << 1 << false << false << 0 << 0;
    // The top bits 111 ask for reaction 7, which falls back to 0, so this byte is sent back as 01
    // rather than E1.
    QTest::newRow("reaction 7 has no entry") << 0xE1 << 0 << false << false << 0 << 0;
    // Bit 0 alone decides the group. Here it is clear and bit 1 set, in the first row both are
    // clear, and both rows give group 1.
    QTest::newRow("bit 1 not examined") << 0x62 << 1 << false << false << 0 << 3;
    QTest::newRow("all flags") << 0xDD << 0 << true << true << 1 << 6;
}

void TestUsers::flagsByteDecodes()
{
    QFETCH(int, flags);
    QFETCH(int, group);
    QFETCH(bool, send1);
    QFETCH(bool, send2);
    QFETCH(int, language);
    QFETCH(int, reaction);
    QByteArray record(UserRecordSize, '\0');
    record[18] = char(flags);
    W->Frame->DecodeUserRecord(record);
    QCOMPARE(W->Frame->UserGroup(), group);
    QCOMPARE(W->Child<QCheckBox>("cbSendGroup1")->isChecked(), send1);
    QCOMPARE(W->Child<QCheckBox>("cbSendGroup2")->isChecked(), send2);
    QCOMPARE(W->Frame->SmsLanguage(), language);
    QCOMPARE(W->Child<QComboBox>("cbReactionOpenCall")->currentIndex(), reaction);
    // Exactly one group bit goes back.
    const uint8_t expected = uint8_t(reaction << 5 | (group == 0 ? 1 : 2) | (send1 ? 4 : 0) |
                                     (send2 ? 8 : 0) | (language == 1 ? 0x10 : 0));
    // For flags 00 this expects 02: decoding settled on group 1, and encoding then writes the bit
    // of that group, so the byte is normalised rather than echoed.
    QCOMPARE(uint8_t(W->Record()[18]), expected);
}

void TestUsers::recordRoundTrip()
{
    // The two event masks differ (3F and 15), so swapped offsets would show. The flags 7D stand
    // for reaction 3, language 1, both send flags and group 0.
    const QByteArray record = Hex("0B91"
                                  "2143658709F1FF"
                                  "123456"
                                  "0123456789AB"
                                  "7D"
                                  "3F"
                                  "15"
                                  "5A"
                                  "0000");
    W->Frame->DecodeUserRecord(record);
    QCOMPARE(W->Edit("edPhoneNumber")->text(), QStringLiteral("+12345678901"));
    QCOMPARE(W->Edit("edCard")->text(), QStringLiteral("0123456789AB"));
    QCOMPARE(W->Record(), record);
    // The control byte is split between the two editors by their bits.
    QCOMPARE(W->Mask("SmsControlEditor")->GetMask(), 0x50);
    // 5A is 50 in one editor plus 0A in the other. The record comparison above proves that the two
    // parts are joined again without loss.
    QCOMPARE(W->Mask("CallControlEditor")->GetMask(), 0x0A);

    // Blank controller memory: no number, no password, zone mask and bit 7 dropped.
    W->Frame->DecodeUserRecord(QByteArray(UserRecordSize, char(0xFF)));
    QCOMPARE(W->Edit("edPassword")->text(), QString());
    // Flags FF come back as 1D: group 0, both send flags, language 1, and reaction 7 replaced by
    // 0. The event masks keep six bits and the control mask seven, while the zone bytes end up
    // zero.
    QCOMPARE(W->Record().mid(9), Hex("FFFFFF"
                                     "FFFFFFFFFFFF"
                                     "1D"
                                     "3F"
                                     "3F"
                                     "7F"
                                     "0000"));
}

// Project values may have more bits set than the editors have slots. The surplus must vanish on
// loading, or it would travel to the controller in the record.
void TestUsers::projectMasksKeepOnlyTheirBits()
{
    QTemporaryDir dir;
    IniFile ini(dir.filePath(QStringLiteral("p.nlt")));
    ini.WriteInteger(Section, QStringLiteral("Control"), 255);
    ini.WriteInteger(Section, QStringLiteral("SmsEvents"), 255);
    // Wider than a byte on purpose: the ninth bit must neither spill into a neighbouring field nor
    // disturb the six bits that are kept.
    ini.WriteInteger(Section, QStringLiteral("VoiceEvents"), 0x1FF);
    W->Frame->LoadFromProject(ini, Section);
    for (const char* name : {"SmsControlEditor", "CallControlEditor"}) {
        TBitmaskEditorFrame* editor = W->Mask(name);
        for (int slot = 0; slot < editor->SlotCount(); ++slot)
            QVERIFY(editor->SlotBox(slot)->isChecked());
    }
    QCOMPARE(W->Record().mid(19, 3), Hex("3F3F7F"));
}

void TestUsers::nameRecord()
{
    // A name record is a two-byte count, high byte first, and fifteen UTF-16 units, also high byte
    // first. Five letters give 0005, ten bytes of text and twenty zero bytes, 32 in all.
    const QByteArray stored = Hex("0005"
                                  "0421043A043B04300434") +
                              QByteArray(20, '\0');
    W->Edit("edUserName")->setText(QStringLiteral("Склад"));
    QCOMPARE(W->Frame->EncodeUserName(), stored);
    QCOMPARE(EncodeUserName(QStringLiteral("Склад")), stored);

    TWindow other;
    other.Frame->DecodeUserName(stored);
    QCOMPARE(other.Frame->UserName(), QStringLiteral("Склад"));
    // Blank memory: the count is taken as 15 and the units as they are.
    other.Frame->DecodeUserName(Hex("00FF") + QByteArray(30, '\0'));
    // Fifteen zero units still have to read as an empty name, not as a string of fifteen null
    // characters.
    QCOMPARE(other.Frame->UserName(), QString());
}

void TestUsers::projectRoundTrip()
{
    // Flags B6 mean reaction 5, language 1, the first send flag alone and group 1, so the saved
    // keys below differ from what a fresh editor would give.
    W->Frame->DecodeUserRecord(Hex("0B91"
                                   "2143658709F1FF"
                                   "1234FF"
                                   "0000000ABCDE"
                                   "B6"
                                   "21"
                                   "12"
                                   "39"
                                   "0000"));
    W->Edit("edUserName")->setText(QStringLiteral("Склад"));
    W->Edit("edSoundFile")->setText(QStringLiteral("C:\\sounds\\alarm.wav"));
    // Slot 3 stands for bit 6 of the control byte: the click turns 39 into 79, which the project
    // stores as decimal 121.
    W->Mask("SmsControlEditor")->SlotBox(3)->click();

    QTemporaryDir dir;
    const QString fileName = dir.filePath(QStringLiteral("p.nlt"));
    {
        // UpdateFile writes the keys out, and the scope ends this object before the file is read
        // again by name.
        IniFile ini(fileName);
        W->Frame->SaveToProject(ini, Section);
        ini.UpdateFile();
    }
    // The comparison covers the order of the keys as well as their names, so adding or moving a
    // key in SaveToProject fails here.
    QCOMPARE(SectionKeys(fileName, Section),
             QStringList({"Phone", "Name", "SoundFile", "Password", "Card", "Group1", "Group2", "SendGroup1",
                          "SendGroup2", "RussianSMS", "ReactionOpenCall", "SmsEvents", "VoiceEvents",
                          "Control", "Zones"}));

    const IniFile ini(fileName);
    QCOMPARE(ini.ReadString(Section, QStringLiteral("Group1"), {}), QStringLiteral("0"));
    QCOMPARE(ini.ReadString(Section, QStringLiteral("Group2"), {}), QStringLiteral("1"));
    QCOMPARE(ini.ReadString(Section, QStringLiteral("RussianSMS"), {}), QStringLiteral("1"));
    QCOMPARE(ini.ReadString(Section, QStringLiteral("Control"), {}), QStringLiteral("121"));

    TWindow fresh;
    fresh.Frame->LoadFromProject(ini, Section);
    // Comparing whole records covers the fields without a check of their own, among them the
    // password, the card and the reaction.
    QCOMPARE(fresh.Record(), W->Record());
    QCOMPARE(fresh.Frame->EncodeUserName(), W->Frame->EncodeUserName());
    QCOMPARE(fresh.Edit("edSoundFile")->text(), QStringLiteral("C:\\sounds\\alarm.wav"));
    // The sound file has no place in the record; its box only carries the value from project to
    // project and stays hidden even in a shown window.
    QVERIFY(!fresh.Edit("edSoundFile")->isVisible());
}

// Covers how missing and odd keys are read: Group1 decides the group and any nonzero number, such
// as 5, counts as set; a missing Group1 means group 1. Codes are filtered and padded on loading,
// so a missing password shows as 0000, not as an empty box.
void TestUsers::projectKeySenses_data()
{
    QTest::addColumn<QString>("section");
    QTest::addColumn<int>("group");
    QTest::addColumn<int>("language");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("card");
    QTest::newRow("empty section") << "" << 1 << 0 << "0000"
                                   << "000000000000";
    // The key name misleads: 1 selects language 1, the same value that bit 4 of the flags byte
    // stands for.
    QTest::newRow("RussianSMS=1 is English") << "RussianSMS=1\r\nGroup1=1\r\n"
                                             << 0 << 1 << "0000"
                                             << "000000000000";
    QTest::newRow("Group2 not read") << "Group1=0\r\nGroup2=0\r\nRussianSMS=0\r\n"
                                     << 1 << 0 << "0000"
                                     << "000000000000";
    QTest::newRow("codes filtered and padded") << "Password=7x\r\nCard=ab-1\r\nGroup1=5\r\n"
                                               << 0 << 0 << "0007"
                                               << "000000000ab1";
}

void TestUsers::projectKeySenses()
{
    QFETCH(QString, section);
    QFETCH(int, group);
    QFETCH(int, language);
    QFETCH(QString, password);
    QFETCH(QString, card);
    QTemporaryDir dir;
    const QString fileName = dir.filePath(QStringLiteral("p.nlt"));
    QFile file(fileName);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(("[" + Section + "]\r\n" + section).toLatin1());
    file.close();
    // A loaded project replaces what the editor showed.
    W->Frame->DecodeUserRecord(Hex("0081FFFFFFFFFFFFFF"
                                   "123456"
                                   "010203040506"
                                   "10"));

    // The editor held group 1, language 1 and nonblank codes before this, so the row with the
    // empty section shows that missing keys reset values instead of leaving them.
    W->Frame->LoadFromProject(IniFile(fileName), Section);
    QCOMPARE(W->Frame->UserGroup(), group);
    QCOMPARE(W->Frame->SmsLanguage(), language);
    QCOMPARE(W->Edit("edPassword")->text(), password);
    QCOMPARE(W->Edit("edCard")->text(), card);
}

void TestUsers::codeBoxesNotifyOnlyWhenEdited()
{
    QSignalSpy spy(W->Frame, &TUserEditorFrame::OnChange);
    QLineEdit* password = W->Edit("edPassword");
    QLineEdit* card = W->Edit("edCard");

    // Untouched boxes are padded on leaving but not reported.
    password->setFocus();
    // Moving the focus is what leaves a box: this line leaves the password box and the next one
    // the card box.
    card->setFocus();
    W->Elsewhere->setFocus();
    QCOMPARE(spy.count(), 0);
    QCOMPARE(password->text(), QStringLiteral("0000"));
    QCOMPARE(card->text(), QStringLiteral("000000000000"));

    // One report per leave after an edit, with the box that was left, already padded.
    QString reported;
    // The text is copied while the signal is being delivered. Reading it afterwards could not tell
    // whether padding came before or after the report.
    connect(W->Frame, &TUserEditorFrame::OnChange, this,
            [&](QWidget* control) { reported = qobject_cast<QLineEdit*>(control)->text(); });
    // The box holds 0000 from the padding above; without clearing it, 42 would not be the whole
    // code.
    password->clear();
    W->Type(password, QStringLiteral("42"));
    W->Type(card, QString()); // leaves the password box for the card box
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).value<QWidget*>(), password);
    QCOMPARE(reported, QStringLiteral("0042"));
    QVERIFY(!W->Frame->CodesModified());
    W->Elsewhere->setFocus(); // the card box was not changed
    QCOMPARE(spy.count(), 1);

    card->clear();
    W->TypeAndLeave(card, QStringLiteral("1"));
    QCOMPARE(spy.count(), 2);
    QCOMPARE(spy.at(1).at(0).value<QWidget*>(), card);
}

// A rejected code must not slip through on the second try. MarkRejected keeps the modified state
// alive, so leaving a box reports again without a new edit until a handler accepts.
void TestUsers::rejectedCodeIsReportedAgain()
{
    QLineEdit* password = W->Edit("edPassword");
    int calls = 0;
    bool reject = true;
    // Like the uniqueness check: a rejected code is marked so, and its error box takes the focus
    // wherever it goes.
    connect(W->Frame, &TUserEditorFrame::OnChange, this, [&](QWidget*) {
        ++calls;
        if (reject)
            W->Frame->MarkRejected();
    });
    W->TypeAndLeave(password, QStringLiteral("5555"));
    QCOMPARE(calls, 1);
    QVERIFY(W->Frame->CodesModified());

    password->setFocus();
    // Moving to the card box leaves the password box, which gives the second call.
    W->Edit("edCard")->setFocus(); // left again unchanged: checked again
    QCOMPARE(calls, 2);
    reject = false;
    // The card box is left here although it was never edited. The third call shows that the
    // modified state belongs to the frame and not to one box.
    W->Elsewhere->setFocus();
    QCOMPARE(calls, 3);
    QVERIFY(!W->Frame->CodesModified());
    password->setFocus();
    W->Elsewhere->setFocus();
    QCOMPARE(calls, 3);
}

void TestUsers::otherControlsNotify()
{
    QSignalSpy spy(W->Frame, &TUserEditorFrame::OnChange);
    // The signal carries the control that changed. Radio buttons are reported through their group
    // box and mask slots through their editor.
    auto last = [&] { return spy.last().at(0).value<QWidget*>(); };

    W->Type(W->Edit("edPhoneNumber"), QStringLiteral("1a"));
    QCOMPARE(spy.count(), 2); // one per keystroke, also when the filter drops it
    QCOMPARE(last(), W->Edit("edPhoneNumber"));
    W->Type(W->Edit("edUserName"), QStringLiteral("A"));
    QCOMPARE(last(), W->Edit("edUserName"));
    W->Radio("rgUserGroup", 1)->click();
    QCOMPARE(last(), W->Child<QGroupBox>("rgUserGroup"));
    W->Radio("rgSmsLanguage", 0)->click();
    QCOMPARE(last(), W->Child<QGroupBox>("rgSmsLanguage"));
    W->Child<QCheckBox>("cbSendGroup2")->click();
    QCOMPARE(last(), W->Child<QCheckBox>("cbSendGroup2"));
    W->Mask("VoiceEventEditor")->SlotBox(5)->click();
    QCOMPARE(last(), W->Mask("VoiceEventEditor"));
    QCOMPARE(uint8_t(W->Record()[20]), 0x20);
    const int count = spy.count();

    // Setting the reaction from code is not reported, unlike the clicks above.
    W->Child<QComboBox>("cbReactionOpenCall")->setCurrentIndex(4);
    QCOMPARE(spy.count(), count);
    // A decoder reports the boxes and groups it changes, not the masks.
    QByteArray record = W->Record();
    // Flipping both low bits exchanges the group bits: 02, left by the click on the second radio
    // button, becomes 01. That is the single report expected, although the event mask in byte 19
    // changes too.
    record[18] = char(record[18] ^ 0x03);
    record[19] = 0x3F;
    W->Frame->DecodeUserRecord(record);
    QCOMPARE(spy.count(), count + 1);
    QCOMPARE(last(), W->Child<QGroupBox>("rgUserGroup"));
}

// The button asks the CardEnroller callback for a code. An unset callback and an empty result both
// leave the card box alone; a code replaces the text and is reported once.
void TestUsers::enrolPutsCodeIntoCardBox()
{
    QSignalSpy spy(W->Frame, &TUserEditorFrame::OnChange);
    QLineEdit* card = W->Edit("edCard");
    auto* button = W->Child<QToolButton>("btnEnrollCard");
    card->setText(QStringLiteral("12"));
    // Drops whatever setText reported, so the counts below belong to the button.
    spy.clear();

    button->click(); // no enroller: nothing happens
    int polls = 0;
    W->Frame->CardEnroller = [&]() -> std::optional<QByteArray> {
        ++polls;
        return std::nullopt;
    };
    button->click(); // cancelled
    QCOMPARE(polls, 1);
    QCOMPARE(card->text(), QStringLiteral("12"));
    QCOMPARE(spy.count(), 0);

    // Six bytes become twelve hex digits in upper case, a full code that needs no padding.
    W->Frame->CardEnroller = [] { return std::optional<QByteArray>(Hex("0123456789AB")); };
    button->click();
    QCOMPARE(card->text(), QStringLiteral("0123456789AB"));
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).value<QWidget*>(), card);
    QCOMPARE(W->Record().mid(12, 6), Hex("0123456789AB"));
}

// The class is declared in a .cpp file, so its moc output has to be included here for the slots to
// be found.
QTEST_MAIN(TestUsers)
#include "tst_users.moc"
