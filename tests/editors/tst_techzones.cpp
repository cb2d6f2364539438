/*
 * Checks, with Qt Test, a form that holds three state names for each of eight zones and converts
 * them to a 768-byte block or to project-file sections and back. Before each test function and
 * data row, init() puts a new shown window into W, so edits do not carry over. Tests type through
 * TWindow, read the block or file the frame produces, and often load it into a second frame to
 * compare. Field places are also checked against literal numbers, so an error shared by reading
 * and writing still shows. The folder in Dir is shared, so each test uses its own file names.
 */
#include "editors/AllTechnicalZoneNamesEditorUnit.h"
#include "editors/AllZonesEditorUnit.h"
#include "editors/TechnicalZoneNameEditorUnit.h"
#include "editors/ZoneEditorUnit.h"

#include "common/IniFile.h"
#include "common/Utils.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <memory>

namespace {
// The frame in a shown window, so that visibility is real.
struct TWindow
{
    // Parent of Frame, which it deletes through Qt ownership. Frame must therefore not be deleted
    // by hand or used after W is replaced.
    QWidget Window;
    TAllTechnicalZoneNamesEditorFrame* Frame;

    TWindow()
    {
        auto* layout = new QVBoxLayout(&Window);
        Frame = new TAllTechnicalZoneNamesEditorFrame(&Window);
        layout->addWidget(Frame);
        // A widget counts as visible only when its ancestors are shown too, so headers() and
        // satelMode() depend on this call.
        Window.show();
    }
    // Zones count from 0 and columns from 1. The row is not checked for null, so the zone must be
    // 0 to 7; a column outside 1 to 3 gives a null edit.
    QLineEdit* Edit(int zone, int column) const { return Frame->TechZoneRow(zone)->StateNameEdit(column); }
    QLabel* Header(int zone, int column) const
    {
        return Frame->TechZoneRow(zone)->findChild<QLabel*>(QStringLiteral("lblHeader%1").arg(column));
    }
    QLabel* Caption(int zone) const
    {
        return Frame->TechZoneRow(zone)->findChild<QLabel*>(QStringLiteral("lblZoneCaption"));
    }
    // A different name for every edit: zone number and column.
    void FillAll()
    {
        // Covers zones 6 and 7 as well, although their rows are hidden until Satel mode is on:
        // setText works on a hidden edit.
        for (int zone = 0; zone < ZoneCount; ++zone)
            for (int column = 1; column <= 3; ++column)
                Edit(zone, column)->setText(Sample(zone, column));
    }
    // The text shows the zone counted from 1, so Sample(2, 2) is "Зона 3 / 2". At ten characters
    // it stays under the 15-character limit and is not cut.
    static QString Sample(int zone, int column)
    {
        return QStringLiteral("Зона %1 / %2").arg(zone + 1).arg(column);
    }
};

// Project keys in column order: column 1 is element 0, hence the column - 1 where this list is
// read.
const QStringList StateKeys = {QStringLiteral("Name1"), QStringLiteral("Name2"), QStringLiteral("Name3")};
} // namespace

class TestTechZones : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void rows();
    void fieldOffsets_data();
    void fieldOffsets();
    void blockRoundTrip();
    void emptyNames();
    void blankMemory();
    void longNamesCut();
    void headers();
    void satelMode();
    void stateNameLookup_data();
    void stateNameLookup();
    void projectRoundTrip();
    void sharedZoneSections();

private:
    std::unique_ptr<TWindow> W;
    // Removed with its files when the test object is destroyed, so files last through the whole
    // run and not just one test.
    QTemporaryDir Dir;
};

// Qt Test runs this before each test function and each data row. Waiting for exposure means the
// layout has been applied before positions and visibility are read.
void TestTechZones::init()
{
    W = std::make_unique<TWindow>();
    QVERIFY(QTest::qWaitForWindowExposed(&W->Window));
}

// Fixes the object names, captions and limits the other tests rely on, and the rule that an index
// out of range yields null instead of a neighbouring row or edit.
void TestTechZones::rows()
{
    auto* title = W->Frame->findChild<QLabel*>(QStringLiteral("lblTitle"));
    QVERIFY(title);
    QCOMPARE(title->text(), QStringLiteral("Названия технических зон"));
    QVERIFY(title->font().bold());
    for (int zone = 0; zone < ZoneCount; ++zone) {
        TTechnicalZoneNameFrame* row = W->Frame->TechZoneRow(zone);
        QVERIFY(row);
        QCOMPARE(row->objectName(), QStringLiteral("TechnicalZoneNameFrame%1").arg(zone + 1));
        QCOMPARE(row->Caption(), ZoneCaption(zone));
        QCOMPARE(W->Caption(zone)->text(), ZoneCaption(zone));
        QVERIFY(W->Caption(zone)->font().bold());
        QCOMPARE(W->Caption(zone)->font().pixelSize(), 16);
        for (int column = 1; column <= 3; ++column) {
            QLineEdit* edit = row->StateNameEdit(column);
            QVERIFY(edit);
            QCOMPARE(edit->objectName(), QStringLiteral("edName%1").arg(column));
            QCOMPARE(edit->maxLength(), 15);
            QVERIFY(edit->text().isEmpty());
        }
        QVERIFY(!row->StateNameEdit(0));
        QVERIFY(!row->StateNameEdit(4));
    }
    QVERIFY(!W->Frame->TechZoneRow(8));
    QVERIFY(!W->Frame->TechZoneRow(-1));
}

// Offsets follow 96 * zone + 32 * (column - 1). For zone index 5 and column 3 that is 480 + 64 =
// 544; the last field starts at 672 + 64 = 736 and ends at 768.
void TestTechZones::fieldOffsets_data()
{
    QTest::addColumn<int>("zone"); // index from 0
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("offset");
    QTest::newRow("zone 1 Обрыв") << 0 << 1 << 0;
    QTest::newRow("zone 3 Норма") << 2 << 2 << 224;
    QTest::newRow("zone 6 Замыкание") << 5 << 3 << 544;
    QTest::newRow("zone 8 Замыкание") << 7 << 3 << 736;
}

// Sets one name in an otherwise empty frame, so that a write to the wrong place shows up either in
// the expected field or in the remainder.
void TestTechZones::fieldOffsets()
{
    QFETCH(int, zone);
    QFETCH(int, column);
    QFETCH(int, offset);
    QCOMPARE(TechZoneNameOffset(zone, column), offset);

    const QString name = QStringLiteral("Тревога шлейфа");
    W->Edit(zone, column)->setText(name);
    const QByteArray block = W->Frame->GetTechZoneNames();
    QCOMPARE(block.size(), 768);
    QCOMPARE(block.mid(offset, 32), EncodeName(name));
    // Every other field is empty.
    QByteArray rest = block;
    // Blanking the expected field in the copy leaves a block that must be zero throughout.
    rest.replace(offset, 32, QByteArray(32, '\0'));
    QCOMPARE(rest, QByteArray(768, '\0'));

    TAllTechnicalZoneNamesEditorFrame other;
    other.SetTechZoneNames(block);
    QCOMPARE(other.TechZoneRow(zone)->StateNameEdit(column)->text(), name);
}

// Fills the 24 fields with different names, so two swapped fields cannot compare equal. The
// offsets are spelled out here and do not go through TechZoneNameOffset.
void TestTechZones::blockRoundTrip()
{
    W->FillAll();
    const QByteArray block = W->Frame->GetTechZoneNames();
    for (int zone = 0; zone < ZoneCount; ++zone)
        for (int column = 1; column <= 3; ++column)
            QCOMPARE(block.mid(96 * zone + 32 * (column - 1), 32), EncodeName(TWindow::Sample(zone, column)));

    TAllTechnicalZoneNamesEditorFrame other; // not in Satel mode: the keypad rows are read all the same
    other.SetTechZoneNames(block);
    for (int zone = 0; zone < ZoneCount; ++zone)
        for (int column = 1; column <= 3; ++column)
            QCOMPARE(other.TechZoneRow(zone)->StateNameEdit(column)->text(), TWindow::Sample(zone, column));
    // A frame that has only loaded a block must give back the same bytes, hidden rows included.
    QCOMPARE(other.GetTechZoneNames(), block);

    // The decoded list is flat, with index 3 * zone + column - 1: element 7 is the second name of
    // zone index 2.
    QStringList names = DecodeTechZoneNames(block);
    QCOMPARE(names.size(), 24);
    QCOMPARE(names[2 * 3 + 1], TWindow::Sample(2, 2));
    QCOMPARE(EncodeTechZoneNames(names), block);
}

void TestTechZones::emptyNames()
{
    // Filling first proves that the zero fields come from clearing the edits and not from a frame
    // nobody has touched.
    W->FillAll();
    for (int column = 1; column <= 3; ++column)
        W->Edit(4, column)->clear();
    const QByteArray block = W->Frame->GetTechZoneNames();
    for (int column = 1; column <= 3; ++column) {
        const QByteArray field = block.mid(TechZoneNameOffset(4, column), 32);
        QCOMPARE(field, QByteArray(32, '\0')); // count 0 and fifteen zero units
    }
    // An untouched frame gives a full-size block of zeros, not an empty array.
    QCOMPARE(TAllTechnicalZoneNamesEditorFrame().GetTechZoneNames(), QByteArray(768, '\0'));
}

// A field of 0xFF bytes loads as an empty name. Saving is not symmetrical: the same field is
// written back as zeros. The edits are filled first so that loading has to overwrite them.
void TestTechZones::blankMemory()
{
    W->FillAll();
    W->Frame->SetTechZoneNames(QByteArray(768, char(0xFF)));
    for (int zone = 0; zone < ZoneCount; ++zone)
        for (int column = 1; column <= 3; ++column)
            QCOMPARE(W->Edit(zone, column)->text(), QString());
    // Erased memory holds no name: it goes back as an empty one.
    const QByteArray field = W->Frame->GetTechZoneNames().mid(TechZoneNameOffset(7, 3), 32);
    QCOMPARE(field, QByteArray(32, '\0'));

    // A short block: the missing fields read as blank memory too, the others as they are.
    W->Frame->SetTechZoneNames(EncodeName(QStringLiteral("Обрыв")));
    QCOMPARE(W->Edit(0, 1)->text(), QStringLiteral("Обрыв"));
    // The block is only 32 bytes long, so this field, which starts at byte 32, lies wholly past
    // its end.
    QCOMPARE(W->Edit(0, 2)->text(), QString());
}

// The edit itself cuts the text to 15 characters. A field is 32 bytes: a two-byte count followed
// by fifteen two-byte units, high byte first, which is why the count is read at byte 1.
void TestTechZones::longNamesCut()
{
    W->Edit(1, 2)->setText(QStringLiteral("Шлейф в норме, всё хорошо"));
    QCOMPARE(W->Edit(1, 2)->text(), QStringLiteral("Шлейф в норме, "));
    const QByteArray field = W->Frame->GetTechZoneNames().mid(TechZoneNameOffset(1, 2), 32);
    QCOMPARE(int(uint8_t(field.at(1))), 15);
    QCOMPARE(field.right(2), QByteArray::fromHex("0020")); // the 15th unit is the blank
}

// Column headings belong to the first row alone, unless ShowHeader() changes a row. Their left
// edges must match the edits below them.
void TestTechZones::headers()
{
    const QStringList texts = {QStringLiteral("Обрыв"), QStringLiteral("Норма"), QStringLiteral("Замыкание")};
    for (int column = 1; column <= 3; ++column) {
        QLabel* header = W->Header(0, column);
        QVERIFY(header);
        QCOMPARE(header->text(), texts[column - 1]);
        QVERIFY(header->isVisible());
        // Above its own edit, in the same column.
        QLineEdit* edit = W->Edit(0, column);
        // Positions are mapped to the frame because a widget's own coordinates are relative to its
        // parent.
        const QPoint headerAt = header->mapTo(W->Frame, QPoint(0, 0));
        const QPoint editAt = edit->mapTo(W->Frame, QPoint(0, 0));
        QVERIFY(headerAt.y() < editAt.y());
        QCOMPARE(headerAt.x(), editAt.x());
    }
    for (int zone = 1; zone < ZoneCount; ++zone)
        for (int column = 1; column <= 3; ++column)
            QVERIFY(!W->Header(zone, column)->isVisible());

    W->Frame->TechZoneRow(0)->ShowHeader(false);
    QVERIFY(!W->Header(0, 2)->isVisible());
    W->Frame->TechZoneRow(3)->ShowHeader(true);
    QVERIFY(W->Header(3, 2)->isVisible());
}

// Rows 6 and 7 appear with their heading only in Satel mode. Switching the mode affects display,
// not the stored names.
void TestTechZones::satelMode()
{
    auto* header = W->Frame->findChild<QLabel*>(QStringLiteral("lblSatelHeader"));
    QVERIFY(header);
    QCOMPARE(header->text(), QStringLiteral("Зоны на клавиатуре Satel"));
    // True when the caption and the three edits are both visible and enabled, or neither, as
    // asked. It returns a bool because QVERIFY leaves the function with a plain return, which a
    // lambda with a result cannot do.
    auto rowIs = [this](int zone, bool on) {
        if (W->Caption(zone)->isVisible() != on || W->Caption(zone)->isEnabled() != on)
            return false;
        for (int column = 1; column <= 3; ++column)
            if (W->Edit(zone, column)->isVisible() != on || W->Edit(zone, column)->isEnabled() != on)
                return false;
        return true;
    };
    QVERIFY(!W->Frame->SatelMode());
    QVERIFY(!header->isVisible());
    QVERIFY(rowIs(5, true));
    QVERIFY(rowIs(6, false));
    QVERIFY(rowIs(7, false));

    W->Frame->SetSatelMode(true);
    QVERIFY(header->isVisible());
    QVERIFY(rowIs(6, true));
    QVERIFY(rowIs(7, true));
    // The heading has to lie between the last ordinary row and the first keypad row.
    const int headerTop = header->mapTo(W->Frame, QPoint(0, 0)).y();
    QVERIFY(headerTop > W->Edit(5, 1)->mapTo(W->Frame, QPoint(0, 0)).y());
    QVERIFY(headerTop < W->Edit(6, 1)->mapTo(W->Frame, QPoint(0, 0)).y());
    W->Edit(6, 1)->setText(QStringLiteral("Дверь открыта"));
    W->Edit(7, 3)->setText(QStringLiteral("Саботаж"));

    // Hidden rows keep their names, which still go into block 11.
    W->Frame->SetSatelMode(false);
    QVERIFY(rowIs(6, false));
    QVERIFY(rowIs(7, false));
    QVERIFY(!header->isVisible());
    const QByteArray block = W->Frame->GetTechZoneNames();
    // 576 is 6 * 96, the first column of row 6; 736 is 7 * 96 + 64, the third column of row 7.
    QCOMPARE(block.mid(576, 32), EncodeName(QStringLiteral("Дверь открыта")));
    QCOMPARE(block.mid(736, 32), EncodeName(QStringLiteral("Саботаж")));
    // State 1 is looked up in column 3, where the name was typed, and a hidden row still answers.
    QCOMPARE(W->Frame->StateName(7, 1), std::optional<QString>(QStringLiteral("Саботаж")));
}

// States run opposite to columns: 1, 2 and 3 map to columns 3, 2 and 1. The column depends on the
// state alone, so the rows with a bad zone still expect a column while the lookup itself must find
// nothing.
void TestTechZones::stateNameLookup_data()
{
    QTest::addColumn<int>("zone");
    QTest::addColumn<int>("state");
    QTest::addColumn<int>("column"); // 0: the state has no column
    QTest::addColumn<bool>("named"); // the zone and the state have an edit
    QTest::newRow("short circuit") << 0 << 1 << 3 << true;
    QTest::newRow("normal") << 2 << 2 << 2 << true;
    QTest::newRow("open circuit") << 5 << 3 << 1 << true;
    QTest::newRow("keypad zone") << 7 << 1 << 3 << true;
    QTest::newRow("state 0") << 0 << 0 << 0 << false;
    QTest::newRow("state 4") << 0 << 4 << 0 << false;
    QTest::newRow("zone 9") << 8 << 1 << 3 << false;
    QTest::newRow("negative zone") << -1 << 2 << 2 << false;
}

// Separates two results that are easy to mix up: no value for an unknown zone or state, and an
// empty string for a known one whose edit is blank.
void TestTechZones::stateNameLookup()
{
    QFETCH(int, zone);
    QFETCH(int, state);
    QFETCH(int, column);
    QFETCH(bool, named);
    QCOMPARE(StateColumn(state), column);
    W->FillAll();
    const std::optional<QString> name = W->Frame->StateName(zone, state);
    if (!named) {
        QVERIFY(!name);
        return;
    }
    QCOMPARE(name, std::optional<QString>(TWindow::Sample(zone, column)));
    // A state left without a name is an empty name, not a missing one.
    W->Edit(zone, column)->clear();
    QCOMPARE(W->Frame->StateName(zone, state), std::optional<QString>(QString()));
}

// Sections are numbered from 1, so zone index 2 is saved in Z3.
void TestTechZones::projectRoundTrip()
{
    W->FillAll();
    W->Edit(3, 2)->clear();
    const QString fileName = Dir.filePath(QStringLiteral("roundtrip.nlt"));
    {
        IniFile ini(fileName);
        W->Frame->SaveToProject(ini);
        // Writes the changes to disk before the file is opened again below.
        ini.UpdateFile();
    }
    const IniFile saved(fileName);
    QCOMPARE(saved.ReadString(QStringLiteral("Z3"), QStringLiteral("Name2"), QString()),
             TWindow::Sample(2, 2));
    QCOMPARE(saved.ReadString(QStringLiteral("Z8"), QStringLiteral("Name3"), QString()),
             TWindow::Sample(7, 3));
    // The cleared name must still be written as a key with no text, not left out.
    QVERIFY(saved.ValueExists(QStringLiteral("Z4"), QStringLiteral("Name2")));

    TAllTechnicalZoneNamesEditorFrame loaded;
    loaded.LoadFromProject(saved);
    QCOMPARE(loaded.GetTechZoneNames(), W->Frame->GetTechZoneNames());
    QCOMPARE(loaded.TechZoneRow(3)->StateNameEdit(2)->text(), QString());

    // Missing keys load as empty names, over what the edits held; longer names are cut.
    IniFile other(Dir.filePath(QStringLiteral("other.nlt")));
    other.WriteString(QStringLiteral("Z1"), QStringLiteral("Name1"),
                      QStringLiteral("Очень длинное название"));
    // The frame still holds the names from the first load, so this shows that absent keys clear
    // edits and are not skipped.
    loaded.LoadFromProject(other);
    QCOMPARE(loaded.TechZoneRow(0)->StateNameEdit(1)->text(), QStringLiteral("Очень длинное н"));
    QCOMPARE(loaded.GetTechZoneNames().mid(32), QByteArray(768 - 32, '\0'));
}

// Two editors store different keys in the same zone sections, so saving one must add to a section
// and not replace it.
void TestTechZones::sharedZoneSections()
{
    TAllZonesEditorFrame zones;
    zones.ZoneEditor(2)->NameEdit()->setText(QStringLiteral("Котельная"));
    zones.ZoneEditor(2)->SetZoneType(9);
    W->FillAll();

    // Both orders of saving, each into a file that already holds the other editor's keys.
    for (const bool zonesFirst : {true, false}) {
        const QString fileName = Dir.filePath(zonesFirst ? QStringLiteral("a.nlt") : QStringLiteral("b.nlt"));
        {
            IniFile ini(fileName);
            if (zonesFirst)
                zones.SaveToProject(ini);
            else
                W->Frame->SaveToProject(ini);
            ini.UpdateFile();
        }
        {
            // A new object reads the file from disk, so the second editor meets the first one's
            // keys as it would in an existing project.
            IniFile ini(fileName);
            if (zonesFirst)
                W->Frame->SaveToProject(ini);
            else
                zones.SaveToProject(ini);
            ini.UpdateFile();
        }
        const IniFile saved(fileName);
        // Both editors must agree on section names; otherwise there would be more than eight
        // sections.
        QCOMPARE(saved.ReadSections().size(), ZoneCount);
        for (int zone = 0; zone < ZoneCount; ++zone) {
            const QString section = ZoneSection(zone);
            const QStringList keys = saved.ReadSectionKeys(section);
            for (const QString& key :
                 {QStringLiteral("Name"), QStringLiteral("Group1"), QStringLiteral("Group2"),
                  QStringLiteral("ZoneType"), QStringLiteral("Name1"), QStringLiteral("Name2"),
                  QStringLiteral("Name3")})
                QVERIFY2(keys.contains(key), qPrintable(section + u' ' + key));
            // Four keys from one editor and three from the other; a larger count would mean a
            // stray key.
            QCOMPARE(keys.size(), 7);
            for (int column = 1; column <= 3; ++column)
                QCOMPARE(saved.ReadString(section, StateKeys[column - 1], QString()),
                         TWindow::Sample(zone, column));
        }
        QCOMPARE(saved.ReadString(QStringLiteral("Z3"), QStringLiteral("Name"), QString()),
                 QStringLiteral("Котельная"));
        // The default -9 differs from the expected 9, so a missing key cannot pass.
        QCOMPARE(saved.ReadInteger(QStringLiteral("Z3"), QStringLiteral("ZoneType"), -9), 9);

        // Loading one editor leaves the other's values alone.
        TAllZonesEditorFrame zonesLoaded;
        zonesLoaded.LoadFromProject(saved);
        TAllTechnicalZoneNamesEditorFrame namesLoaded;
        namesLoaded.LoadFromProject(saved);
        QCOMPARE(zonesLoaded.ZoneName(2), QStringLiteral("Котельная"));
        QCOMPARE(zonesLoaded.ZoneEditor(2)->ZoneType(), 9);
        QCOMPARE(namesLoaded.GetTechZoneNames(), W->Frame->GetTechZoneNames());
    }
}

// The generated include after this is needed because the Q_OBJECT class is defined in a source
// file and not in a header.
QTEST_MAIN(TestTechZones)
#include "tst_techzones.moc"
