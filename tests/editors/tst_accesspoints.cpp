#include "editors/AccessPointEditorUnit.h"
#include "editors/AllAccessPointsEditorUnit.h"

#include "common/IniFile.h"
#include "common/Utils.h"

#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

namespace {
// The frame in a shown window with a second focus target, so that leaving a box is real.
struct TWindow
{
    // Owns Frame and Elsewhere through Qt parenting, so both raw pointers stay valid as long as
    // this struct lives.
    QWidget Window;
    TAllAccessPointsEditorFrame* Frame;
    QLineEdit* Elsewhere;

    TWindow()
    {
        auto* layout = new QVBoxLayout(&Window);
        Frame = new TAllAccessPointsEditorFrame(&Window);
        Elsewhere = new QLineEdit(&Window);
        layout->addWidget(Frame);
        layout->addWidget(Elsewhere);
        // Keyboard focus needs a shown, active window. Activation can arrive later than this call,
        // so a test that relies on focus first waits with qWaitForWindowActive.
        Window.show();
        Window.activateWindow();
    }
    QLineEdit* Name(int index) const { return Frame->GetPointEditor(index)->NameEdit(); }
    void Type(int index, const QString& text) const
    {
        // Focus given with the Tab reason makes a QLineEdit select its text, so the typed keys
        // replace an existing name instead of being added to it.
        Name(index)->setFocus(Qt::TabFocusReason);
        QTest::keyClicks(Name(index), text);
    }
    void Leave() const { Elsewhere->setFocus(Qt::TabFocusReason); }
};

// Collects the raw names, where an empty point stays empty. GetNames is no substitute, because it
// puts the point's number in place of an empty name.
QStringList Names(const TAllAccessPointsEditorFrame& frame)
{
    QStringList names;
    for (int i = 0; i < AccessPointCount; ++i)
        names.append(frame.AccessPointName(i));
    return names;
}
} // namespace

class TestAccessPoints : public QObject
{
    Q_OBJECT
private slots:
    void captions_data();
    void captions();
    void emptyNameField();
    void blockRoundTrip();
    void shortBlockReadsAsBlank();
    void rowsNumberedWithOneHeader();
    void leavingReportsOnlyAfterChange();
    void loadAndDecodeDoNotReport();
    void eventNameOfEmptyPoint();
    void projectRoundTrip();
    void missingKeysLoadEmpty();
};

void TestAccessPoints::captions_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("captions");
    // Numbered 1 to 8, as the access users' sheets number the doors.
    QTest::newRow("all empty") << QStringList(8) << QStringList{"1", "2", "3", "4", "5", "6", "7", "8"};
    QTest::newRow("point 3 empty") << QStringList{"Вход", "Склад", "Офис", "", "a", "b", "c", "d"}
                                   << QStringList{"Вход", "Склад", "Офис", "4", "a", "b", "c", "d"};
    QTest::newRow("short list") << QStringList{"A"} << QStringList{"A", "2", "3", "4", "5", "6", "7", "8"};
}

void TestAccessPoints::captions()
{
    QFETCH(QStringList, names);
    QFETCH(QStringList, captions);
    QCOMPARE(AccessPointCaptions(names), captions);

    TAllAccessPointsEditorFrame frame;
    // Sets only as many editors as there are names. In the short row, editors 1 to 7 stay
    // untouched and must still be captioned with their numbers.
    for (int i = 0; i < names.size(); ++i)
        frame.GetPointEditor(i)->SetName(names[i]);
    QCOMPARE(frame.GetNames(), captions);
}

void TestAccessPoints::emptyNameField()
{
    TAllAccessPointsEditorFrame frame;
    frame.GetPointEditor(1)->SetName(QStringLiteral("AB"));
    const QByteArray block = frame.EncodeAccessPoints();
    QCOMPARE(block.size(), AccessPointsSize);
    QCOMPARE(block.mid(0, NameFieldSize), QByteArray(NameFieldSize, '\0'));
    // Byte 1 holds the character count and the characters follow as two bytes each, high byte
    // first: "AB" is 00 02 00 41 00 42, and the rest of the field stays zero.
    QByteArray ab(NameFieldSize, '\0');
    ab[1] = 2;
    ab[3] = 'A';
    ab[5] = 'B';
    QCOMPARE(block.mid(NameFieldSize, NameFieldSize), ab);
    for (int i = 2; i < AccessPointCount; ++i)
        QCOMPARE(block.mid(NameFieldSize * i, NameFieldSize), QByteArray(NameFieldSize, '\0'));
}

void TestAccessPoints::blockRoundTrip()
{
    const QStringList names{"Главный вход", "", "Склад №2", "123456789012345", "x", "", "Ёж", "Z"};
    TAllAccessPointsEditorFrame source;
    for (int i = 0; i < AccessPointCount; ++i)
        source.GetPointEditor(i)->SetName(names[i]);
    const QByteArray block = source.EncodeAccessPoints();
    // The frame and the free encoder must give the same bytes, so a block from either can be read
    // by the other.
    QCOMPARE(block, EncodeAccessPointNames(names));
    QCOMPARE(DecodeAccessPointNames(block), names);

    // A fresh frame has none of these names, so a match can only come from the decoded block.
    TAllAccessPointsEditorFrame target;
    target.DecodeAccessPoints(block);
    QCOMPARE(Names(target), names);
    QCOMPARE(target.EncodeAccessPoints(), block);
}

void TestAccessPoints::shortBlockReadsAsBlank()
{
    // Only point 0 arrived; the rest reads like blank memory, as the name codec shows it.
    const QByteArray first = EncodeName(QStringLiteral("Дверь"));
    const QStringList names = DecodeAccessPointNames(first);
    QCOMPARE(names.size(), AccessPointCount);
    QCOMPARE(names[0], QStringLiteral("Дверь"));
    // The expected text comes from DecodeName itself, so this test does not fix what a blank field
    // looks like. It only demands that the 0xFF length bytes do not lead to a name above
    // NameCapacity.
    const QString blank = DecodeName(QByteArray(NameFieldSize, char(0xFF)));
    for (int i = 1; i < AccessPointCount; ++i)
        QCOMPARE(names[i], blank);
    QVERIFY(blank.size() <= NameCapacity);
}

void TestAccessPoints::rowsNumberedWithOneHeader()
{
    TWindow w;
    for (int i = 0; i < AccessPointCount; ++i) {
        TAccessPointEditorFrame* editor = w.Frame->GetPointEditor(i);
        QCOMPARE(editor->Number(), i);
        QCOMPARE(editor->findChild<QLabel*>(QStringLiteral("lblAccessPointNumber"))->text(),
                 QString::number(i + 1));
        QCOMPARE(editor->findChild<QWidget*>(QStringLiteral("pnlHeader"))->isVisible(), i == 0);
        QCOMPARE(editor->NameEdit()->maxLength(), NameCapacity);
    }
    QVERIFY(!w.Frame->GetPointEditor(-1));
    QVERIFY(!w.Frame->GetPointEditor(AccessPointCount));
    QCOMPARE(w.Frame->AccessPointName(AccessPointCount), QString());
}

void TestAccessPoints::leavingReportsOnlyAfterChange()
{
    TWindow w;
    QVERIFY(QTest::qWaitForWindowActive(&w.Window));
    QSignalSpy spy(w.Frame, &TAllAccessPointsEditorFrame::OnChange);
    w.Type(2, QStringLiteral("Office"));
    QVERIFY(w.Name(2)->hasFocus());
    QCOMPARE(spy.count(), 0); // typing alone does not touch the captions
    // Edited marks a change that is not yet reported: typing sets it, and it is clear again once
    // leaving the box has raised OnChange.
    QVERIFY(w.Frame->GetPointEditor(2)->Edited());

    w.Leave();
    QTRY_COMPARE(spy.count(), 1);
    QCOMPARE(spy[0][0].value<QWidget*>(), w.Frame);
    QVERIFY(!w.Frame->GetPointEditor(2)->Edited());
    QCOMPARE(w.Frame->GetNames()[2], QStringLiteral("Office"));

    // In and out again without a change.
    w.Name(2)->setFocus(Qt::TabFocusReason);
    // Makes sure the box was really entered; otherwise the unchanged count below would prove
    // nothing about leaving it.
    QVERIFY(w.Name(2)->hasFocus());
    w.Leave();
    QVERIFY(w.Elsewhere->hasFocus());
    QCOMPARE(spy.count(), 1);
}

void TestAccessPoints::loadAndDecodeDoNotReport()
{
    TWindow w;
    QSignalSpy spy(w.Frame, &TAllAccessPointsEditorFrame::OnChange);
    w.Frame->DecodeAccessPoints(EncodeAccessPointNames({"A", "B"}));
    QTemporaryDir dir;
    IniFile ini(dir.filePath(QStringLiteral("p.nlt")));
    // No UpdateFile is needed, since LoadFromProject reads from this same object.
    ini.WriteString(QStringLiteral("AccessPoint5"), QStringLiteral("Name"), QStringLiteral("C"));
    w.Frame->LoadFromProject(ini);
    QCOMPARE(spy.count(), 0);
    // Shows that the load did take effect, so the zero count above does not come from a load that
    // did nothing.
    QCOMPARE(w.Frame->AccessPointName(5), QStringLiteral("C"));
}

void TestAccessPoints::eventNameOfEmptyPoint()
{
    TAllAccessPointsEditorFrame frame;
    frame.GetPointEditor(4)->SetName(QStringLiteral("Касса"));
    QCOMPARE(frame.AccessPointName(3), QString()); // the caption is "4", the event text stays empty
    QCOMPARE(frame.GetNames()[3], QStringLiteral("4"));
    QCOMPARE(frame.AccessPointName(4), QStringLiteral("Касса"));
}

void TestAccessPoints::projectRoundTrip()
{
    const QStringList names{"Вход", "", "Склад", "x y", "", "Гараж", "", "Кухня"};
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("p.nlt"));
    {
        TAllAccessPointsEditorFrame source;
        for (int i = 0; i < AccessPointCount; ++i)
            source.GetPointEditor(i)->SetName(names[i]);
        IniFile ini(file);
        source.SaveToProject(ini);
        // Writes the names to disk before source and ini go out of scope; the checks below open
        // the file anew.
        ini.UpdateFile();
    }
    const IniFile ini(file);
    // The default "?" tells a missing key from a stored empty name, so the empty points 1, 4 and 6
    // must have been written too.
    for (int i = 0; i < AccessPointCount; ++i)
        QCOMPARE(ini.ReadString(QStringLiteral("AccessPoint%1").arg(i), QStringLiteral("Name"), "?"),
                 names[i]);
    TAllAccessPointsEditorFrame target;
    target.LoadFromProject(ini);
    QCOMPARE(Names(target), names);
}

void TestAccessPoints::missingKeysLoadEmpty()
{
    TAllAccessPointsEditorFrame frame;
    // Old names are put in first, so a load that merely skipped missing keys would leave them
    // behind and fail.
    for (int i = 0; i < AccessPointCount; ++i)
        frame.GetPointEditor(i)->SetName(QStringLiteral("old"));
    QTemporaryDir dir;
    const IniFile ini(dir.filePath(QStringLiteral("missing.nlt")));
    frame.LoadFromProject(ini);
    QCOMPARE(Names(frame), QStringList(AccessPointCount));
}

// Widgets need a full QApplication, which this macro creates.
QTEST_MAIN(TestAccessPoints)
#include "tst_accesspoints.moc"
