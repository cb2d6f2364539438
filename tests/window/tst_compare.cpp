#include "BoxAnswerer.h"
#include "ChildProcess.h"
#include "app/CompareDialogUnit.h"
#include "session/CompareUnit.h"
#include "app/FullUploadUnit.h"
#include "app/MainUnit.h"
#include "app/StartupUnit.h"
#include "link/DeviceCommands.h"
#include "common/IniFile.h"
#include "link/MemoryMap.h"
#include "common/Utils.h"
#include "editors/AccessUserRecordUnit.h"
#include "editors/AccessUsersEditorUnit.h"
#include "editors/AllRelaysEditorUnit.h"
#include "editors/AllZonesEditorUnit.h"
#include "editors/GprsSettingsUnit.h"
#include "editors/TimeSettingsUnit.h"
#include "editors/ZoneEditorUnit.h"
#include "simulator/ControllerSimulatorUnit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

Q_DECLARE_METATYPE(TDifference)

namespace {

// Gives one row as "[Section] Key: project / controller", the form of all expected strings below.
// The values go into a single arg call, so a value that itself holds "%1" is not expanded again.
QString Text(const TDifference& d)
{
    return QStringLiteral("[%1] %2: %3 / %4").arg(d.Section, d.Key, d.ProjectValue, d.ControllerValue);
}

// Keeps the order of the rows, so comparing the result with a QStringList checks the order of the
// differences as well as their content.
QStringList Texts(const QList<TDifference>& differences)
{
    QStringList out;
    for (const TDifference& d : differences)
        out << Text(d);
    return out;
}

// Makes count records whose names count from 1 and departments from 0: the second record is
// "Сотрудник 2" in "Отдел 1", which is why the tests expect "Отдел 1" for AccessUser2.
TAccessUserRecordDynArray AccessUsers(int count)
{
    auto records = TAccessUserRecordDynArray(size_t(count));
    for (int i = 0; i < count; ++i) {
        // Zeroing comes before the setters, since it would wipe what they store. It also gives the
        // bytes that no setter touches a known value, on which the expected reserved bytes of
        // zeros depend.
        records[size_t(i)].Bytes.fill(0);
        SetRecordName(records[size_t(i)], QStringLiteral("Сотрудник %1").arg(i + 1));
        SetRecordDepartment(records[size_t(i)], QStringLiteral("Отдел %1").arg(i));
    }
    return records;
}

// The combo boxes share one object name, so a relay is picked by its position among them: 0 is the
// relay reported as Relay1. A position out of range gives a null pointer.
QComboBox* RelayType(TfrmMain& w, int relay)
{
    return w.Relays()->findChildren<QComboBox*>(QStringLiteral("cbType")).value(relay);
}

QLineEdit* EventServer(TfrmMain& w)
{
    return w.Gprs()->findChild<QLineEdit*>(QStringLiteral("edEventServer"));
}

// A project with a value in every tab the tests edit; the zone name is longer than the
// controller keeps, the upload cuts it.
void FillProject(TfrmMain& w)
{
    // Editor indexes count from 0, so this is the zone reported as Z3. The controller keeps 15
    // characters of the name, "Склад готовой п".
    w.Zones()->ZoneEditor(2)->NameEdit()->setText(QStringLiteral("Склад готовой продукции"));
    // The word also reaches the controller's group masks: the first mask byte becomes 04, bit 2,
    // the index of this zone. The "group masks" row below relies on it.
    w.Zones()->ZoneEditor(2)->SetZoneWord(0x0102);
    w.AccessUsers()->SetRecords(AccessUsers(3));
    EventServer(w)->setText(QStringLiteral("events.example.net:5000"));
    RelayType(w, 0)->setCurrentIndex(1);
}

// The memory reads of the journal, but identification's read of the group status.
QList<QPair<qint64, int>> MemoryReads(const TControllerSimulator& sim)
{
    // The reads stay in journal order with their lengths, so two results are equal only if the
    // same pieces were read in the same sequence.
    QList<QPair<qint64, int>> reads;
    for (const TJournalEntry& e : sim.Journal())
        if (e.Command == CmdReadMemory && e.Address != GroupStatusAddress)
            reads.append({e.Address, e.Length});
    return reads;
}

} // namespace

class TestCompare : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir Dir;

    // What the viewer was shown. Calls adds up over the life of the object, while the other two
    // fields hold the latest call only, so a second compare in the same test expects Calls to be
    // 2.
    struct TSeen
    {
        int Calls = 0;
        bool BeforeUpload = false;
        QList<TDifference> Differences;
    };
    // The differences dialog answered with choice; what it was shown goes into seen.
    static void Answer(TfrmMain& w, TSeen& seen, TCompareChoice choice)
    {
        // The lambda holds seen by reference, so seen has to outlive every click that may open the
        // viewer. Calling Answer again replaces the choice, and with the same seen the count goes
        // on.
        w.DifferencesViewer = [&seen, choice](const QList<TDifference>& differences, bool beforeUpload) {
            ++seen.Calls;
            seen.BeforeUpload = beforeUpload;
            seen.Differences = differences;
            return choice;
        };
    }
    // Brings the controller level with the editors. The status is read straight after the click,
    // so the operation has to be over when mouseClick returns. A failed QCOMPARE here leaves only
    // this helper: the test is marked as failed, but its body runs on.
    static void Upload(TfrmMain& w)
    {
        // Lives only for this upload, so it takes no boxes from the steps that follow in the
        // calling test.
        TBoxAnswerer boxes;
        QTest::mouseClick(w.btnUpload, Qt::LeftButton);
        QCOMPARE(w.lblStatus->text(), QStringLiteral("Операция выполнена успешно"));
    }

private slots:
    void initTestCase()
    {
        // Files opened by a relative name land in the temporary folder, which is removed with the
        // test object. The settings name is fixed to the same folder, so the user's own settings
        // are neither read nor changed.
        QVERIFY(QDir::setCurrent(Dir.path()));
        FixSettingsFileName(Dir.filePath(QStringLiteral("qxr5148-config")));
    }
    // Runs before each data row too, so every window starts from default settings unless the test
    // itself has written some. A file that does not exist is no failure here, as the result is
    // ignored.
    void init() { QFile::remove(SettingsFileName()); }

    // After an upload the controller's image holds every block: the compare asks only for
    // checksums and reads no memory.
    void compareAfterAnUploadReadsOnlyChecksums()
    {
        TControllerSimulator sim;
        TfrmMain w({sim.SlavePath()});
        QTemporaryDir images;
        // The image gets a folder of its own, so only this test's upload can have put one there.
        w.Operations().Image.Folder = images.path();
        FillProject(w);
        Upload(w);
        // Drops the upload's requests, or its own traffic would be counted as the compare's.
        sim.ClearJournal();
        TSeen seen;
        Answer(w, seen, TCompareChoice::Close);
        QTest::mouseClick(w.btnCompare, Qt::LeftButton);
        QCOMPARE(seen.Calls, 1);
        QCOMPARE(Texts(seen.Differences), QStringList());
        QCOMPARE(MemoryReads(sim), (QList<QPair<qint64, int>>()));
        // Without this check a compare that asked the controller nothing at all would also pass
        // the test for no memory reads.
        QVERIFY(sim.CountRequests(CmdRangeCrc) > 0);
    }

    // Without a sound image of the controller the compare reads everything, as a download does.
    void compareWithoutASoundImageReadsLikeADownload_data()
    {
        QTest::addColumn<bool>("damaged");
        QTest::newRow("no image") << false;
        QTest::newRow("damaged image") << true;
    }
    void compareWithoutASoundImageReadsLikeADownload()
    {
        QFETCH(bool, damaged);
        TControllerSimulator sim;
        TfrmMain w({sim.SlavePath()});
        QTemporaryDir images;
        w.Operations().Image.Folder = images.path();
        FillProject(w);
        Upload(w);
        QFile file(w.Operations().Image.FileName());
        if (damaged) {
            QVERIFY(file.open(QIODevice::ReadWrite));
            QByteArray bytes = file.readAll();
            QVERIFY(bytes.size() > 100);
            // One flipped bit in the middle keeps the size the same, so the damage can be noticed
            // only from the content.
            bytes[bytes.size() / 2] = char(bytes[bytes.size() / 2] ^ 0x01);
            // readAll left the position at the end; without the seek the bytes would be appended
            // and the first copy would stay intact.
            QVERIFY(file.seek(0));
            QCOMPARE(file.write(bytes), bytes.size());
            // Closing writes out what QFile still buffers, so the compare finds the damaged bytes
            // on disk.
            file.close();
        } else {
            QVERIFY(file.remove());
        }
        sim.ClearJournal();
        TSeen seen;
        Answer(w, seen, TCompareChoice::Close);
        QTest::mouseClick(w.btnCompare, Qt::LeftButton);
        QCOMPARE(Texts(seen.Differences), QStringList());
        // Taken before the journal is cleared again, to be set against the reads of the download
        // below.
        const QList<QPair<qint64, int>> compared = MemoryReads(sim);

        sim.ClearJournal();
        TBoxAnswerer boxes(QMessageBox::Discard);
        // The compare left a sound image; the download reads all the same.
        w.cbFullUpload->setChecked(true);
        QTest::mouseClick(w.btnDownload, Qt::LeftButton);
        QCOMPARE(w.lblStatus->text(), QStringLiteral("Операция выполнена успешно"));
        // Every block is read in full.
        qint64 read = 0, blocks = 0;
        for (const auto& r : compared)
            read += r.second;
        // Sums all block sizes as the lower bound for the bytes read. Equal reads alone would not
        // be enough, as a compare and a download that both skipped a block would still agree.
        for (const int size : BlockSize)
            blocks += size;
        QVERIFY2(read >= blocks, qPrintable(QString::number(read)));
        // Same addresses, same lengths and same order: the compare has to read in exactly the way
        // the download does.
        QCOMPARE(compared, MemoryReads(sim));
    }

    // Right after an upload nothing differs, though the project holds a name the controller cuts;
    // edits in four tabs then show once each, in the project file's terms and the tab's words.
    void editsAfterAnUploadAreFoundOnce()
    {
        TControllerSimulator sim;
        TfrmMain w({sim.SlavePath()});
        FillProject(w);
        Upload(w);
        TSeen seen;
        Answer(w, seen, TCompareChoice::Close);
        QTest::mouseClick(w.btnCompare, Qt::LeftButton);
        QCOMPARE(seen.Calls, 1);
        QVERIFY(!seen.BeforeUpload);
        QCOMPARE(Texts(seen.Differences), QStringList());
        QCOMPARE(w.lblStatus->text(), QStringLiteral("Устройство хранит проект"));

        w.Zones()->ZoneEditor(2)->NameEdit()->setText(QStringLiteral("Цех"));
        TAccessUserRecordDynArray users = w.AccessUsers()->Records();
        // Works on a copy of the records and sets them back as a whole. Index 1 is AccessUser2.
        SetRecordDepartment(users[1], QStringLiteral("Охрана"));
        w.AccessUsers()->SetRecords(users);
        RelayType(w, 0)->setCurrentIndex(2);
        EventServer(w)->setText(QStringLiteral("backup.example.net:5001"));
        // Block 5 holds the zone names, one of which was just edited. The copy is compared after
        // the click to show that the edit did not reach the controller.
        const QByteArray before = sim.Memory().Read(BlockAddress[5], BlockSize[5]);

        QTest::mouseClick(w.btnCompare, Qt::LeftButton);
        QCOMPARE(seen.Calls, 2);
        // The rows do not follow the order of the edits: the access user comes first although the
        // zone was edited before it. The controller's side shows the name as cut, the project's
        // side the new one.
        QCOMPARE(Texts(seen.Differences),
                 (QStringList{QStringLiteral("[AccessUser2] Department: Охрана / Отдел 1"),
                              QStringLiteral("[Z3] Name: Цех / Склад готовой п"),
                              QStringLiteral("[Relay1] RelayType: 2 / 1"),
                              QStringLiteral(
                                  "[GPRS] EventServer: backup.example.net:5001 / events.example.net:5000")}));
        QCOMPARE(FieldCaptionText(QStringLiteral("Z3"), QStringLiteral("Name")),
                 QStringLiteral("Зоны — Z3 — Имя"));
        QCOMPARE(FieldCaptionText(QStringLiteral("AccessUser2"), QStringLiteral("Department")),
                 QStringLiteral("Доступ — 2 — Подразделение"));
        QCOMPARE(FieldCaptionText(QStringLiteral("Relay1"), QStringLiteral("RelayType")),
                 QStringLiteral("Реле — Реле (OUT) — Тип"));
        QCOMPARE(FieldCaptionText(QStringLiteral("GPRS"), QStringLiteral("EventServer")),
                 QStringLiteral("GPRS — Сервер событий"));
        QCOMPARE(w.lblStatus->text(), QStringLiteral("Отличий от устройства: 4"));
        // Nothing was written, and the editors kept the edits.
        QCOMPARE(sim.Memory().Read(BlockAddress[5], BlockSize[5]), before);
        QCOMPARE(w.Zones()->ZoneName(2), QStringLiteral("Цех"));
        QVERIFY(!w.OperationRunning());
    }

    // What changed in the controller's memory behind the program's back is found, also bytes
    // that no field shows.
    void changeInTheControllerOnly_data()
    {
        QTest::addColumn<quint32>("address");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("expected");
        // Names take 32 bytes each, so 2 * 32 is the third name, Z3. The project's side is
        // expected in its cut form too: both sides are compared as the controller would hold them.
        QTest::newRow("zone name") << quint32(BlockAddress[5] + 2 * 32) << EncodeName(QStringLiteral("Гараж"))
                                   << QStringList{QStringLiteral("[Z3] Name: Склад готовой п / Гараж")};
        // FillProject leaves the limit alone, so the project's side is 0.
        QTest::newRow("sms limit") << quint32(BlockAddress[21]) << QByteArray(1, char(42))
                                   << QStringList{QStringLiteral("[Miscelaneous] SmsLimit: 0 / 42")};
        // The group masks follow the zone words; the upload writes them anew.
        QTest::newRow("group masks, no field")
            << quint32(BlockAddress[3]) << QByteArray::fromHex("ffff0000")
            << QStringList{QStringLiteral("[Block3] 0x0000: 04 00 / FF FF")};
    }
    // Stores the bytes straight into the simulator after the upload, so the image still describes
    // the old content and only the checksums can give the change away.
    void changeInTheControllerOnly()
    {
        QFETCH(quint32, address);
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, expected);
        TControllerSimulator sim;
        TfrmMain w({sim.SlavePath()});
        FillProject(w);
        Upload(w);
        sim.Memory().Store(address, bytes);
        sim.ClearJournal();
        TSeen seen;
        Answer(w, seen, TCompareChoice::Close);
        QTest::mouseClick(w.btnCompare, Qt::LeftButton);
        QCOMPARE(Texts(seen.Differences), expected);
        // The image holds the rest: only the piece of the block with the change is read.
        int block = 1;
        // Finds the block by walking up until the address lies before a block's end. Each address
        // in the data has to lie inside a block, since the loop has no other stop.
        while (address >= BlockAddress[block] + uint32_t(BlockSize[block]))
            ++block;
        // Integer division rounds the offset down to a whole sector, counted from the block's
        // start and not from address 0. For the zone name the offset is 64, less than a sector, so
        // the piece begins at the block's start.
        const qint64 piece =
            BlockAddress[block] + (address - BlockAddress[block]) / FlashSectorSize * FlashSectorSize;
        // The last piece of a block may be shorter than a sector, so the end is held to the
        // block's end; a read running on into the next block would fail the check.
        const qint64 end =
            qMin(piece + qint64(FlashSectorSize), qint64(BlockAddress[block]) + BlockSize[block]);
        const QList<QPair<qint64, int>> reads = MemoryReads(sim);
        QVERIFY(!reads.isEmpty());
        for (const auto& [from, count] : reads)
            QVERIFY2(from >= piece && from + count <= end, qPrintable(QString::number(from, 16)));
    }

    // What an upload writes or erases although no field shows it: an access user's last 32 bytes,
    // records the controller keeps beyond the count (the rest of the last records' sector, a sector
    // further on). Each is a row; the next upload puts it right and the compare is empty again.
    void uploadWouldChangeWhatNoFieldShows_data()
    {
        QTest::addColumn<quint32>("address");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("expected");
        // The controller's expected reserved bytes: zeros but for 5A at offset 4. Only that one
        // byte is stored, yet the row shows the whole field for both sides.
        QByteArray reserved(RecReservedSize, '\0');
        reserved[4] = char(0x5A);
        QTest::newRow("record bytes 96-127")
            << quint32(AccessUserAreaStart + AccessUserRecordSize + RecReserved + 4) << reserved.mid(4, 1)
            << QStringList{QStringLiteral("[AccessUser2] Reserved: %1 / %2")
                               .arg(QString::fromLatin1(QByteArray(RecReservedSize, '\0').toHex(' ')),
                                    QString::fromLatin1(reserved.toHex(' ').toUpper()))};
        // A real encoded record, so the controller's memory looks as if an earlier, longer list
        // had left it there.
        const QByteArray stale = EncodeAccessUserRecord(AccessUsers(1)[0]);
        // The project has three users, so index 3 is the fourth record. A sector holds 32 records
        // and the first three are in use, hence the range 4-32.
        QTest::newRow("stale record in the last sector")
            << quint32(AccessUserAreaStart + 3 * AccessUserRecordSize) << stale
            << QStringList{QStringLiteral("[AccessUsers] 4-32: пусто / данные")};
        // Five sectors are 5 * 32 = 160 records, and two more make this record 163. Beyond the
        // used sector the row names the whole sector, 161-192.
        QTest::newRow("stale record sectors beyond")
            << quint32(AccessUserAreaStart + 5 * FlashSectorSize + 2 * AccessUserRecordSize) << stale
            << QStringList{QStringLiteral("[AccessUsers] 161-192: пусто / данные")};
        // The very last byte of the area. A single zero byte already counts as data, and the row
        // names the last sector's records, 2017-2048.
        QTest::newRow("stale byte at the area's end")
            << quint32(AccessUserAreaStart + MaxAccessUsers * AccessUserRecordSize - 1) << QByteArray(1, '\0')
            << QStringList{QStringLiteral("[AccessUsers] 2017-2048: пусто / данные")};
    }
    void uploadWouldChangeWhatNoFieldShows()
    {
        QFETCH(quint32, address);
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, expected);
        TControllerSimulator sim;
        TfrmMain w({sim.SlavePath()});
        FillProject(w);
        Upload(w);
        sim.Memory().Store(address, bytes);
        TSeen seen;
        Answer(w, seen, TCompareChoice::Close);
        QTest::mouseClick(w.btnCompare, Qt::LeftButton);
        QCOMPARE(Texts(seen.Differences), expected);
        // Rows that belong to no field still need a tab caption for the dialog. The index is valid
        // here, because the comparison above leaves the test when the list is not as expected.
        QVERIFY(!FieldCaption(seen.Differences[0].Section, seen.Differences[0].Key).Tab.isEmpty());
        Upload(w);
        QTest::mouseClick(w.btnCompare, Qt::LeftButton);
        QCOMPARE(seen.Calls, 2);
        QCOMPARE(Texts(seen.Differences), QStringList());
    }

    // A cancelled compare shows nothing and leaves the editors, the name and the unsaved state as
    // they were; the next compare works.
    void cancelLeavesTheEditors()
    {
        TControllerSimulator sim;
        TfrmMain w({sim.SlavePath()});
        FillProject(w);
        const QString project = Dir.filePath(QStringLiteral("cancel.nlt"));
        w.SetProjectName(project);
        w.SaveProject();
        w.Zones()->ZoneEditor(0)->NameEdit()->setText(QStringLiteral("Не сохранено"));
        QVERIFY(w.ProjectModified());
        TSeen seen;
        Answer(w, seen, TCompareChoice::TakeController);
        int reads = 0;
        connect(&sim, &TControllerSimulator::RequestHandled, &w, [&](int command) {
            if (command == CmdReadMemory && ++reads == 20) {
                QCOMPARE(w.btnCompare->text(), QStringLiteral("Отмена"));
                QVERIFY(!w.btnUpload->isEnabled());
                QTest::mouseClick(w.btnCompare, Qt::LeftButton);
            }
        });
        TBoxAnswerer boxes;
        boxes.UnsavedAnswer = QMessageBox::Discard;
        QTest::mouseClick(w.btnCompare, Qt::LeftButton);
        QVERIFY(reads >= 20);
        QCOMPARE(seen.Calls, 0);
        QCOMPARE(w.lblStatus->text(), QStringLiteral("Операция прервана пользователем"));
        QCOMPARE(w.btnCompare->text(), QStringLiteral("Сравнить с устройством"));
        QCOMPARE(w.Zones()->ZoneName(0), QStringLiteral("Не сохранено"));
        QCOMPARE(w.ProjectName(), project);
        QVERIFY(w.ProjectModified());
        QCOMPARE(sim.CountRequests(CmdWriteMemory), 0);
        QVERIFY(boxes.Texts.isEmpty());
        disconnect(&sim, nullptr, &w, nullptr);
        QTest::mouseClick(w.btnCompare, Qt::LeftButton);
        QCOMPARE(seen.Calls, 1);
    }

    // The dialog's two buttons: take the controller's values (a download, without reading again),
    // or upload, after which nothing differs.
    void takeOrUploadFromTheDialog()
    {
        TControllerSimulator sim;
        TfrmMain w({sim.SlavePath()});
        FillProject(w);
        Upload(w);
        w.Zones()->ZoneEditor(2)->NameEdit()->setText(QStringLiteral("Цех"));
        TSeen seen;
        Answer(w, seen, TCompareChoice::TakeController);
        sim.ClearJournal();
        {
            TBoxAnswerer discard(QMessageBox::Discard);
            QTest::mouseClick(w.btnCompare, Qt::LeftButton);
            QCOMPARE(discard.Texts.size(), 1);
        }
        QCOMPARE(seen.Differences.size(), 1);
        QCOMPARE(w.Zones()->ZoneName(2), QStringLiteral("Склад готовой п"));
        QVERIFY(w.ProjectNameProvisional());
        QVERIFY(w.ProjectName().endsWith(QStringLiteral("-12345.nlt")));
        QVERIFY(w.ProjectModified());
        QCOMPARE(sim.CountRequests(CmdRestart), 0);

        w.Zones()->ZoneEditor(2)->NameEdit()->setText(QStringLiteral("Цех"));
        Answer(w, seen, TCompareChoice::Upload);
        TBoxAnswerer boxes;
        QTest::mouseClick(w.btnCompare, Qt::LeftButton);
        QCOMPARE(sim.CountRequests(CmdRestart), 1);
        QCOMPARE(w.lblStatus->text(), QStringLiteral("Операция выполнена успешно"));
        Answer(w, seen, TCompareChoice::Close);
        QTest::mouseClick(w.btnCompare, Qt::LeftButton);
        QCOMPARE(Texts(seen.Differences), QStringList());
    }

    // With the box checked an upload shows the changes first and writes only when told to; the
    // box lives in the settings file.
    void changesBeforeUpload_data()
    {
        QTest::addColumn<int>("choice");
        QTest::addColumn<int>("restarts");
        QTest::newRow("upload") << int(TCompareChoice::Upload) << 1;
        QTest::newRow("do not upload") << int(TCompareChoice::Close) << 0;
        QTest::newRow("take the controller's") << int(TCompareChoice::TakeController) << 0;
    }
    void changesBeforeUpload()
    {
        QFETCH(int, choice);
        QFETCH(int, restarts);
        TControllerSimulator sim;
        {
            TfrmMain w({sim.SlavePath()});
            QVERIFY(!w.cbShowChangesBeforeUpload->isChecked());
            w.cbShowChangesBeforeUpload->click();
        }
        QVERIFY(IniFile(SettingsFileName())
                    .ReadBool(QStringLiteral("General"), QStringLiteral("ShowChangesBeforeUpload"), false));
        TfrmMain w({sim.SlavePath()});
        QVERIFY(w.cbShowChangesBeforeUpload->isChecked());
        FillProject(w);
        TSeen seen;
        Answer(w, seen, TCompareChoice(choice));
        TBoxAnswerer boxes;
        boxes.UnsavedAnswer = QMessageBox::Discard;
        QTest::mouseClick(w.btnUpload, Qt::LeftButton);
        QCOMPARE(seen.Calls, 1);
        QVERIFY(seen.BeforeUpload);
        // A blank controller holds no access users: its count is not set.
        QVERIFY(Texts(seen.Differences).contains(QStringLiteral("[General] AccessUserCount: 3 / не задано")));
        QCOMPARE(sim.CountRequests(CmdRestart), restarts);
        QCOMPARE(sim.CountRequests(CmdWriteMemory) > 0, restarts > 0);
        QCOMPARE(w.btnUpload->text(), QStringLiteral("Отправить в устройство"));
        QCOMPARE(int(w.AccessUsers()->Records().size()),
                 choice == int(TCompareChoice::TakeController) ? 0 : 3);
    }

    // The upload's questions (an unnamed zone in use, a new SMS centre) are not the compare's: it
    // lists them among the differences and asks nothing.
    void compareAsksNothing()
    {
        TControllerSimulator sim;
        TfrmMain w({sim.SlavePath()});
        FillProject(w);
        Upload(w);
        // FillProject names only the third zone, so giving the first one a word makes it a zone in
        // use without a name. Its type shows as 1 against the controller's 0.
        w.Zones()->ZoneEditor(0)->SetZoneWord(0x0101);
        w.TimeSettings()
            ->findChild<QLineEdit*>(QStringLiteral("edPhoneNumber"))
            ->setText(QStringLiteral("+79001234567"));
        TSeen seen;
        Answer(w, seen, TCompareChoice::Close);
        TBoxAnswerer boxes;
        QTest::mouseClick(w.btnCompare, Qt::LeftButton);
        QCOMPARE(seen.Calls, 1);
        QVERIFY(boxes.Texts.isEmpty());
        // Looks for single rows and not for an exact list, so further rows caused by the same
        // edits do not matter. The controller has no phone, so that row ends right after the
        // slash.
        const QStringList texts = Texts(seen.Differences);
        QVERIFY2(texts.contains(QStringLiteral("[Miscelaneous] SmsCenterPhone: +79001234567 / ")),
                 qPrintable(texts.join(u'\n')));
        QVERIFY2(texts.contains(QStringLiteral("[Z1] ZoneType: 1 / 0")), qPrintable(texts.join(u'\n')));
    }

    // A block that comes short fails the compare: what was not read would pass for the project.
    void shortReadFailsTheCompare()
    {
        TControllerSimulator sim;
        TfrmMain w({sim.SlavePath()});
        FillProject(w);
        Upload(w);
        // Behind the image's back, so that the block is read.
        sim.Memory().Store(BlockAddress[11], QByteArray(1, char(0x55)));
        // Set only after the upload, which has to succeed. The place lies 100 bytes past the
        // changed byte, so the read made for the changed piece runs into it.
        sim.Faults().ShortReadStart = BlockAddress[11] + 100;
        sim.Faults().ShortReadEnd = BlockAddress[11] + 101;
        TSeen seen;
        Answer(w, seen, TCompareChoice::Close);
        TBoxAnswerer boxes;
        QTest::mouseClick(w.btnCompare, Qt::LeftButton);
        QCOMPARE(seen.Calls, 0);
        // The box may come up only after the click has returned, so the check keeps the event loop
        // running until the text arrives or the time runs out.
        QTRY_COMPARE(boxes.Texts.size(), 1);
        QVERIFY2(boxes.Texts[0].startsWith(QStringLiteral("Ошибка при чтении EEPROM по адресу 0x000404")),
                 qPrintable(boxes.Texts[0]));
    }

    // A blank controller (erased memory) downloaded, saved and compared: each field the upload would
    // write is a row under its tab and field with "не задано" as the controller's value, raw bytes
    // only where no field reads them, and the command line lists the same rows for that project.
    void blankControllerComparesAlike()
    {
        TControllerSimulator sim;
        const QString project = Dir.filePath(QStringLiteral("blank.nlt"));
        TSeen seen;
        {
            TfrmMain w({sim.SlavePath()});
            TBoxAnswerer boxes;
            QTest::mouseClick(w.btnDownload, Qt::LeftButton);
            w.SetProjectName(project);
            w.SaveProject();
            Answer(w, seen, TCompareChoice::Close);
            QTest::mouseClick(w.btnCompare, Qt::LeftButton);
            QVERIFY2(boxes.Texts.isEmpty(), qPrintable(boxes.Texts.join(u'\n')));
        }
        const QStringList rows = Texts(seen.Differences);
        QStringList raw;
        for (const TDifference& d : seen.Differences) {
            if (d.Section.startsWith(QLatin1String(RawBlockSectionPrefix))) {
                raw << d.Section;
                continue;
            }
            QVERIFY2(!FieldCaption(d.Section, d.Key).Tab.isEmpty(), qPrintable(Text(d)));
            QVERIFY2(d.ControllerNotSet && d.ControllerValue == QStringLiteral("не задано"),
                     qPrintable(Text(d)));
        }
        for (const char* row :
             {"[User1] Password: 0000 / не задано", "[User8] Phone:  / не задано", "[Z1] Name:  / не задано",
              "[Relay1] RelayType: 0 / не задано", "[Miscelaneous] CentralFlags: 6640 / не задано"})
            QVERIFY2(rows.contains(QString::fromUtf8(row)), row);
        // No field reads the group masks (the zones' words give them), the GPRS block's room after
        // its texts, nor the trouble flags while no relay reports them.
        QCOMPARE(raw, (QStringList{QStringLiteral("Block3"), QStringLiteral("Block15"),
                                   QStringLiteral("Block26")}));

#ifdef Q_OS_WIN
        // The in-process simulator's line is not one another Windows program opens; the command
        // line's compare is checked there against the simulator program (tst_commandline).
        QSKIP("the command line's rows need a line another program can open");
#endif
        TChildProcess cli;
        cli.start(qEnvironmentVariable("QXR_BUILD_DIR") + QStringLiteral("/app/qxr5148-config"),
                  {QStringLiteral("--port"), sim.SlavePath(), QStringLiteral("compare"), project});
        // The simulator answers from this program's event loop.
        QTRY_VERIFY_WITH_TIMEOUT(cli.state() == QProcess::NotRunning, 60000);
        QCOMPARE(cli.exitCode(), 4);
        QStringList expected;
        for (const TDifference& d : seen.Differences)
            expected << QStringList{d.Section, d.Key, d.ProjectValue, d.ControllerValue}.join(u'\t');
        QCOMPARE(QString::fromUtf8(cli.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts), expected);
    }

    // The dialog shows each value as its editor does: doors by their numbers 1 to 8 (as the sheets
    // number them), an access user's card in its ten digits, list entries and check boxes by their
    // texts, yes or no; "не задано" and plain values as they come.
    void dialogShowsValuesAsTheEditorsDo_data()
    {
        QTest::addColumn<TDifference>("row");
        QTest::addColumn<QString>("project");
        QTest::addColumn<QString>("controller");
        QTest::newRow("doors") << TDifference{"AccessUser1", "Flags", "9", "0"} << "1, 4"
                               << "нет";
        QTest::newRow("access user's card")
            << TDifference{"AccessUser2", "Card", "000123456789", "00FFFFFFFFFF"} << "0123456789"
            << "FFFFFFFFFF";
        QTest::newRow("days") << TDifference{"AccessUser1", "DaysOfWeek", "65", "1"}
                              << "Понедельник, Воскресенье"
                              << "Понедельник";
        QTest::newRow("zone type") << TDifference{"Z1", "ZoneType", "1", "0"} << "С задержкой на вход/выход"
                                   << "Не используется";
        QTest::newRow("yes or no") << TDifference{"Relay1", "Inversion", "1", "0"} << "да"
                                   << "нет";
        QTest::newRow("a number") << TDifference{"Miscelaneous", "SmsLimit", "5", "42"} << "5"
                                  << "42";
        QTest::newRow("not set") << TDifference{"User1", "Password", "0000", "не задано", true} << "0000"
                                 << "не задано";
        QTest::newRow("access point") << TDifference{"AccessPoint0", "Name", "Вход", ""} << "Вход"
                                      << "";
    }
    void dialogShowsValuesAsTheEditorsDo()
    {
        QFETCH(TDifference, row);
        QFETCH(QString, project);
        QFETCH(QString, controller);
        TfrmCompare dialog({row}, false);
        const QAbstractItemModel* model = dialog.sgDifferences->model();
        QCOMPARE(model->index(0, 2).data().toString(), project);
        QCOMPARE(model->index(0, 3).data().toString(), controller);
    }

    // Access points are numbered 1 to 8 in the compare too.
    void accessPointsNumberedFromOne()
    {
        QCOMPARE(FieldCaptionText(QStringLiteral("AccessPoint0"), QStringLiteral("Name")),
                 QStringLiteral("Точки — 1 — Точки прохода"));
    }

    void dialogFiltersItsRows()
    {
        const QList<TDifference> differences = {
            {QStringLiteral("Z3"), QStringLiteral("Name"), QStringLiteral("Цех"), QStringLiteral("Склад")},
            {QStringLiteral("GPRS"), QStringLiteral("Login"), QStringLiteral("user"), QString()},
            {QStringLiteral("Z1"), QStringLiteral("ZoneType"), QStringLiteral("2"), QStringLiteral("1")}};
        // Built directly from a list, with no window or controller behind it; false stands for a
        // compare that does not precede an upload.
        TfrmCompare dialog(differences, false);
        QCOMPARE(dialog.VisibleRows(), 3);
        QCOMPARE(dialog.sgDifferences->model()->index(0, 1).data().toString(), QStringLiteral("Z3 — Имя"));
        QCOMPARE(dialog.sgDifferences->model()->index(0, 0).data().toString(), QStringLiteral("Зоны"));
        // The filter ignores case and also looks at the tab column: "зоны" finds Z3 and Z1 through
        // their tab "Зоны", and the GPRS row goes.
        dialog.edFilter->setText(QStringLiteral("зоны"));
        QCOMPARE(dialog.VisibleRows(), 2);
        // Matches the controller's value "Склад" of the first row only, so the values are searched
        // too.
        dialog.edFilter->setText(QStringLiteral("склад"));
        QCOMPARE(dialog.VisibleRows(), 1);
        dialog.edFilter->clear();
        QCOMPARE(dialog.VisibleRows(), 3);
        // exec blocks until the dialog closes, so the click is queued beforehand and fires once
        // the dialog's event loop runs.
        QTimer::singleShot(0, dialog.btnTakeController, &QPushButton::click);
        dialog.exec();
        QCOMPARE(dialog.Choice(), TCompareChoice::TakeController);
    }
};

// Widgets need a QApplication, which this macro creates. The moc output is included below because
// the Q_OBJECT class is defined in a source file, and it needs the complete class before it.
QTEST_MAIN(TestCompare)
#include "tst_compare.moc"
