#include "editors/AccessUsersEditorUnit.h"

#include "editors/BitmaskEditorUnit.h"
#include "common/IniFile.h"
#include "common/Utils.h"

#include <QCheckBox>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeEdit>

namespace {
// Section name handed to SaveToProject and LoadFromProject. The users go to sections of their own,
// such as AccessUser1.
const QString General = QStringLiteral("General");

// fromHex skips characters that are not hex digits, so a typing slip in an expected value shortens
// the result instead of raising an error.
QByteArray Hex(const char* text)
{
    return QByteArray::fromHex(text);
}

// Looks through the whole widget tree below parent by object name and type, so the tests depend on
// the object names set in the editor. A miss ends the whole run with the name in the message,
// which lets callers use the result without a null check.
template <typename T> T* Child(QWidget* parent, const char* name)
{
    T* child = parent->findChild<T*>(QString::fromLatin1(name));
    if (!child)
        qFatal("no child %s", name);
    return child;
}

void Leave(QWidget* widget)
{
    // The reason matters: QLineEdit does not emit editingFinished when focus goes for a popup or a
    // window change, while a Tab does count as leaving the field.
    QFocusEvent event(QEvent::FocusOut, Qt::TabFocusReason);
    // sendEvent delivers at once, so the editor has handled the event when Leave returns. No shown
    // window or real focus is needed.
    QCoreApplication::sendEvent(widget, &event);
}

// Key presses carrying the characters, as QTest::keyClicks cannot send Cyrillic letters.
void KeyIn(QLineEdit* edit, const QString& text)
{
    for (const QChar ch : text) {
        // The line edit inserts the text of the event, so the key code can stay unknown. Unlike
        // setText, this route emits textEdited, as real typing does.
        QKeyEvent event(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
        QCoreApplication::sendEvent(edit, &event);
    }
}

// Typed by the user, then left.
void Type(QLineEdit* edit, const QString& text)
{
    // clear() is a change by program and emits no textEdited; the key presses after it are what
    // count as the user's edit.
    edit->clear();
    KeyIn(edit, text);
    Leave(edit);
}

// Builds a record that can be worked out again from i alone, so tests compare whole records with
// UserRecord(n) after a deletion or a reload. User 3 gets card 0000000003, doors 3, flags 12 and
// interval bytes 3, 4, 5 and so on.
TAccessUserRecord UserRecord(int i)
{
    TAccessUserRecord record;
    SetRecordName(record, QStringLiteral("User %1").arg(i));
    // The width of 2 is a minimum: 7 gives the ten digits 0000000007, while 2048 gives twelve
    // characters.
    SetRecordCard(record, DisplayTextToCode(QStringLiteral("00000000%1").arg(i, 2, 10, QLatin1Char('0'))));
    SetRecordDepartment(record, QStringLiteral("Dep %1").arg(i));
    SetRecordPhone(record, RecPhone1, QString());
    SetRecordPhone(record, RecPhone2, QString());
    // The casts keep the low eight bits, so high numbers wrap: user 2048 has doors 0 and user 257
    // has doors 1.
    record.Bytes[RecDoors] = uint8_t(i);
    // The shift keeps the flags different from the doors byte and leaves the two lowest flag bits
    // clear.
    record.Bytes[RecFlags] = uint8_t(i << 2);
    for (int k = 0; k < RecIntervalBytes; ++k)
        record.Bytes[size_t(RecIntervals + k)] = uint8_t(i + k);
    record.Bytes[RecDaysOfWeek] = uint8_t(i);
    return record;
}

// Numbering starts at 1 while rows start at 0, so row r holds User r + 1.
TAccessUserRecordDynArray Users(int count)
{
    TAccessUserRecordDynArray records;
    for (int i = 1; i <= count; ++i)
        records.push_back(UserRecord(i));
    return records;
}

// Reads through the model, so the text is what the list would display and the row need not be
// scrolled into view.
QString Cell(TAccessUsersEditorFrame& frame, int row, int column)
{
    QTableView* list = Child<QTableView>(&frame, "sgAccessUsersList");
    return list->model()->index(row, column).data().toString();
}
} // namespace

// QTest runs the private slots as tests, in the order declared. A slot ending in _data is not a
// test itself but feeds the rows to the slot of the same name without the ending.
class TestAccessUsers : public QObject
{
    Q_OBJECT
private slots:
    void startsEmptyAndDisabled();
    void addFirstUserReusesRow();
    void defaultNames_data();
    void defaultNames();
    void addCopiesScheduleOfCurrentUser();
    void addAtLimitDoesNothing();
    void setRecordsLimitsTo2048();
    void nameEditStoresIntoCurrentRecord();
    void multiRowEditStoresIntoEverySelected();
    void flagsAndPhoneRules();
    void deleteSelectedRows();
    void deleteAskedNo();
    void deleteLastUserDisablesEditing();
    void findWrapsAround();
    void findKeysAndEveryField();
    void insertDeleteKeysAndSelectedCount();
    void numberColumnHoldsFourDigits();
    void clampedTimeShownNotStored();
    void enrolCard();
    void projectRoundTripThroughFrame();
    void doorCaptions();
};

void TestAccessUsers::startsEmptyAndDisabled()
{
    TAccessUsersEditorFrame frame;
    QCOMPARE(Child<QLineEdit>(&frame, "edUserCount")->text(), QStringLiteral("0"));
    // An empty list still has one row, left blank. The row count therefore can't tell zero users
    // from one; the count box and the number column can.
    QCOMPARE(Child<QTableView>(&frame, "sgAccessUsersList")->model()->rowCount(), 1);
    QCOMPARE(Cell(frame, 0, 0), QString());
    QVERIFY(!Child<QLineEdit>(&frame, "edDepartment")->isEnabled());
    QVERIFY(!Child<QPushButton>(&frame, "btDeleteUser")->isEnabled());
    QVERIFY(Child<QPushButton>(&frame, "btAddUser")->isEnabled());
    QCOMPARE(frame.GetOpenTime(), uint8_t(0));
}

void TestAccessUsers::addFirstUserReusesRow()
{
    TAccessUsersEditorFrame frame;
    Child<QPushButton>(&frame, "btAddUser")->click();
    QCOMPARE(int(frame.Records().size()), 1);
    // The blank row is taken over by the first user, so the count stays at 1 and the number cell
    // turns from empty to 1.
    QCOMPARE(Child<QTableView>(&frame, "sgAccessUsersList")->model()->rowCount(), 1);
    QCOMPARE(Cell(frame, 0, 0), QStringLiteral("1"));
    QCOMPARE(Cell(frame, 0, 1), QStringLiteral("Пользователь 1"));
    QCOMPARE(Child<QLineEdit>(&frame, "edUserCount")->text(), QStringLiteral("1"));
    QCOMPARE(Child<QLineEdit>(&frame, "edCard")->text(), QStringLiteral("0000000000"));
    QCOMPARE(frame.CurrentUser(), 0);
    QVERIFY(Child<QLineEdit>(&frame, "edDepartment")->isEnabled());

    QTemporaryDir dir;
    IniFile ini(dir.filePath(QStringLiteral("p.nlt")));
    frame.SaveToProject(ini, General);
    // The project holds the card as twelve digits, while the edit box above shows ten.
    QCOMPARE(ini.ReadString(QStringLiteral("AccessUser1"), QStringLiteral("Card"), QString()),
             QStringLiteral("000000000000"));
    // The fallback x differs from the expected value, so a key that was never written would fail
    // here.
    QCOMPARE(
        ini.ReadString(QStringLiteral("AccessUser1"), QStringLiteral("PhoneNumber1"), QStringLiteral("x")),
        QString());
    QCOMPARE(RecordField(frame.Records()[0], RecReserved, RecReservedSize),
             QByteArray(RecReservedSize, '\0'));
}

void TestAccessUsers::defaultNames_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("name");
    QTest::newRow("7") << 7 << "Пользователь 7";
    QTest::newRow("42") << 42 << "Пользователь 42";
    // With a three digit number the space is dropped: twelve letters and 123 make 15 characters,
    // the same length as the name with a space and 42.
    QTest::newRow("123") << 123 << "Пользователь123";
}

void TestAccessUsers::defaultNames()
{
    QFETCH(int, count);
    QFETCH(QString, name);
    TAccessUsersEditorFrame frame;
    frame.SetRecords(Users(count - 1));
    // Selects the last existing user. For count 7 there are six users and row 5 is chosen; the new
    // one then lands in row 6 and takes its number from that place.
    frame.SelectRows(count - 2, count - 2);
    Child<QPushButton>(&frame, "btAddUser")->click();
    QCOMPARE(RecordName(frame.Records().back()), name);
    QCOMPARE(Cell(frame, count - 1, 1), name);
}

void TestAccessUsers::addCopiesScheduleOfCurrentUser()
{
    TAccessUsersEditorFrame frame;
    TAccessUserRecordDynArray records = Users(4);
    // Gives the source user a phone, so the empty phone checked below proves that it was not
    // copied. The card and department already differ from blank.
    SetRecordPhone(records[2], RecPhone1, QStringLiteral("+71234"));
    frame.SetRecords(records);
    // Row 2 is not the last row, which tells copying from the selected user apart from copying
    // from the end of the list.
    frame.SelectRows(2, 2);
    Child<QPushButton>(&frame, "btAddUser")->click();
    QCOMPARE(int(frame.Records().size()), 5);
    const TAccessUserRecord& added = frame.Records()[4];
    const TAccessUserRecord& user3 = frame.Records()[2];
    QCOMPARE(added.Bytes[RecDoors], user3.Bytes[RecDoors]);
    QCOMPARE(added.Bytes[RecFlags], user3.Bytes[RecFlags]);
    QCOMPARE(RecordField(added, RecIntervals, RecIntervalBytes),
             RecordField(user3, RecIntervals, RecIntervalBytes));
    QCOMPARE(added.Bytes[RecDaysOfWeek], user3.Bytes[RecDaysOfWeek]);
    // What identifies a person starts blank; doors, flags, intervals and days come from the
    // selected user. The new user is appended as row 4 and becomes current.
    QCOMPARE(RecordCard(added), Hex("0000000000"));
    QCOMPARE(RecordPhone(added, RecPhone1), QString());
    QCOMPARE(RecordDepartment(added), QString());
    QCOMPARE(frame.CurrentUser(), 4);
}

void TestAccessUsers::addAtLimitDoesNothing()
{
    TAccessUsersEditorFrame frame;
    // Fills the list to the limit with default records, as their content plays no part here.
    frame.SetRecords(TAccessUserRecordDynArray(MaxAccessUsers));
    frame.SelectRows(5, 5);
    Child<QPushButton>(&frame, "btAddUser")->click();
    QCOMPARE(int(frame.Records().size()), MaxAccessUsers);
    // The selection must stay put too, so a refused add leaves no trace.
    QCOMPARE(frame.CurrentUser(), 5);
}

void TestAccessUsers::setRecordsLimitsTo2048()
{
    TAccessUsersEditorFrame frame;
    // The surplus of 952 records is dropped without an error.
    frame.SetRecords(TAccessUserRecordDynArray(3000));
    QCOMPARE(int(frame.Records().size()), MaxAccessUsers);
    QCOMPARE(Child<QLineEdit>(&frame, "edUserCount")->text(), QStringLiteral("2048"));
    // Name fields are rewritten in the editor's form: the count byte of blank memory is cut to the text.
    TAccessUserRecord blank;
    blank.Bytes.fill(0xFF);
    frame.SetRecords({blank});
    QCOMPARE(frame.Records()[0].Bytes[RecName], uint8_t(0));
    QCOMPARE(RecordField(frame.Records()[0], RecName, NameFieldSize), EncodeName(RecordName(blank)));
}

void TestAccessUsers::nameEditStoresIntoCurrentRecord()
{
    TAccessUsersEditorFrame frame;
    frame.SetRecords(Users(3));
    frame.SelectRows(1, 1);
    QLineEdit* name = Child<QLineEdit>(&frame, "edUserName");
    QCOMPARE(name->text(), QStringLiteral("User 2"));
    name->clear();
    KeyIn(name, QStringLiteral("Петров"));
    // No Leave has been sent yet: the name reaches the record and the list while it is being
    // typed.
    QCOMPARE(RecordName(frame.Records()[1]), QStringLiteral("Петров"));
    QCOMPARE(Cell(frame, 1, 1), QStringLiteral("Петров"));
    QCOMPARE(RecordName(frame.Records()[0]), QStringLiteral("User 1"));

    QLineEdit* card = Child<QLineEdit>(&frame, "edCard");
    Type(card, QStringLiteral("12ab"));
    // On leaving, the card is padded with zeros to ten digits and put in upper case.
    QCOMPARE(card->text(), QStringLiteral("00000012AB"));
    // The record holds the bytes in the reverse of the displayed order: 00 00 00 12 AB is stored
    // as AB 12 00 00 00.
    QCOMPARE(RecordCard(frame.Records()[1]), Hex("AB12000000"));
}

void TestAccessUsers::multiRowEditStoresIntoEverySelected()
{
    TAccessUsersEditorFrame frame;
    frame.SetRecords(Users(6));
    frame.SelectRows(1, 4);
    QLineEdit* name = Child<QLineEdit>(&frame, "edUserName");
    QLineEdit* card = Child<QLineEdit>(&frame, "edCard");
    // Name and card belong to one person, so with several rows selected they are blanked and
    // locked, and CurrentUser gives -1. The other fields stay editable and write to each selected
    // row.
    QVERIFY(name->text().isEmpty() && !name->isEnabled());
    QVERIFY(card->text().isEmpty() && !card->isEnabled());
    QCOMPARE(frame.CurrentUser(), -1);
    QVERIFY(!Child<QPushButton>(&frame, "btAddUser")->isEnabled());
    // The controls show the last row that joined the selection.
    QCOMPARE(Child<QLineEdit>(&frame, "edDepartment")->text(), QStringLiteral("Dep 5"));

    Type(Child<QLineEdit>(&frame, "edDepartment"), QStringLiteral("Склад"));
    Child<QCheckBox>(&frame, "cbActionSirene")->click();
    for (int i = 0; i < 6; ++i) {
        const bool selected = i >= 1 && i <= 4;
        QCOMPARE(RecordDepartment(frame.Records()[size_t(i)]),
                 selected ? QStringLiteral("Склад") : QStringLiteral("Dep %1").arg(i + 1));
        QCOMPARE(bool(frame.Records()[size_t(i)].Bytes[RecFlags] & FlagActionSirene), selected);
        // Names must survive in the selected rows as well, although the name box was blank during
        // the edit.
        QCOMPARE(RecordName(frame.Records()[size_t(i)]), QStringLiteral("User %1").arg(i + 1));
    }
    // Leaving a box without typing in it copies nothing into the other rows.
    Leave(Child<QLineEdit>(&frame, "edPhoneNumber1"));
    Leave(Child<QTimeEdit>(&frame, "tmIntervalStart1"));
    // The picker shows user 5, whose first interval byte is 5. User 2 still having its own 2
    // proves that nothing was copied.
    QCOMPARE(frame.Records()[1].Bytes[RecIntervals], uint8_t(2));

    // Back to one row: that row is shown whole, not what the others left in the form.
    frame.SelectRows(2, 2);
    QCOMPARE(name->text(), QStringLiteral("User 3"));
    QCOMPARE(card->text(), QStringLiteral("0000000003"));
}

void TestAccessUsers::flagsAndPhoneRules()
{
    TAccessUsersEditorFrame frame;
    frame.SetRecords({TAccessUserRecord()});
    QLineEdit* phone1 = Child<QLineEdit>(&frame, "edPhoneNumber1");
    QLineEdit* phone2 = Child<QLineEdit>(&frame, "edPhoneNumber2");
    QVERIFY(!phone1->isEnabled() && !phone2->isEnabled());
    // A phone box is enabled by a flag that uses that phone: an action flag opens the first here,
    // a report flag the second.
    Child<QCheckBox>(&frame, "cbActionAccessPhone1")->click();
    QVERIFY(phone1->isEnabled() && !phone2->isEnabled());
    Child<QCheckBox>(&frame, "cbReportPhone2")->click();
    QVERIFY(phone2->isEnabled());
    QCOMPARE(frame.Records()[0].Bytes[RecFlags], uint8_t(FlagActionAccessPhone1 | FlagReportPhone2));

    Type(phone2, QStringLiteral("+7 (912) 345-67-89"));
    QCOMPARE(phone2->text(), QStringLiteral("+79123456789"));
    // The leading 0B is the count of eleven digits. The digits of 79123456789 are stored with each
    // pair swapped, 79 as 97 and 12 as 21, and the odd last 9 is filled up to F9.
    QCOMPARE(RecordField(frame.Records()[0], RecPhone2, Phone8Size), Hex("0B919721436587F9"));

    auto* week = Child<TBitmaskEditorFrame>(&frame, "WeekEditor");
    week->SlotBox(6)->click();
    // Slot n stands for bit n: slot 6 gives 0x40, and door slot 3 below gives 0x08.
    QCOMPARE(frame.Records()[0].Bytes[RecDaysOfWeek], uint8_t(0x40));
    auto* doors = Child<TBitmaskEditorFrame>(&frame, "AccessEditor");
    doors->SlotBox(3)->click();
    QCOMPARE(frame.Records()[0].Bytes[RecDoors], uint8_t(0x08));
}

void TestAccessUsers::deleteSelectedRows()
{
    TAccessUsersEditorFrame frame;
    QString asked;
    // Answers in place of the user and keeps the question, so its text and count can be checked.
    frame.Confirm = [&asked](const QString& question) {
        asked = question;
        return true;
    };
    frame.SetRecords(Users(5));
    frame.SelectRows(1, 2);
    Child<QPushButton>(&frame, "btDeleteUser")->click();
    QCOMPARE(asked, QStringLiteral("Вы действительно хотите удалить выделенных пользователей (2)?"));
    QCOMPARE(int(frame.Records().size()), 3);
    QCOMPARE(frame.Records()[0], UserRecord(1));
    QCOMPARE(frame.Records()[1], UserRecord(4));
    QCOMPARE(frame.Records()[2], UserRecord(5));
    // The number column follows the position, not the record, so the remaining users are numbered
    // 1 to 3 without a gap.
    for (int i = 0; i < 3; ++i)
        QCOMPARE(Cell(frame, i, 0), QString::number(i + 1));
    QCOMPARE(Child<QTableView>(&frame, "sgAccessUsersList")->model()->rowCount(), 3);
    QCOMPARE(Child<QLineEdit>(&frame, "edUserCount")->text(), QStringLiteral("3"));
    // The selection falls on the row where the deleted block began. Row 1 now holds User 4, and
    // the form must show that user.
    QCOMPARE(frame.CurrentUser(), 1);
    QCOMPARE(Child<QLineEdit>(&frame, "edUserName")->text(), QStringLiteral("User 4"));
    QVERIFY(Child<QPushButton>(&frame, "btAddUser")->isEnabled());
}

void TestAccessUsers::deleteAskedNo()
{
    TAccessUsersEditorFrame frame;
    frame.Confirm = [](const QString&) { return false; };
    frame.SetRecords(Users(3));
    frame.SelectRows(0, 2);
    Child<QPushButton>(&frame, "btDeleteUser")->click();
    QCOMPARE(frame.Records(), Users(3));
}

void TestAccessUsers::deleteLastUserDisablesEditing()
{
    TAccessUsersEditorFrame frame;
    frame.Confirm = [](const QString&) { return true; };
    frame.SetRecords(Users(2));
    frame.SelectRows(0, 1);
    Child<QPushButton>(&frame, "btDeleteUser")->click();
    QVERIFY(frame.Records().empty());
    // Deleting the last user brings back the starting state: one blank row, cleared and disabled
    // fields, and adding still possible.
    QCOMPARE(Child<QTableView>(&frame, "sgAccessUsersList")->model()->rowCount(), 1);
    QCOMPARE(Cell(frame, 0, 1), QString());
    QVERIFY(!Child<QLineEdit>(&frame, "edDepartment")->isEnabled());
    QVERIFY(Child<QLineEdit>(&frame, "edDepartment")->text().isEmpty());
    QVERIFY(Child<QPushButton>(&frame, "btAddUser")->isEnabled());
}

void TestAccessUsers::findWrapsAround()
{
    TAccessUsersEditorFrame frame;
    TAccessUserRecordDynArray records(4);
    const QStringList names = {"Алиса", "БОРИС", "Вера", "Борислав"};
    for (int i = 0; i < 4; ++i)
        SetRecordName(records[size_t(i)], names[i]);
    frame.SetRecords(records);
    QLineEdit* find = Child<QLineEdit>(&frame, "edFindUser");
    QPushButton* button = Child<QPushButton>(&frame, "btFindUser");

    find->setText(QStringLiteral("борис"));
    button->click();
    // The search ignores case and starts after the current row: from row 0 it reaches the second
    // name.
    QCOMPARE(frame.CurrentUser(), 1);
    button->click();
    // Part of a name is enough, so the fourth name matches as well.
    QCOMPARE(frame.CurrentUser(), 3);
    button->click(); // from the last row on to the first
    QCOMPARE(frame.CurrentUser(), 1);
    find->setText(QStringLiteral("ал"));
    button->click();
    QCOMPARE(frame.CurrentUser(), 0);
    find->setText(QStringLiteral("нет такого"));
    button->click();
    // Without a match the selection stays where it was. The empty search text below behaves the
    // same way.
    QCOMPARE(frame.CurrentUser(), 0);
    find->clear();
    frame.SelectRows(2, 2);
    button->click();
    QCOMPARE(frame.CurrentUser(), 2);
}

void TestAccessUsers::clampedTimeShownNotStored()
{
    TAccessUsersEditorFrame frame;
    TAccessUserRecord record;
    record.Bytes[RecIntervals] = 30;
    record.Bytes[RecIntervals + 1] = 75;
    frame.SetRecords({record});
    QTimeEdit* start = Child<QTimeEdit>(&frame, "tmIntervalStart1");
    // 30:75 is no valid time, so the picker shows the nearest limit for each part, 23:59. The
    // record keeps the original byte as long as nobody edits the picker.
    QCOMPARE(start->time(), QTime(23, 59));
    QCOMPARE(frame.Records()[0].Bytes[RecIntervals], uint8_t(30));
    // Once the picker is edited, what it shows is stored.
    start->setTime(QTime(22, 15));
    Leave(start);
    QCOMPARE(frame.Records()[0].Bytes[RecIntervals], uint8_t(22));
    QCOMPARE(frame.Records()[0].Bytes[RecIntervals + 1], uint8_t(15));
}

void TestAccessUsers::enrolCard()
{
    TAccessUsersEditorFrame frame;
    frame.SetRecords(Users(2));
    frame.SelectRows(1, 1);
    const QByteArray before = RecordCard(frame.Records()[1]);
    // An empty optional means that no card was read, so record and box must keep the old card.
    frame.CardEnroller = [] { return std::optional<QByteArray>(); };
    Child<QPushButton>(&frame, "btEnrollCard")->click();
    QCOMPARE(RecordCard(frame.Records()[1]), before);
    QCOMPARE(Child<QLineEdit>(&frame, "edCard")->text(), QStringLiteral("0000000002"));

    // Six bytes come in here. The leading zero byte is dropped, the box shows the other five in
    // order, and the record stores them reversed.
    frame.CardEnroller = [] { return std::optional<QByteArray>(Hex("00123456789A")); };
    Child<QPushButton>(&frame, "btEnrollCard")->click();
    QCOMPARE(Child<QLineEdit>(&frame, "edCard")->text(), QStringLiteral("123456789A"));
    QCOMPARE(RecordCard(frame.Records()[1]), Hex("9A78563412"));
}

void TestAccessUsers::projectRoundTripThroughFrame()
{
    QTemporaryDir dir;
    IniFile ini(dir.filePath(QStringLiteral("p.nlt")));
    {
        // The saving frame is gone before loading starts, so the values checked later can only
        // come through the IniFile.
        TAccessUsersEditorFrame frame;
        frame.SetRecords(Users(MaxAccessUsers));
        frame.SetOpenTime(9);
        frame.SaveToProject(ini, General);
    }
    // Puts an hour too big for one byte into the project to see how loading copes.
    ini.WriteInteger(QStringLiteral("AccessUser1"), QStringLiteral("IntervalStartHour1"), 300);

    TAccessUsersEditorFrame frame;
    int reports = 0;
    frame.OnProgress = [&reports](qint64, qint64, bool&) { ++reports; };
    QVERIFY(frame.LoadFromProject(ini, General));
    QVERIFY(reports >= 2);
    QCOMPARE(frame.GetOpenTime(), uint8_t(9));
    QCOMPARE(int(frame.Records().size()), MaxAccessUsers);
    QCOMPARE(frame.Records()[2047], UserRecord(2048));
    // 300 is cut to its low eight bits, 300 - 256 = 44. The picker then limits what it shows to
    // 23, while the record keeps 44.
    QCOMPARE(frame.Records()[0].Bytes[RecIntervals], uint8_t(44));
    QCOMPARE(Child<QTimeEdit>(&frame, "tmIntervalStart1")->time().hour(), 23);
    QCOMPARE(frame.CurrentUser(), 0);
    // The lookup takes the card in display order, not in the reversed order that RecordCard
    // returns.
    QCOMPARE(frame.FindNameByCard(Hex("0000000010")), QStringLiteral("User 10"));

    // An empty section empties the list and disables editing.
    IniFile empty(dir.filePath(QStringLiteral("e.nlt")));
    QVERIFY(frame.LoadFromProject(empty, General));
    QVERIFY(frame.Records().empty());
    QVERIFY(!Child<QLineEdit>(&frame, "edDepartment")->isEnabled());
}

void TestAccessUsers::doorCaptions()
{
    TAccessUsersEditorFrame frame;
    auto* doors = Child<TBitmaskEditorFrame>(&frame, "AccessEditor");
    frame.RebuildDoorList({"Вход", "1", "Склад"});
    QCOMPARE(doors->SlotCount(), 3);
    // Changes the captions in place; the number of slots stays as the rebuild set it.
    frame.SetDoorCaptions({"Главный", "1", "Склад"});
    QCOMPARE(doors->SlotBox(0)->text(), QStringLiteral("Главный"));
    TAccessUserRecord record;
    // 0x04 is bit 2, so the third door has to be ticked.
    record.Bytes[RecDoors] = 0x04;
    frame.SetRecords({record});
    QVERIFY(doors->SlotBox(2)->isChecked());
    // A rebuilt list shows the doors of the selection again.
    frame.RebuildDoorList({"A", "B", "C", "D"});
    QVERIFY(doors->SlotBox(2)->isChecked() && doors->SlotBox(2)->isEnabled());
}

// Enter in the find box, F3 and Shift+F3 anywhere in the editor; a card or phone match selects its user.
void TestAccessUsers::findKeysAndEveryField()
{
    TAccessUsersEditorFrame frame;
    frame.show();
    TAccessUserRecordDynArray records = Users(6);
    SetRecordPhone(records[2], RecPhone1, QStringLiteral("+79161234567"));
    SetRecordPhone(records[4], RecPhone2, QStringLiteral("84951112233"));
    SetRecordCard(records[3], DisplayTextToCode(QStringLiteral("00ABCDEF12")));
    SetRecordDepartment(records[5], QStringLiteral("Склад"));
    frame.SetRecords(records);
    frame.activateWindow();
    // Keyboard focus and shortcuts work in an active window only, so the keys must wait until the
    // window system has activated it.
    QVERIFY(QTest::qWaitForWindowActive(&frame));
    QLineEdit* find = Child<QLineEdit>(&frame, "edFindUser");
    find->setFocus();

    // The match is against the card as displayed, 00ABCDEF12. In the stored order, 12 EF CD AB 00,
    // these four digits do not stand together.
    find->setText(QStringLiteral("cdef"));
    QTest::keyClick(find, Qt::Key_Return);
    QCOMPARE(frame.CurrentUser(), 3);
    // The space is ignored when comparing with phones. The search goes from row 3 past the end and
    // round to row 2.
    find->setText(QStringLiteral("916 123"));
    QTest::keyClick(find, Qt::Key_Return);
    QCOMPARE(frame.CurrentUser(), 2);
    find->setText(QStringLiteral("1112233"));
    QTest::keyClick(find, Qt::Key_F3);
    QCOMPARE(frame.CurrentUser(), 4);
    find->setText(QStringLiteral("СКЛАД"));
    QTest::keyClick(find, Qt::Key_F3);
    QCOMPARE(frame.CurrentUser(), 5);

    // "Dep " is in every department but the sixth: forward and backward with wrap-around.
    find->setText(QStringLiteral("dep "));
    QTest::keyClick(find, Qt::Key_F3);
    QCOMPARE(frame.CurrentUser(), 0);
    QTest::keyClick(find, Qt::Key_F3, Qt::ShiftModifier);
    // Going back from row 0 wraps to row 5, whose department was replaced above, and so stops at
    // row 4.
    QCOMPARE(frame.CurrentUser(), 4);
    QTest::keyClick(find, Qt::Key_F3, Qt::ShiftModifier);
    QCOMPARE(frame.CurrentUser(), 3);
    find->setText(QStringLiteral("нет такого"));
    QTest::keyClick(find, Qt::Key_Return);
    QCOMPARE(frame.CurrentUser(), 3);
}

void TestAccessUsers::insertDeleteKeysAndSelectedCount()
{
    TAccessUsersEditorFrame frame;
    frame.show();
    QString asked;
    // Captured by reference, so the same callback first refuses and later agrees.
    bool answer = false;
    frame.Confirm = [&](const QString& question) {
        asked = question;
        return answer;
    };
    frame.SetRecords(Users(5));
    auto* list = Child<QTableView>(&frame, "sgAccessUsersList");
    QLabel* selected = Child<QLabel>(&frame, "lblSelectedCount");
    // Loading records selects the first row, hence a count of 1 before any selection is made.
    QCOMPARE(selected->text(), QStringLiteral("Выделено: 1"));
    frame.SelectRows(1, 3);
    QCOMPARE(selected->text(), QStringLiteral("Выделено: 3"));

    list->setFocus();
    QTest::keyClick(list, Qt::Key_Delete);
    QCOMPARE(asked, QStringLiteral("Вы действительно хотите удалить выделенных пользователей (3)?"));
    QCOMPARE(int(frame.Records().size()), 5);
    answer = true;
    QTest::keyClick(list, Qt::Key_Delete);
    QCOMPARE(int(frame.Records().size()), 2);
    QCOMPARE(frame.Records()[1], UserRecord(5));
    QCOMPARE(selected->text(), QStringLiteral("Выделено: 1"));

    list->setFocus();
    QTest::keyClick(list, Qt::Key_Insert);
    QCOMPARE(int(frame.Records().size()), 3);
    // The name takes the number of the new position, 3, though the user before it is still called
    // User 5.
    QCOMPARE(RecordName(frame.Records()[2]), QStringLiteral("Пользователь 3"));
    QCOMPARE(frame.CurrentUser(), 2);
}

void TestAccessUsers::numberColumnHoldsFourDigits()
{
    TAccessUsersEditorFrame frame;
    frame.SetRecords(Users(2048));
    auto* list = Child<QTableView>(&frame, "sgAccessUsersList");
    QCOMPARE(Cell(frame, 2047, 0), QStringLiteral("2048"));
    // The column must hold the widest number, 2048 at the user limit, in the list's own font with
    // 6 pixels to spare.
    QVERIFY(list->columnWidth(0) >= list->fontMetrics().horizontalAdvance(QStringLiteral("2048")) + 6);
}

// QTEST_MAIN supplies main() with the application object that widgets need. The moc output is
// included after it because the class with Q_OBJECT is declared in a .cpp file.
QTEST_MAIN(TestAccessUsers)
#include "tst_accessusers.moc"
