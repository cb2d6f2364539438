/*
 * Drives an event log frame and checks its grid, buttons, event count field, project settings and
 * export status. Numbered records go in through ShowEvents, FakeDescribe turns them into texts,
 * and CheckRow looks for those texts both in GridCell and in the view's model, so a row that is
 * lost, doubled or misplaced shows up. Blocks come in oldest first while rows run newest first,
 * and a later block goes above an earlier one until the grid is cleared. Each test gets its own
 * frame from init.
 */
#include "common/IniFile.h"
#include "eventlog/EventLogFrameUnit.h"

#include <QAbstractItemModel>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

namespace {
constexpr int RecordSize = 16;

// A record whose bytes 4..7 carry a sequence number, so that every row can be traced to its record.
QByteArray Record(quint32 sequence, quint8 code = 1)
{
    // Sequence 16384 becomes 00 40 00 00 in bytes 4..7; byte 3 holds the code, and the rest stays
    // zero.
    QByteArray r(RecordSize, '\0');
    r[3] = char(code);
    for (int i = 0; i < 4; ++i)
        r[4 + i] = char((sequence >> (8 * i)) & 0xFF);
    return r;
}

QByteArray Records(quint32 first, int count)
{
    QByteArray block;
    for (int i = 0; i < count; ++i)
        block += Record(first + quint32(i));
    return block;
}

// Reads back what Record wrote. The quint8 comes first because a signed char of 0x80 or more would
// otherwise set all higher bits.
quint32 Sequence(const QByteArray& record)
{
    quint32 s = 0;
    for (int i = 0; i < 4; ++i)
        s |= quint32(quint8(record[4 + i])) << (8 * i);
    return s;
}

// Stands in for the event texts: the time text names the sequence number, a zero record reads as
// the describer makes of it on the controller's zero time.
QStringList FakeDescribe(const QByteArray& record)
{
    const quint32 s = Sequence(record);
    return {s == 0 ? QStringLiteral("1899-12-30 00:00:00") : QStringLiteral("T%1").arg(s),
            QStringLiteral("Событие %1").arg(quint8(record[3])), QStringLiteral("U%1").arg(s),
            QStringLiteral("Z%1").arg(s), QStringLiteral("N%1").arg(s)};
}

// A failed QVERIFY leaves only this helper, not the calling test. The file is closed when f goes
// out of scope, so it can be read once the call returns.
void WriteFile(const QString& name, const QByteArray& contents)
{
    QFile f(name);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(contents);
}
} // namespace

class TestEventLogView : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void resetState();
    void partialRecordIgnored_data();
    void partialRecordIgnored();
    void excelEnabledByFirstRecord();
    void zeroRecords();
    void blankRecordsAreNoEvents();
    void emptyTimeTextKeepsItsRow();
    void wrappedReadNewestOnTop();
    void cutShortCellsShowTheirText();
    void cancelPressKeepsGrid();
    void fullLogIsFast();
    void excelClickSignals();
    void setEventCountClamps_data();
    void setEventCountClamps();
    void leavingCountClamps_data();
    void leavingCountClamps();
    void projectLoadClamps_data();
    void projectLoadClamps();
    void projectSaveWritesCount();
    void exportStatusThrottled();

private:
    void CheckRow(int row, quint32 sequence);
    TEventLogFrame* Frame = nullptr;
};

void TestEventLogView::init()
{
    Frame = new TEventLogFrame;
    Frame->Describe = FakeDescribe;
}

void TestEventLogView::cleanup()
{
    delete Frame;
    Frame = nullptr;
}

// Row as shown by the view and as the export will read it.
void TestEventLogView::CheckRow(int row, quint32 sequence)
{
    // Record uses its default code here, so this fits only rows made from records of code 1.
    const QStringList expected = FakeDescribe(Record(sequence));
    const QAbstractItemModel* model = Frame->sgEvents->model();
    QCOMPARE(Frame->GridCell(0, row), QString());
    // Text c - 1 belongs to column c, as column 0 has no text. GridCell takes the column first and
    // counts the title row as row 0, while the model takes the row first and has no title row:
    // grid row 1 is model row 0.
    for (int c = 1; c < TEventLogFrame::ColumnCount; ++c) {
        QCOMPARE(Frame->GridCell(c, row), expected[c - 1]);
        QCOMPARE(model->data(model->index(row - 1, c)).toString(), expected[c - 1]);
    }
}

void TestEventLogView::resetState()
{
    // Events are shown first so that the reset has rows, and an enabled button, to clear.
    Frame->ShowEvents(Records(1, 3));
    Frame->ResetEventGrid();

    // An empty grid still has two rows: the titles and one blank row, which does not count as an
    // event.
    QCOMPARE(Frame->GridRowCount(), 2);
    QCOMPARE(Frame->EventRowCount(), 0);
    QVERIFY(!Frame->btnExcel->isEnabled());
    const QStringList titles = {QString(), "Время", "Событие", "Пользователь", "Зона", "Примечание"};
    const QList<int> widths = {8, 120, 200, 85, 40, 120};
    const QAbstractItemModel* model = Frame->sgEvents->model();
    QCOMPARE(model->columnCount(), TEventLogFrame::ColumnCount);
    QCOMPARE(model->rowCount(), 1);
    for (int c = 0; c < TEventLogFrame::ColumnCount; ++c) {
        QCOMPARE(Frame->GridCell(c, 0), titles[c]);
        QCOMPARE(model->headerData(c, Qt::Horizontal).toString(), titles[c]);
        QCOMPARE(Frame->GridCell(c, 1), QString());
        QCOMPARE(model->data(model->index(0, c)).toString(), QString());
        // At least the classic widths, and never narrower than the title.
        QVERIFY(Frame->sgEvents->columnWidth(c) >= widths[c]);
        // Column 0 has an empty title, so just its least width is checked.
        if (c > 0)
            QVERIFY(Frame->sgEvents->columnWidth(c) >
                    Frame->sgEvents->fontMetrics().horizontalAdvance(titles[c]));
    }
    QVERIFY(Frame->sgEvents->columnWidth(1) >
            Frame->sgEvents->fontMetrics().horizontalAdvance(QStringLiteral("2026-12-22 23:59:59")));
    QVERIFY(Frame->sgEvents->editTriggers() == QAbstractItemView::NoEditTriggers);
}

void TestEventLogView::partialRecordIgnored_data()
{
    QTest::addColumn<int>("bytes");
    QTest::addColumn<int>("rows");
    // 47 bytes are two records of 16 and 15 left over, so two rows; 15 bytes alone make none.
    QTest::newRow("47 bytes") << 47 << 2;
    QTest::newRow("15 bytes") << 15 << 0;
    QTest::newRow("16 bytes") << 16 << 1;
    QTest::newRow("empty block 2") << 0 << 0;
}

void TestEventLogView::partialRecordIgnored()
{
    QFETCH(int, bytes);
    QFETCH(int, rows);
    int described = 0;
    // Counting the calls shows that a cut-off record is not even handed to Describe, and that a
    // whole one is described once, within ShowEvents.
    Frame->Describe = [&described](const QByteArray& record) {
        ++described;
        return FakeDescribe(record);
    };
    Frame->ShowEvents(Records(1, 3).left(bytes));
    QCOMPARE(described, rows);
    QCOMPARE(Frame->EventRowCount(), rows);
    // One title row plus the event rows, with the blank row standing in when there are none: 1 +
    // max(1, 2) = 3 for 47 bytes, 1 + max(1, 0) = 2 for 15.
    QCOMPARE(Frame->GridRowCount(), 1 + std::max(1, rows));
    QCOMPARE(Frame->btnExcel->isEnabled(), rows > 0);
    // The last whole record is on top: with 47 bytes that is record 2.
    if (rows > 0)
        CheckRow(1, quint32(rows));
}

void TestEventLogView::excelEnabledByFirstRecord()
{
    QVERIFY(!Frame->btnExcel->isEnabled());
    Frame->ShowEvents(Record(7));
    QVERIFY(Frame->btnExcel->isEnabled());
    QCOMPARE(Frame->GridRowCount(), 2);
    CheckRow(1, 7);
    // Preparing a new read empties the grid here, so nothing is left to export.
    Frame->PrepareRead(false);
    QVERIFY(!Frame->btnExcel->isEnabled());
}

void TestEventLogView::zeroRecords()
{
    // A short read leaves the rest of block 1 as zero bytes: each still gets its row.
    Frame->ShowEvents(Records(1, 2) + QByteArray(2 * RecordSize, '\0'));
    // Zero records are kept, unlike records of all 0xFF. They end the block, so they count as the
    // newest and take rows 1 and 2, above record 2 in row 3 and record 1 in row 4.
    QCOMPARE(Frame->EventRowCount(), 4);
    for (int row = 1; row <= 2; ++row) {
        QCOMPARE(Frame->GridCell(1, row), QStringLiteral("1899-12-30 00:00:00"));
        QCOMPARE(Frame->GridCell(2, row), QStringLiteral("Событие 0"));
    }
    CheckRow(3, 2);
    CheckRow(4, 1);
}

void TestEventLogView::emptyTimeTextKeepsItsRow()
{
    // A record whose time text is empty is a record all the same: the next one must not take its row.
    Frame->Describe = [](const QByteArray& record) {
        // Only two of the five texts are given, so the frame must cope with a short list as well.
        return QStringList{QString(), QStringLiteral("E%1").arg(Sequence(record))};
    };
    Frame->ShowEvents(Records(1, 3));
    QCOMPARE(Frame->EventRowCount(), 3);
    QCOMPARE(Frame->GridCell(2, 1), QStringLiteral("E3"));
    QCOMPARE(Frame->GridCell(2, 3), QStringLiteral("E1"));
    QCOMPARE(Frame->GridCell(5, 1), QString()); // missing texts show empty
}

void TestEventLogView::cutShortCellsShowTheirText()
{
    const QString note = QStringLiteral("Длинное примечание к событию, которое не помещается в столбец");
    Frame->Describe = [&note](const QByteArray&) {
        return QStringList{QStringLiteral("T"), QStringLiteral("E"), QStringLiteral("U"), QStringLiteral("Z"),
                           note};
    };
    Frame->ShowEvents(Records(1, 1));
    Frame->show();
    QAbstractItemModel* model = Frame->sgEvents->model();
    QModelIndex cell;
    // Finds the note by its text and stops at the first hit, as the condition then sees a valid
    // cell.
    for (int r = 0; r < model->rowCount() && !cell.isValid(); ++r)
        if (model->index(r, 5).data().toString() == note)
            cell = model->index(r, 5);
    QVERIFY(cell.isValid());
    const QModelIndex shortCell = cell.siblingAtColumn(4);
    // At 60 pixels the long note is cut but the one-letter zone text fits. CutShortCellText gives
    // a text only for the cut one.
    Frame->sgEvents->setColumnWidth(5, 60);
    Frame->sgEvents->setColumnWidth(4, 60);
    QCOMPARE(Frame->CutShortCellText(cell), note);
    QCOMPARE(Frame->CutShortCellText(shortCell), QString()); // "Z" fits: no tooltip
    // The extra 20 pixels leave room for the margins around the text.
    Frame->sgEvents->setColumnWidth(5, Frame->sgEvents->fontMetrics().horizontalAdvance(note) + 20);
    QCOMPARE(Frame->CutShortCellText(cell), QString());
}

void TestEventLogView::blankRecordsAreNoEvents()
{
    // Slots the controller never wrote read all 0xFF, wherever they lie in the reading.
    const QByteArray blank(RecordSize, char(0xFF));
    // Seven slots, four of them blank, give three rows: records 3, 2, 1 from the top, so row r
    // holds 4 - r.
    Frame->ShowEvents(blank + Records(1, 2) + blank + blank + Record(3) + blank);
    QCOMPARE(Frame->EventRowCount(), 3);
    for (int row = 1; row <= 3; ++row)
        CheckRow(row, quint32(4 - row));
    // Only new events, and all that came is blank: nothing new, the rows stay.
    Frame->cbOnlyNew->setChecked(true);
    // With cbOnlyNew checked the old rows outlive PrepareRead(false), and the reading decides.
    // ShowReading returns false when neither block holds an event, and the three rows stay; with
    // one event it returns true, and record 9 replaces them all.
    Frame->PrepareRead(false);
    QVERIFY(!Frame->ShowReading(blank, blank + blank));
    QCOMPARE(Frame->EventRowCount(), 3);
    QVERIFY(Frame->ShowReading(blank, Record(9) + blank));
    QCOMPARE(Frame->EventRowCount(), 1);
    CheckRow(1, 9);
}

void TestEventLogView::wrappedReadNewestOnTop()
{
    // 100 records with the ring position 10: 90 older from the end of the area, then 10 from its start.
    Frame->ShowEvents(Records(1, 40));
    // Clears the 40 rows shown before; without it they would stay below the new ones and make 140.
    Frame->PrepareRead(false);
    Frame->ShowEvents(Records(1, 90));
    Frame->ShowEvents(Records(91, 10));
    QCOMPARE(Frame->EventRowCount(), 100);
    QCOMPARE(Frame->GridRowCount(), 101);
    // Row 1 holds record 100, row 10 record 91, row 11 record 90 and row 100 record 1, so the
    // second block sits above the first without a gap.
    for (int row = 1; row <= 100; ++row)
        CheckRow(row, quint32(101 - row));
}

// PrepareRead(true) is the case of a press that cancels: rows and export button must stay as they
// are, unlike with false.
void TestEventLogView::cancelPressKeepsGrid()
{
    Frame->ShowEvents(Records(1, 5));
    Frame->PrepareRead(true);
    QCOMPARE(Frame->EventRowCount(), 5);
    QVERIFY(Frame->btnExcel->isEnabled());
}

void TestEventLogView::fullLogIsFast()
{
    Frame->resize(828, 473);
    Frame->show();
    // The window must be on screen before the clock starts, or the time would leave out the
    // painting of the rows.
    QVERIFY(QTest::qWaitForWindowExposed(Frame));
    const QByteArray older = Records(1, 16000);
    const QByteArray newer = Records(16001, 384);

    QElapsedTimer timer;
    timer.start();
    Frame->ShowEvents(older);
    Frame->ShowEvents(newer);
    QCoreApplication::processEvents(); // the view lays out and paints its rows
    // Taken before the checks below, so their cell reads do not count.
    const qint64 elapsed = timer.elapsed();
    qInfo("16384 records shown in %lld ms", elapsed);
    // Nothing that grows with the square of the rows: the second it is meant to take is measured by
    // bench/run, on a machine that other builds do not load.
    QVERIFY2(elapsed < 10000, qPrintable(QStringLiteral("%1 ms").arg(elapsed)));

    QCOMPARE(Frame->EventRowCount(), 16384);
    // Row r holds record 16385 - r. Row 385 is the first below the 384 newer records, where the
    // two blocks meet.
    CheckRow(1, 16384);
    CheckRow(385, 16000);
    CheckRow(16384, 1);
}

void TestEventLogView::excelClickSignals()
{
    QSignalSpy spy(Frame, &TEventLogFrame::OnExcelClick);
    // The button needs a record first: while disabled it ignores the click, and no signal would
    // come.
    Frame->ShowEvents(Record(1));
    QTest::mouseClick(Frame->btnExcel, Qt::LeftButton);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(Frame->btnExcel->text(), QStringLiteral("To Excel..."));
    QCOMPARE(Frame->btnRead->text(), QStringLiteral("Вычитать журнал"));
}

// The count is held to 1..16384: smaller values become 1, larger ones 16384, and both ends
// themselves pass unchanged.
void TestEventLogView::setEventCountClamps_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("expected");
    QTest::newRow("0") << 0 << 1;
    QTest::newRow("negative") << -5 << 1;
    QTest::newRow("1") << 1 << 1;
    QTest::newRow("middle") << 250 << 250;
    QTest::newRow("16384") << 16384 << 16384;
    QTest::newRow("16385") << 16385 << 16384;
}

void TestEventLogView::setEventCountClamps()
{
    QFETCH(int, count);
    QFETCH(int, expected);
    QCOMPARE(Frame->EventCount(), 1); // initial
    Frame->SetEventCount(count);
    QCOMPARE(Frame->EventCount(), expected);
    QCOMPARE(Frame->seEventCount->value(), expected);
}

void TestEventLogView::leavingCountClamps_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("expected");
    QTest::newRow("empty") << QString() << 1;
    QTest::newRow("not a number") << "abc" << 1;
    QTest::newRow("0") << "0" << 1;
    QTest::newRow("too big") << "20000" << 16384;
    QTest::newRow("valid") << "321" << 321;
}

void TestEventLogView::leavingCountClamps()
{
    QFETCH(QString, typed);
    QFETCH(int, expected);
    // A second field to move the focus to. The frame is its parent and deletes it in cleanup.
    auto* other = new QLineEdit(Frame);
    Frame->show();
    // Only a widget in the active window gets the focus, so setFocus has to wait for this.
    QVERIFY(QTest::qWaitForWindowActive(Frame));
    // 77 is none of the expected values, so a result cannot be the old count left in place.
    Frame->SetEventCount(77);
    Frame->seEventCount->setFocus(Qt::TabFocusReason);
    QVERIFY(Frame->seEventCount->hasFocus());
    // Text that the spin box would refuse can be put in through its inner line edit.
    auto* edit = Frame->seEventCount->findChild<QLineEdit*>();
    QVERIFY(edit);
    edit->setText(typed);                    // bypasses the validator, as a paste of anything might
    QCOMPARE(Frame->EventCount(), expected); // what leaving will make of it
    // After the focus has moved away, value and display must agree: "20000" ends as 16384 in both.
    other->setFocus(Qt::TabFocusReason);
    QCOMPARE(Frame->seEventCount->value(), expected);
    QCOMPARE(Frame->seEventCount->text(), QString::number(expected));
}

void TestEventLogView::projectLoadClamps_data()
{
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<int>("expected");
    QTest::newRow("0") << QByteArray("[EventLog]\r\nEventCount=0\r\n") << 1;
    QTest::newRow("above") << QByteArray("[EventLog]\r\nEventCount=99999\r\n") << 16384;
    QTest::newRow("valid") << QByteArray("[EventLog]\r\nEventCount=500\r\n") << 500;
    // A value that is no number leaves the count as it was, unlike text typed into the field,
    // where "abc" gives 1.
    QTest::newRow("not a number keeps") << QByteArray("[EventLog]\r\nEventCount=many\r\n") << 42;
    // The key stands in another section and must not be picked up.
    QTest::newRow("missing keeps") << QByteArray("[Other]\r\nEventCount=9\r\n") << 42;
}

void TestEventLogView::projectLoadClamps()
{
    QFETCH(QByteArray, contents);
    QFETCH(int, expected);
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("p.nlt"));
    WriteFile(name, contents);
    // 42 is set first so that rows which keep the count can be told from the initial 1.
    Frame->SetEventCount(42);
    const IniFile ini(name);
    Frame->LoadFromProject(ini, QStringLiteral("EventLog"));
    QCOMPARE(Frame->EventCount(), expected);
}

void TestEventLogView::projectSaveWritesCount()
{
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("p.nlt"));
    Frame->SetEventCount(1234);
    {
        // The writer lives in its own block and UpdateFile is called before it ends, so the reader
        // below gets the count from the file, not from the writer's memory.
        IniFile ini(name);
        Frame->SaveToProject(ini, QStringLiteral("EventLog"));
        ini.UpdateFile();
    }
    const IniFile ini(name);
    // -1 lies outside the range of counts, so a missing key cannot pass for a saved one.
    QCOMPARE(ini.ReadInteger(QStringLiteral("EventLog"), QStringLiteral("EventCount"), -1), 1234);
    // A new frame starts at 1, so 1234 can only come from the file.
    TEventLogFrame other;
    other.LoadFromProject(ini, QStringLiteral("EventLog"));
    QCOMPARE(other.EventCount(), 1234);
}

void TestEventLogView::exportStatusThrottled()
{
    Frame->ShowExportStatus(QStringLiteral("1%"), false); // first change is never held back
    QCOMPARE(Frame->lblStatus->text(), QStringLiteral("1%"));
    // Comes too soon after the first text and is held back; the label keeps 1%.
    Frame->ShowExportStatus(QStringLiteral("2%"), false);
    QCOMPARE(Frame->lblStatus->text(), QStringLiteral("1%"));
    // With true the text goes through at once, so the final state is not lost to the throttle.
    Frame->ShowExportStatus(QStringLiteral("100%"), true);
    QCOMPARE(Frame->lblStatus->text(), QStringLiteral("100%"));
    // After 550 ms the hold-back must be over, so the next plain text shows again.
    QTest::qWait(550);
    Frame->ShowExportStatus(QStringLiteral("3%"), false);
    QCOMPARE(Frame->lblStatus->text(), QStringLiteral("3%"));
}

QTEST_MAIN(TestEventLogView)
#include "tst_eventlogview.moc"
