#include "BoxAnswerer.h"
#include "app/BackupCheckBoxUnit.h"
#include "session/BackupUnit.h"
#include "app/BackupsDialogUnit.h"
#include "app/FullUploadUnit.h"
#include "app/MainUnit.h"
#include "app/StartupUnit.h"
#include "link/DeviceCommands.h"
#include "common/IniFile.h"
#include "link/MemoryMap.h"
#include "editors/AccessUserRecordUnit.h"
#include "editors/AccessUsersEditorUnit.h"
#include "editors/AllZonesEditorUnit.h"
#include "editors/ZoneEditorUnit.h"
#include "simulator/ControllerSimulatorUnit.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

namespace {

TAccessUserRecordDynArray AccessUsers(int count, const QString& prefix)
{
    auto records = TAccessUserRecordDynArray(size_t(count));
    for (int i = 0; i < count; ++i) {
        records[size_t(i)].Bytes.fill(0);
        SetRecordName(records[size_t(i)], QStringLiteral("%1 %2").arg(prefix).arg(i + 1));
    }
    return records;
}

QLineEdit* ZoneName(TfrmMain& w, int zone)
{
    return w.Zones()->ZoneEditor(zone)->NameEdit();
}

// What the controller holds, block by block, as a download reads it.
TBlockSet HeldBlocks(const TControllerSimulator& sim)
{
    TBlockSet blocks;
    for (int b = 1; b <= BlockCount; ++b)
        blocks[b] = sim.Memory().Read(BlockAddress[b], int(BlockSize[b]));
    const int records = AccessUserRecordsToRead(DecodeAccessUserCount(blocks[AccessUserCountBlock]));
    blocks[AccessUserRecordsBlock] =
        sim.Memory().Read(BlockAddress[AccessUserRecordsBlock], records * AccessUserRecordSize);
    return blocks;
}

QByteArray FileBytes(const QString& name)
{
    QFile f(name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Whether the controller was asked to change anything: clock, writes, erases, restart.
bool AnythingWritten(const TControllerSimulator& sim)
{
    for (uint8_t c : {CmdSetClock, CmdWriteMemory, CmdEraseSector, CmdEraseRegion, CmdRestart})
        if (sim.CountRequests(c) > 0)
            return true;
    return false;
}

// The bytes read from the configuration before the first write (the group status aside).
qint64 ReadBeforeWriting(const TControllerSimulator& sim)
{
    qint64 bytes = 0;
    for (const TJournalEntry& e : sim.Journal()) {
        if (e.Command == CmdSetClock)
            break;
        if (e.Command == CmdReadMemory && e.Address != GroupStatusAddress)
            bytes += e.Length;
    }
    return bytes;
}

} // namespace

// The backup before every upload, the controller a project names, the download of a known
// controller and the backups dialog, in the window against the simulator.
class TestBackups : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir Dir;

    struct TWindow
    {
        TControllerSimulator Sim;
        QTemporaryDir Images, Backups;
        TfrmMain W{{Sim.SlavePath()}};
        TWindow()
        {
            W.Operations().Image.Folder = Images.path();
            W.Session().Backups.Folder = Backups.filePath(QStringLiteral("backups"));
        }
        QList<TBackupEntry> List() const { return W.Session().Backups.List(); }
        QString Upload(QMessageBox::StandardButton answer = QMessageBox::Ok, QStringList* boxes = nullptr)
        {
            TBoxAnswerer answerer(answer);
            QTest::mouseClick(W.btnUpload, Qt::LeftButton);
            if (boxes)
                *boxes = answerer.Texts;
            return W.lblStatus->text();
        }
    };
    static QString Done() { return QStringLiteral("Операция выполнена успешно"); }

private slots:
    void initTestCase()
    {
        QVERIFY(QDir::setCurrent(Dir.path()));
        FixSettingsFileName(Dir.filePath(QStringLiteral("qxr5148-config")));
    }
    void init() { QFile::remove(SettingsFileName()); }

    // Whatever the program knows of the controller, the backup holds what the controller held just
    // before the upload; with a sound image it reads no configuration, without one all of it.
    void backupHoldsWhatTheControllerHeld_data()
    {
        QTest::addColumn<QString>("image");
        QTest::newRow("sound image") << "sound";
        QTest::newRow("no image") << "none";
        QTest::newRow("damaged image") << "damaged";
        QTest::newRow("changed behind the program's back") << "changed";
    }
    void backupHoldsWhatTheControllerHeld()
    {
        QFETCH(QString, image);
        TWindow t;
        ZoneName(t.W, 2)->setText(QStringLiteral("Склад"));
        t.W.AccessUsers()->SetRecords(AccessUsers(40, QStringLiteral("Сотрудник")));
        QCOMPARE(t.Upload(), Done());
        QCOMPARE(t.List().size(), 1);

        QFile file(t.W.Operations().Image.FileName());
        if (image == QLatin1String("none")) {
            QVERIFY(file.remove());
        } else if (image == QLatin1String("damaged")) {
            QVERIFY(file.open(QIODevice::ReadWrite));
            QByteArray bytes = file.readAll();
            bytes[bytes.size() / 2] = char(bytes[bytes.size() / 2] ^ 0x10);
            QVERIFY(file.seek(0) && file.write(bytes) == bytes.size());
            file.close();
        } else if (image == QLatin1String("changed")) {
            // A zone name and an access user, changed at the keypad.
            TBlockSet held = HeldBlocks(t.Sim);
            t.Sim.Memory().Store(BlockAddress[5] + 32 * 4, held[5].mid(32 * 2, 32));
            t.Sim.Memory().Store(BlockAddress[AccessUserRecordsBlock] + 30 * AccessUserRecordSize,
                                 held[AccessUserRecordsBlock].mid(0, AccessUserRecordSize));
        }
        const QByteArray expected = TBackupProjects().ProjectText(HeldBlocks(t.Sim), t.W.Operations().Panel);

        ZoneName(t.W, 2)->setText(QStringLiteral("Офис"));
        t.Sim.ClearJournal();
        QCOMPARE(t.Upload(), Done());
        const QList<TBackupEntry> list = t.List();
        QCOMPARE(list.size(), 2);
        QCOMPARE(list[0].Serial, QString::fromLatin1(t.Sim.Identity().Serial));
        QCOMPARE(FileBytes(list[0].Path), expected);
        const qint64 read = ReadBeforeWriting(t.Sim);
        if (image == QLatin1String("sound"))
            QCOMPARE(read, 0);
        else if (image == QLatin1String("changed"))
            QVERIFY2(read > 0 && read <= 2 * qint64(FlashSectorSize), qPrintable(QString::number(read)));
        else
            QVERIFY2(read >= 40 * AccessUserRecordSize, qPrintable(QString::number(read)));
    }

    // A backup that cannot be made stops the upload before anything is written, and says why.
    void failedBackupWritesNothing_data()
    {
        QTest::addColumn<bool>("readFails");
        QTest::newRow("a read fails") << true;
        QTest::newRow("the disk refuses the file") << false;
    }
    void failedBackupWritesNothing()
    {
        QFETCH(bool, readFails);
        TWindow t;
        if (readFails) {
            t.Sim.Faults().ShortReadStart = BlockAddress[15];
            t.Sim.Faults().ShortReadEnd = BlockAddress[15] + 1;
        } else {
            QFile blocker(t.W.Session().Backups.Folder);
            QVERIFY(blocker.open(QIODevice::WriteOnly));
        }
        QStringList boxes;
        const QString status = t.Upload(QMessageBox::Ok, &boxes);
        QVERIFY2(!AnythingWritten(t.Sim), qPrintable(t.Sim.JournalLines().join(u'\n')));
        QCOMPARE(boxes.size(), 1);
        const QString why = QStringLiteral("Резервная копия конфигурации контроллера не сделана, поэтому в "
                                           "контроллер ничего не записано.\r\n");
        QVERIFY2(boxes[0].startsWith(why), qPrintable(boxes[0]));
        QVERIFY2(boxes[0].contains(readFails ? QStringLiteral("0x")
                                             : QDir::toNativeSeparators(t.W.Session().Backups.Folder)),
                 qPrintable(boxes[0]));
        QCOMPARE(status, boxes[0].simplified());
        QVERIFY(t.List().isEmpty());
        QVERIFY(t.W.Controller().IsEmpty());
    }

    // A project that names another controller asks first, with both serial numbers; Cancel leaves
    // the controller untouched and makes no backup. A project that names none never asks.
    void anotherControllerAsks_data()
    {
        QTest::addColumn<QString>("serial");
        QTest::addColumn<bool>("ok");
        QTest::newRow("another, cancelled") << "67890" << false;
        QTest::newRow("another, confirmed") << "67890" << true;
        QTest::newRow("none named") << "" << true;
        QTest::newRow("this one") << "12345" << true;
    }
    void anotherControllerAsks()
    {
        QFETCH(QString, serial);
        QFETCH(bool, ok);
        TWindow t;
        const QString project = Dir.filePath(QStringLiteral("named.nlt"));
        QFile::remove(project);
        ZoneName(t.W, 2)->setText(QStringLiteral("Касса"));
        t.W.SetProjectName(project);
        t.W.SaveProject();
        {
            IniFile ini(project);
            if (!serial.isEmpty()) {
                ini.WriteString(QStringLiteral("Controller"), QStringLiteral("DeviceType"),
                                QStringLiteral("QXR5148-1"));
                ini.WriteString(QStringLiteral("Controller"), QStringLiteral("Serial"), serial);
            }
            ini.UpdateFile();
        }
        t.W.SetProjectName(project);
        t.W.LoadProject();
        QCOMPARE(t.W.Controller().Serial, serial);
        QVERIFY(!t.W.ProjectModified());
        QCOMPARE(t.Sim.Identity().Serial, QByteArray("12345"));
        QStringList boxes;
        const QString status = t.Upload(ok ? QMessageBox::Ok : QMessageBox::Cancel, &boxes);
        const bool asks = serial == QLatin1String("67890");
        // The SMS centre's question of a blank controller may follow.
        QCOMPARE(boxes.filter(QStringLiteral("Проект контроллера")),
                 asks ? QStringList{QStringLiteral(
                            "Проект контроллера 67890, подключён контроллер 12345. Всё равно отправить?")}
                      : QStringList());
        const bool uploads = !asks || ok;
        QCOMPARE(AnythingWritten(t.Sim), uploads);
        QCOMPARE(t.List().size(), uploads ? 1 : 0);
        QCOMPARE(status, uploads ? Done() : QStringLiteral("Операция прервана пользователем"));
        // After the upload the project names the controller it went into.
        QCOMPARE(t.W.Controller().Serial, uploads ? QStringLiteral("12345") : serial);
    }

    // A download names its controller; a save and a load keep it, the compare does not see it. An
    // upload from the window to another controller names that one, and the project has changed.
    // A project that names no controller, saved over a file that named one, leaves no trace of it:
    // reopened, it names none and asks about none, however the file spelled the section.
    void projectWithoutControllerSavedOverOne_data()
    {
        QTest::addColumn<QByteArray>("section");
        QTest::newRow("as this program writes it") << QByteArray("[Controller]\r\nDeviceType=QXR5148-1\r\n"
                                                                 "Serial=67890\r\n");
        QTest::newRow("its keys twice")
            << QByteArray("[Controller]\r\nDeviceType=QXR5148-1\r\nSerial=67890\r\n"
                          "serial=67890\r\nDEVICETYPE=QXR5148-1\r\n");
        QTest::newRow("a serial number alone") << QByteArray("[controller]\r\nSerial=67890\r\n");
    }
    void projectWithoutControllerSavedOverOne()
    {
        QFETCH(QByteArray, section);
        TWindow t;
        const QString file = Dir.filePath(QStringLiteral("unnamed.nlt"));
        QFile::remove(file);
        t.W.SetProjectName(file);
        t.W.SaveProject();
        {
            QFile f(file);
            QVERIFY(f.open(QIODevice::Append));
            f.write(section);
        }
        {
            TfrmMain named({t.Sim.SlavePath()});
            named.SetProjectName(file);
            named.LoadProject();
            QCOMPARE(named.Controller().Serial, QStringLiteral("67890"));
        }
        QVERIFY(t.W.Controller().IsEmpty());
        t.W.SetProjectName(file);
        t.W.SaveProject();
        const IniFile saved(file);
        for (const char* key : {"DeviceType", "Serial"})
            QVERIFY2(!saved.ValueExists(QStringLiteral("Controller"), QLatin1String(key)), key);
        t.W.SetProjectName(file);
        t.W.LoadProject();
        QVERIFY(t.W.Controller().IsEmpty());
        t.Sim.Identity().Serial = "12345";
        QStringList asked;
        QCOMPARE(t.Upload(QMessageBox::Ok, &asked), Done());
        QCOMPARE(asked.filter(QStringLiteral("Проект контроллера")), QStringList());
    }

    void projectKeepsItsController()
    {
        TWindow t;
        QCOMPARE(t.Upload(), Done());
        {
            TBoxAnswerer boxes(QMessageBox::Discard);
            QTest::mouseClick(t.W.btnDownload, Qt::LeftButton);
        }
        QVERIFY(t.W.lblStatus->text().startsWith(Done()));
        QCOMPARE(t.W.Controller(),
                 (TProjectController{QStringLiteral("QXR5148-1"), QStringLiteral("12345")}));
        QVERIFY(!t.W.ProjectModified());
        const QString file = Dir.filePath(QStringLiteral("kept.nlt"));
        QFile::remove(file);
        t.W.SetProjectName(file);
        t.W.SaveProject();
        QCOMPARE(IniFile(file).ReadString(QStringLiteral("Controller"), QStringLiteral("Serial"), QString()),
                 QStringLiteral("12345"));
        TfrmMain fresh({t.Sim.SlavePath()});
        fresh.Operations().Image.Folder = t.Images.path();
        fresh.SetProjectName(file);
        fresh.LoadProject();
        QCOMPARE(fresh.Controller(), t.W.Controller());
        fresh.DifferencesViewer = [](const QList<TDifference>&, bool) { return TCompareChoice::Close; };
        QTest::mouseClick(fresh.btnCompare, Qt::LeftButton);
        for (const TDifference& d : fresh.Differences())
            QVERIFY2(d.Section.compare(QLatin1String("Controller"), Qt::CaseInsensitive) != 0,
                     qPrintable(d.Key));

        t.Sim.Identity().Serial = "67890";
        QStringList asked;
        QCOMPARE(t.Upload(QMessageBox::Ok, &asked), Done());
        QCOMPARE(asked, QStringList{QStringLiteral(
                            "Проект контроллера 12345, подключён контроллер 67890. Всё равно отправить?")});
        QCOMPARE(t.W.Controller().Serial, QStringLiteral("67890"));
        QVERIFY(t.W.ProjectModified());
        QCOMPARE(t.Upload(QMessageBox::Ok, &asked), Done());
        QVERIFY(asked.isEmpty());
    }

    // No new file when the controller holds what the newest backup holds; none at all when off.
    void identicalBackupsAndNone()
    {
        TWindow t;
        ZoneName(t.W, 0)->setText(QStringLiteral("Вход"));
        QCOMPARE(t.Upload(), Done());
        QCOMPARE(t.Upload(), Done());
        QCOMPARE(t.List().size(), 2);
        QCOMPARE(t.Upload(), Done());
        QCOMPARE(t.List().size(), 2);
        t.W.cbBackupBeforeUpload->setChecked(false);
        ZoneName(t.W, 0)->setText(QStringLiteral("Выход"));
        QCOMPARE(t.Upload(), Done());
        ZoneName(t.W, 0)->setText(QStringLiteral("Холл"));
        QCOMPARE(t.Upload(), Done());
        QCOMPARE(t.List().size(), 2);
    }

    // "BackupBeforeUpload=0" in the settings file unticks the box, and the upload keeps no backup;
    // the box's state goes back into the file.
    void settingTurnsBackupsOff()
    {
        {
            IniFile settings(SettingsFileName());
            settings.WriteBool(QStringLiteral("General"), QStringLiteral("BackupBeforeUpload"), false);
            settings.UpdateFile();
        }
        TWindow t;
        QVERIFY(!t.W.cbBackupBeforeUpload->isChecked());
        QCOMPARE(t.Upload(), Done());
        QVERIFY(t.List().isEmpty());
        t.W.cbBackupBeforeUpload->click();
        QVERIFY(IniFile(SettingsFileName())
                    .ReadBool(QStringLiteral("General"), QStringLiteral("BackupBeforeUpload"), false));
        ZoneName(t.W, 0)->setText(QStringLiteral("Вход"));
        QCOMPARE(t.Upload(), Done());
        QCOMPARE(t.List().size(), 1);
    }

    // A controller the program wrote downloads from its image and reads only what changed there;
    // the result is exactly the controller's bytes. "Полная запись" reads everything.
    void knownControllerDownloadsFromItsImage_data()
    {
        QTest::addColumn<bool>("full");
        QTest::newRow("from the image") << false;
        QTest::newRow("full") << true;
    }
    void knownControllerDownloadsFromItsImage()
    {
        QFETCH(bool, full);
        TWindow t;
        t.W.AccessUsers()->SetRecords(AccessUsers(300, QStringLiteral("Сотрудник")));
        ZoneName(t.W, 1)->setText(QStringLiteral("Касса"));
        QCOMPARE(t.Upload(), Done());
        // Changed at the keypad only: a zone name and the 200th access user.
        const TBlockSet before = HeldBlocks(t.Sim);
        t.Sim.Memory().Store(BlockAddress[5], before[5].mid(32, 32));
        t.Sim.Memory().Store(BlockAddress[AccessUserRecordsBlock] + 199 * AccessUserRecordSize,
                             before[AccessUserRecordsBlock].mid(0, AccessUserRecordSize));
        const TBlockSet held = HeldBlocks(t.Sim);
        t.Sim.ClearJournal();
        t.W.cbFullUpload->setChecked(full);
        TBoxAnswerer boxes(QMessageBox::Discard);
        QTest::mouseClick(t.W.btnDownload, Qt::LeftButton);
        QCOMPARE(t.W.lblStatus->text(), Done());
        for (int b = 1; b <= BlockCount; ++b)
            QVERIFY2(t.W.Operations().Blocks()[b] == held[b], qPrintable(QString::number(b)));
        QCOMPARE(ZoneName(t.W, 0)->text(), QStringLiteral("Касса"));
        QCOMPARE(RecordName(t.W.AccessUsers()->Records()[199]), QStringLiteral("Сотрудник 1"));
        const qint64 read = ReadBeforeWriting(t.Sim);
        if (full)
            QVERIFY2(read >= 300 * AccessUserRecordSize, qPrintable(QString::number(read)));
        else
            QVERIFY2(read > 0 && read <= 2 * qint64(FlashSectorSize), qPrintable(QString::number(read)));
    }

    // "Резервные копии..." lists the last connected controller's backups, newest first; one compared
    // with the project shows what differs, one opened is the project as a download brings it.
    void backupsDialog()
    {
        TWindow t;
        ZoneName(t.W, 1)->setText(QStringLiteral("Первый"));
        QCOMPARE(t.Upload(), Done());
        ZoneName(t.W, 1)->setText(QStringLiteral("Второй"));
        QCOMPARE(t.Upload(), Done());
        const QList<TBackupEntry> list = t.List();
        QCOMPARE(list.size(), 2);
        // Another controller's backup is not listed.
        t.W.Session().Backups.Add(QStringLiteral("QXR5148-1"), QStringLiteral("99999"), "[Z1]\r\nName=x\r\n");

        QList<TDifference> seen;
        int shown = 0;
        t.W.BackupsDialogShown = [&](TfrmBackups& d) {
            ++shown;
            QCOMPARE(d.lvBackups->topLevelItemCount(), 2);
            QVERIFY(d.lblController->text().contains(QStringLiteral("QXR5148-1 12345")));
            QCOMPARE(d.lvBackups->topLevelItem(0)->text(3), QDir::toNativeSeparators(list[0].Path));
            d.ShowDifferences = [&](const QList<TDifference>& differences) {
                seen = differences;
                return false;
            };
            d.btnCompare->click();
            d.lvBackups->setCurrentItem(d.lvBackups->topLevelItem(0));
            d.btnOpen->click();
        };
        TBoxAnswerer discard(QMessageBox::Discard);
        t.W.ShowBackups();
        QCOMPARE(shown, 1);
        // The zone name that changed since, in the project's terms (phone users' blank passwords
        // come back from the controller as "0000" and show as well).
        const auto zone = std::find_if(seen.cbegin(), seen.cend(),
                                       [](const TDifference& d) { return d.Section.startsWith(u'Z'); });
        QVERIFY(zone != seen.cend());
        QCOMPARE(*zone, (TDifference{QStringLiteral("Z2"), QStringLiteral("Name"), QStringLiteral("Второй"),
                                     QStringLiteral("Первый")}));
        QCOMPARE(std::count_if(seen.cbegin(), seen.cend(),
                               [](const TDifference& d) { return d.Section.startsWith(u'Z'); }),
                 1);
        // The newest backup holds what the first upload wrote.
        QCOMPARE(ZoneName(t.W, 1)->text(), QStringLiteral("Первый"));
        QVERIFY(t.W.ProjectNameProvisional());
        QVERIFY(t.W.ProjectName().endsWith(QStringLiteral("-12345.nlt")));
        QVERIFY(!t.W.ProjectModified());
        QCOMPARE(t.W.Controller().Serial, QStringLiteral("12345"));
    }
};

QTEST_MAIN(TestBackups)
#include "tst_backups.moc"
