#include "editors/AllRelaysEditorUnit.h"
#include "editors/RelayEditorUnit.h"

#include "editors/BitmaskEditorUnit.h"
#include "common/IniFile.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>

namespace {
// The controls of one relay row.
struct TRelayRow
{
    // Must stay the first member: the initializers of the others call Child, which reads Frame,
    // and members are initialized in the order they are declared.
    TRelayEditorFrame* Frame;
    QComboBox* Type;
    QRadioButton* Group1;
    QRadioButton* Group2;
    QCheckBox* Inversion;

    explicit TRelayRow(TRelayEditorFrame* frame)
        : Frame(frame), Type(Child<QComboBox>("cbType")), Group1(Child<QRadioButton>("rbGroup1")),
          Group2(Child<QRadioButton>("rbGroup2")), Inversion(Child<QCheckBox>("cbInversion"))
    {
    }
    // Finds a control by object name and type, so renaming one in the form breaks the tests here.
    // A missing row or control ends the run with its name instead of leaving a null pointer for a
    // later line.
    template <class T> T* Child(const char* name) const
    {
        if (!Frame)
            qFatal("no relay row for %s", name);
        T* child = Frame->findChild<T*>(QString::fromLatin1(name));
        if (!child)
            qFatal("no control %s", name);
        return child;
    }
};

// The whole tab with handles on its controls.
struct TRelaysTab
{
    // Declared before the rows and pointers because they are looked up in it while the tab is
    // being built. It also owns the controls, so the handles are good only as long as this object
    // lives.
    TAllRelaysEditorFrame Frame;
    TRelayRow Relay1;
    TRelayRow Relay2;
    QGroupBox* Box;
    TBitmaskEditorFrame* Flags;

    TRelaysTab()
        : Relay1(Frame.findChild<TRelayEditorFrame*>(QStringLiteral("RelayEditorFrame1"))),
          Relay2(Frame.findChild<TRelayEditorFrame*>(QStringLiteral("RelayEditorFrame2"))),
          Box(Frame.findChild<QGroupBox*>(QStringLiteral("gbTroubleFlags"))),
          Flags(Frame.findChild<TBitmaskEditorFrame*>(QStringLiteral("TroubleFlagsEditor")))
    {
        // Missing relay rows have already been caught by TRelayRow, which leaves these two to
        // check.
        if (!Box || !Flags)
            qFatal("no trouble flags editor");
    }
    // Boxes checked on screen, whatever their enabled state.
    uint8_t CheckedFlags() const
    {
        // Read from the boxes themselves, so a flag left ticked on screen is noticed even when
        // GetTroubleFlags reports 0.
        uint8_t checked = 0;
        for (int bit = 0; bit < Flags->SlotCount(); ++bit)
            if (Flags->SlotBox(bit)->isChecked())
                checked |= uint8_t(1u << bit);
        return checked;
    }
    bool FlagsEnabled() const
    {
        // isEnabledTo leaves out the state of the given ancestor and all above it. The result
        // therefore stays the same while the whole tab is disabled, and each box must be switched
        // off itself, not just greyed by its group box.
        for (int bit = 0; bit < Flags->SlotCount(); ++bit)
            if (Flags->SlotBox(bit)->isEnabledTo(Flags) != Box->isEnabledTo(&Frame))
                qFatal("flag box %d disagrees with its group box", bit);
        return Box->isEnabledTo(&Frame);
    }
};

QString SavedProject(const QTemporaryDir& dir, const TAllRelaysEditorFrame& frame)
{
    // The name is fixed, so a second save into the same directory goes to the same file. Callers
    // read a project before saving the next one.
    const QString fileName = dir.filePath(QStringLiteral("p.nlt"));
    IniFile ini(fileName);
    frame.SaveToProject(ini);
    // Callers open the file again by name, so the values must be on disk before the name is
    // returned.
    ini.UpdateFile();
    return fileName;
}

QString WriteProject(const QTemporaryDir& dir, const QByteArray& text)
{
    const QString fileName = dir.filePath(QStringLiteral("given.nlt"));
    QFile file(fileName);
    // A short write counts as a failure too, so that no test loads half a project.
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
        qFatal("cannot write %s", qPrintable(fileName));
    return fileName;
}
} // namespace

class TestRelays : public QObject
{
    Q_OBJECT
private slots:
    void layoutAndTexts();
    void relayByte_data();
    void relayByte();
    void relayByteFromControls();
    void relaysWord();
    void troubleFlagsFollowTypes();
    void troubleFlagsSurviveSetRelays();
    void downloadDropsFlagsWithoutTroubleRelay();
    void projectRoundTrip();
    void projectKeys();
    void projectValues_data();
    void projectValues();
    void projectTroubleFlags_data();
    void projectTroubleFlags();
};

void TestRelays::layoutAndTexts()
{
    TRelaysTab tab;
    QCOMPARE(tab.Relay1.Frame->Caption(), QStringLiteral("Реле (OUT)"));
    QCOMPARE(tab.Relay2.Frame->Caption(), QStringLiteral("BELL"));
    auto* caption = tab.Relay1.Frame->findChild<QLabel*>(QStringLiteral("lblRelayNumber"));
    QVERIFY(caption->font().bold());
    QCOMPARE(caption->font().pixelSize(), 16);

    // The position in this list is the type number in the relay byte: 0 is not used, 11 is the
    // trouble type that enables the flags, and 12 is the last valid one. Inserting an entry would
    // shift the meaning of stored bytes.
    const QStringList types = {"Не используется",
                               "Сигнализация взлома (BURGLARY)",
                               "Сигнализация пожара/взлома (FIRE/BURGLARY)",
                               "Сигнализация пожара (FIRE)",
                               "Режим взятия под охрану (идет задержка на вход/выход)",
                               "Готов к взятию под охрану(READY)",
                               "Состояние взятия под охрану",
                               "Состояние полного взятия под охрану",
                               "Состояние частичного взятия под охрану",
                               "Управление мобильным телефоном/клавиатурой",
                               "Следование выходу сирены",
                               "Неисправность в системе",
                               "Замок / Защелка"};
    for (const TRelayRow* row : {&tab.Relay1, &tab.Relay2}) {
        QCOMPARE(row->Type->count(), types.size());
        for (int i = 0; i < types.size(); ++i)
            QCOMPARE(row->Type->itemText(i), types[i]);
        QCOMPARE(row->Type->maxVisibleItems(), 13);
        QCOMPARE(row->Group1->text(), QStringLiteral("Группа 1"));
        QCOMPARE(row->Group2->text(), QStringLiteral("Группа 2"));
        QCOMPARE(row->Inversion->text(), QStringLiteral("Инверсия выхода"));
        // Nothing chosen at start.
        QCOMPARE(row->Type->currentIndex(), -1);
        QVERIFY(!row->Group1->isChecked() && !row->Group2->isChecked() && !row->Inversion->isChecked());
    }

    QCOMPARE(tab.Box->title(), QStringLiteral("Неисправности в системе"));
    const QStringList flags = {"Нет сигнала GSM",
                               "Нет связи с модемом",
                               "Системное время не установлено",
                               "Баланс ниже нормы",
                               "Питающее напряжение ниже нормы",
                               "Нет сети 220В",
                               "Аккумулятор неисправен",
                               "Невозможно отправить СМС"};
    QCOMPARE(tab.Flags->SlotCount(), flags.size());
    for (int bit = 0; bit < flags.size(); ++bit) {
        QCOMPARE(tab.Flags->SlotBox(bit)->text(), flags[bit]);
        // Slot and bit number are the same here, which is what lets CheckedFlags build its mask
        // from the slot index.
        QCOMPARE(tab.Flags->SlotBitNumber(bit), bit);
    }
    QVERIFY(!tab.FlagsEnabled());
    // No type is chosen yet, index -1, and this is sent as 0, the same as type 0.
    QCOMPARE(tab.Frame.GetRelays(), uint16_t(0x0000));
}

void TestRelays::relayByte_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("group1");
    QTest::addColumn<bool>("group2");
    QTest::addColumn<bool>("inversion");
    // Differs from value when the byte cannot be shown as it is: an unknown type is sent as 0, and
    // of two groups only one is kept.
    QTest::addColumn<int>("written"); // what the relay sends back

    // 0x6B is 0x40 for group 1, 0x20 for inversion and 0x0B for type 11.
    QTest::newRow("trouble, inverted, group 1") << 0x6B << 11 << true << false << true << 0x6B;
    QTest::newRow("lock, group 2") << 0x8C << 12 << false << true << false << 0x8C;
    // 0xC5 is 0x80 + 0x40 + 5. Group 2 wins, 0x40 is dropped, and 0x85 goes back.
    QTest::newRow("both groups: group 2") << 0xC5 << 5 << false << true << false << 0x85;
    QTest::newRow("type 31: none, sent as 0") << 0x1F << -1 << false << false << false << 0x00;
    // 13 is the first number past the list. Only the type is lost: the inversion bit 0x20 is kept
    // and sent back.
    QTest::newRow("type 13: none") << 0x2D << -1 << false << false << true << 0x20;
    QTest::newRow("not used, no group") << 0x00 << 0 << false << false << false << 0x00;
    // All five type bits set make 31, which is no type; both groups give group 2. That leaves 0x80
    // + 0x20 = 0xA0.
    QTest::newRow("blank memory") << 0xFF << -1 << false << true << true << 0xA0;
}

void TestRelays::relayByte()
{
    QFETCH(int, value);
    QFETCH(int, type);
    QFETCH(bool, group1);
    QFETCH(bool, group2);
    QFETCH(bool, inversion);
    QFETCH(int, written);

    // The plain functions are checked first and the frame after them, so a failure tells whether
    // the coding or the controls are at fault.
    const TRelaySettings relay = DecodeRelayByte(uint8_t(value));
    QCOMPARE(relay.Type, type);
    QCOMPARE(relay.Group1, group1);
    QCOMPARE(relay.Group2, group2);
    QCOMPARE(relay.Inversion, inversion);
    QCOMPARE(int(EncodeRelayByte(relay)), written);

    // The frame shows the decoded relay, starting from a different one.
    TRelayEditorFrame frame;
    // 0x6B sets a type, a group and the inversion, so anything the second call fails to clear
    // shows up, as in the row for 0x00.
    frame.SetRelayByte(0x6B);
    frame.SetRelayByte(uint8_t(value));
    const TRelayRow row(&frame);
    QCOMPARE(row.Type->currentIndex(), type);
    QCOMPARE(frame.RelayType(), type);
    QCOMPARE(row.Group1->isChecked(), group1);
    QCOMPARE(row.Group2->isChecked(), group2);
    QCOMPARE(row.Inversion->isChecked(), inversion);
    QCOMPARE(int(frame.GetRelayByte()), written);
}

void TestRelays::relayByteFromControls()
{
    TRelaysTab tab;
    tab.Relay1.Type->setCurrentIndex(11);
    tab.Relay1.Inversion->setChecked(true);
    // click goes the way of a user's choice, including the exclusive behaviour of the radio
    // buttons, and works on a frame that is not shown.
    tab.Relay1.Group1->click();
    tab.Relay2.Type->setCurrentIndex(12);
    tab.Relay2.Group2->click();
    QCOMPARE(int(tab.Relay1.Frame->GetRelayByte()), 0x6B);
    QCOMPARE(int(tab.Relay2.Frame->GetRelayByte()), 0x8C);
    // Relay 2 is the high byte: 0x8C shifted up by eight bits, with 0x6B below it.
    QCOMPARE(tab.Frame.GetRelays(), uint16_t(0x8C6B));
    QVERIFY(tab.FlagsEnabled());

    // The buttons are one choice: the second takes over from the first.
    tab.Relay1.Group2->click();
    QVERIFY(!tab.Relay1.Group1->isChecked());
    // Only the group bit moves: 0x6B less 0x40 plus 0x80 is 0xAB. Type and inversion stay.
    QCOMPARE(int(tab.Relay1.Frame->GetRelayByte()), 0xAB);

    // After a relay with no group the user can still choose one, and only one.
    tab.Relay1.Frame->SetRelayByte(0x0B);
    // Exclusive radio buttons do not let the checked one be unchecked by itself, so the frame has
    // to do more than call setChecked(false). The two clicks below show that the buttons still
    // exclude each other afterwards.
    QVERIFY(!tab.Relay1.Group1->isChecked() && !tab.Relay1.Group2->isChecked());
    tab.Relay1.Group1->click();
    tab.Relay1.Group2->click();
    QVERIFY(!tab.Relay1.Group1->isChecked());
    QCOMPARE(int(tab.Relay1.Frame->GetRelayByte()), 0x8B);
}

void TestRelays::relaysWord()
{
    TRelaysTab tab;
    tab.Frame.SetRelays(0x8C6B);
    QCOMPARE(tab.Relay1.Type->currentIndex(), 11);
    QVERIFY(tab.Relay1.Group1->isChecked());
    QVERIFY(tab.Relay1.Inversion->isChecked());
    QCOMPARE(tab.Relay2.Type->currentIndex(), 12);
    QVERIFY(tab.Relay2.Group2->isChecked());
    QCOMPARE(tab.Frame.GetRelays(), uint16_t(0x8C6B));
    QVERIFY(tab.FlagsEnabled());

    // Blank memory in both blocks.
    tab.Frame.SetRelays(0xFFFF);
    QCOMPARE(tab.Relay1.Frame->RelayType(), NoRelayType);
    QCOMPARE(tab.Relay2.Frame->RelayType(), NoRelayType);
    // Each 0xFF comes back as 0xA0, so reading and writing a blank device changes the word. With
    // no type in either relay the flags are off as well.
    QCOMPARE(tab.Frame.GetRelays(), uint16_t(0xA0A0));
    QVERIFY(!tab.FlagsEnabled());

    // The helpers are checked without the frame; the two halves differ, so swapped bytes would be
    // noticed.
    QCOMPARE(JoinRelayBytes(0x6B, 0x8C), uint16_t(0x8C6B));
    QCOMPARE(Relay1Byte(0x8C6B), uint8_t(0x6B));
    QCOMPARE(Relay2Byte(0x8C6B), uint8_t(0x8C));
}

void TestRelays::troubleFlagsFollowTypes()
{
    TRelaysTab tab;
    // Disabled at start: nothing can be set.
    tab.Frame.SetTroubleFlags(0xFF);
    // The value given while disabled is dropped, not kept for later: it does not come back when
    // the flags are enabled below.
    QCOMPARE(tab.Frame.GetTroubleFlags(), uint8_t(0));
    QCOMPARE(tab.CheckedFlags(), uint8_t(0));

    // Either relay of the trouble type enables them.
    tab.Relay2.Type->setCurrentIndex(11);
    QVERIFY(tab.FlagsEnabled());
    tab.Relay2.Type->setCurrentIndex(0);
    QVERIFY(!tab.FlagsEnabled());
    tab.Relay1.Type->setCurrentIndex(11);
    QVERIFY(tab.FlagsEnabled());
    tab.Frame.SetTroubleFlags(0xA5);
    QCOMPARE(tab.Frame.GetTroubleFlags(), uint8_t(0xA5));

    // Changes that keep a trouble relay keep the flags.
    tab.Relay2.Type->setCurrentIndex(11);
    tab.Relay2.Type->setCurrentIndex(3);
    tab.Relay1.Inversion->setChecked(true);
    QCOMPARE(tab.Frame.GetTroubleFlags(), uint8_t(0xA5));
    // A box the user ticks counts too.
    tab.Flags->SlotBox(1)->click();
    // Box 1 adds 0x02, and 0xA5 has that bit clear, so the result is 0xA7.
    QCOMPARE(tab.Frame.GetTroubleFlags(), uint8_t(0xA7));

    // The last trouble relay going away clears them on screen as well.
    tab.Relay1.Type->setCurrentIndex(3);
    QVERIFY(!tab.FlagsEnabled());
    QCOMPARE(tab.Frame.GetTroubleFlags(), uint8_t(0));
    QCOMPARE(tab.CheckedFlags(), uint8_t(0));

    // Back again: enabled, but what was cleared stays clear.
    tab.Relay1.Type->setCurrentIndex(11);
    QVERIFY(tab.FlagsEnabled());
    QCOMPARE(tab.Frame.GetTroubleFlags(), uint8_t(0));

    // A disabled tab (as while an operation runs) neither hides the flags nor keeps them past their relay.
    tab.Frame.SetTroubleFlags(0x3C);
    // Disabling the tab also makes the group box and its flags report isEnabled() as false.
    // Reading them must not depend on that, or a save in this state would write 0 in place of
    // 0x3C.
    tab.Frame.setEnabled(false);
    QCOMPARE(tab.Frame.GetTroubleFlags(), uint8_t(0x3C));
    tab.Relay1.Type->setCurrentIndex(5);
    tab.Frame.setEnabled(true);
    QVERIFY(!tab.FlagsEnabled());
    // The relay changed while the tab was off, so the clearing must not wait until the tab is
    // enabled again.
    QCOMPARE(tab.CheckedFlags(), uint8_t(0));
}

void TestRelays::troubleFlagsSurviveSetRelays()
{
    TRelaysTab tab;
    tab.Frame.SetRelays(0x030B); // relay 1 trouble, relay 2 fire
    tab.Frame.SetTroubleFlags(0x81);
    // The trouble type moves to relay 2: relay 1 alone would have cleared the flags.
    tab.Frame.SetRelays(0x0B03);
    QVERIFY(tab.FlagsEnabled());
    QCOMPARE(tab.Frame.GetTroubleFlags(), uint8_t(0x81));

    tab.Frame.SetRelays(0x0303);
    QVERIFY(!tab.FlagsEnabled());
    QCOMPARE(tab.Frame.GetTroubleFlags(), uint8_t(0));
}

void TestRelays::downloadDropsFlagsWithoutTroubleRelay()
{
    // Block 12, block 13, then block 26 after the other editors.
    TRelaysTab tab;
    // The relays come before the flags, as in a download. Sent the other way round, the flags
    // would be judged by the old relays.
    tab.Frame.SetRelays(0x0B0B);
    tab.Frame.SetTroubleFlags(0x0F);
    // Types 10 and 12, so neither is the trouble type: the 0x0F set before is cleared and the 0xFF
    // that follows is not taken.
    tab.Frame.SetRelays(0x8C6A);
    tab.Frame.SetTroubleFlags(0xFF);
    QCOMPARE(tab.Frame.GetTroubleFlags(), uint8_t(0));

    tab.Frame.SetRelays(0x8C6B);
    tab.Frame.SetTroubleFlags(0xFF);
    QCOMPARE(tab.Frame.GetTroubleFlags(), uint8_t(0xFF));
    // Setting replaces the whole mask: bits set by 0xFF and missing in 0x42 have to be unticked.
    tab.Frame.SetTroubleFlags(0x42);
    QCOMPARE(tab.CheckedFlags(), uint8_t(0x42));
    QCOMPARE(tab.Frame.GetTroubleFlags(), uint8_t(0x42));
}

void TestRelays::projectRoundTrip()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Every byte a relay can hold on screen, with flags set while they are enabled.
    const QList<uint16_t> cases = {0x8C6B, 0x0BA0, 0x2B45, 0x0000, 0xFFFF, 0x400B};
    for (const uint16_t relays : cases) {
        TRelaysTab tab;
        tab.Frame.SetRelays(relays);
        tab.Frame.SetTroubleFlags(0x5A);
        const QString fileName = SavedProject(dir, tab.Frame);

        // A new tab starts with no type and no flags, so whatever matches has come from the file.
        TRelaysTab fresh;
        fresh.Frame.LoadFromProject(IniFile(fileName));
        QCOMPARE(fresh.Frame.GetRelays(), tab.Frame.GetRelays());
        QCOMPARE(fresh.Frame.GetTroubleFlags(), tab.Frame.GetTroubleFlags());
        QCOMPARE(fresh.FlagsEnabled(), tab.FlagsEnabled());
        // GetRelays cannot tell no type from type 0, as both are sent as 0, so the type is
        // compared separately.
        QCOMPARE(fresh.Relay1.Frame->RelayType(), tab.Relay1.Frame->RelayType());
        QCOMPARE(fresh.Relay2.Frame->RelayType(), tab.Relay2.Frame->RelayType());
    }
}

void TestRelays::projectKeys()
{
    QTemporaryDir dir;
    TRelaysTab tab;
    tab.Frame.SetRelays(0x1F6B); // relay 2: no type, no group
    tab.Frame.SetTroubleFlags(0x81);
    const IniFile ini(SavedProject(dir, tab.Frame));

    // The section and key names are the file format: renaming one would leave the values of saved
    // projects unread.
    QCOMPARE(ini.ReadSections(), (QStringList{"Relay1", "Relay2", "Relays"}));
    QCOMPARE(ini.ReadString("Relay1", "Group1", ""), QStringLiteral("1"));
    QCOMPARE(ini.ReadString("Relay1", "Inversion", ""), QStringLiteral("1"));
    QCOMPARE(ini.ReadString("Relay1", "RelayType", ""), QStringLiteral("11"));
    QCOMPARE(ini.ReadString("Relay1", "Group2", ""), QStringLiteral("0"));
    QCOMPARE(ini.ReadString("Relay2", "Group1", ""), QStringLiteral("0"));
    QCOMPARE(ini.ReadString("Relay2", "Inversion", ""), QStringLiteral("0"));
    // The relay byte turns no type into 0, but the project writes -1 and so keeps the two apart.
    QCOMPARE(ini.ReadString("Relay2", "RelayType", ""), QStringLiteral("-1"));
    // The zero has to be written: with Group1=0 and no Group2 key, loading chooses group 2.
    QCOMPARE(ini.ReadString("Relay2", "Group2", ""), QStringLiteral("0"));
    // Flags are written in decimal: 0x81 is 128 + 1 = 129.
    QCOMPARE(ini.ReadString("Relays", "TroubleFlags", ""), QStringLiteral("129"));
}

void TestRelays::projectValues_data()
{
    QTest::addColumn<QByteArray>("section");
    QTest::addColumn<int>("relayByte");

    // With no keys the type falls back to 0 and the group to 2, giving 0x80. This differs from a
    // new tab, which has no type and no group.
    QTest::newRow("missing section: type 0, group 2") << QByteArray() << 0x80;
    QTest::newRow("older project, group 1") << QByteArray("Group1=1\r\nRelayType=4\r\n") << 0x44;
    // No Group2 key, so group 2 follows from Group1=0: 0x80 + 0x20 + 12 = 0xAC.
    QTest::newRow("older project, no group 1: group 2")
        << QByteArray("Group1=0\r\nInversion=1\r\nRelayType=12\r\n") << 0xAC;
    QTest::newRow("no group") << QByteArray("Group1=0\r\nGroup2=0\r\nRelayType=2\r\n") << 0x02;
    // The opposite of the relay byte, where group 2 wins when both are set.
    QTest::newRow("group 1 wins over group 2")
        << QByteArray("Group1=1\r\nGroup2=1\r\nRelayType=1\r\n") << 0x41;
    QTest::newRow("no type") << QByteArray("Group1=1\r\nRelayType=-1\r\n") << 0x40;
    // An unknown type is loaded as no type, which is sent as 0 and leaves just the group bit 0x40.
    QTest::newRow("type beyond the list") << QByteArray("Group1=1\r\nRelayType=13\r\n") << 0x40;
    QTest::newRow("type not a number") << QByteArray("Group1=1\r\nRelayType=fire\r\n") << 0x40;
    // Text that is no number reads as 0, so "yes" does not choose group 1: the result is group 2
    // and type 7, 0x87. A type that is no number is treated differently and becomes no type, as in
    // the row above.
    QTest::newRow("flags not numbers") << QByteArray("Group1=yes\r\nInversion=x\r\nRelayType=7\r\n") << 0x87;
}

void TestRelays::projectValues()
{
    QFETCH(QByteArray, section);
    QFETCH(int, relayByte);
    QTemporaryDir dir;
    // The header is written in every row, so the first one tests a section without keys. Relay1 is
    // absent from the file in each row and covers the section that is missing altogether.
    const QString fileName = WriteProject(dir, "[Relay2]\r\n" + section);

    // Loaded over a frame that shows something else.
    TRelaysTab tab;
    // Both relays start with group 1, inversion and type 11, so a value the load fails to reset
    // would show in the byte.
    tab.Frame.SetRelays(0x6B6B);
    tab.Frame.LoadFromProject(IniFile(fileName));
    QCOMPARE(int(Relay2Byte(tab.Frame.GetRelays())), relayByte);
    QCOMPARE(int(Relay1Byte(tab.Frame.GetRelays())), 0x80);
    const TRelayRow& row = tab.Relay2;
    QVERIFY(!(row.Group1->isChecked() && row.Group2->isChecked()));
}

void TestRelays::projectTroubleFlags_data()
{
    QTest::addColumn<int>("shownRelays"); // before the load
    QTest::addColumn<int>("relay1Type");
    QTest::addColumn<int>("relay2Type");
    QTest::addColumn<QString>("flags");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<int>("loaded");

    QTest::newRow("255 without a trouble relay") << 0x0000 << 3 << 0 << "255" << false << 0x00;
    // The relays on screen allow flags, the loaded ones, 3 and 0, do not. The load must judge 255
    // by the loaded types.
    QTest::newRow("255 over shown trouble relays") << 0x0B0B << 3 << 0 << "255" << false << 0x00;
    QTest::newRow("trouble relay 1") << 0x0000 << 11 << 0 << "255" << true << 0xFF;
    QTest::newRow("trouble relay 2") << 0x0000 << 5 << 11 << "18" << true << 0x12;
    // An empty string leaves the whole [Relays] section out. Flags stay enabled, but the 0x0F
    // shown before must give way to 0.
    QTest::newRow("missing key") << 0x0B0B << 11 << 11 << "" << true << 0x00;
    // The number may be hexadecimal, and only its low byte is used: 0x1A5 gives 0xA5.
    QTest::newRow("upper bits ignored") << 0x0000 << 11 << 0 << "0x1A5" << true << 0xA5;
}

void TestRelays::projectTroubleFlags()
{
    QFETCH(int, shownRelays);
    QFETCH(int, relay1Type);
    QFETCH(int, relay2Type);
    QFETCH(QString, flags);
    QFETCH(bool, enabled);
    QFETCH(int, loaded);

    QByteArray text = "[Relay1]\r\nRelayType=" + QByteArray::number(relay1Type) +
                      "\r\n[Relay2]\r\nRelayType=" + QByteArray::number(relay2Type) + "\r\n";
    if (!flags.isEmpty())
        text += "[Relays]\r\nTroubleFlags=" + flags.toLatin1() + "\r\n";
    QTemporaryDir dir;
    const QString fileName = WriteProject(dir, text);

    TRelaysTab tab;
    tab.Frame.SetRelays(uint16_t(shownRelays));
    // Taken only in the rows that start from 0x0B0B; with 0x0000 there is no trouble relay and the
    // call changes nothing.
    tab.Frame.SetTroubleFlags(0x0F);
    tab.Frame.LoadFromProject(IniFile(fileName));
    QCOMPARE(tab.FlagsEnabled(), enabled);
    QCOMPARE(int(tab.Frame.GetTroubleFlags()), loaded);
    // Checks the ticks as well as the reported value, so flags dropped by the load cannot stay
    // visible in disabled boxes.
    QCOMPARE(int(tab.CheckedFlags()), loaded);
}

// Widgets need a QApplication, which this macro creates before the tests run; the guiless one
// would not do.
QTEST_MAIN(TestRelays)
#include "tst_relays.moc"
