/*
 * Checks the zone editors against the three forms their data takes: 16-bit zone words and group
 * masks, 32-byte name fields, and sections of a project file. Tests set controls or feed bytes
 * through the frame, read the result back, and often repeat the step with the free encoding
 * functions or a second frame. Indexes here are zero-based, while captions, object names and
 * project sections count from one. Zones 7 and 8 belong to the keypad and are shown only in Satel
 * mode, yet their values count in the blocks either way. Reading zone words changes an editor
 * without a type, so the order of checks matters.
 */
#include "editors/AllZonesEditorUnit.h"
#include "editors/ZoneEditorUnit.h"

#include "common/IniFile.h"
#include "common/Utils.h"
#include "common/Win1251.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <memory>

namespace {
// fromHex skips characters that are not hex digits. Words appear here in memory order, low byte
// first: 0901 is the word 0x0109.
QByteArray Hex(const char* text)
{
    return QByteArray::fromHex(text);
}

// The frame in a shown window, so that visibility and focus are real.
struct TWindow
{
    QWidget Window;
    // A child of Window, which deletes it; the pointer is only valid as long as this object lives.
    TAllZonesEditorFrame* Frame;

    TWindow()
    {
        auto* layout = new QVBoxLayout(&Window);
        Frame = new TAllZonesEditorFrame(&Window);
        layout->addWidget(Frame);
        Window.show();
        Window.activateWindow();
    }
    TZoneEditorFrame* Zone(int index) const { return Frame->ZoneEditor(index); }
    template <class T> T* Control(int index, const char* name) const
    {
        T* child = Zone(index)->findChild<T*>(QString::fromLatin1(name));
        // Stops the run with the zone and the control name, since a null pointer handed on would
        // crash later with no hint of which lookup failed.
        if (!child)
            qFatal("zone %d has no control %s", index + 1, name);
        return child;
    }
    QComboBox* Type(int index) const { return Control<QComboBox>(index, "cbType"); }
    QCheckBox* Group1(int index) const { return Control<QCheckBox>(index, "cbGroup1"); }
    QCheckBox* Group2(int index) const { return Control<QCheckBox>(index, "cbGroup2"); }
    QLineEdit* Name(int index) const { return Control<QLineEdit>(index, "edName"); }
    QLabel* Caption(int index) const
    {
        // The captions are looked up in the frame and not in the zone editor. A missing label
        // gives null here, without the fatal stop of Control, so the caller checks it.
        return Frame->findChild<QLabel*>(QStringLiteral("lblZoneCaption%1").arg(index + 1));
    }
    QLabel* SatelHeader() const { return Frame->findChild<QLabel*>(QStringLiteral("lblSatelHeader")); }
    // Sets a zone the way the user would.
    void SetZone(int index, int type, bool group1, bool group2, const QString& name = QString())
    {
        // Index -1 clears the selection, which is how tests make a zone without a type.
        Type(index)->setCurrentIndex(type);
        Group1(index)->setChecked(group1);
        Group2(index)->setChecked(group2);
        Name(index)->setText(name);
    }
};

// The trailing space belongs to the message; the zone caption follows it directly.
const QString Unnamed = QStringLiteral("Не задано название используемой зоны ");
} // namespace

class TestZones : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void zoneTypeList();
    void zoneWord_data();
    void zoneWord();
    void zoneWordRead_data();
    void zoneWordRead();
    void groupMasks();
    void zoneWordBlocks();
    void shortBlocksReadAsBlank();
    void freshFrameSavesNoTypeUploadsTypeZero();
    void nameField_data();
    void nameField();
    void typedNameStopsAtFifteen();
    void zoneNamesBlock();
    void captions_data();
    void captions();
    void satelLayout();
    void hiddenKeypadZonesKeepValues();
    void projectRoundTrip();
    void projectDefaults_data();
    void projectDefaults();
    void projectKeepsOtherKeys();
    void unnamedZoneCheck_data();
    void unnamedZoneCheck();
    void focusZoneName();
    void zoneNameLookup();

private:
    // Replaced by init for each test and data row. There is no cleanup slot, so a window lives
    // until the next one has been built, and the last one goes with the test object.
    std::unique_ptr<TWindow> W;
    // Shared by all tests of the run, hence a different file name in each test that writes one.
    QTemporaryDir Dir;
};

void TestZones::init()
{
    W = std::make_unique<TWindow>();
    // Exposure is enough for visibility checks. A test that asks for keyboard focus has to wait
    // for activation itself.
    QVERIFY(QTest::qWaitForWindowExposed(&W->Window));
}

void TestZones::zoneTypeList()
{
    // The position in this list is the type number stored in zone words and project files, so
    // inserting or reordering an entry would change the meaning of existing data.
    const QStringList expected = {
        QStringLiteral("Не используется"),
        QStringLiteral("С задержкой на вход/выход"),
        QStringLiteral("Коридор. Зона нарушаемая после входа на обект"),
        QStringLiteral("Внутренняя. Не ставится под охрану в режиме \"остаюсь дома\""),
        QStringLiteral("Внутренний коридор. Не ставится под охрану в режиме \"остаюсь дома\""),
        QStringLiteral("Мгновенная"),
        QStringLiteral("Пожарная"),
        QStringLiteral("24 часовая с сиреной"),
        QStringLiteral("24 часовая без сирены"),
        QStringLiteral("Техническая (3 состояния)"),
        QStringLiteral("Постановка/снятие кнопкой"),
        QStringLiteral("Постановка кнопкой"),
        QString(u'C') + QStringLiteral("нятие кнопкой"),
        QStringLiteral("Контроль сети 220 вольт"),
        QStringLiteral("Контроль аккумуляторной батареи"),
        QStringLiteral("Кнопка выхода"),
        QStringLiteral("Датчик прохода"),
    };
    for (int zone = 0; zone < ZoneCount; ++zone) {
        QComboBox* type = W->Type(zone);
        QCOMPARE(type->count(), ZoneTypeCount);
        // The whole list opens without scrolling.
        QCOMPARE(type->maxVisibleItems(), ZoneTypeCount);
        // A fresh zone has no type at all, which is not the same as type 0, the "not used" entry.
        QCOMPARE(type->currentIndex(), -1);
        for (int i = 0; i < ZoneTypeCount; ++i)
            QCOMPARE(type->itemText(i), expected[i]);
        QCOMPARE(W->Name(zone)->maxLength(), 15);
        QCOMPARE(W->Group1(zone)->text(), QStringLiteral("Группа 1"));
        QCOMPARE(W->Group2(zone)->text(), QStringLiteral("Группа 2"));
        QVERIFY(!W->Group1(zone)->isChecked() && !W->Group2(zone)->isChecked());
    }
    // The Latin letter, not the Cyrillic С (U+0421) of type 1.
    QCOMPARE(ZoneTypeText(12).at(0).unicode(), char16_t(0x0043));
    // The two letters look alike on screen, so only the code units can tell them apart. Replacing
    // one by the other would alter the text unnoticed.
    QCOMPARE(ZoneTypeText(1).at(0).unicode(), char16_t(0x0421));
    // Numbers outside 0 to 16 give an empty text, including the -1 of a zone without a type.
    QVERIFY(ZoneTypeText(17).isEmpty());
    QVERIFY(ZoneTypeText(-1).isEmpty());
}

// The low byte is the type, bit 8 is group 1 and bit 9 is group 2. Type 9 in both groups is 0x0009
// + 0x0100 + 0x0200 = 0x0309. A zone without a type is sent as type 0 and keeps its group bits.
void TestZones::zoneWord_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("group1");
    QTest::addColumn<bool>("group2");
    QTest::addColumn<int>("word");
    QTest::newRow("technical, both groups") << 9 << true << true << 0x0309;
    QTest::newRow("unused, group 2 only") << 0 << false << true << 0x0200;
    QTest::newRow("last type, group 1") << 16 << true << false << 0x0110;
    QTest::newRow("no type, no group") << -1 << false << false << 0x0000;
    QTest::newRow("no type, group 1") << -1 << true << false << 0x0100;
}

void TestZones::zoneWord()
{
    QFETCH(int, type);
    QFETCH(bool, group1);
    QFETCH(bool, group2);
    QFETCH(int, word);
    W->SetZone(2, type, group1, group2);
    // This call must come before the check of the combo box below: GetZoneWord is what moves the
    // selection from -1 to 0.
    QCOMPARE(int(W->Zone(2)->GetZoneWord()), word);
    QCOMPARE(int(EncodeZoneWord({type, group1, group2})), word);
    // Sending a zone without a type shows the type that was sent.
    QCOMPARE(W->Type(2)->currentIndex(), word & 0xFF);

    // An editor without a window is enough here, since encoding and decoding do not depend on
    // being shown.
    TZoneEditorFrame other;
    other.SetZoneWord(uint16_t(word));
    QCOMPARE(other.GetZoneWord(), uint16_t(word));
}

// Words from the controller may hold anything. A type above 16 reads as 0 while the group bits
// still count, so blank memory gives an unused zone in both groups. Bits 10 to 15 are ignored:
// 0xFC10 is type 16 without groups.
void TestZones::zoneWordRead_data()
{
    QTest::addColumn<int>("word");
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("group1");
    QTest::addColumn<bool>("group2");
    QTest::newRow("type 17 reads as 0") << 0x0311 << 0 << true << true;
    QTest::newRow("type 255, no groups") << 0x00FF << 0 << false << false;
    QTest::newRow("blank memory") << 0xFFFF << 0 << true << true;
    QTest::newRow("upper bits ignored") << 0xFC10 << 16 << false << false;
    QTest::newRow("fire, group 1") << 0x0106 << 6 << true << false;
}

void TestZones::zoneWordRead()
{
    QFETCH(int, word);
    QFETCH(int, type);
    QFETCH(bool, group1);
    QFETCH(bool, group2);
    const TZoneSettings decoded = DecodeZoneWord(uint16_t(word));
    QCOMPARE(decoded.Type, type);
    QCOMPARE(decoded.Group1, group1);
    QCOMPARE(decoded.Group2, group2);

    // Starts from the opposite groups and from a type that no row expects, so each control has to
    // change for the checks to pass.
    W->SetZone(0, 5, !group1, !group2);
    W->Zone(0)->SetZoneWord(uint16_t(word));
    QCOMPARE(W->Type(0)->currentIndex(), type);
    QCOMPARE(W->Group1(0)->isChecked(), group1);
    QCOMPARE(W->Group2(0)->isChecked(), group2);
}

// Two 16-bit masks, group 1 first, low byte first, with bit n for zone index n. Indexes 0 and 7 in
// group 1 give 0x0081, index 2 in group 2 gives 0x0004, hence 81 00 04 00.
void TestZones::groupMasks()
{
    QCOMPARE(W->Frame->GetGroupMasks(), Hex("00000000"));
    W->Group1(0)->setChecked(true);
    W->Group1(7)->setChecked(true); // a hidden keypad zone still counts
    W->Group2(2)->setChecked(true);
    QCOMPARE(W->Frame->GetGroupMasks(), Hex("81000400"));

    for (int zone = 0; zone < ZoneCount; ++zone) {
        W->Group1(zone)->setChecked(true);
        // Odd indexes 1, 3, 5 and 7 set the bits 2, 8, 20 and 80, together AA.
        W->Group2(zone)->setChecked(zone % 2 == 1);
    }
    QCOMPARE(W->Frame->GetGroupMasks(), Hex("FF00AA00"));
    // Values that use both bytes prove the byte order, which eight zones alone cannot show.
    QCOMPARE(EncodeGroupMasks(0x1234, 0xABCD), Hex("3412CDAB"));
}

void TestZones::zoneWordBlocks()
{
    // Zone n's word at offset 2 (n - 1): types 1..6 in block 4, 15 and 16 in block 10.
    const QByteArray block4 = Hex("010102020302040005010600");
    const QByteArray block10 = Hex("0F031002");
    W->Frame->SetZoneWords(block4);
    W->Frame->SetKeypadZoneWords(block10);
    for (int zone = 0; zone < ControllerZoneCount; ++zone)
        QCOMPARE(W->Zone(zone)->ZoneType(), zone + 1);
    QCOMPARE(W->Zone(6)->ZoneType(), 15);
    QCOMPARE(W->Zone(7)->ZoneType(), 16);
    QVERIFY(W->Group1(0)->isChecked() && !W->Group2(0)->isChecked());
    QVERIFY(!W->Group1(1)->isChecked() && W->Group2(1)->isChecked());
    QVERIFY(W->Group1(6)->isChecked() && W->Group2(6)->isChecked());
    // The words come back unchanged because each type is within the list; a type above 16 would
    // return as 0.
    QCOMPARE(W->Frame->GetZoneWords(), block4);
    QCOMPARE(W->Frame->GetKeypadZoneWords(), block10);
    // The group masks follow the zone words, whatever block 3 held.
    QCOMPARE(W->Frame->GetGroupMasks(), Hex("5100C600"));
}

void TestZones::shortBlocksReadAsBlank()
{
    // Only the first of six words is present. The missing ones are taken as 0xFFFF, so the other
    // zones become unused but are members of both groups.
    W->Frame->SetZoneWords(Hex("0901"));
    QCOMPARE(W->Zone(0)->ZoneType(), 9);
    for (int zone = 1; zone < ControllerZoneCount; ++zone) {
        QCOMPARE(W->Zone(zone)->ZoneType(), 0);
        QVERIFY(W->Group1(zone)->isChecked() && W->Group2(zone)->isChecked());
    }
    QCOMPARE(DecodeZoneWords(Hex("0102"), 2), (QList<uint16_t>{0x0201, 0xFFFF}));
}

// Saving keeps -1 for a zone without a type, while collecting the words for the controller turns
// it into 0, also on screen. The save therefore has to be checked first.
void TestZones::freshFrameSavesNoTypeUploadsTypeZero()
{
    const QString fileName = Dir.filePath(QStringLiteral("fresh.nlt"));
    {
        IniFile ini(fileName);
        W->Frame->SaveToProject(ini);
        ini.UpdateFile();
    }
    const IniFile saved(fileName);
    for (int zone = 0; zone < ZoneCount; ++zone) {
        const QString section = QStringLiteral("Z%1").arg(zone + 1);
        // The default 99 is no valid type, so a missing key cannot pass for a saved -1.
        QCOMPARE(saved.ReadInteger(section, QStringLiteral("ZoneType"), 99), -1);
        QCOMPARE(saved.ReadString(section, QStringLiteral("Group1"), QString()), QStringLiteral("0"));
        QCOMPARE(saved.ReadString(section, QStringLiteral("Group2"), QString()), QStringLiteral("0"));
        QVERIFY(saved.ValueExists(section, QStringLiteral("Name")));
        // The name must be written even when empty. With the key absent, the default "?" would
        // come back.
        QCOMPARE(saved.ReadString(section, QStringLiteral("Name"), QStringLiteral("?")), QString());
    }

    TAllZonesEditorFrame loaded;
    loaded.LoadFromProject(saved);
    // Loading keeps -1 as well, so a project can be saved and reopened without a type being
    // invented.
    for (int zone = 0; zone < ZoneCount; ++zone)
        QCOMPARE(loaded.ZoneEditor(zone)->ZoneType(), ZoneTypeNone);

    QCOMPARE(W->Frame->GetZoneWords(), QByteArray(12, '\0'));
    QCOMPARE(W->Frame->GetKeypadZoneWords(), QByteArray(4, '\0'));
    // Both calls above are needed for this: the first covers zones 1 to 6 and the second the two
    // keypad zones.
    for (int zone = 0; zone < ZoneCount; ++zone)
        QCOMPARE(W->Type(zone)->currentIndex(), 0);
}

// The limit is fifteen characters. "Коридор первого этажа" is cut after the second word, since 7 +
// 1 + 7 is exactly fifteen.
void TestZones::nameField_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("kept");
    QTest::newRow("fifteen") << QStringLiteral("Пожарная зона 1") << QStringLiteral("Пожарная зона 1");
    QTest::newRow("longer is cut") << QStringLiteral("Коридор первого этажа")
                                   << QStringLiteral("Коридор первого");
    QTest::newRow("latin") << QStringLiteral("Hall") << QStringLiteral("Hall");
    QTest::newRow("empty") << QString() << QString();
}

void TestZones::nameField()
{
    QFETCH(QString, name);
    QFETCH(QString, kept);
    // The limit of the line edit applies to text set from code too, so the cut happens here and
    // not in the encoder.
    W->Name(1)->setText(name);
    QCOMPARE(W->Name(1)->text(), kept);

    const QByteArray field = W->Zone(1)->GetNameField();
    QCOMPARE(field.size(), 32);
    QCOMPARE(field.at(0), '\0');
    // The count is stored high byte first and never exceeds 15, so its high byte is zero.
    QCOMPARE(int(uint8_t(field.at(1))), kept.size());
    for (int i = 0; i < 15; ++i) {
        // Units are stored high byte first, the opposite of zone words. Unit i starts at 2 + 2 *
        // i; those after the end of the name are zero.
        const auto unit = char16_t(uint8_t(field.at(2 + 2 * i)) << 8 | uint8_t(field.at(3 + 2 * i)));
        QCOMPARE(unit, i < kept.size() ? kept.at(i).unicode() : char16_t(0));
    }
    // Index 1 occupies bytes 32 to 63 of the block of all names.
    QCOMPARE(W->Frame->GetZoneNames().mid(32, 32), field);

    TZoneEditorFrame other;
    other.SetNameField(field);
    QCOMPARE(other.NameEdit()->text(), kept);
}

void TestZones::typedNameStopsAtFifteen()
{
    QLineEdit* name = W->Name(0);
    name->setFocus();
    // Key events take another way into the box than setText, so the limit is checked for them
    // separately: the sixteenth key and those after it are ignored.
    QTest::keyClicks(name, QStringLiteral("Hall and kitchen 2"));
    QCOMPARE(name->text(), QStringLiteral("Hall and kitche"));
    QCOMPARE(int(uint8_t(W->Zone(0)->GetNameField().at(1))), 15);
}

// The block is eight name fields of 32 bytes in zone order, 256 in all. It covers the keypad zones
// too, unlike the zone words, which come in two blocks.
void TestZones::zoneNamesBlock()
{
    QStringList names;
    for (int zone = 0; zone < ZoneCount; ++zone)
        names << QStringLiteral("Зона %1").arg(zone + 1);
    const QByteArray block = EncodeZoneNames(names);
    QCOMPARE(block.size(), 256);
    for (int zone = 0; zone < ZoneCount; ++zone)
        QCOMPARE(block.mid(32 * zone, 32), EncodeName(names[zone]));

    W->Frame->SetZoneNames(block);
    for (int zone = 0; zone < ZoneCount; ++zone)
        QCOMPARE(W->Name(zone)->text(), names[zone]);
    QCOMPARE(W->Frame->GetZoneNames(), block);
    QCOMPARE(DecodeZoneNames(block), names);
    // Blank memory holds no name.
    W->Frame->SetZoneNames(QByteArray(256, char(0xFF)));
    // A count of FFFF is not a length, and the filler units must not show up as characters in the
    // box.
    QCOMPARE(W->Name(4)->text(), QString());
}

// Keypad zones count from one again, with the overall number in brackets: index 6 is "Z1 (7)".
void TestZones::captions_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("caption");
    QTest::newRow("0") << 0 << "Z1";
    QTest::newRow("5") << 5 << "Z6";
    QTest::newRow("6") << 6 << "Z1 (7)";
    QTest::newRow("7") << 7 << "Z2 (8)";
}

void TestZones::captions()
{
    QFETCH(int, index);
    QFETCH(QString, caption);
    QCOMPARE(ZoneCaption(index), caption);
    QLabel* label = W->Caption(index);
    QVERIFY(label);
    QCOMPARE(label->text(), caption);
    QVERIFY(label->font().bold());
    QCOMPARE(label->font().pixelSize(), 16);
    QCOMPARE(W->Zone(index)->objectName(), QStringLiteral("ZoneEditorFrame%1").arg(index + 1));
    // The project section uses the overall number, so index 6 is stored under Z7 although its
    // caption starts with Z1.
    QCOMPARE(ZoneSection(index), QStringLiteral("Z%1").arg(index + 1));
}

void TestZones::satelLayout()
{
    QLabel* header = W->SatelHeader();
    QVERIFY(header);
    QCOMPARE(header->text(), QStringLiteral("Зоны на клавиатуре Satel"));
    // Every control of a row is shown and enabled, or hidden and disabled, together.
    auto rowIs = [this](int zone, bool on) {
        // The casts give the list one element type, which the differing control classes would not
        // yield by themselves. Visibility and enabled state are tested together because a row must
        // not be half switched.
        for (QWidget* control :
             {static_cast<QWidget*>(W->Caption(zone)), static_cast<QWidget*>(W->Name(zone)),
              static_cast<QWidget*>(W->Type(zone)), static_cast<QWidget*>(W->Group1(zone)),
              static_cast<QWidget*>(W->Group2(zone))})
            if (control->isVisible() != on || control->isEnabled() != on)
                return false;
        return true;
    };

    QVERIFY(!W->Frame->SatelMode());
    // isVisible also depends on the parents, so this means something only because the window
    // itself is shown.
    QVERIFY(!header->isVisible());
    for (int zone = 0; zone < ControllerZoneCount; ++zone)
        QVERIFY(rowIs(zone, true));
    QVERIFY(rowIs(6, false));
    QVERIFY(rowIs(7, false));

    W->Frame->SetSatelMode(true);
    QVERIFY(W->Frame->SatelMode());
    QVERIFY(header->isVisible());
    QVERIFY(rowIs(6, true));
    QVERIFY(rowIs(7, true));
    // Rows in zone order, the header between zone 6 and zone 7.
    auto top = [this](QWidget* w) { return w->mapTo(W->Frame, QPoint(0, 0)).y(); };
    for (int zone = 1; zone < ZoneCount; ++zone)
        QVERIFY(top(W->Name(zone)) > top(W->Name(zone - 1)));
    QVERIFY(top(header) > top(W->Name(5)));
    QVERIFY(top(header) < top(W->Name(6)));
    QVERIFY(header->alignment() & Qt::AlignHCenter);

    W->Frame->SetSatelMode(false);
    QVERIFY(!header->isVisible());
    QVERIFY(rowIs(6, false));
    QVERIFY(rowIs(7, false));
    // Leaving Satel mode must not touch the rows of the controller zones.
    QVERIFY(rowIs(5, true));
}

// Satel mode governs what is shown, not what is stored. Values entered for zones 7 and 8 have to
// survive the switch and appear in the words, masks, names and project file.
void TestZones::hiddenKeypadZonesKeepValues()
{
    W->Frame->SetSatelMode(true);
    W->SetZone(6, 5, true, false);
    W->SetZone(7, 9, false, true, QStringLiteral("Кухня"));
    W->Frame->SetSatelMode(false);

    // Zone 7 is type 5 in group 1, the word 0x0105; zone 8 is type 9 in group 2, the word 0x0209.
    QCOMPARE(W->Frame->GetKeypadZoneWords(), Hex("05010902"));
    // Index 6 gives bit 40 in the group 1 mask and index 7 gives bit 80 in the group 2 mask.
    QCOMPARE(W->Frame->GetGroupMasks(), Hex("40008000"));
    const QByteArray names = W->Frame->GetZoneNames();
    QCOMPARE(names.mid(7 * 32, 32), EncodeName(QStringLiteral("Кухня")));

    const QString fileName = Dir.filePath(QStringLiteral("hidden.nlt"));
    {
        IniFile ini(fileName);
        W->Frame->SaveToProject(ini);
        ini.UpdateFile();
    }
    const IniFile saved(fileName);
    QCOMPARE(saved.ReadString(QStringLiteral("Z8"), QStringLiteral("Name"), QString()),
             QStringLiteral("Кухня"));
    // The default -9 lies outside the types and also differs from -1, so neither a missing key nor
    // an unset type can pass.
    QCOMPARE(saved.ReadInteger(QStringLiteral("Z7"), QStringLiteral("ZoneType"), -9), 5);
    QCOMPARE(saved.ReadInteger(QStringLiteral("Z8"), QStringLiteral("ZoneType"), -9), 9);
    QCOMPARE(saved.ReadBool(QStringLiteral("Z8"), QStringLiteral("Group2"), false), true);

    // The used, unnamed keypad zone is still reported before the upload.
    const QList<int> unnamed =
        UnnamedUsedZones(W->Frame->GetZoneWords(), W->Frame->GetKeypadZoneWords(), names);
    // Zone 8 has a name and the first six zones were never given a type, which leaves index 6
    // alone.
    QCOMPARE(unnamed, QList<int>{6});
    QCOMPARE(UnnamedZonesMessage(unnamed), Unnamed + QStringLiteral("Z1 (7)"));

    // A download into a frame that is not in Satel mode keeps the keypad zones as read.
    TAllZonesEditorFrame other;
    // This frame never enters Satel mode, so the download writes to hidden controls.
    other.SetKeypadZoneWords(Hex("05010902"));
    other.SetZoneNames(names);
    QCOMPARE(other.GetKeypadZoneWords(), Hex("05010902"));
    QCOMPARE(other.ZoneName(7), QStringLiteral("Кухня"));
}

void TestZones::projectRoundTrip()
{
    W->Frame->SetSatelMode(true);
    W->SetZone(0, 1, true, false, QStringLiteral("Вход"));
    W->SetZone(1, 9, true, true, QStringLiteral("Техзона"));
    W->SetZone(2, 16, false, true, QStringLiteral("Пожарная зона 1"));
    // A zone without a type can still have a group and a name, and these must be saved with it.
    W->SetZone(3, -1, true, false, QStringLiteral("Без типа"));
    W->SetZone(4, 2, false, false, QStringLiteral("\"Склад\""));         // quotes survive the file
    W->SetZone(5, 12, false, false, QStringLiteral(" Name=with;signs")); // and so does the blank
    W->SetZone(6, 7, true, true, QStringLiteral("Клавиатура"));
    W->SetZone(7, 0, false, true);
    // Saving happens with the keypad rows hidden, so the comparison covers hidden zones as well.
    W->Frame->SetSatelMode(false);

    const QString fileName = Dir.filePath(QStringLiteral("roundtrip.nlt"));
    {
        IniFile ini(fileName);
        W->Frame->SaveToProject(ini);
        ini.UpdateFile();
    }
    TAllZonesEditorFrame loaded;
    loaded.LoadFromProject(IniFile(fileName));
    for (int zone = 0; zone < ZoneCount; ++zone) {
        QCOMPARE(loaded.ZoneName(zone), W->Frame->ZoneName(zone));
        QCOMPARE(loaded.ZoneEditor(zone)->ZoneType(), W->Zone(zone)->ZoneType());
        QCOMPARE(loaded.ZoneEditor(zone)->InGroup1(), W->Group1(zone)->isChecked());
        QCOMPARE(loaded.ZoneEditor(zone)->InGroup2(), W->Group2(zone)->isChecked());
    }
    // Has to run before the zone words are read further down, since GetZoneWords replaces the
    // missing type with 0.
    QCOMPARE(loaded.ZoneEditor(3)->ZoneType(), ZoneTypeNone);
    QCOMPARE(loaded.GetGroupMasks(), W->Frame->GetGroupMasks());
    QCOMPARE(loaded.GetZoneNames(), W->Frame->GetZoneNames());
    QCOMPARE(loaded.GetZoneWords(), W->Frame->GetZoneWords());
    QCOMPARE(loaded.GetKeypadZoneWords(), W->Frame->GetKeypadZoneWords());
}

// A missing or unreadable ZoneType gives 0, whereas a number outside -1 to 16 gives -1. Groups
// default to unchecked, and "yes" does not count as set.
void TestZones::projectDefaults_data()
{
    QTest::addColumn<QString>("contents"); // of section [Z2]
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("group1");
    QTest::addColumn<QString>("name");
    QTest::newRow("missing section") << "" << 0 << false << "";
    QTest::newRow("type above list") << "ZoneType=17\r\nGroup1=1\r\n" << -1 << true << "";
    QTest::newRow("type below -1") << "ZoneType=-5\r\n" << -1 << false << "";
    QTest::newRow("type not a number") << "ZoneType=abc\r\nGroup1=yes\r\n" << 0 << false << "";
    QTest::newRow("last type") << "ZoneType=16\r\nGroup1=1\r\n" << 16 << true << "";
    QTest::newRow("long name cut") << "Name=Коридор первого этажа\r\nZoneType=3\r\n"
                                   << 3 << false << "Коридор первого";
}

void TestZones::projectDefaults()
{
    QFETCH(QString, contents);
    QFETCH(int, type);
    QFETCH(bool, group1);
    QFETCH(QString, name);
    const QString fileName = Dir.filePath(QStringLiteral("defaults.nlt"));
    // The rows share one file name, so what the previous row appended has to go first.
    QFile::remove(fileName);
    {
        IniFile ini(fileName);
        // Gives the file some content, so the first row tests a missing section and not a missing
        // file.
        ini.WriteString(QStringLiteral("Other"), QStringLiteral("Key"), QStringLiteral("1"));
        ini.UpdateFile();
    }
    if (!contents.isEmpty()) {
        // Written past IniFile so that the section holds the raw text of the row. The text is
        // converted to Windows-1251, and leaving the block closes the file before it is loaded.
        QFile file(fileName);
        QVERIFY(file.open(QIODevice::Append));
        file.write("[Z2]\r\n");
        file.write(ToWin1251(contents));
    }
    // Values from before the load do not survive it.
    W->SetZone(1, 5, true, true, QStringLiteral("Старое"));
    W->Frame->LoadFromProject(IniFile(fileName));
    QCOMPARE(W->Zone(1)->ZoneType(), type);
    QCOMPARE(W->Group1(1)->isChecked(), group1);
    QVERIFY(!W->Group2(1)->isChecked());
    QCOMPARE(W->Name(1)->text(), name);
}

// Saving updates keys in an existing file instead of replacing the section: Name2, which the zone
// editors do not write, stays, while ZoneType goes from 4 to 6.
void TestZones::projectKeepsOtherKeys()
{
    const QString fileName = Dir.filePath(QStringLiteral("shared.nlt"));
    {
        IniFile ini(fileName);
        ini.WriteString(QStringLiteral("Z3"), QStringLiteral("Name2"), QStringLiteral("Норма"));
        ini.WriteString(QStringLiteral("Z3"), QStringLiteral("ZoneType"), QStringLiteral("4"));
        ini.UpdateFile();
    }
    W->SetZone(2, 6, false, false, QStringLiteral("Пожар"));
    {
        // Opening the existing file brings its keys into the object that SaveToProject writes to,
        // so they are still there when the file is updated.
        IniFile ini(fileName);
        W->Frame->SaveToProject(ini);
        ini.UpdateFile();
    }
    const IniFile saved(fileName);
    QCOMPARE(saved.ReadString(QStringLiteral("Z3"), QStringLiteral("Name2"), QString()),
             QStringLiteral("Норма"));
    QCOMPARE(saved.ReadInteger(QStringLiteral("Z3"), QStringLiteral("ZoneType"), -9), 6);
    QCOMPARE(saved.ReadString(QStringLiteral("Z3"), QStringLiteral("Name"), QString()),
             QStringLiteral("Пожар"));
}

// A zone counts as used when its type is not 0, whatever its groups. The result lists zero-based
// indexes in zone order, across both word blocks.
void TestZones::unnamedZoneCheck_data()
{
    QTest::addColumn<QByteArray>("block4");
    QTest::addColumn<QByteArray>("block10");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QList<int>>("unnamed");
    const QStringList noNames;
    const QStringList allNamed = {"1", "2", "3", "4", "5", "6", "7", "8"};
    QTest::newRow("all unused, no names")
        << QByteArray(12, '\0') << QByteArray(4, '\0') << noNames << QList<int>{};
    // The bytes 00 03 are the word 0x0300: both groups, type 0.
    QTest::newRow("groups alone do not make a zone used")
        << Hex("000300030003000300030003") << Hex("00030003") << noNames << QList<int>{};
    QTest::newRow("all used, all named")
        << Hex("010102010301040105010601") << Hex("07010801") << allNamed << QList<int>{};
    // Zone 1 is used and named, zone 2 has type 9 and zone 7 type 5 without names. The other
    // unnamed zones have type 0 and are not reported, which leaves indexes 1 and 6.
    QTest::newRow("zones 2 and 7 unnamed")
        << Hex("010009000000000000000000") << Hex("05000000")
        << QStringList{"Вход", "", "", "", "", "", "", ""} << QList<int>{1, 6};
}

void TestZones::unnamedZoneCheck()
{
    QFETCH(QByteArray, block4);
    QFETCH(QByteArray, block10);
    QFETCH(QStringList, names);
    QFETCH(QList<int>, unnamed);
    // The row without names passes an empty list, which must encode as a block in which no zone
    // has a name.
    QCOMPARE(UnnamedUsedZones(block4, block10, EncodeZoneNames(names)), unnamed);

    // The same through the frame, as the upload collects the blocks.
    W->Frame->SetZoneWords(block4);
    W->Frame->SetKeypadZoneWords(block10);
    W->Frame->SetZoneNames(EncodeZoneNames(names));
    QCOMPARE(
        UnnamedUsedZones(W->Frame->GetZoneWords(), W->Frame->GetKeypadZoneWords(), W->Frame->GetZoneNames()),
        unnamed);

    QStringList lines;
    for (const int zone : unnamed)
        lines << Unnamed + ZoneCaption(zone);
    // One line per zone, joined by CR LF with none at the end. Without unnamed zones the message
    // is empty.
    QCOMPARE(UnnamedZonesMessage(unnamed), lines.join(QStringLiteral("\r\n")));
}

void TestZones::focusZoneName()
{
    // init waits for exposure only, but hasFocus is true only in the active window.
    W->Window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&W->Window));
    QVERIFY(W->Frame->FocusZoneName(3));
    QVERIFY(W->Name(3)->hasFocus());
    // A hidden keypad zone cannot take it; the focus stays where it was.
    QVERIFY(!W->Frame->FocusZoneName(6));
    QVERIFY(W->Name(3)->hasFocus());
    // Index 8 is past the last zone: the call returns false instead of reaching for an editor.
    QVERIFY(!W->Frame->FocusZoneName(8));
    W->Frame->SetSatelMode(true);
    // The same zone that refused the focus above takes it once its row is shown and enabled.
    QVERIFY(W->Frame->FocusZoneName(6));
    QVERIFY(W->Name(6)->hasFocus());
}

void TestZones::zoneNameLookup()
{
    W->Name(0)->setText(QStringLiteral("Вход"));
    W->Name(7)->setText(QStringLiteral("Клавиатура 2"));
    QCOMPARE(W->Frame->ZoneName(0), QStringLiteral("Вход"));
    QCOMPARE(W->Frame->ZoneName(7), QStringLiteral("Клавиатура 2"));
    // An unnamed zone and an index out of range both give an empty string, so the name cannot tell
    // them apart; ZoneEditor can, as it returns null outside 0 to 7.
    QCOMPARE(W->Frame->ZoneName(1), QString());
    QCOMPARE(W->Frame->ZoneName(8), QString());
    QCOMPARE(W->Frame->ZoneName(-1), QString());
    QVERIFY(!W->Frame->ZoneEditor(8));
    QVERIFY(!W->Frame->ZoneEditor(-1));
    QCOMPARE(W->Frame->ZoneEditor(7)->NameEdit(), W->Name(7));
}

QTEST_MAIN(TestZones)
#include "tst_zones.moc"
