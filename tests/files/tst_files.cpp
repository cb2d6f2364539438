// Project and settings files that are damaged, oversized, unreadable or unwritable, and project saves
// cut short by a kill: the window never crashes or hangs, says what it refused, and loses nothing.
//
// Run as root, the whole executable first becomes an unprivileged user: root reads unreadable files
// and writes into read-only folders, which would hide exactly what is tested here.

#include "BoxAnswerer.h"
#include "app/MainUnit.h"
#include "app/StartupUnit.h"
#include "common/IniFile.h"
#include "link/MemoryMap.h"
#include "link/Nolt.h"
#include "common/UserError.h"
#include "common/Win1251.h"
#include "editors/AccessUserRecordUnit.h"
#include "editors/AccessUsersEditorUnit.h"
#include "editors/AllAccessPointsEditorUnit.h"
#include "editors/AllKeychainsEditorUnit.h"
#include "editors/AllRelaysEditorUnit.h"
#include "editors/AllTechnicalZoneNamesEditorUnit.h"
#include "editors/AllZonesEditorUnit.h"
#include "editors/GprsSettingsUnit.h"
#include "editors/KeychainEditorUnit.h"
#include "editors/TimeSettingsUnit.h"
#include "editors/UserEditorUnit.h"
#include "eventlog/EventLogFrameUnit.h"

#include "ChildProcess.h"
#include "UnprivilegedLeakCheck.h"
#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>

#include <QProcess>
#include <QPushButton>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTranslator>

#include <cstdio>
#include <cstdlib>
#include <grp.h>
#include <sys/stat.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

constexpr uid_t NobodyId = 65534;
// Read before the privileges go: a clone in a private folder is out of the unprivileged user's reach.
QByteArray ProgramFileHead;
// The children start from this path: some kernels refuse an unprivileged exec of /proc/self/exe.
QString ProgramPath;
// The arguments choose a child role in main, and the two words are what the save child prints on
// its standard output. The parent finds them by plain substring search and counts ChildSaved to
// learn how many saves ended, so neither word may contain the other or turn up in other output of
// the child.
const char* const SaveChildArgument = "--save-child";
const char* const LoadChildArgument = "--load-child";
const char* const ChildReady = "ready";
const char* const ChildSaved = "saved";

// Gives up root for good, or ends the process: going on as root would make the permission tests
// meaningless. It must run before the temporary folder of TestFiles is created, so that the folder
// belongs to the unprivileged user.
void DropRootPrivileges()
{
    // An ordinary user has nothing to drop. The same holds for the child processes, which inherit
    // the lowered ids and pass straight through here.
    if (geteuid() != 0)
        return;
    // The order matters: supplementary groups go first, then the group, then the user, because
    // once the user id is no longer root the process may not change its groups. Real, effective
    // and saved ids are all set, which leaves no saved root id to return to.
    if (setgroups(0, nullptr) != 0 || setresgid(NobodyId, NobodyId, NobodyId) != 0 ||
        setresuid(NobodyId, NobodyId, NobodyId) != 0) {
        std::perror("tst_files: cannot become an unprivileged user");
        std::exit(EXIT_FAILURE);
    }
    // A temporary folder of root's own is out of reach now.
    if (const QByteArray tmp = qgetenv("TMPDIR"); !tmp.isEmpty() && access(tmp.constData(), W_OK | X_OK) != 0)
        qunsetenv("TMPDIR");
}

// A file that cannot be opened yields a marker text instead of empty bytes, so a comparison tells
// an unreadable file from an empty one.
QByteArray FileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

bool PutFile(const QString& path, const QByteArray& bytes)
{
    // An existing file is emptied first, and a short write counts as failure, so the caller's
    // QVERIFY stops a test whose input was not put in place as intended.
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// A file of that size whose pages are never written: a huge file costs neither disk nor time.
bool PutSparseFile(const QString& path, qint64 size)
{
    // Resizing the emptied file sets only its length. Reading it gives NUL bytes up to that
    // length, although nothing was written.
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.resize(size);
}

// '~' stands for a NUL byte.
QByteArray WithNul(const char* text)
{
    // The constructor stops at the first NUL of a C string, so a NUL cannot be passed directly.
    // "a~b" is copied as three bytes and becomes 'a', 0, 'b'.
    return QByteArray(text).replace('~', '\0');
}

// The fixed seed makes the bytes the same on every run, so a failure with this garbage can be
// repeated. Values cover 0 to 255, NUL included.
QByteArray RandomBytes(quint32 seed, int size)
{
    QRandomGenerator random(seed);
    QByteArray bytes(size, '\0');
    for (char& c : bytes)
        c = char(random.bounded(256));
    return bytes;
}

// Every key of a file as read: "[section] key" -> value.
using TKeyMap = QMap<QString, QString>;

// Flattens an ini object into one map, the common form for comparing editors with editors and
// files with files. The map is sorted by "[section] key", which truncatedProjectKeepsWholeSections
// relies on to walk the keys of one section.
TKeyMap KeysOf(const IniFile& ini)
{
    TKeyMap keys;
    for (const QString& section : ini.ReadSections())
        for (const QString& key : ini.ReadSectionKeys(section))
            keys.insert(QStringLiteral("[%1] %2").arg(section, key), ini.ReadString(section, key, QString()));
    return keys;
}

// What the editors hold, in the form a save gives it, without touching the window's project name.
TKeyMap ProjectState(TfrmMain& w)
{
    // Each editor writes its keys into this object and KeysOf flattens the result. The phone users
    // are numbered from 1 in their section names: index 0 goes to [User1].
    IniFile ini{QString()};
    w.AccessPoints()->SaveToProject(ini);
    w.AccessUsers()->SaveToProject(ini, QStringLiteral("General"));
    for (int n = 0; n < PhoneUserCount; ++n)
        w.Users()[n]->SaveToProject(ini, QStringLiteral("User%1").arg(n + 1));
    w.Keychains()->SaveToProject(ini);
    w.Zones()->SaveToProject(ini);
    w.TechZones()->SaveToProject(ini);
    w.Relays()->SaveToProject(ini);
    w.TimeSettings()->SaveToProject(ini, QStringLiteral("Miscelaneous"));
    w.Gprs()->SaveToProject(ini, QStringLiteral("GPRS"));
    w.EventLog()->SaveToProject(ini, QStringLiteral("EventLog"));
    return KeysOf(ini);
}

// The first key in which two states differ, for the failure message.
QString FirstDifference(const TKeyMap& actual, const TKeyMap& expected)
{
    // Missing and changed keys are looked for first, extra ones after that, each in sorted order.
    // A missing key is shown with an empty actual value, as in "[Z1] Name: "" instead of "x"". The
    // result is empty when the states are equal.
    for (auto it = expected.cbegin(); it != expected.cend(); ++it)
        if (!actual.contains(it.key()) || actual.value(it.key()) != it.value())
            return QStringLiteral("%1: \"%2\" instead of \"%3\"")
                .arg(it.key(), actual.value(it.key()), it.value());
    for (auto it = actual.cbegin(); it != actual.cend(); ++it)
        if (!expected.contains(it.key()))
            return QStringLiteral("%1 is extra").arg(it.key());
    return QString();
}

// A macro and not a function, because QVERIFY2 returns from the function it stands in: here that
// ends the test itself. Both arguments are evaluated once into locals, since ProjectState goes
// through all the editors on each call.
#define COMPARE_STATE(actual, expected)                                                                      \
    do {                                                                                                     \
        const TKeyMap a_ = (actual);                                                                         \
        const TKeyMap e_ = (expected);                                                                       \
        QVERIFY2(a_ == e_, qPrintable(FirstDifference(a_, e_)));                                             \
    } while (false)

// The files of a folder, hidden ones too.
QStringList FolderFiles(const QString& folder)
{
    // Sorted by name, so two listings of an unchanged folder compare equal as lists.
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

// Access users with every field as long as it gets; the variant changes every one of them.
TAccessUserRecordDynArray AccessUsers(int count, int variant)
{
    // Callers pass variants 0 to 2. The values below are built for such small numbers: a one-digit
    // variant keeps the length of names and phones the same from one variant to the next.
    auto records = TAccessUserRecordDynArray(size_t(count));
    for (int i = 0; i < count; ++i) {
        TAccessUserRecord& r = records[size_t(i)];
        // The number is padded to four digits, so all names are equally long: the first record of
        // variant 0 ends in "0-0001" and the 2048th in "0-2048".
        SetRecordName(r, QStringLiteral("Сотрудник%1-%2").arg(variant).arg(i + 1, 4, 10, QLatin1Char('0')));
        SetRecordDepartment(r, QStringLiteral("Отдел кадров %1").arg(variant));
        // The sum stays at ten hex digits, which gives exactly five card bytes. The step of 7 is
        // larger than the biggest variant, so no two cards coincide within a variant or between
        // variants: i = 1 with variant 2 gives A000000009.
        SetRecordCard(r, QByteArray::fromHex(QByteArray::number(0xA000000000LL + i * 7 + variant, 16)));
        SetRecordPhone(r, RecPhone1, QStringLiteral("+7495%1%2").arg(variant).arg(1000000 + i));
        SetRecordPhone(r, RecPhone2, QStringLiteral("+7916%1%2").arg(variant).arg(2000000 + i));
        r.Bytes[RecDoors] = uint8_t((i + variant) & 0xFF);
        // The variant flips bits from bit 2 upwards and leaves the two lowest bits clear: variants
        // 0, 1 and 2 give 0xFC, 0xF8 and 0xF4.
        r.Bytes[RecFlags] = uint8_t(0xFC ^ (variant << 2));
        // Bytes at even places stay within 0..23 and those at odd places within 0..59. Only the
        // odd places depend on the variant, which is enough to make the intervals of two variants
        // differ.
        for (int k = 0; k < RecIntervalBytes; ++k)
            r.Bytes[size_t(RecIntervals + k)] = uint8_t(k % 2 ? (i + k + variant) % 60 : (i + k) % 24);
        r.Bytes[RecDaysOfWeek] = uint8_t(DaysOfWeekMask >> variant);
    }
    return records;
}

// Every editor filled; the variant changes a value in every section.
void FillWindow(TfrmMain& w, const TAccessUserRecordDynArray& accessUsers, int variant)
{
    // Each user editor is filled by encoding a record and handing it to the editor's own decoder,
    // so the values go in through the same functions that take encoded records and not through
    // single widgets. The remainders keep the group at 0 or 1 and the reaction below
    // UserReactionCount.
    for (int n = 0; n < PhoneUserCount; ++n) {
        TUserRecord r;
        r.Phone = QStringLiteral("+7912%1%2").arg(variant).arg(100000 + n);
        r.Password = QStringLiteral("%1").arg(1000 + n * 11 + variant);
        r.Card = QStringLiteral("0000000%1%2").arg(variant).arg(4000 + n);
        r.UserGroup = (n + variant) % 2;
        r.SmsLanguage = variant;
        r.SendGroup1 = true;
        r.Reaction = (n + variant) % UserReactionCount;
        r.SmsEvents = uint8_t(0x15 + n + variant);
        r.VoiceEvents = uint8_t(0x0A + variant);
        r.Control = uint8_t(0x33 + variant);
        w.Users()[n]->DecodeUserRecord(EncodeUserRecord(r));
        w.Users()[n]->DecodeUserName(EncodeUserName(QStringLiteral("Склад %1-%2").arg(n + 1).arg(variant)));
    }
    QList<TKeychain> keychains;
    // The owner wraps around within 0..7. An 8 would be out of range: a project load refuses it,
    // as the "keychain owner 8" row shows.
    for (int k = 0; k < 12; ++k)
        keychains << TKeychain{QStringLiteral("0000ABCD%1%2").arg(variant).arg(100 + k), (k + variant) % 8};
    w.Keychains()->DecodeKeychains(EncodeKeychainBlock(keychains));
    QStringList doors;
    for (int d = 0; d < 8; ++d)
        doors << QStringLiteral("Дверь %1-%2").arg(d + 1).arg(variant);
    w.AccessPoints()->DecodeAccessPoints(EncodeAccessPointNames(doors));
    w.AccessUsers()->SetRecords(accessUsers);
    w.AccessUsers()->SetOpenTime(uint8_t(7 + variant));
    QList<uint16_t> words;
    QStringList names, techNames;
    for (int z = 0; z < 8; ++z) {
        // The high byte runs through 1..3 and the low byte is the zone number shifted by the
        // variant: the first zone of variant 0 gets 0x0101, the last of variant 2 gets 0x010A.
        words << uint16_t(((z + variant) % 3 + 1) << 8 | (z + 1 + variant));
        names << QStringLiteral("Зона %1-%2").arg(z + 1).arg(variant);
        for (int k = 0; k < 3; ++k)
            techNames << QStringLiteral("Z%1 s%2 v%3").arg(z + 1).arg(k + 1).arg(variant);
    }
    // Eight two-byte words make 16 bytes. The first 12, six words, go to the zones proper and the
    // last 4, two words, to the keypad zones, so the two slices below must change together with
    // the number of zones.
    const QByteArray allWords = EncodeZoneWords(words);
    w.Zones()->SetZoneWords(allWords.left(12));
    w.Zones()->SetKeypadZoneWords(allWords.mid(12, 4));
    w.Zones()->SetZoneNames(EncodeZoneNames(names));
    w.TechZones()->SetTechZoneNames(EncodeTechZoneNames(techNames));
    // Variants 1 and 2 share this relay word. It is the trouble flags on the next line that keep
    // them apart, because they take another value for each variant;
    // killedSaveLeavesOldOrNewProject depends on all three variants being different.
    w.Relays()->SetRelays(uint16_t(variant ? 0x8C6B : 0x6B8C));
    w.Relays()->SetTroubleFlags(uint8_t(0x5A + variant));
    w.TimeSettings()->SetDelays(QByteArray::fromHex(variant ? "1F150B06B5" : "1E140A05B4"));
    // Loading pads these three: they are filled to their widths, as a load leaves them.
    w.TimeSettings()->SetEngineerPassword(QByteArray::fromHex(variant ? "5678FF" : "1234FF"));
    w.TimeSettings()->SetMinimalBalance(EncodeMinimalBalance(QStringLiteral("00150%1").arg(variant)));
    w.TimeSettings()->SetParadoxSerial(EncodeParadoxSerial(QStringLiteral("00001A2%1").arg(variant)));
    w.TimeSettings()->SetCentralFlags(uint16_t(0x1900 + variant * 0x10));
    w.TimeSettings()->SetAlarmOverflowCount(uint8_t(3 + variant));
    w.TimeSettings()->SetDelaySendingNoPower(uint8_t(10 + variant));
    TGprsSettings g;
    g.EventServer = QStringLiteral("events%1.example.net:5000").arg(variant);
    g.Login = QStringLiteral("user%1").arg(variant);
    g.Password = QStringLiteral("secret %1").arg(variant);
    g.Apn = QStringLiteral("internet%1").arg(variant);
    w.Gprs()->SetGprsBlock(EncodeGprsBlock(g));
    w.EventLog()->SetEventCount(100 + variant);
}

// Only translators whose parent is the application object are found and deleted. findChildren
// returns a list of its own, so deleting its members while going through it does not disturb the
// loop.
void RemoveTranslators()
{
    for (QTranslator* t : qApp->findChildren<QTranslator*>(Qt::FindDirectChildrenOnly)) {
        QCoreApplication::removeTranslator(t);
        delete t;
    }
}

// Three variants in turn: what is on disk after a kill must be the last one saved or the next.
constexpr int KilledSaveVariants = 3;

// Child: saves the big project over the file again and again, each time another variant, until killed.
int RunSaveChild(int argc, char* argv[])
{
    if (argc < 4)
        return EXIT_FAILURE;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString project = QString::fromLocal8Bit(argv[2]);
    const int first = QByteArray(argv[3]).toInt();
    TAccessUserRecordDynArray users[KilledSaveVariants];
    for (int v = 0; v < KilledSaveVariants; ++v)
        users[v] = AccessUsers(MaxAccessUsers, v);
    TfrmMain w;
    std::printf("%s\n", ChildReady);
    std::fflush(stdout);
    // Bounded, should the parent never come to kill it.
    for (int k = 0; k < 200; ++k) {
        const int variant = (first + k) % KilledSaveVariants;
        FillWindow(w, users[variant], variant);
        w.SetProjectName(project);
        w.SaveProject();
        std::printf("%s %d\n", ChildSaved, variant);
        std::fflush(stdout);
    }
    return EXIT_SUCCESS;
}

// Child: reads one file and tells how it went and what it cost.
int RunLoadChild(int argc, char* argv[])
{
    if (argc < 3)
        return EXIT_FAILURE;
    QElapsedTimer timer;
    timer.start();
    const IniFile ini(QString::fromLocal8Bit(argv[2]));
    const qint64 elapsed = timer.elapsed();
    // The peak of this program alone: the usage counters would carry the parent's over the fork.
    QByteArray peakKb;
    if (QFile status(QStringLiteral("/proc/self/status")); status.open(QIODevice::ReadOnly | QIODevice::Text)) {
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.startsWith("VmHWM:"))
                peakKb = line.mid(6).trimmed().split(' ').value(0);
    } else {
        // Some kernels keep /proc/self from an unprivileged user: the counter then includes what
        // the parent held, which only overstates the cost.
        rusage usage {};
        if (getrusage(RUSAGE_SELF, &usage) != 0)
            return EXIT_FAILURE;
        peakKb = QByteArray::number(qlonglong(usage.ru_maxrss));
    }
    std::printf("%d %s %lld\n", int(ini.ReadState()), peakKb.constData(), static_cast<long long>(elapsed));
    return EXIT_SUCCESS;
}

// The ways in which a path can fail to give a usable file. Plain also carries files that are
// readable but hold bad content. MakeBadFile turns each kind into something on disk, and Missing
// makes nothing.
enum class TBadFile { Plain, Sparse, Directory, Unreadable, Fifo, Missing };

// Puts the bad file in place; content is the file's bytes, or for a sparse file its size as a number.
bool MakeBadFile(const QString& path, TBadFile kind, const QByteArray& content)
{
    // Returns false when the file could not be made, so a test does not pass by accident on a file
    // that is not bad in the intended way. The path must still be free, above all for the pipe, as
    // mkfifo fails on an existing name.
    switch (kind) {
    case TBadFile::Plain:
        return PutFile(path, content);
    case TBadFile::Sparse:
        return PutSparseFile(path, content.toLongLong());
    case TBadFile::Directory:
        return QDir().mkpath(path);
    case TBadFile::Unreadable:
        // The content is written first and then all permissions are taken away; the other way
        // round the file could not be opened for writing. This stops an ordinary user only, hence
        // DropRootPrivileges.
        return PutFile(path, content) && QFile::setPermissions(path, QFileDevice::Permissions());
    case TBadFile::Fifo:
        // Opening a pipe for reading normally blocks until somebody opens it for writing, and
        // nobody does here. Code that simply opened the path would hang, so this kind checks that
        // the file type is looked at first.
        return mkfifo(QFile::encodeName(path).constData(), 0644) == 0;
    case TBadFile::Missing:
        return !QFileInfo::exists(path);
    }
    return false;
}

// What a bad file looked like, to see that nothing touched it.
QString Fingerprint(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return QStringLiteral("missing");
    // Size, time of last change and permissions catch most changes without opening the file, so
    // pipes, folders and unreadable files can be compared as well.
    QString print = QStringLiteral("%1 %2 %3")
                        .arg(info.size())
                        .arg(info.lastModified().toMSecsSinceEpoch())
                        .arg(int(info.permissions()));
    // The bytes are added only for regular readable files below 16 MB. That keeps this function
    // from blocking on a pipe and from reading a sparse file of 100 MB into memory. For an
    // unreadable file the bytes are not part of the print, so failedSaveChangesNothing compares
    // them separately.
    if (info.isFile() && info.isReadable() && info.size() < 16 * 1024 * 1024 && info.size() > 0 &&
        !info.isSymLink())
        print += QString::fromLatin1(FileBytes(path).toBase64());
    return print;
}

} // namespace

// Lets QTest store the enum in a data column and fetch it again. The macro has to stand at global
// scope, outside the unnamed namespace that holds the type.
Q_DECLARE_METATYPE(TBadFile)

class TestFiles : public QObject
{
    Q_OBJECT
private:
    // One folder for all tests, removed together with this object. The settings file lies in it
    // too, so emptying the folder in init also resets the settings.
    QTemporaryDir Dir;
    QString Path(const QString& name) const { return Dir.filePath(name); }

    // A window holding project A, saved under its name, and the settings file written after it.
    struct TOpenProject
    {
        QString Name;
        TKeyMap State;
        QByteArray Settings;
    };
    TOpenProject OpenProjectA(TfrmMain& w)
    {
        FillWindow(w, AccessUsers(20, 0), 0);
        TOpenProject p;
        p.Name = Path(QStringLiteral("a.nlt"));
        w.SetProjectName(p.Name);
        w.SaveProject();
        w.SaveAppSettings();
        p.State = ProjectState(w);
        p.Settings = FileBytes(SettingsFileName());
        return p;
    }

    // Called after refused and successful operations alike, to see that buttons and captions are
    // back at rest. A failed check in here returns only from this helper, but QTest still records
    // the test as failed. The captions are Russian, so no translator may be installed at this
    // point.
    static void CheckButtonsIdle(TfrmMain& w)
    {
        QCOMPARE(w.btnLoadProject->text(), QStringLiteral("Загрузить проект"));
        QCOMPARE(w.btnSaveProject->text(), QStringLiteral("Сохранить проект"));
        for (QPushButton* b : {w.btnLoadProject, w.btnSaveProject, w.btnUpload, w.btnDownload})
            QVERIFY2(b->isEnabled(), qPrintable(b->objectName()));
    }

private slots:
    // The current folder and the settings path are moved into the temporary folder before any
    // window exists, so neither a relative file name nor a settings save can reach the real files
    // of the user who runs the tests.
    void initTestCase()
    {
        QVERIFY(Dir.isValid());
        QVERIFY(QDir::setCurrent(Dir.path()));
        FixSettingsFileName(Dir.filePath(QStringLiteral("qxr5148-config")));
        // The test must see what a user sees: no privileges.
        QVERIFY(geteuid() != 0);
    }

    // QTest calls this before each test function and also before each data row, so rows of one
    // table do not see each other's files.
    void init()
    {
        // Every test starts without a settings file and without leftovers of the one before.
        for (const QFileInfo& info :
             QDir(Dir.path())
                 .entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System)) {
            // Rights are given back first, because a folder without write and search permission
            // cannot be emptied, and some tests leave such entries behind when they fail.
            QFile::setPermissions(info.absoluteFilePath(),
                                  QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
            // A link to a folder is removed as a link. Treating it as a folder would delete the
            // contents of its target.
            if (info.isDir() && !info.isSymLink())
                QVERIFY(QDir(info.absoluteFilePath()).removeRecursively());
            else
                QVERIFY(QFile::remove(info.absoluteFilePath()));
        }
    }

    // The limits leave room for four times the biggest project the program writes, and that
    // project loads back whole and fast.
    void biggestProjectFitsWellWithinLimits()
    {
        TfrmMain w;
        const QString project = Path(QStringLiteral("biggest.nlt"));
        FillWindow(w, AccessUsers(MaxAccessUsers, 0), 0);
        w.SetProjectName(project);
        QElapsedTimer timer;
        timer.start();
        w.SaveProject();
        const qint64 saveMs = timer.restart();
        const TKeyMap saved = ProjectState(w);

        TfrmMain loaded;
        TBoxAnswerer boxes;
        loaded.SetProjectName(project);
        loaded.LoadProject();
        const qint64 loadMs = timer.elapsed();
        COMPARE_STATE(ProjectState(loaded), saved);
        QVERIFY(boxes.Texts.isEmpty());

        const QByteArray bytes = FileBytes(project);
        const IniFile ini(project);
        const qsizetype lines = bytes.count('\n');
        qInfo("2048 access users: %lld bytes, %lld lines, %lld sections; save %lld ms, load %lld ms",
              static_cast<long long>(bytes.size()), static_cast<long long>(lines),
              static_cast<long long>(ini.ReadSections().size()), static_cast<long long>(saveMs),
              static_cast<long long>(loadMs));
        QVERIFY(bytes.size() * 4 < IniFile::MaxFileSize);
        QVERIFY(lines * 4 < IniFile::MaxLines);
        QVERIFY(ini.ReadSections().size() * 4 < IniFile::MaxSections);
    }

    // A file that cannot be read whole is refused before anything is loaded: the open project
    // keeps its values and its name, the settings file is not written, the file is not touched.
    void refusedProjectChangesNothing_data()
    {
        QTest::addColumn<TBadFile>("kind");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("throughDialog");
        QTest::addColumn<QString>("message");
        const QString tooLarge = QStringLiteral("слишком велик для проекта");
        const QString unreadable = QStringLiteral("Не удалось прочитать файл проекта");
        // For a sparse file the content column carries the size as decimal text, here 104857601,
        // which MakeBadFile turns back into a number.
        QTest::newRow("100 MB") << TBadFile::Sparse << QByteArray::number(100 * 1024 * 1024 + 1) << true
                                << tooLarge;
        QTest::newRow("one byte over the size limit")
            << TBadFile::Sparse << QByteArray::number(IniFile::MaxFileSize + 1) << true << tooLarge;
        // The header and key take 11 bytes and the value 5242880. With only two lines and one
        // section, nothing but the size can be the reason for the refusal.
        QTest::newRow("one line of 5 MB")
            << TBadFile::Plain << "[Z1]\r\nName=" + QByteArray(5 << 20, 'x') << true << tooLarge;
        QByteArray lines;
        // The loop includes MaxLines itself, so there is one line more than allowed. At two bytes
        // each the lines reach that limit and not a limit on length.
        for (int i = 0; i <= IniFile::MaxLines; ++i)
            lines += "k\n";
        QTest::newRow("too many lines") << TBadFile::Plain << lines << true << tooLarge;
        QByteArray sections;
        // The same header is repeated MaxSections + 1 times, so the limit has to count headers as
        // they occur. Counting different names would find a single section.
        for (int i = 0; i <= IniFile::MaxSections; ++i)
            sections += "[Z1]\r\n";
        QTest::newRow("too many sections") << TBadFile::Plain << sections << true << tooLarge;
        QTest::newRow("unreadable") << TBadFile::Unreadable << QByteArray("[Z1]\r\nName=x\r\n") << true
                                    << unreadable;
        QTest::newRow("directory") << TBadFile::Directory << QByteArray() << false << unreadable;
        QTest::newRow("pipe") << TBadFile::Fifo << QByteArray() << false << unreadable;
        QTest::newRow("missing") << TBadFile::Missing << QByteArray() << false << QStringLiteral("не найден");
        // Read whole, but nothing a project holds: its load would put every value at its default.
        const QString notProject = QStringLiteral("не является файлом проекта");
        QTest::newRow("empty") << TBadFile::Plain << QByteArray() << true << notProject;
        QTest::newRow("random bytes") << TBadFile::Plain << RandomBytes(17, 4096) << true << notProject;
        QTest::newRow("another program's INI file")
            << TBadFile::Plain << QByteArray("[Desktop Entry]\nName=x\n[Settings]\nZ1=2\n") << false
            << notProject;
        // Empty if main could not read the executable. Then the row below would only repeat the
        // "empty" row, so the table fails instead.
        QVERIFY(!ProgramFileHead.isEmpty());
        QTest::newRow("program file") << TBadFile::Plain << ProgramFileHead << true << notProject;
        // The second section is whole, yet the file as a whole is refused: one NUL byte is enough.
        QTest::newRow("project with a NUL byte")
            << TBadFile::Plain << WithNul("[Z1]\r\nName=a~b\r\n[Z2]\r\nName=ok\r\n") << false << notProject;
    }

    void refusedProjectChangesNothing()
    {
        QFETCH(TBadFile, kind);
        QFETCH(QByteArray, content);
        QFETCH(bool, throughDialog);
        QFETCH(QString, message);
        TfrmMain w;
        const TOpenProject a = OpenProjectA(w);
        const QString bad = Path(QStringLiteral("bad.nlt"));
        QVERIFY(MakeBadFile(bad, kind, content));
        const QString badBefore = Fingerprint(bad);

        TBoxAnswerer answerer;
        answerer.FileToChoose = bad;
        QElapsedTimer timer;
        timer.start();
        if (throughDialog) {
            w.btnLoadProject->click();
            QTRY_COMPARE_WITH_TIMEOUT(answerer.Texts.size(), 1, 10000);
            // The open project keeps its own name.
            QCOMPARE(w.ProjectName(), a.Name);
            QVERIFY(!w.ProjectNameProvisional());
        } else {
            // Where the file dialog cannot take it, as the reopen at start and the command line load.
            w.SetProjectName(bad);
            try {
                w.LoadProject();
            } catch (const TUserError& e) {
                answerer.Texts << e.message();
            }
            QCOMPARE(answerer.Texts.size(), 1);
            QVERIFY(w.ProjectNameProvisional());
        }
        QVERIFY2(timer.elapsed() < 5000, qPrintable(QString::number(timer.elapsed())));
        QVERIFY2(answerer.Texts[0].contains(message), qPrintable(answerer.Texts[0]));
        QVERIFY2(answerer.Texts[0].contains(bad), qPrintable(answerer.Texts[0]));
        QVERIFY2(answerer.Texts[0].contains(QStringLiteral("Проект не загружен")),
                 qPrintable(answerer.Texts[0]));
        CheckButtonsIdle(w);
        COMPARE_STATE(ProjectState(w), a.State);
        QCOMPARE(FileBytes(SettingsFileName()), a.Settings);
        QCOMPARE(Fingerprint(bad), badBefore);
    }

    // Whatever the content, a file within the limits loads: what is missing or refused takes the
    // editors' defaults, and one message names every value that was refused.
    void damagedProjectLoadsWhatItCan_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QStringList>("message");  // parts of the one message; empty: no message
        QTest::addColumn<QStringList>("expected"); // "[section] key=value" as the editors then save it

        // Keeps the order of the columns in one place: content, then message parts, then expected
        // keys.
        const auto row = [](const char* name, const QByteArray& content, const QStringList& message,
                            const QStringList& expected) {
            QTest::newRow(name) << content << message << expected;
        };
        const QString clamped = QStringLiteral("вне пределов 0..2048");
        const QString refused = QStringLiteral("Недопустимые значения в проекте");
        // A whole number outside the limits is moved to the nearest one: -5 becomes 0 and, in the
        // next row, 99999999 becomes 2048. The message states the limits and how many users were
        // loaded.
        row("AccessUserCount -5", "[General]\r\nAccessUserCount=-5\r\n", {clamped, "загружено 0"},
            {"[General] AccessUserCount=0"});
        row("AccessUserCount 99999999", "[General]\r\nAccessUserCount=99999999\r\n",
            {clamped, "загружено 2048"}, {"[General] AccessUserCount=2048"});
        // 99999999999 does not fit into 32 bits, so it counts as no number at all and gives the
        // default 0, not the upper limit 2048. The "(1)" is the number of refused values.
        row("AccessUserCount beyond 32 bits", "[General]\r\nAccessUserCount=99999999999\r\n",
            {refused, "(1)", "[General] AccessUserCount"}, {"[General] AccessUserCount=0"});
        row("AccessUserCount abc", "[General]\r\nAccessUserCount=abc\r\n",
            {refused, "[General] AccessUserCount"}, {"[General] AccessUserCount=0"});
        row("AccessUserCount empty", "[General]\r\nAccessUserCount=\r\n",
            {refused, "[General] AccessUserCount"}, {"[General] AccessUserCount=0"});
        row("AccessOpenTime 300", "[General]\r\nAccessOpenTime=300\r\n",
            {refused, "[General] AccessOpenTime"}, {"[General] AccessOpenTime=255"});
        // Only the low 8 bits of a record byte count.
        row("access user byte 300", "[General]\r\nAccessUserCount=1\r\n[AccessUser1]\r\nFlags=300\r\n", {},
            {"[AccessUser1] Flags=44"});
        // Numbers outside the range go to its nearer end: 0 gives 1 and 99999 gives 16384. Text
        // gives 1.
        row("EventCount 0", "[EventLog]\r\nEventCount=0\r\n", {refused, "[EventLog] EventCount"},
            {"[EventLog] EventCount=1"});
        row("EventCount 99999", "[EventLog]\r\nEventCount=99999\r\n", {refused, "[EventLog] EventCount"},
            {"[EventLog] EventCount=16384"});
        row("EventCount abc", "[EventLog]\r\nEventCount=abc\r\n", {refused, "[EventLog] EventCount"},
            {"[EventLog] EventCount=1"});
        // Both zones end at -1, but only the 99 is refused. The -1 in [Z2] is a valid value, which
        // the count of one in the message proves.
        row("ZoneType 99", "[Z1]\r\nZoneType=99\r\n[Z2]\r\nZoneType=-1\r\n",
            {refused, "(1)", "[Z1] ZoneType"}, {"[Z1] ZoneType=-1", "[Z2] ZoneType=-1"});
        row("RelayType 13", "[Relay2]\r\nRelayType=13\r\n", {refused, "[Relay2] RelayType"},
            {"[Relay2] RelayType=-1"});
        row("keychain owner 8", "[Keychain3]\r\nUser=8\r\n", {refused, "[Keychain3] User"},
            {"[Keychain3] User=-1"});
        row("reaction 7", "[User2]\r\nReactionOpenCall=7\r\n", {refused, "[User2] ReactionOpenCall"},
            {"[User2] ReactionOpenCall=0"});
        // Several refusals share one message: 99999 is cut to 255, -4 is raised to 0, and the
        // count is two.
        row("siren 99999", "[Miscelaneous]\r\nSirene=99999\r\nExit1=-4\r\n",
            {refused, "(2)", "[Miscelaneous] Sirene", "[Miscelaneous] Exit1"},
            {"[Miscelaneous] Sirene=255", "[Miscelaneous] Exit1=0"});
        // The bad value falls to 0 while its neighbour in the same section keeps its 1.
        row("boolean abc", "[Z4]\r\nGroup1=abc\r\nGroup2=1\r\n", {refused, "[Z4] Group1"},
            {"[Z4] Group1=0", "[Z4] Group2=1"});
        QByteArray many = "[Miscelaneous]\r\n";
        for (const char* key :
             {"Enter1", "Enter2", "Exit1", "Exit2", "Sirene", "DelaySendingNoPower", "AlarmOverflowCount",
              "CentralFlags", "EventControlFlags", "Temperature1", "Temperature2", "SmsLimit"})
            many += QByteArray(key) + "=x\r\n";
        // All twelve keys are counted, but the list of names breaks off with an ellipsis, so a
        // badly damaged file does not produce an endless message box.
        row("more refusals than are listed", many, {refused, "(12)", "[Miscelaneous] Enter1", "\u2026"}, {});
        // The first value wins, both over the repeated key and over the later section that differs
        // only in case. Nothing is reported.
        row("duplicate sections and keys", "[Z1]\r\nName=First\r\nName=Second\r\n[z1]\r\nName=Third\r\n", {},
            {"[Z1] Name=First"});
        // A NUL byte makes a file no project at all: refusedProjectChangesNothing.
        row("garbage without NUL",
            RandomBytes(5148, 64 * 1024).replace('\0', '\x01') + "\r\n[Z3]\r\nName=after\r\n", {},
            {"[Z3] Name=after"});
        // A file from a UTF-8 editor, cut inside a character: read as Windows-1251, nothing lost but sense.
        const QByteArray utf8 = QStringLiteral("Зона").toUtf8().chopped(1);
        // The Russian word takes eight bytes in UTF-8 and seven are left, which are read as seven
        // Windows-1251 characters. The last line has no line end either and still counts.
        row("UTF-8 cut mid-character", "[Z1]\r\nName=" + utf8, {}, {"[Z1] Name=" + FromWin1251(utf8)});
        row("headers only", "[General]\r\n[AccessUser1]\r\n[Z1]\r\n[", {}, {"[General] AccessUserCount=0"});
    }

    void damagedProjectLoadsWhatItCan()
    {
        QFETCH(QByteArray, content);
        QFETCH(QStringList, message);
        QFETCH(QStringList, expected);
        const QString project = Path(QStringLiteral("damaged.nlt"));
        QVERIFY(PutFile(project, content));
        TfrmMain w;
        TBoxAnswerer boxes;
        w.SetProjectName(project);
        w.LoadProject();
        QVERIFY(!w.ProjectNameProvisional());
        QCoreApplication::processEvents();
        if (message.isEmpty()) {
            QCOMPARE(boxes.Texts, QStringList());
        } else {
            QCOMPARE(boxes.Texts.size(), 1);
            for (const QString& part : message)
                QVERIFY2(boxes.Texts[0].contains(part),
                         qPrintable(part + QStringLiteral(" / ") + boxes.Texts[0]));
        }
        const TKeyMap state = ProjectState(w);
        for (const QString& e : expected) {
            const QString key = e.section(u'=', 0, 0);
            QVERIFY2(state.contains(key), qPrintable(key));
            QCOMPARE(state.value(key), e.section(u'=', 1));
        }
        CheckButtonsIdle(w);
    }

    // A real project cut anywhere, mid-line too, loads every section that is whole as it was.
    void truncatedProjectKeepsWholeSections()
    {
        const QString full = Path(QStringLiteral("full.nlt"));
        TKeyMap original;
        {
            TfrmMain w;
            FillWindow(w, AccessUsers(60, 1), 1);
            w.SetProjectName(full);
            w.SaveProject();
            original = ProjectState(w);
        }
        const QByteArray bytes = FileBytes(full);
        // Where each section ends in the file, and its name.
        QList<QPair<qsizetype, QString>> sectionEnds;
        for (qsizetype at = bytes.indexOf('['); at >= 0;) {
            const qsizetype close = bytes.indexOf(']', at);
            const qsizetype next = bytes.indexOf("\r\n[", close);
            const qsizetype end = next < 0 ? bytes.size() : next + 2;
            sectionEnds.append({end, QString::fromLatin1(bytes.mid(at + 1, close - at - 1))});
            at = next < 0 ? -1 : next + 2;
        }
        QList<qsizetype> cuts = {0,
                                 1,
                                 bytes.indexOf("AccessUserCount=") + 16,
                                 bytes.indexOf("[AccessUser3") + 5,
                                 bytes.indexOf("\r\n[User1]") + 1,
                                 bytes.size() - 1};
        QRandomGenerator random(42);
        for (int i = 0; i < 10; ++i)
            cuts << qsizetype(random.bounded(quint32(bytes.size())));

        TfrmMain w;
        TBoxAnswerer boxes;
        const QString cut = Path(QStringLiteral("cut.nlt"));
        for (const qsizetype at : std::as_const(cuts)) {
            QVERIFY(PutFile(cut, bytes.left(at)));
            w.SetProjectName(cut);
            try {
                w.LoadProject();
            } catch (const TUserError& e) {
                // Cut before its first header was whole, the file holds no section of a project.
                QVERIFY2(!bytes.left(at).contains(']'), qPrintable(e.message()));
                continue;
            }
            const TKeyMap state = ProjectState(w);
            int whole = 0;
            for (const auto& [end, section] : std::as_const(sectionEnds)) {
                if (end > at)
                    break;
                ++whole;
                const QString prefix = QStringLiteral("[%1] ").arg(section);
                for (auto it = original.lowerBound(prefix);
                     it != original.cend() && it.key().startsWith(prefix); ++it)
                    QVERIFY2(state.value(it.key()) == it.value(),
                             qPrintable(QStringLiteral("cut at %1: %2").arg(at).arg(it.key())));
            }
            if (at == bytes.size() - 1)
                QCOMPARE(whole, int(sectionEnds.size()) - 1);
        }
        CheckButtonsIdle(w);
    }

    // The worst files within the limits cost a bounded time and memory, and a file just beyond
    // them is refused without being taken apart.
    void worstFilesCostBoundedTimeAndMemory_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<int>("state");
        QByteArray manySections;
        // Each section takes two lines, a header and a key, so MaxSections of them use 2 *
        // MaxSections lines.
        for (int s = 0; s < IniFile::MaxSections; ++s)
            manySections += "[S" + QByteArray::number(s) + "]\nk=1\n";
        // Fills up the remaining lines, so the file has exactly MaxLines. These keys all fall into
        // the last section and get different names from the counter.
        for (int k = 2 * IniFile::MaxSections; k < IniFile::MaxLines; ++k)
            manySections += "k" + QByteArray::number(k) + "=1\n";
        QTest::newRow("most sections, most lines") << manySections << int(IniFile::TReadState::Read);
        QByteArray manyKeys = "[S]\n";
        // The current size serves as the key's number and so never repeats. A line is far shorter
        // than the 64 bytes kept free, so the last one cannot carry the file over the limit.
        while (manyKeys.size() < IniFile::MaxFileSize - 64)
            manyKeys += "k" + QByteArray::number(manyKeys.size()) + "=" + QByteArray(10, 'v') + "\n";
        QVERIFY(manyKeys.count('\n') <= IniFile::MaxLines);
        QTest::newRow("longest file of keys") << manyKeys << int(IniFile::TReadState::Read);
        QTest::newRow("many short lines")
            << QByteArray(IniFile::MaxLines, '\n') << int(IniFile::TReadState::Read);
        QTest::newRow("one line too many")
            << QByteArray(IniFile::MaxLines + 1, '\n') << int(IniFile::TReadState::TooLarge);
        // The header line and "k=" take 6 bytes, which makes the file exactly MaxFileSize long.
        // The limit itself is still allowed.
        QTest::newRow("one line at the size limit")
            << "[S]\nk=" + QByteArray(IniFile::MaxFileSize - 6, 'v') << int(IniFile::TReadState::Read);
    }

    void worstFilesCostBoundedTimeAndMemory()
    {
        QFETCH(QByteArray, content);
        QFETCH(int, state);
        QVERIFY(content.size() <= IniFile::MaxFileSize);
        const QString file = Path(QStringLiteral("worst.nlt"));
        QVERIFY(PutFile(file, content));
        TChildProcess child;
        child.start(ProgramPath, {QString::fromLatin1(LoadChildArgument), file});
        QVERIFY(child.waitForFinished(60000));
        const QList<QByteArray> answer = child.readAllStandardOutput().trimmed().split(' ');
        QCOMPARE(answer.size(), 3);
        QCOMPARE(answer[0].toInt(), state);
        const long maxRssMb = answer[1].toLong() / 1024;
        qInfo("%lld bytes: %ld MB, %s ms", static_cast<long long>(content.size()), maxRssMb,
              answer[2].constData());
        // The sanitizers' shadow memory and quarantine make the figure meaningless there.
        if (!qEnvironmentVariableIsSet("QXR_SANITIZED"))
            QVERIFY2(maxRssMb < 200, qPrintable(QString::number(maxRssMb)));
        QVERIFY2(answer[2].toLongLong() < 10000, answer[2].constData());
    }

    // A damaged settings file never stops the start: what it cannot give comes from the defaults.
    void damagedSettingsStartWithDefaults_data()
    {
        QTest::addColumn<TBadFile>("kind");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("locale");
        QTest::addColumn<int>("baudCode");
        QTest::addColumn<QString>("keyboard");
        QTest::addColumn<bool>("refused");
        const int defaultBaud = BaudCodeDefault;
        const QString exe = QStringLiteral("EXE");
        const auto row = [](const char* name, TBadFile kind, const QByteArray& content, const QString& locale,
                            int baud, const QString& keyboard, bool refused) {
            QTest::newRow(name) << kind << content << locale << baud << keyboard << refused;
        };
        row("binary garbage", TBadFile::Plain, RandomBytes(1, 32 * 1024), exe, defaultBaud, QString(), false);
        // The rate was cut to 1152, which is no known rate, so the default is used, while the
        // locale and keyboard before it are kept. Each value is judged by itself.
        row("truncated", TBadFile::Plain,
            "[General]\r\nLocale=ENU\r\nKeyboardType=SAT\r\n[ComPort]\r\nBaudRate=1152",
            QStringLiteral("ENU"), defaultBaud, QStringLiteral("SAT"), false);
        row("absurd port values", TBadFile::Plain,
            "[ComPort]\r\nPort=../../etc/passwd\x01\x7F\r\nBaudRate=-1\r\nCustomBaudRate=99999999999\r\n"
            "StopBits=9\r\nDataBits=0\r\nParity=\xC4\xE0\r\nFlowControl=\r\n",
            exe, defaultBaud, QString(), false);
        row("port name of 1 MB", TBadFile::Plain, "[ComPort]\r\nPort=" + QByteArray(1 << 20, 'p') + "\r\n",
            exe, defaultBaud, QString(), false);
        // A port path that is no serial device does not spoil the rate beside it: 9600 is taken as
        // code 7.
        row("port device of another kind", TBadFile::Plain,
            "[ComPort]\r\nPort=/dev/null\r\nBaudRate=9600\r\n", exe, 7, QString(), false);
        // The locale code must match exactly, so lower case falls back to EXE.
        row("locale in lower case", TBadFile::Plain, "[General]\r\nLocale=enu\r\n", exe, defaultBaud,
            QString(), false);
        row("locale with NUL", TBadFile::Plain, WithNul("[General]\r\nLocale=ENU~\r\n"), exe, defaultBaud,
            QString(), false);
        row("locale of 1 MB", TBadFile::Plain, "[General]\r\nLocale=" + QByteArray(1 << 20, 'E') + "\r\n",
            exe, defaultBaud, QString(), false);
        // Unlike a project, a settings file with a NUL byte is still used: the keyboard type after
        // the damaged line is read. Its byte 0x98 has no character in Windows-1251 and comes
        // through as U+0098.
        row("project name with NUL and odd bytes", TBadFile::Plain,
            WithNul("[General]\r\nProject=a~b\x01\xFF.nlt\r\nKeyboardType=\x98\r\n"), exe, defaultBaud,
            QStringLiteral("\u0098"), false);
        row("project name of 1 MB", TBadFile::Plain,
            "[General]\r\nProject=" + QByteArray(1 << 20, 'n') + "\r\n", exe, defaultBaud, QString(), false);
        row("100 MB", TBadFile::Sparse, QByteArray::number(100 * 1024 * 1024), exe, defaultBaud, QString(),
            true);
        row("too many lines", TBadFile::Plain, QByteArray(IniFile::MaxLines + 1, '\n'), exe, defaultBaud,
            QString(), true);
        row("directory", TBadFile::Directory, QByteArray(), exe, defaultBaud, QString(), true);
        row("pipe", TBadFile::Fifo, QByteArray(), exe, defaultBaud, QString(), true);
        row("unreadable", TBadFile::Unreadable, "[General]\r\nLocale=ENU\r\n", exe, defaultBaud, QString(),
            true);
    }

    void damagedSettingsStartWithDefaults()
    {
        QFETCH(TBadFile, kind);
        QFETCH(QByteArray, content);
        QFETCH(QString, locale);
        QFETCH(int, baudCode);
        QFETCH(QString, keyboard);
        QFETCH(bool, refused);
        const QString settings = SettingsFileName();
        QVERIFY(MakeBadFile(settings, kind, content));
        const QString before = Fingerprint(settings);
        // The texts stay Russian for the checks, whatever the file chose.
        const QLocale locale0;
        auto english = qScopeGuard([&] {
            RemoveTranslators();
            QLocale::setDefault(locale0);
        });
        QCOMPARE(SelectLanguage(*qApp), locale);
        RemoveTranslators();

        TBoxAnswerer boxes;
        TfrmMain w;
        w.ReopenLastProject();
        QCOMPARE(w.Nolt()->BaudCode(), baudCode);
        QCOMPARE(w.DevicePanel->edKeyboardType->text(), keyboard);
        QCOMPARE(w.ProjectName(), QString());
        if (refused) {
            QTRY_COMPARE(boxes.Texts.size(), 1);
            QVERIFY2(boxes.Texts[0].contains(QStringLiteral("Не удалось прочитать файл настроек")),
                     qPrintable(boxes.Texts[0]));
            QVERIFY(boxes.Texts[0].contains(settings));
            // A file it could not read is never replaced; that it was not is a warning, never an error.
            w.SaveAppSettings();
            const auto* warning = w.findChild<QLabel*>(QStringLiteral("lblSettingsWarning"));
            QVERIFY(warning);
            QCOMPARE(warning->text(),
                     QStringLiteral("Настройки не сохранены: Не удалось записать файл ") + settings);
            QCOMPARE(Fingerprint(settings), before);
        } else {
            QTest::qWait(50);
            QCOMPARE(boxes.Texts, QStringList());
            // The next store of the settings gives a file the next start reads as this one started.
            w.SaveAppSettings();
            const IniFile stored(settings);
            QCOMPARE(stored.ReadState(), IniFile::TReadState::Read);
            QCOMPARE(BaudCodeFromText(
                         stored.ReadString(QStringLiteral("ComPort"), QStringLiteral("BaudRate"), QString())),
                     baudCode);
            TfrmMain again;
            QCOMPARE(again.Nolt()->BaudCode(), baudCode);
            QCOMPARE(again.DevicePanel->edKeyboardType->text(), keyboard);
        }
    }

    // A save that cannot be written shows why, and leaves the old file byte for byte, the folder
    // without leftovers, the editors, the provisional name and the settings file as they were.
    void failedSaveChangesNothing_data()
    {
        QTest::addColumn<QString>("where");
        QTest::addColumn<QString>("message"); // "%1": the chosen file
        QTest::newRow("read-only folder")
            << QStringLiteral("read-only folder") << QStringLiteral("Не удалось записать файл %1");
        QTest::newRow("read-only file")
            << QStringLiteral("read-only file") << QStringLiteral("Не удалось записать файл %1");
        QTest::newRow("unreadable file")
            << QStringLiteral("unreadable file")
            << QStringLiteral(
                   "Не удалось прочитать файл %1, поэтому проект в него не сохранён. Файл не изменён.");
        QTest::newRow("too large file")
            << QStringLiteral("too large file") << QStringLiteral("Файл %1 слишком велик для проекта");
    }

    void failedSaveChangesNothing()
    {
        QFETCH(QString, where);
        QFETCH(QString, message);
        TfrmMain w;
        const TOpenProject a = OpenProjectA(w);
        const QString folder = Path(QStringLiteral("site"));
        QVERIFY(QDir().mkpath(folder));
        const QString target = folder + QStringLiteral("/old.nlt");
        QVERIFY(QFile::copy(a.Name, target));
        {
            // The old file holds another project than the window.
            TfrmMain other;
            FillWindow(other, AccessUsers(5, 1), 1);
            other.SetProjectName(target);
            other.SaveProject();
        }
        if (where == QLatin1String("too large file"))
            QVERIFY(PutSparseFile(target, IniFile::MaxFileSize + 1));
        const QByteArray oldBytes = FileBytes(target);
        auto permissions = qScopeGuard([&] {
            QFile::setPermissions(folder,
                                  QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
            QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        });
        if (where == QLatin1String("read-only folder"))
            QVERIFY(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        if (where == QLatin1String("read-only file"))
            QVERIFY(QFile::setPermissions(target, QFileDevice::ReadOwner));
        if (where == QLatin1String("unreadable file"))
            QVERIFY(QFile::setPermissions(target, QFileDevice::WriteOwner));
        const QString targetBefore = Fingerprint(target);
        const QStringList folderBefore = FolderFiles(folder);

        TBoxAnswerer answerer;
        answerer.FileToChoose = target;
        w.btnSaveProject->click();
        QTRY_COMPARE_WITH_TIMEOUT(answerer.Texts.size(), 1, 10000);
        QVERIFY2(answerer.Texts[0].startsWith(message.arg(target)), qPrintable(answerer.Texts[0]));
        QCOMPARE(Fingerprint(target), targetBefore);
        QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        QCOMPARE(FileBytes(target), oldBytes);
        QCOMPARE(FolderFiles(folder), folderBefore);
        COMPARE_STATE(ProjectState(w), a.State);
        QCOMPARE(w.ProjectName(), target);
        QVERIFY(w.ProjectNameProvisional());
        QCOMPARE(FileBytes(SettingsFileName()), a.Settings);
        CheckButtonsIdle(w);
    }

    // A save killed at any moment leaves on disk either the whole old or the whole new project.
    // The save's temporary file has no name while it is written (where the file system allows
    // it); a kill may leave at most one named temporary beside the project, never more, and the
    // next save is not disturbed by it.
    void killedSaveLeavesOldOrNewProject()
    {
        const QString folder = Path(QStringLiteral("killed"));
        QVERIFY(QDir().mkpath(folder));
        const QString project = folder + QStringLiteral("/site.nlt");
        // Every variant as a complete file, and the first one in place.
        TKeyMap variants[KilledSaveVariants];
        {
            TfrmMain w;
            for (int v = 0; v < KilledSaveVariants; ++v) {
                const QString reference = Path(QStringLiteral("variant%1.nlt").arg(v));
                FillWindow(w, AccessUsers(MaxAccessUsers, v), v);
                w.SetProjectName(reference);
                w.SaveProject();
                variants[v] = KeysOf(IniFile(reference));
            }
            QVERIFY(QFile::copy(Path(QStringLiteral("variant0.nlt")), project));
        }
        int onDisk = 0;
        int totalSaves = 0;
        QStringList leftovers;
        const QRegularExpression temporary(QRegularExpression::anchoredPattern(
            QRegularExpression::escape(QStringLiteral("site.nlt.")) + QStringLiteral("[A-Za-z0-9]{6}")));
        QSet<int> seen;
        // The last kill comes once a save has ended, half a save later, however long a loaded
        // machine makes a save.
        constexpr int AfterASave = -1;
        const int delays[] = {0, 40, 90, 150, 230, 320, 450, 600, 800, 1100, AfterASave};
        for (const int delay : delays) {
            const int first = (onDisk + 1) % KilledSaveVariants;
            TChildProcess child;
            child.start(ProgramPath,
                        {QString::fromLatin1(SaveChildArgument), project, QString::number(first)});
            QByteArray output;
            QTRY_VERIFY_WITH_TIMEOUT((output += child.readAllStandardOutput()).contains(ChildReady), 30000);
            QElapsedTimer timer;
            timer.start();
            qint64 until = delay;
            if (delay == AfterASave) {
                QTRY_VERIFY_WITH_TIMEOUT((output += child.readAllStandardOutput()).contains(ChildSaved),
                                         120000);
                until = timer.elapsed() * 3 / 2;
            }
            while (timer.elapsed() < until)
                child.waitForReadyRead(int(qMax<qint64>(1, until - timer.elapsed())));
            child.kill();
            QVERIFY(child.waitForFinished(10000));
            QCOMPARE(child.exitStatus(), QProcess::CrashExit);
            output += child.readAllStandardOutput();
            const int saves = int(output.count(ChildSaved));
            totalSaves += saves;

            const TKeyMap found = KeysOf(IniFile(project));
            int which = -1;
            for (int v = 0; v < KilledSaveVariants; ++v)
                if (found == variants[v])
                    which = v;
            const QString what =
                QStringLiteral("killed %1 ms after start, after %2 saves").arg(delay).arg(saves);
            QVERIFY2(which >= 0, qPrintable(what + QStringLiteral(": the project is no whole variant")));
            // The last save that finished, or the one the kill cut short.
            const int finished = saves == 0 ? onDisk : (first + saves - 1) % KilledSaveVariants;
            QVERIFY2(which == finished || which == (finished + 1) % KilledSaveVariants,
                     qPrintable(what + QStringLiteral(": variant %1 on disk").arg(which)));
            onDisk = which;
            seen.insert(which);
            QStringList now = FolderFiles(folder);
            QVERIFY2(now.removeAll(QStringLiteral("site.nlt")) == 1, qPrintable(what));
            for (const QString& name : std::as_const(leftovers))
                now.removeAll(name);
            QVERIFY2(now.size() <= 1 && (now.isEmpty() || temporary.match(now[0]).hasMatch()),
                     qPrintable(what + QStringLiteral(": ") + now.join(QStringLiteral(", "))));
            leftovers += now;
        }
        // The kills fell between saves and inside them, not only before the first.
        QVERIFY(totalSaves > 0);
        QVERIFY(seen.size() > 1);
        if (!leftovers.isEmpty())
            qInfo("temporary files left by the kills: %s", qPrintable(leftovers.join(QStringLiteral(", "))));
    }
};

int main(int argc, char* argv[])
{
    if (QFile program(QString::fromLocal8Bit(argv[0])); program.open(QIODevice::ReadOnly))
        ProgramFileHead = program.read(256 * 1024);
    ProgramPath = QFile::symLinkTarget(QStringLiteral("/proc/self/exe"));
    DropRootPrivileges();
    if (argc >= 2 && qstrcmp(argv[1], SaveChildArgument) == 0)
        return RunSaveChild(argc, argv);
    if (argc >= 2 && qstrcmp(argv[1], LoadChildArgument) == 0)
        return RunLoadChild(argc, argv);
    QApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    TestFiles test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_files.moc"
