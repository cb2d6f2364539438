#include "BoxAnswerer.h"
#include "app/CommandLineUnit.h"
#include "app/FullUploadUnit.h"
#include "app/MainUnit.h"
#include "app/ProjectChangesUnit.h"
#include "app/StartupUnit.h"
#include "common/IniFile.h"
#include "common/UserError.h"
#include "editors/AccessUserRecordUnit.h"
#include "editors/AccessUsersEditorUnit.h"
#include "editors/AllAccessPointsEditorUnit.h"
#include "editors/AllKeychainsEditorUnit.h"
#include "editors/AllRelaysEditorUnit.h"
#include "editors/AllTechnicalZoneNamesEditorUnit.h"
#include "editors/AllZonesEditorUnit.h"
#include "editors/EnrollCardUnit.h"
#include "editors/GprsSettingsUnit.h"
#include "editors/KeychainEditorUnit.h"
#include "editors/TimeSettingsUnit.h"
#include "editors/UserEditorUnit.h"
#include "editors/ZoneEditorUnit.h"
#include "eventlog/EventLogFrameUnit.h"
#include "eventlog/EventRecordUnit.h"
#include "link/MemoryMap.h"
#include "link/Nolt.h"
#include "simulator/ControllerSimulatorUnit.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

namespace {

// Lets events run until the window reports no operation, for up to 30 seconds. A failing QTRY
// macro ordinarily returns only from this function, so the failure is recorded but the calling
// test goes on to its next check.
void WaitIdle(TfrmMain& w)
{
    QTRY_VERIFY_WITH_TIMEOUT(!w.OperationRunning(), 30000);
}

// Searches all levels below parent, because findChild is recursive by default, and needs both the
// object name and the type to match. A missing control ends the whole run through qFatal, so
// callers use the result without a null check. The control still belongs to its parent.
template <class T> T* Child(QWidget* parent, const char* name)
{
    T* c = parent->findChild<T*>(QLatin1String(name));
    if (!c)
        qFatal("no control %s", name);
    return c;
}

// What the alarm side's editors would upload, block by block.
struct TAlarmBlocks
{
    // Zone words come in two parts: FillAlarmSide puts the first 12 encoded bytes into one and the
    // next 4 into the other.
    QByteArray GroupMasks, ZoneWords, KeypadZoneWords, ZoneNames, TechZoneNames, Gprs;
    uint16_t Relays = 0, CentralFlags = 0, GprsBits = 0;
    uint8_t TroubleFlags = 0;
    // Memberwise comparison checks a round trip in one QCOMPARE. A field added to the struct is
    // compared without further work, but AlarmBlocks has to fill it.
    bool operator==(const TAlarmBlocks&) const = default;
};

// Takes the snapshot through the editors' getters, so two windows compare equal when their editors
// would send the same bytes.
TAlarmBlocks AlarmBlocks(TfrmMain& w)
{
    TAlarmBlocks a;
    a.GroupMasks = w.Zones()->GetGroupMasks();
    a.ZoneWords = w.Zones()->GetZoneWords();
    a.KeypadZoneWords = w.Zones()->GetKeypadZoneWords();
    a.ZoneNames = w.Zones()->GetZoneNames();
    a.TechZoneNames = w.TechZones()->GetTechZoneNames();
    a.Relays = w.Relays()->GetRelays();
    a.TroubleFlags = w.Relays()->GetTroubleFlags();
    a.CentralFlags = w.TimeSettings()->GetCentralFlags();
    a.GprsBits = w.Gprs()->GetGprsBits();
    a.Gprs = w.Gprs()->GetGprsBlock();
    return a;
}

// Every zone used and named, tech zone names, a trouble relay, GPRS on.
void FillAlarmSide(TfrmMain& w)
{
    // The flags set below include the keypad-only bits 0x000F, which belong to a Satel keypad, so
    // the mode is set before them.
    w.SetSatelMode(true);
    QList<uint16_t> words;
    QStringList names, techNames;
    for (int z = 0; z < 8; ++z) {
        // The high byte cycles through 1, 2, 3 and the low byte is the zone number from 1: z = 0
        // gives 0x0101, z = 3 gives 0x0104, z = 7 gives 0x0208. No two words are equal, so a swap
        // of zones shows in the comparison.
        words << uint16_t((z % 3 + 1) << 8 | (z + 1));
        names << QStringLiteral("Зона %1").arg(z + 1);
        // Three names per zone, in zone order: zone 1 takes entries 0 to 2 and zone 8 entries 21
        // to 23.
        for (int k = 0; k < 3; ++k)
            techNames << QStringLiteral("Z%1 s%2").arg(z + 1).arg(k + 1);
    }
    // Eight words encode to 16 bytes, two each. The first six words go to one setter and the last
    // two, from offset 12, to the keypad zones' setter.
    const QByteArray all = EncodeZoneWords(words);
    w.Zones()->SetZoneWords(all.left(12));
    w.Zones()->SetKeypadZoneWords(all.mid(12, 4));
    w.Zones()->SetZoneNames(EncodeZoneNames(names));
    w.TechZones()->SetTechZoneNames(EncodeTechZoneNames(techNames));
    // The first argument is the low byte, so the joined value is 0x8C6B.
    w.Relays()->SetRelays(JoinRelayBytes(0x6B, 0x8C));
    w.Relays()->SetTroubleFlags(0x5A);
    // Bits 0x0600 are left clear here because the GPRS editor sets them next. Both values share
    // one word in the controller, which then holds 0x1F0F, stored low byte first as 0f 1f.
    w.TimeSettings()->SetCentralFlags(0x190F);
    w.Gprs()->SetGprsBits(0x0600);
    TGprsSettings g;
    g.EventServer = QStringLiteral("events.example.net:5000");
    g.Login = QStringLiteral("user");
    g.Password = QStringLiteral("secret pass");
    g.Apn = QStringLiteral("internet");
    w.Gprs()->SetGprsBlock(EncodeGprsBlock(g));
}

// What the users and access side's editors would upload.
struct TUserBlocks
{
    // One entry per phone user, in the order of w.Users(). UserBlocks appends to both lists in one
    // pass, so they have the same length.
    QList<QByteArray> Records, Names;
    QByteArray Keychains, AccessPoints;
    // Kept as separate records rather than one encoded block, so that a test can compare them one
    // by one.
    TAccessUserRecordDynArray AccessUsers;
    uint8_t OpenTime = 0;
    bool operator==(const TUserBlocks&) const = default;
};

// Asks the editors for their current contents, so the snapshot does not depend on what was last
// uploaded or loaded.
TUserBlocks UserBlocks(TfrmMain& w)
{
    TUserBlocks u;
    for (TUserEditorFrame* f : w.Users()) {
        u.Records << f->EncodeUserRecord();
        u.Names << f->EncodeUserName();
    }
    u.Keychains = w.Keychains()->EncodeKeychains();
    u.AccessPoints = w.AccessPoints()->EncodeAccessPoints();
    u.AccessUsers = w.AccessUsers()->Records();
    u.OpenTime = w.AccessUsers()->GetOpenTime();
    return u;
}

// Gives the phone users differing records, so that a mix-up between two of them fails the
// comparison, and creates accessUsers access records. The values go in encoded, through the
// editors' Decode methods, rather than by typing into controls.
void FillUserSide(TfrmMain& w, int accessUsers)
{
    for (int n = 0; n < PhoneUserCount; ++n) {
        TUserRecord r;
        r.Phone = QStringLiteral("+7912%1").arg(1000000 + n);
        // The window refuses a password that another user has, so these differ: 1000, 1011, 1022
        // and so on.
        r.Password = QStringLiteral("%1").arg(1000 + n * 11);
        // Eight zeros and four digits make a card code of 12 characters: 000000004000 for the
        // first user.
        r.Card = QStringLiteral("00000000%1").arg(4000 + n);
        r.UserGroup = n % 2;
        r.SmsLanguage = 1;
        r.SendGroup1 = true;
        // Stays within 0 to 6 however many users there are.
        r.Reaction = n % 7;
        r.SmsEvents = uint8_t(0x15 + n);
        r.VoiceEvents = 0x0A;
        r.Control = 0x33;
        w.Users()[n]->DecodeUserRecord(EncodeUserRecord(r));
        w.Users()[n]->DecodeUserName(EncodeUserName(QStringLiteral("Склад %1").arg(n + 1)));
    }
    QList<TKeychain> keychains;
    // The second member runs from 0 to 7 and starts over: k = 8 to 11 give 0 to 3 again, so some
    // values occur twice.
    for (int k = 0; k < 12; ++k)
        keychains << TKeychain{QStringLiteral("0000ABCD%1").arg(1000 + k), k % 8};
    w.Keychains()->DecodeKeychains(EncodeKeychainBlock(keychains));
    // The empty middle name checks that a gap leaves the third name in its place.
    w.AccessPoints()->DecodeAccessPoints(
        EncodeAccessPointNames({QStringLiteral("Вход"), QString(), QStringLiteral("Склад")}));
    auto records = TAccessUserRecordDynArray(size_t(accessUsers));
    for (int i = 0; i < accessUsers; ++i) {
        // Records are compared byte for byte, so bytes that no setter below touches need a defined
        // value.
        records[size_t(i)].Bytes.fill(0);
        SetRecordName(records[size_t(i)], QStringLiteral("Сотрудник %1").arg(i + 1));
        SetRecordDepartment(records[size_t(i)], QStringLiteral("Отдел %1").arg(i % 7));
        // 0x1000000000 + i prints as ten hex digits, so fromHex gets whole pairs and yields five
        // bytes: i = 1 gives 10 00 00 00 01. The digit count must stay even for this to hold.
        SetRecordCard(records[size_t(i)], QByteArray::fromHex(QByteArray::number(0x1000000000LL + i, 16)));
        SetRecordPhone(records[size_t(i)], RecPhone1, QStringLiteral("+7495%1").arg(1000000 + i));
        // One phone filled and one empty puts both cases into the same record.
        SetRecordPhone(records[size_t(i)], RecPhone2, QString());
        // Goes through all 256 byte values and then repeats: i = 256 gives 0 again.
        records[size_t(i)].Bytes[RecDoors] = uint8_t(i & 0xFF);
    }
    w.AccessUsers()->SetRecords(records);
    w.AccessUsers()->SetOpenTime(7);
}

} // namespace

class TestMainWindow : public QObject
{
    Q_OBJECT
private:
    // Holds the settings file and the projects the tests write. QTemporaryDir removes the
    // directory with its contents when the test object is destroyed.
    QTemporaryDir Dir;

private slots:
    void initTestCase()
    {
        // Relative file names then land in the temporary directory and not where the test was
        // started.
        QVERIFY(QDir::setCurrent(Dir.path()));
        // Has to come before a window is built, because windows take their settings from this file
        // and write them back to it.
        FixSettingsFileName(Dir.filePath(QStringLiteral("qxr5148-config")));
    }
    // Runs before each test and each data row, so a window starts from default settings. A test
    // that needs a stored setting writes the file itself before it builds its window.
    void init() { QFile::remove(SettingsFileName()); }

    void windowAsAnInstallerSeesIt()
    {
        TfrmMain w({QStringLiteral("/dev/pts/77")});
        QCOMPARE(w.windowTitle(), QStringLiteral("Конфигуратор QXR5148 v1.51"));
        QCOMPARE(w.tabEditors->count(), 10);
        const QStringList captions{QStringLiteral(" Доступ"),       QStringLiteral(" Точки "),
                                   QStringLiteral(" Пользователи"), QStringLiteral(" Брелоки "),
                                   QStringLiteral(" Зоны "),        QStringLiteral(" Техзоны "),
                                   QStringLiteral(" Реле "),        QStringLiteral(" Разное "),
                                   QStringLiteral(" GPRS "),        QStringLiteral(" Журнал событий ")};
        for (int i = 0; i < captions.size(); ++i)
            QCOMPARE(w.tabEditors->tabText(i), captions[i]);
        // No stored port: the one named on the command line is chosen.
        QCOMPARE(w.cbPort->currentData().toString(), QStringLiteral("/dev/pts/77"));
        QCOMPARE(w.cbBaudrate->count(), 10);
        QCOMPARE(w.cbBaudrate->currentText(), QStringLiteral("38400"));
        QVERIFY(w.cbBaudrate->isHidden());
        QVERIFY(w.DevicePanel->edDeviceType->isReadOnly());

        w.SetProjectName(QStringLiteral("/somewhere/site.nlt"));
        QCOMPARE(w.windowTitle(), QStringLiteral("Конфигуратор QXR5148 v1.51 - site.nlt"));
        QVERIFY(w.ProjectNameProvisional());
    }

    // A project file opened from the desktop: --project without a command opens it in the window, in
    // place of the last project.
    void projectNamedAtTheStart()
    {
        const QString project = Dir.filePath(QStringLiteral("opened.nlt"));
        {
            QFile f(project);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("[General]\r\nAccessUserCount=1\r\n[AccessUser1]\r\nName=Opened\r\n");
        }
        const TCommandLine line =
            ParseCommandLine({QStringLiteral("qxr5148-config"), QStringLiteral("--project"), project});
        QVERIFY(line.Mode == TCommandLine::TMode::Window);
        QCOMPARE(line.Project, project);
        TfrmMain w;
        w.SetProjectName(line.Project);
        w.show();
        QTRY_VERIFY(!w.ProjectNameProvisional());
        QCOMPARE(w.ProjectName(), project);
        QCOMPARE(RecordName(w.AccessUsers()->Records().at(0)), QStringLiteral("Opened"));
    }

    void missingPortOrBaudRate()
    {
        {
            // Written and flushed before the window is built, since the window picks its stored
            // rate at construction.
            IniFile ini(SettingsFileName());
            ini.WriteString("ComPort", "BaudRate", "256000"); // not one of the offered rates
            ini.UpdateFile();
        }
        TfrmMain w({QStringLiteral("/dev/pts/77")});
        // A stored rate that is not in the list leaves nothing selected; it does not fall back to
        // 38400.
        QCOMPARE(w.cbBaudrate->currentIndex(), -1);
        TBoxAnswerer boxes;
        QTest::mouseClick(w.btnUpload, Qt::LeftButton);
        QTRY_COMPARE(boxes.Texts, QStringList{QStringLiteral("Не выбрана скорость COM-порта")});
        // The caption reads "Отмена" while an upload runs, so the normal one shows that none was
        // started.
        QCOMPARE(w.btnUpload->text(), QStringLiteral("Отправить в устройство"));

        // Now both the port and the rate are missing and the message names the port, so the port
        // is checked first.
        w.cbPort->setCurrentIndex(-1);
        QTest::mouseClick(w.btnDownload, Qt::LeftButton);
        QTRY_COMPARE(boxes.Texts.size(), 2);
        QCOMPARE(boxes.Texts[1], QStringLiteral("Не выбран COM-порт"));
    }

    // Settings typed in, saved to a project, uploaded, downloaded into a fresh
    // window and loaded from the project come back the same.
    void miscSettingsThroughControllerAndProject()
    {
        TControllerSimulator sim;
        sim.Identity().KeyboardType = 2; // SATEL
        sim.SetEngineerPassword(QStringLiteral("4321"));
        const QString project = Dir.filePath(QStringLiteral("site.nlt"));
        QByteArray uploaded;
        {
            TfrmMain w({sim.SlavePath()});
            w.cbPort->setCurrentIndex(w.cbPort->findData(sim.SlavePath()));
            TTimeSettingsFrame* misc = w.TimeSettings();
            Child<QLineEdit>(misc, "edPassword")->setText(QStringLiteral("4321"));
            Child<QLineEdit>(misc, "edBalanceRequest")->setText(QStringLiteral("*100#"));
            Child<QSpinBox>(misc, "seSirene")->setValue(180);
            Child<QSpinBox>(misc, "seTemperature1")->setValue(-20);
            Child<QSpinBox>(misc, "seTemperature2")->setValue(60);
            Child<QSpinBox>(misc, "seAlarmOverflowCount")->setValue(7);
            w.SetProjectName(project);
            w.SaveProject();
            QVERIFY(!w.ProjectNameProvisional());
            TBoxAnswerer boxes; // the balance request differs from the blank controller's: confirm it
            QTest::mouseClick(w.btnUpload, Qt::LeftButton);
            QTRY_VERIFY(w.OperationRunning() || !w.lblStatus->isHidden());
            WaitIdle(w);
            QCOMPARE(w.lblStatus->text(), QStringLiteral("Операция выполнена успешно"));
            QCOMPARE(w.DevicePanel->edDeviceType->text(), QStringLiteral("QXR5148-1"));
            QCOMPARE(w.DevicePanel->edKeyboardType->text(), QStringLiteral("SATEL"));
            QCOMPARE(w.DevicePanel->edDeviceSerial->text(), QStringLiteral("12345"));
            QVERIFY(boxes.Texts.join(QLatin1Char('\n')).contains(QStringLiteral("*100#")));
            QCOMPARE(uint8_t(sim.Memory().Read(BlockAddress[8] + 4, 1)[0]), uint8_t(180));
            QCOMPARE(sim.Memory().Read(BlockAddress[19], 2).toHex(), QByteArray("ec3c"));
            QCOMPARE(sim.Memory().ReadByte(BlockAddress[17]), uint8_t(7));
            QCOMPARE(sim.Memory().Read(BlockAddress[1], 24), w.Users()[0]->EncodeUserRecord());
            uploaded = sim.Memory().Read(BlockAddress[8], 5);
        }
        {
            TfrmMain fresh({sim.SlavePath()});
            fresh.cbPort->setCurrentIndex(fresh.cbPort->findData(sim.SlavePath()));
            // A download signs in too: the installer types the controller's password.
            Child<QLineEdit>(fresh.TimeSettings(), "edPassword")->setText(QStringLiteral("4321"));
            TBoxAnswerer boxes;
            boxes.UnsavedAnswer = QMessageBox::Discard;
            QTest::mouseClick(fresh.btnDownload, Qt::LeftButton);
            WaitIdle(fresh);
            QCOMPARE(fresh.lblStatus->text(), QStringLiteral("Операция выполнена успешно"));
            TTimeSettingsFrame* misc = fresh.TimeSettings();
            QCOMPARE(Child<QLineEdit>(misc, "edBalanceRequest")->text(), QStringLiteral("*100#"));
            QCOMPARE(Child<QSpinBox>(misc, "seSirene")->value(), 180);
            QCOMPARE(Child<QSpinBox>(misc, "seTemperature1")->value(), -20);
            QCOMPARE(Child<QSpinBox>(misc, "seTemperature2")->value(), 60);
            QCOMPARE(Child<QSpinBox>(misc, "seAlarmOverflowCount")->value(), 7);
            QCOMPARE(misc->GetDelays(), uploaded);
            QVERIFY(fresh.ProjectNameProvisional());
            QVERIFY(fresh.ProjectName().endsWith(QStringLiteral("-12345.nlt")));

            TfrmMain loaded;
            loaded.SetProjectName(project);
            loaded.LoadProject();
            TTimeSettingsFrame* m2 = loaded.TimeSettings();
            QCOMPARE(Child<QLineEdit>(m2, "edPassword")->text(), QStringLiteral("4321"));
            QCOMPARE(Child<QLineEdit>(m2, "edBalanceRequest")->text(), QStringLiteral("*100#"));
            QCOMPARE(Child<QSpinBox>(m2, "seSirene")->value(), 180);
        }
    }

    // The four alarm tabs go into the controller and come back, and live in the project.
    void alarmSideThroughControllerAndProject()
    {
        TControllerSimulator sim;
        sim.Identity().KeyboardType = 2; // SATEL
        const QString project = Dir.filePath(QStringLiteral("alarm.nlt"));
        TAlarmBlocks sent;
        {
            TfrmMain w({sim.SlavePath()});
            FillAlarmSide(w);
            sent = AlarmBlocks(w);
            QCOMPARE(sent.Relays, uint16_t(0x8C6B));
            QCOMPARE(sent.TroubleFlags, uint8_t(0x5A));
            w.SetProjectName(project);
            w.SaveProject();
            TBoxAnswerer boxes;
            QTest::mouseClick(w.btnUpload, Qt::LeftButton);
            WaitIdle(w);
            QCOMPARE(w.lblStatus->text(), QStringLiteral("Операция выполнена успешно"));
            QCOMPARE(sim.Memory().Read(BlockAddress[14], 2).toHex(), QByteArray("0f1f"));
            QCOMPARE(sim.Memory().Read(BlockAddress[12], 1).toHex(), QByteArray("6b"));
        }
        {
            // A fresh window starts outside Satel mode; the Satel keypad's flags must survive.
            TfrmMain fresh({sim.SlavePath()});
            TBoxAnswerer boxes;
            QTest::mouseClick(fresh.btnDownload, Qt::LeftButton);
            WaitIdle(fresh);
            QCOMPARE(fresh.lblStatus->text(), QStringLiteral("Операция выполнена успешно"));
            QCOMPARE(AlarmBlocks(fresh), sent);
        }
        {
            TfrmMain loaded;
            loaded.SetSatelMode(true);
            loaded.SetProjectName(project);
            loaded.LoadProject();
            QCOMPARE(AlarmBlocks(loaded), sent);
        }
    }

    // Outside a Satel keypad the keypad-only flags are hidden and cleared after a download.
    void nonSatelDownloadClearsKeypadFlags()
    {
        TControllerSimulator sim;
        sim.Identity().KeyboardType = 1; // PARADOX
        // Bytes 0f 01 are the word 0x010F, low byte first. The keypad-only bits 0x000F have to go
        // while 0x0100 has to stay.
        sim.Memory().Store(BlockAddress[14], QByteArray::fromHex("0f01"));
        TfrmMain w({sim.SlavePath()});
        // Starts in the opposite mode to the keypad the controller reports, so the result cannot
        // come from the window's initial state.
        w.SetSatelMode(true);
        TBoxAnswerer boxes;
        QTest::mouseClick(w.btnDownload, Qt::LeftButton);
        WaitIdle(w);
        QCOMPARE(w.TimeSettings()->GetCentralFlags(), uint16_t(0x0100));
    }

    void unnamedUsedZoneAsksBeforeUpload()
    {
        TControllerSimulator sim;
        TfrmMain w({sim.SlavePath()});
        w.Zones()->SetZoneWords(EncodeZoneWords({0x0101, 0, 0, 0, 0, 0}));
        TBoxAnswerer boxes(QMessageBox::Cancel);
        QTest::mouseClick(w.btnUpload, Qt::LeftButton);
        QTRY_COMPARE(boxes.Texts.size(), 1);
        QCOMPARE(boxes.Texts[0], QStringLiteral("Не задано название используемой зоны Z1"));
        QCOMPARE(w.tabEditors->currentIndex(), 4);
        QCOMPARE(sim.Journal().size(), 0); // nothing sent
        QVERIFY(!w.OperationRunning());
    }

    // Phone users, keychains, access points and 2048 access users go into the
    // controller and come back, and live in the project.
    void userSideThroughControllerAndProject()
    {
        TControllerSimulator sim;
        const QString project = Dir.filePath(QStringLiteral("users.nlt"));
        TUserBlocks sent;
        {
            TfrmMain w({sim.SlavePath()});
            FillUserSide(w, MaxAccessUsers);
            sent = UserBlocks(w);
            QCOMPARE(int(sent.AccessUsers.size()), MaxAccessUsers);
            w.SetProjectName(project);
            w.SaveProject();
            TBoxAnswerer boxes;
            QTest::mouseClick(w.btnUpload, Qt::LeftButton);
            WaitIdle(w);
            QCOMPARE(w.lblStatus->text(), QStringLiteral("Операция выполнена успешно"));
            // A controller never seen: every sector of the access user area written.
            QCOMPARE(sim.CountRequests(CmdEraseRegion), 0);
            QCOMPARE(sim.CountRequests(CmdEraseSector), MaxAccessUsers * AccessUserRecordSize / 4096);
        }
        {
            TfrmMain fresh({sim.SlavePath()});
            TBoxAnswerer boxes;
            QTest::mouseClick(fresh.btnDownload, Qt::LeftButton);
            WaitIdle(fresh);
            QCOMPARE(fresh.lblStatus->text(), QStringLiteral("Операция выполнена успешно"));
            QCOMPARE(UserBlocks(fresh), sent);
        }
        {
            TfrmMain loaded;
            loaded.SetProjectName(project);
            loaded.LoadProject();
            const TUserBlocks got = UserBlocks(loaded);
            QCOMPARE(got.Records, sent.Records);
            QCOMPARE(got.Names, sent.Names);
            QCOMPARE(got.Keychains.toHex(), sent.Keychains.toHex());
            QCOMPARE(got.AccessPoints.toHex(), sent.AccessPoints.toHex());
            QCOMPARE(got.OpenTime, sent.OpenTime);
            QCOMPARE(got.AccessUsers.size(), sent.AccessUsers.size());
            for (size_t i = 0; i < got.AccessUsers.size(); ++i)
                QCOMPARE(
                    QByteArray(reinterpret_cast<const char*>(got.AccessUsers[i].Bytes.data()), 128).toHex(),
                    QByteArray(reinterpret_cast<const char*>(sent.AccessUsers[i].Bytes.data()), 128).toHex());
        }
    }

    // Each row fills five boxes, names the one treated as just edited and gives the message
    // expected. An empty message means that the value is accepted.
    void passwordsAndCardsStayUnique_data()
    {
        QTest::addColumn<QString>("control"); // u1p, u2p, eng, u2c
        QTest::addColumn<QStringList>(
            "texts"); // user1 password, user2 password, engineer, user1 card, user2 card
        QTest::addColumn<QString>("error");
        const QString pw =
            QStringLiteral("Введенный пароль совпадает с паролем другого пользователя или инженера. "
                           "Пожалуйста, введите другой пароль");
        const QString cd = QStringLiteral("Введенный код совпадает с кодом другого пользователя. "
                                          "Пожалуйста, введите другой код");
        QTest::newRow("two users, one password") << "u2p" << QStringList{"1234", "1234", "", "", ""} << pw;
        // The password 0000 is exempt from the check, so two users and the engineer may hold it at
        // once.
        QTest::newRow("neutral passwords")
            << "u2p" << QStringList{"0000", "0000", "0000", "", ""} << QString();
        QTest::newRow("user equals engineer") << "u1p" << QStringList{"5555", "", "5555", "", ""} << pw;
        // The same clash as in the row before, seen from the other box, since either of the two
        // may be edited last.
        QTest::newRow("engineer equals user") << "eng" << QStringList{"5555", "", "5555", "", ""} << pw;
        QTest::newRow("one card") << "u2c" << QStringList{"", "", "", "00000000ABCD", "00000000ABCD"} << cd;
        // Codes are compared with regard to case: ABCD and abcd count as different cards.
        QTest::newRow("cards differ in case")
            << "u2c" << QStringList{"", "", "", "00000000ABCD", "00000000abcd"} << QString();
        QTest::newRow("neutral cards")
            << "u2c" << QStringList{"", "", "", "000000000000", "000000000000"} << QString();
        // Passwords and cards are separate sets, so 1234 as one user's card does not clash with
        // 1234 as the other's password.
        QTest::newRow("password never meets a card")
            << "u2p" << QStringList{"", "1234", "", "1234", ""} << QString();
    }
    // Fills the boxes first and then calls EditorChanged directly for one of them, so that the
    // TUserError it throws can be caught here instead of ending in a message box.
    void passwordsAndCardsStayUnique()
    {
        QFETCH(QString, control);
        QFETCH(QStringList, texts);
        QFETCH(QString, error);
        TfrmMain w;
        // In the order of the texts column. Index 3, the first user's card, is filled but is never
        // the edited box.
        QLineEdit* edits[] = {
            Child<QLineEdit>(w.Users()[0], "edPassword"), Child<QLineEdit>(w.Users()[1], "edPassword"),
            Child<QLineEdit>(w.TimeSettings(), "edPassword"), Child<QLineEdit>(w.Users()[0], "edCard"),
            Child<QLineEdit>(w.Users()[1], "edCard")};
        for (int i = 0; i < 5; ++i)
            edits[i]->setText(texts[i]);
        QLineEdit* changed = control == QLatin1String("u1p")   ? edits[0]
                             : control == QLatin1String("u2p") ? edits[1]
                             : control == QLatin1String("eng") ? edits[2]
                                                               : edits[4];
        // Stays empty when nothing is thrown, which is what the rows without a message expect.
        QString got;
        try {
            w.EditorChanged(changed);
        } catch (const TUserError& e) {
            got = e.message();
        }
        QCOMPARE(got, error);
        if (error.isEmpty() && changed != edits[2]) {
            // The check also keeps the keychain owners' names in step.
            auto* name = Child<QLineEdit>(w.Users()[1], "edUserName");
            name->setText(QStringLiteral("Склад"));
            w.EditorChanged(name);
            // Item 1 of the owner list stands for the second user, whose name was just changed.
            QCOMPARE(Child<QComboBox>(w.Keychains()->KeychainEditor(0), "cbUser")->itemText(1),
                     KeychainOwnerText(1, QStringLiteral("Склад")));
        }
        // Accepted or refused, the text must stay as typed: the check reports a clash and leaves
        // the box alone.
        QCOMPARE(changed->text(), texts[int(changed == edits[0]   ? 0
                                            : changed == edits[1] ? 1
                                            : changed == edits[2] ? 2
                                                                  : 4)]);
    }

    void projectWithTooManyAccessUsersSaysSo()
    {
        const QString project = Dir.filePath(QStringLiteral("many.nlt"));
        {
            IniFile ini(project);
            ini.WriteInteger(QStringLiteral("General"), QStringLiteral("AccessUserCount"), 5000);
            ini.UpdateFile();
        }
        TfrmMain w;
        // The box comes when the load is over: the window behind it is idle again.
        QStringList texts;
        bool idleBehindBox = false;
        QTimer watch;
        connect(&watch, &QTimer::timeout, &w, [&] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                idleBehindBox = w.btnLoadProject->text() == QStringLiteral("Загрузить проект") &&
                                w.btnUpload->isEnabled() && w.btnSaveProject->isEnabled();
                texts << box->text();
                box->buttons().value(0)->click();
            }
        });
        watch.start(10);
        w.SetProjectName(project);
        w.LoadProject();
        QCOMPARE(int(w.AccessUsers()->Records().size()), MaxAccessUsers);
        QTRY_COMPARE(texts.size(), 1);
        QVERIFY(texts[0].contains(QStringLiteral("2048")));
        QVERIFY(idleBehindBox);
        QVERIFY(!w.ProjectNameProvisional());
    }

    // The newest records of the ring, newest on top, whichever way the ring wraps.
    void eventLogReading_data()
    {
        QTest::addColumn<int>("position");
        // The position is the slot after the newest record. A reading of 100 from position 10
        // takes slots 0 to 9 and the last 90 of the ring, two ranges; from position 500 it takes
        // slots 400 to 499, one range.
        QTest::newRow("wrapped at 10") << 10;
        QTest::newRow("one range at 500") << 500;
    }
    void eventLogReading()
    {
        QFETCH(int, position);
        TControllerSimulator sim;
        sim.Memory().SetLogPosition(uint16_t(position));
        // Codes 1..40 in turn as the newest records; the slots before them stay blank.
        sim.Memory().FillEventLog(40, QDateTime(QDate(2026, 12, 1), QTime(12, 0)));
        TfrmMain w({sim.SlavePath()});
        // Asks for more than the 40 records present, so the reading also covers 60 blank slots
        // that have to be dropped.
        w.EventLog()->SetEventCount(100);
        for (int n = 0; n < PhoneUserCount; ++n)
            w.Users()[n]->DecodeUserName(EncodeUserName(QStringLiteral("Иван %1").arg(n + 1)));
        TBoxAnswerer boxes;
        QTest::mouseClick(w.btnRead, Qt::LeftButton);
        WaitIdle(w);
        QCOMPARE(w.lblStatus->text(), QStringLiteral("Операция выполнена успешно"));
        QCOMPARE(w.EventLog()->EventRowCount(), 40); // blank slots are no events
        // Works out the expected time from the simulator's memory, independently of the grid. The
        // stamp is the four bytes at offset 4 of a record.
        auto timeOfSlot = [&](int slot) {
            // Adding the capacity first keeps the remainder from being negative: with position 10,
            // slot 10 - 40 = -30 becomes the 30th slot from the ring's end.
            const int s = (slot + EventLogCapacity) % EventLogCapacity;
            return EventTimeText(DecodeEventStamp(sim.Memory().Read(EventSlotAddress(s) + 4, 4)));
        };
        // Event rows count from 1, so the 40 events fill rows 1 to 40.
        QCOMPARE(w.EventLog()->GridCell(1, 1), timeOfSlot(position - 1));   // newest on top
        QCOMPARE(w.EventLog()->GridCell(1, 40), timeOfSlot(position - 40)); // oldest at the bottom
        QCOMPARE(w.btnRead->text(), QStringLiteral("Вычитать журнал"));
        // Users appear under the names the editors give them.
        int named = 0;
        for (int row = 1; row <= 100; ++row)
            named += w.EventLog()->GridCell(3, row).startsWith(QStringLiteral("Иван ")) ? 1 : 0;
        QVERIFY2(named > 0, "no event shows a phone user's name");
    }

    // A reading lands in the archive, which the tab then offers; with the archive's file damaged the
    // reading is still shown, a box says why it was not archived, and the file stays as it was.
    void eventLogArchive()
    {
        TControllerSimulator sim;
        sim.Identity().Serial = "ARC01";
        sim.Memory().SetLogPosition(300);
        sim.Memory().FillEventLog(300, QDateTime(QDate(2026, 12, 1), QTime(12, 0)));
        TfrmMain w({sim.SlavePath()});
        QTemporaryDir dir;
        // An archive file of its own starts empty, so the counts below depend on this test's
        // readings alone.
        w.Operations().Archive.FileName = dir.filePath(QStringLiteral("events.sqlite"));
        w.EventLog()->SetEventCount(100);
        TBoxAnswerer boxes;
        QTest::mouseClick(w.btnRead, Qt::LeftButton);
        WaitIdle(w);
        QCOMPARE(boxes.Texts, QStringList());
        // Entry 0 is the reading itself and entry 1 the archive that it went into.
        QCOMPARE(w.EventLog()->cbSource->count(), 2);
        QVERIFY2(w.EventLog()->cbSource->itemText(1).contains(QStringLiteral("ARC01")),
                 qPrintable(w.EventLog()->cbSource->itemText(1)));
        const QString newest = w.EventLog()->GridCell(1, 1);
        w.EventLog()->SetEventCount(150); // 50 older ones join the archive
        QTest::mouseClick(w.btnRead, Qt::LeftButton);
        WaitIdle(w);
        w.EventLog()->cbSource->setCurrentIndex(1);
        QCOMPARE(w.EventLog()->ShownArchive(), 0);
        // 150 and not 250: the first reading already archived the newest 100 records, and they
        // must not be stored twice.
        QCOMPARE(w.EventLog()->EventRowCount(), 150);
        QCOMPARE(w.EventLog()->GridCell(1, 1), newest);
        w.EventLog()->cbSource->setCurrentIndex(0);
        QCOMPARE(w.EventLog()->EventRowCount(), 150);

        QFile file(w.Operations().Archive.FileName);
        // Closed first, so that the next reading has to open the damaged file instead of going on
        // with an open database.
        w.Operations().Archive.Close();
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // These bytes lack the header that an SQLite file begins with, so the file cannot be used
        // as a database.
        file.write(QByteArray(4096, 'x'));
        file.close();
        w.EventLog()->SetEventCount(10);
        QTest::mouseClick(w.btnRead, Qt::LeftButton);
        WaitIdle(w);
        QCOMPARE(w.EventLog()->EventRowCount(), 10);
        // The answerer has been collecting since the first reading, so this also shows that the
        // second one raised no box.
        QCOMPARE(boxes.Texts.size(), 1);
        QVERIFY2(boxes.Texts[0].startsWith(QStringLiteral("События этого чтения не сохранены в архив.")),
                 qPrintable(boxes.Texts[0]));
        // The failed attempt must not have replaced the file with a new, empty archive.
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray(4096, 'x'));
    }

    // While a job runs the editors are half-way: the project is not compared, however the user
    // types; what changed meanwhile shows once the job is over.
    void noComparisonWhileAJobRuns()
    {
        TControllerSimulator sim;
        sim.Identity().Serial = "PAUSE";
        sim.Memory().SetLogPosition(600);
        sim.Memory().FillEventLog(600, QDateTime(QDate(2026, 12, 1), QTime(12, 0)));
        sim.Faults().BaudRate = 38400; // the reading takes its time on the line, some seconds
        TfrmMain w({sim.SlavePath()});
        QTemporaryDir dir;
        w.Operations().Archive.FileName = dir.filePath(QStringLiteral("events.sqlite"));
        w.EventLog()->SetEventCount(600);
        auto* changes = w.findChild<TProjectChanges*>();
        QVERIFY(changes);
        QList<bool> running; // at each change of the modified state, whether the job ran
        connect(changes, &TProjectChanges::ModifiedChanged, this, [&] { running << w.OperationRunning(); });
        // A word typed early in the job, then a pause far longer than the one a comparison waits for.
        bool typed = false;
        QTimer::singleShot(300, this, [&] {
            typed = w.OperationRunning();
            w.Zones()->ZoneEditor(2)->NameEdit()->setText(QStringLiteral("Склад"));
            QTest::keyClick(&w, Qt::Key_Shift);
        });
        TBoxAnswerer boxes;
        QTest::mouseClick(w.btnRead, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!w.OperationRunning(), 60000);
        QVERIFY(typed);
        QCOMPARE(w.lblStatus->text(), QStringLiteral("Операция выполнена успешно"));
        QTRY_COMPARE_WITH_TIMEOUT(running, QList<bool>{false}, 10000);
        QVERIFY(w.ProjectModified());
    }

    // The two boxes of what is sent and read: "FullUpload" from the settings file checks the upload's
    // box, which erases the access user area as before; "только новые" reads only what came since.
    void fullUploadAndOnlyNewBoxes()
    {
        {
            // Written before the window is built, because the check box takes its first state from
            // the file.
            IniFile ini(SettingsFileName());
            ini.WriteInteger("General", "FullUpload", 1);
            ini.UpdateFile();
        }
        TControllerSimulator sim;
        sim.Identity().Serial = "B0XES"; // a controller that no other test read here
        sim.Memory().SetLogPosition(200);
        sim.Memory().FillEventLog(200, QDateTime(QDate(2026, 12, 1), QTime(12, 0)));
        TfrmMain w({sim.SlavePath()});
        QVERIFY(w.cbFullUpload->isChecked());
        TBoxAnswerer boxes;
        QTest::mouseClick(w.btnUpload, Qt::LeftButton);
        WaitIdle(w);
        QCOMPARE(w.lblStatus->text(), QStringLiteral("Операция выполнена успешно"));
        // With the box checked the area is erased by regions; with it unchecked,
        // userSideThroughControllerAndProject counts sector erases and no region erase.
        QCOMPARE(sim.CountRequests(CmdEraseRegion), 4);

        w.cbFullUpload->setChecked(false);
        // The counts that follow must cover the second upload alone.
        sim.ClearJournal();
        QTest::mouseClick(w.btnUpload, Qt::LeftButton);
        WaitIdle(w);
        QCOMPARE(sim.CountRequests(CmdEraseRegion), 0);
        QCOMPARE(sim.CountRequests(CmdWriteMemory), 0); // the controller holds all of it
        // The unchecked state has been written back by now, replacing the 1 that the test stored
        // at the start.
        QCOMPARE(IniFile(SettingsFileName()).ReadString("General", "FullUpload", "?"), QStringLiteral("0"));

        w.EventLog()->SetEventCount(50);
        w.EventLog()->cbOnlyNew->setChecked(true);
        QTest::mouseClick(w.btnRead, Qt::LeftButton);
        WaitIdle(w);
        QCOMPARE(w.EventLog()->EventRowCount(), 50); // never read: the count asked for
        // Moving the position from 200 to 203 makes slots 200 to 202 the new ones. They alone may
        // be shown, although 50 records are asked for.
        sim.Memory().SetLogPosition(203);
        sim.Memory().FillEventLog(3, QDateTime(QDate(2026, 12, 2), QTime(12, 0)));
        QTest::mouseClick(w.btnRead, Qt::LeftButton);
        WaitIdle(w);
        QCOMPARE(w.EventLog()->EventRowCount(), 3);
        // Nothing new: what is shown stays, and the status says why nothing came.
        QTest::mouseClick(w.btnRead, Qt::LeftButton);
        WaitIdle(w);
        QCOMPARE(w.lblStatus->text(), QStringLiteral("Операция выполнена успешно. Новых событий нет"));
        QCOMPARE(w.EventLog()->EventRowCount(), 3);
    }

    // The whole job: every tab filled, uploaded, downloaded into a fresh window
    // and saved again gives the same project, key for key; the controller holds
    // the exact bytes of every block.
    void wholeProjectThroughController()
    {
        TControllerSimulator sim;
        sim.Identity().KeyboardType = 2; // SATEL
        sim.SetEngineerPassword(QStringLiteral("2580"));
        const QString sentFile = Dir.filePath(QStringLiteral("sent.nlt"));
        const QString backFile = Dir.filePath(QStringLiteral("back.nlt"));
        {
            TfrmMain w({sim.SlavePath()});
            FillAlarmSide(w);
            FillUserSide(w, MaxAccessUsers);
            Child<QLineEdit>(w.TimeSettings(), "edPassword")->setText(QStringLiteral("2580"));
            Child<QLineEdit>(w.TimeSettings(), "edBalanceRequest")->setText(QStringLiteral("*102#"));
            Child<QSpinBox>(w.TimeSettings(), "seExit1")->setValue(30);
            Child<QLineEdit>(w.TimeSettings(), "edMinimalBalance")->setText(QStringLiteral("000150"));
            w.TimeSettings()->SetParadoxSerial(QByteArray::fromHex("00001A2B"));
            w.SetProjectName(sentFile);
            w.SaveProject();
            TBoxAnswerer boxes;
            QTest::mouseClick(w.btnUpload, Qt::LeftButton);
            WaitIdle(w);
            QCOMPARE(w.lblStatus->text(), QStringLiteral("Операция выполнена успешно"));
            for (int b = 1; b <= BlockCount; ++b) {
                const QByteArray& block = w.Operations().Blocks()[b];
                QVERIFY2(!block.isEmpty() || b == AccessUserRecordsBlock, qPrintable(QString::number(b)));
                QVERIFY2(sim.Memory().Read(BlockAddress[b], int(block.size())) == block,
                         qPrintable(QStringLiteral("block %1").arg(b)));
            }
        }
        {
            TfrmMain fresh({sim.SlavePath()});
            Child<QLineEdit>(fresh.TimeSettings(), "edPassword")->setText(QStringLiteral("2580"));
            TBoxAnswerer boxes;
            boxes.UnsavedAnswer = QMessageBox::Discard;
            QTest::mouseClick(fresh.btnDownload, Qt::LeftButton);
            WaitIdle(fresh);
            QCOMPARE(fresh.lblStatus->text(), QStringLiteral("Операция выполнена успешно"));
            fresh.SetProjectName(backFile);
            fresh.SaveProject();
        }
        const IniFile sent(sentFile), back(backFile);
        // The download names the controller it came from; the project sent named none.
        QCOMPARE(back.ReadString(QStringLiteral("Controller"), QStringLiteral("Serial"), QString()),
                 QString::fromLatin1(sim.Identity().Serial));
        QStringList backSections = back.ReadSections();
        backSections.removeAll(QStringLiteral("Controller"));
        QCOMPARE(backSections, sent.ReadSections());
        for (const QString& section : sent.ReadSections()) {
            QCOMPARE(back.ReadSectionKeys(section), sent.ReadSectionKeys(section));
            for (const QString& key : sent.ReadSectionKeys(section))
                QVERIFY2(back.ReadString(section, key, QStringLiteral("<none>")) ==
                             sent.ReadString(section, key, QStringLiteral("<none>")),
                         qPrintable(QStringLiteral("[%1] %2: %3 / %4")
                                        .arg(section, key, sent.ReadString(section, key, QString()),
                                             back.ReadString(section, key, QString()))));
        }
    }

    // "To Excel..." writes the chosen file; a second press cancels and leaves none.
    void eventExportWritesOrCancels()
    {
        TControllerSimulator sim;
        sim.Memory().SetLogPosition(300);
        sim.Memory().FillEventLog(300, QDateTime(QDate(2026, 12, 1), QTime(12, 0)));
        TfrmMain w({sim.SlavePath()});
        w.Exports().OpenFiles = false;
        w.EventLog()->SetEventCount(300);
        TBoxAnswerer boxes;
        QTest::mouseClick(w.btnRead, Qt::LeftButton);
        WaitIdle(w);
        QVERIFY(w.EventLog()->btnExcel->isEnabled());
        const QString book = Dir.filePath(QStringLiteral("events.xlsx"));
        QFile::remove(book);
        w.Exports().FileChooser = [&](const QString& base) {
            // the proposed name carries the date
            return base == QLatin1String("events-") ? book : QString();
        };
        QTest::mouseClick(w.EventLog()->btnExcel, Qt::LeftButton);
        QFile f(book);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.read(2), QByteArray("PK"));
        QCOMPARE(w.EventLog()->btnExcel->text(), QStringLiteral("To Excel..."));

        const QString cancelled = Dir.filePath(QStringLiteral("cancelled.csv"));
        w.Exports().FileChooser = [&](const QString&) { return cancelled; };
        QTimer::singleShot(0, &w, [&] { QTest::mouseClick(w.EventLog()->btnExcel, Qt::LeftButton); });
        QTest::mouseClick(w.EventLog()->btnExcel, Qt::LeftButton);
        QVERIFY(!QFile::exists(cancelled));
        QCOMPARE(w.EventLog()->btnExcel->text(), QStringLiteral("To Excel..."));
    }

    void wrongPasswordStopsWithItsMessage()
    {
        TControllerSimulator sim;
        sim.SetEngineerPassword(QStringLiteral("1111"));
        TfrmMain w({sim.SlavePath()});
        w.cbPort->setCurrentIndex(w.cbPort->findData(sim.SlavePath()));
        Child<QLineEdit>(w.TimeSettings(), "edPassword")->setText(QStringLiteral("2222"));
        TBoxAnswerer boxes;
        boxes.UnsavedAnswer = QMessageBox::Discard;
        QTest::mouseClick(w.btnDownload, Qt::LeftButton);
        WaitIdle(w);
        QTRY_COMPARE(boxes.Texts.size(), 1);
        QCOMPARE(boxes.Texts[0], QStringLiteral("Ошибка аутентификации: \r\nНеверный пароль инженера"));
        // The status line says what the box said.
        QCOMPARE(w.lblStatus->text(), QStringLiteral("Ошибка аутентификации: Неверный пароль инженера"));
        QVERIFY(w.btnLoadProject->isEnabled());
        QCOMPARE(sim.CountRequests(CmdReadMemory), 0);
    }

    // A second click on the running button cancels at once and restores the window.
    void cancelDuringUpload()
    {
        TControllerSimulator sim;
        TfrmMain w({sim.SlavePath()});
        w.cbPort->setCurrentIndex(w.cbPort->findData(sim.SlavePath()));
        TBoxAnswerer boxes;
        bool checked = false;
        // The operation runs inside the click; the cancel click comes from within it.
        connect(&sim, &TControllerSimulator::RequestHandled, &w, [&](int command) {
            // The clock is set before the first memory write, which is why a cancel at this point
            // leaves no CmdWriteMemory in the journal. The flag keeps a repeated command from
            // clicking again.
            if (command != CmdSetClock || checked)
                return;
            checked = true;
            QVERIFY(w.OperationRunning());
            QVERIFY(!w.btnLoadProject->isEnabled());
            QVERIFY(!w.btnDownload->isEnabled());
            QCOMPARE(w.btnUpload->text(), QStringLiteral("Отмена"));
            QTest::mouseClick(w.btnUpload, Qt::LeftButton);
        });
        QTest::mouseClick(w.btnUpload, Qt::LeftButton);
        // Without this, a run in which the command never came would skip the checks inside the
        // lambda unnoticed.
        QVERIFY(checked);
        // Checked before WaitIdle: the button must be restored when the click returns, even if the
        // operation still has to wind down.
        QCOMPARE(w.btnUpload->text(), QStringLiteral("Отправить в устройство"));
        WaitIdle(w);
        const auto requests = sim.Journal().size();
        // Gives a late request 200 ms to show up before the journal is counted again.
        QTest::qWait(200);
        QCOMPARE(sim.Journal().size(), requests); // nothing sent after the cancel
        QCOMPARE(sim.CountRequests(CmdRestart), 0);
        QCOMPARE(sim.CountRequests(CmdWriteMemory), 0);
        QVERIFY(boxes.Texts.isEmpty());
        QCOMPARE(w.lblStatus->text(), QStringLiteral("Операция прервана пользователем"));
        QVERIFY(w.btnLoadProject->isEnabled());
    }

    // Whatever was cancelled, the next operation on the same window and link works.
    void operationAfterACancelWorks_data()
    {
        QTest::addColumn<QString>("cancelled");
        QTest::newRow("upload") << "upload";
        QTest::newRow("event log reading") << "log";
        QTest::newRow("card poll") << "card";
    }
    void operationAfterACancelWorks()
    {
        QFETCH(QString, cancelled);
        TControllerSimulator sim;
        sim.Memory().FillEventLog(100, QDateTime(QDate(2026, 12, 1), QTime(12, 0)));
        sim.Memory().SetLogPosition(100);
        TfrmMain w({sim.SlavePath()});
        w.cbPort->setCurrentIndex(w.cbPort->findData(sim.SlavePath()));
        w.EventLog()->SetEventCount(100);
        TBoxAnswerer boxes;
        boxes.UnsavedAnswer = QMessageBox::Discard;
        if (cancelled == QLatin1String("card")) {
            // Every answer late, so that the cancel comes while a card read waits for its answer.
            sim.Faults().SlowEvery = 1;
            sim.Faults().SlowMs = 400;
            int cancels = 0;
            QTimer watch;
            connect(&watch, &QTimer::timeout, &w, [&] {
                auto* dialog = qobject_cast<TfrmEnrollCard*>(QApplication::activeModalWidget());
                // Once a card read has reached the controller (over TCP it may still be on its way).
                if (dialog && dialog->IsPolling() && cancels == 0 && sim.CountRequests(CmdReadCard) >= 1) {
                    ++cancels;
                    dialog->btCancel->click();
                }
            });
            watch.start(10);
            Child<QToolButton>(w.Users()[0], "btnEnrollCard")->click();
            QCOMPARE(cancels, 1);
            QVERIFY(sim.CountRequests(CmdReadCard) >= 1);
            sim.Faults().SlowEvery = 0;
        } else {
            QPushButton* button = cancelled == QLatin1String("upload") ? w.btnUpload : w.btnRead;
            const uint8_t cancelAfter = cancelled == QLatin1String("upload") ? CmdSetClock : CmdReadLogBounds;
            bool clicked = false;
            const QMetaObject::Connection cancel =
                connect(&sim, &TControllerSimulator::RequestHandled, &w, [&](int command) {
                    if (command == cancelAfter && !clicked) {
                        clicked = true;
                        QTest::mouseClick(button, Qt::LeftButton);
                    }
                });
            QTest::mouseClick(button, Qt::LeftButton);
            WaitIdle(w);
            disconnect(cancel);
            QVERIFY(clicked);
            QCOMPARE(w.lblStatus->text(), QStringLiteral("Операция прервана пользователем"));
        }
        QVERIFY(boxes.Texts.isEmpty());

        sim.ClearJournal();
        // Everything read, though the controller's image may know it.
        w.cbFullUpload->setChecked(true);
        QTest::mouseClick(w.btnDownload, Qt::LeftButton);
        WaitIdle(w);
        // Blank memory adds its note to the success.
        QVERIFY2(w.lblStatus->text().startsWith(QStringLiteral("Операция выполнена успешно")),
                 qPrintable(w.lblStatus->text()));
        QVERIFY(boxes.Texts.isEmpty());
        QVERIFY(sim.CountRequests(CmdReadMemory) > BlockCount);
    }

    // A password that another user already has is refused, and the box it was typed into gets the
    // focus back once the message is answered.
    void rejectedDuplicateGetsTheFocusBack()
    {
        TfrmMain w;
        w.show();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        w.tabEditors->setCurrentIndex(2);
        Child<QTabWidget>(&w, "tabPhoneUsers")->setCurrentIndex(1);
        Child<QLineEdit>(w.Users()[0], "edPassword")->setText(QStringLiteral("1234"));
        QLineEdit* password = Child<QLineEdit>(w.Users()[1], "edPassword");
        QLineEdit* name = Child<QLineEdit>(w.Users()[1], "edUserName");
        QTest::mouseClick(password, Qt::LeftButton);
        QTRY_VERIFY(password->hasFocus());
        QTest::keyClicks(password, QStringLiteral("1234"));
        TBoxAnswerer boxes;
        QTest::mouseClick(name, Qt::LeftButton);
        QTRY_COMPARE(boxes.Texts.size(), 1);
        QVERIFY(boxes.Texts[0].startsWith(QStringLiteral("Введенный пароль совпадает")));
        // A window manager gives the activation back to the window when its box closes; the offscreen
        // platform leaves no window active, so do what the window manager would.
        QTRY_VERIFY(!QApplication::activeModalWidget());
        w.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        QVERIFY(password->hasFocus());
        QCOMPARE(password->text(), QStringLiteral("1234"));
    }

    void closingDuringOperationCancelsFirst()
    {
        TControllerSimulator sim;
        // On the heap, because WA_DeleteOnClose makes Qt delete the window. Once it may have
        // closed, use alive: a QPointer turns null when its object is destroyed, while w would
        // dangle.
        auto* w = new TfrmMain({sim.SlavePath()});
        w->setAttribute(Qt::WA_DeleteOnClose);
        QPointer<TfrmMain> alive(w);
        w->cbPort->setCurrentIndex(w->cbPort->findData(sim.SlavePath()));
        w->show();
        TBoxAnswerer boxes;
        // Closes the window from within its own running download. With w as the context object,
        // the connection ends together with the window.
        connect(&sim, &TControllerSimulator::RequestHandled, w, [&](int command) {
            if (command == CmdReadMemory && alive && alive->OperationRunning())
                alive->close();
        });
        QTest::mouseClick(w->btnDownload, Qt::LeftButton);
        // Passes when the window has really been deleted. A cancel that left the operation hanging
        // would run into the 10 seconds.
        QTRY_VERIFY_WITH_TIMEOUT(alive.isNull(), 10000);
        const auto requests = sim.Journal().size();
        // The simulator outlives the window, so a request sent after the deletion would still be
        // counted.
        QTest::qWait(200);
        QCOMPARE(sim.Journal().size(), requests);
        QVERIFY(boxes.Texts.isEmpty());
    }
};

// Supplies a main function that creates a QApplication and runs the class. The moc include has to
// follow, because a Q_OBJECT class defined in a .cpp file needs its generated code in the same
// file.
QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
