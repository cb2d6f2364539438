#include "PostgresGuard.h"
#include "common/UserError.h"
#include "link/MemoryMap.h"
#include "simulator/SimulatorEventsUnit.h"
#include "store/EventArchiveUnit.h"
#include "UnprivilegedLeakCheck.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <cstdio>
#include <functional>
#include <thread>
#ifdef Q_OS_UNIX
#include <grp.h>
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace {

// A controller's ring as the tests write it: every event is numbered in the order it was logged
// (from Base on, so that two units' events differ), and its record carries the number and a time
// stamp one minute after the one before.
class TFakeRing
{
public:
    explicit TFakeRing(int base = 0) : Base(base), Next(base), Slots(size_t(EventLogCapacity), Blank()) {}

    static QByteArray Blank() { return QByteArray(EventRecordSize, char(0xFF)); }

    void Log(int count)
    {
        for (int i = 0; i < count; ++i) {
            Slots[size_t(Position)] = Record(Next++);
            Position = (Position + 1) % EventLogCapacity;
        }
    }
    // The log starts again: every slot blank, position 0; the numbering goes on.
    void Restart()
    {
        std::fill(Slots.begin(), Slots.end(), Blank());
        Position = 0;
    }
    // The newest count records, oldest first, blank slots included, as a reading gets them.
    std::vector<TRingRecord> Read(int count)
    {
        std::vector<TRingRecord> records;
        for (int i = count; i > 0; --i) {
            const int slot = (Position - i + EventLogCapacity) % EventLogCapacity;
            records.push_back({slot, Slots[size_t(slot)]});
            if (Slots[size_t(slot)] != Blank())
                Seen.insert(Number(Slots[size_t(slot)]));
        }
        LastRead = Position;
        return records;
    }
    std::vector<TRingRecord> ReadNew()
    {
        return Read((Position - LastRead + EventLogCapacity) % EventLogCapacity);
    }
    QByteArray Slot(int slot) const { return Slots[size_t(slot)]; }
    // The numbers of the events the ring holds.
    QSet<int> Held() const
    {
        QSet<int> held;
        for (const QByteArray& r : Slots)
            if (r != Blank())
                held.insert(Number(r));
        return held;
    }
    bool Owns(int number) const { return number >= Base && number < Next; }

    static QByteArray Record(int number)
    {
        QByteArray r(EventRecordSize, '\0');
        for (int b = 0; b < 3; ++b)
            r[b] = char((number >> (8 * b)) & 0xFF);
        r[3] = char(1 + number % 60); // an event code
        // 2026-12-01 00:00 plus number minutes, packed as the controller does.
        const uint32_t packed = PackEventStamp(
            QDateTime(QDate(2026, 12, 1), QTime(0, 0), Qt::UTC).addSecs(60LL * (number % 1000000)));
        for (int b = 0; b < 4; ++b)
            r[4 + b] = char((packed >> (8 * b)) & 0xFF);
        r[15] = char(number >> 24);
        return r;
    }
    static int Number(const QByteArray& r)
    {
        return int(uchar(r[0])) | int(uchar(r[1])) << 8 | int(uchar(r[2])) << 16 | int(uchar(r[15])) << 24;
    }

    QSet<int> Seen; // every event some reading got
    int Position = 0;

private:
    int Base;
    int Next;
    std::vector<QByteArray> Slots;
    int LastRead = 0;
};

std::vector<int> Numbers(const std::vector<TArchivedEvent>& events)
{
    std::vector<int> numbers;
    for (const TArchivedEvent& e : events)
        numbers.push_back(TFakeRing::Number(e.Bytes));
    return numbers;
}

std::vector<int> Sorted(const QSet<int>& set)
{
    std::vector<int> v(set.cbegin(), set.cend());
    std::sort(v.begin(), v.end());
    return v;
}

QByteArray FileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class TestEventArchive : public QObject
{
    Q_OBJECT

    QTemporaryDir Dir;
    std::unique_ptr<TPostgresGuard> Server;
    QString NewFile()
    {
        static int n = 0;
        return Dir.filePath(QStringLiteral("events-%1.sqlite").arg(++n));
    }
    // The archive of a case: a SQLite file of its own, or a database of its own on the server.
    void Place(TEventArchive& archive, bool server)
    {
        if (server)
            archive.Server = TStoreUrl::Parse(Server->NewDatabase());
        else
            archive.FileName = NewFile();
    }
    // The same archive for another program.
    static void Same(TEventArchive& archive, const TEventArchive& as)
    {
        archive.FileName = as.FileName;
        archive.Server = as.Server;
    }
    // Each case on both engines: the user's SQLite file and the company's PostgreSQL server.
    static void Engines(const std::function<void(const QString& engine, bool server)>& rows)
    {
        QTest::addColumn<bool>("server");
        rows(QStringLiteral("SQLite"), false);
        rows(QStringLiteral("PostgreSQL"), true);
    }
    bool SkipServer(bool server) { return server && !Server; }

    // A reading as the device operation makes it: planned from the archive's mark and the ring.
    static TReadingPlan Plan(TEventArchive& archive, const TFakeRing& ring, int asked, bool onlyNew)
    {
        return PlanReading(archive.Mark(0x5155, "AB123"), ring.Position, asked, onlyNew,
                           [&](int slot) { return ring.Slot(slot); });
    }

private slots:
    void initTestCase()
    {
        if (!TPostgresGuard::Available())
            return; // the server's rows say so
        Server = std::make_unique<TPostgresGuard>();
        QVERIFY2(Server->Failure.isEmpty(), qPrintable(Server->Failure));
        const QString passFile = Dir.filePath(QStringLiteral("pgpass"));
        QFile f(passFile);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QStringLiteral("*:*:*:%1:%2\n")
                    .arg(QLatin1String(TPostgresGuard::Owner), QLatin1String(TPostgresGuard::OwnerPassword))
                    .toUtf8());
        f.close();
        QFile::setPermissions(passFile, QFile::ReadOwner | QFile::WriteOwner);
        qputenv("PGPASSFILE", QFile::encodeName(passFile));
        qunsetenv("PGPASSWORD");
    }
    void cleanupTestCase() { Server.reset(); }

    // Each script logs events and reads the ring as the device operation does, planned from the
    // archive's mark; the archive must then hold every event some reading got, once, each unit's
    // in the order it logged them. A reading of the new events gets every event since the last
    // one archived, whatever became of the log meanwhile; one that does not go on from the archive
    // and whose records do not fit among the archived ones puts its new events after everything
    // archived. "L n" logs n events, "R n" reads the newest n, "N" the new ones (100 when the
    // archive has none), "S" starts the log again (blank), "P n" sets the position and leaves the
    // slots as they were, "U" turns to the other unit with the same serial number.
    void readingsKeepTheLoggedOrder_data()
    {
        QTest::addColumn<bool>("server");
        QTest::addColumn<QString>("script");
        for (const bool server : {false, true}) {
            const QString engine = server ? QStringLiteral("PostgreSQL: ") : QStringLiteral("SQLite: ");
            const auto row = [&](const char* name) {
                return &QTest::newRow(qPrintable(engine + QLatin1String(name)));
            };
            *row("100, 7 new, an overlapping 100") << server << "L 100, R 100, L 7, N, R 100";
            *row("the same log read twice") << server << "L 50, R 50, R 50";
            *row("older events read later") << server << "L 100, R 10, R 100";
            *row("a reading across the ring's end") << server << "L 16300, R 16300, L 200, R 300";
            *row("every slot overwritten since") << server << "L 16384, R 16384, L 16384, R 16384";
            *row("more than a ring between readings") << server << "L 100, R 100, L 20000, R 100";
            *row("a part of the ring never written") << server << "L 30, R 500, L 30, R 500";
            *row("the log's position went back") << server << "L 100, R 100, P 50, L 10, R 60, R 100";
            *row("new ones across the ring's end, almost a ring")
                << server << "L 100, N, L 7, N, L 16380, N, N";
            *row("restarted, 30 records") << server << "L 150, R 150, S, L 30, N";
            *row("restarted, as many as the count") << server << "L 150, R 150, S, L 100, N";
            *row("refilled past the old position") << server << "L 150, R 150, S, L 200, N, L 5, N";
            *row("refilled, then read whole") << server << "L 150, R 150, S, L 200, N, R 16384";
            *row("more than a ring since") << server << "L 150, R 150, L 16534, N";
            *row("exactly a ring since") << server << "L 100, N, L 16384, N";
            *row("restarted without erasing") << server << "L 200, R 200, P 0, L 30, N, L 3, N";
            *row("restarted without erasing a full ring") << server << "L 16500, R 16384, P 0, L 30, N";
            *row("restarted, read before anything came") << server << "L 40, N, S, N, L 5, N";
            *row("two units in turn")
                << server << "L 150, R 150, U, L 250, R 250, U, L 100, R 250, U, L 50, N, U, N";
            *row("two units in turn, new ones") << server << "L 150, N, U, L 250, N, U, L 100, N, U, L 50, N";
        }
    }
    void readingsKeepTheLoggedOrder()
    {
        QFETCH(bool, server);
        QFETCH(QString, script);
        if (SkipServer(server))
            QSKIP("PostgreSQL or Qt's driver for it is not installed");
        TFakeRing units[2] = {TFakeRing(0), TFakeRing(1000000)};
        TFakeRing* ring = &units[0];
        TEventArchive archive;
        Place(archive, server);
        const auto archived = [&] {
            const auto events = archive.Query(0x5155, "AB123");
            return events ? Numbers(*events) : std::vector<int>();
        };
        for (const QString& step : script.split(QStringLiteral(", "))) {
            const QStringList parts = step.split(u' ');
            const int n = parts.value(1).toInt();
            if (parts[0] == u"L") {
                ring->Log(n);
            } else if (parts[0] == u"S") {
                ring->Restart();
            } else if (parts[0] == u"P") {
                ring->Position = n;
            } else if (parts[0] == u"U") {
                ring = ring == &units[0] ? &units[1] : &units[0];
            } else {
                const bool onlyNew = parts[0] == u"N";
                const std::vector<int> before = archived();
                const bool marked = archive.Mark(0x5155, "AB123").has_value();
                const TReadingPlan plan = Plan(archive, *ring, onlyNew ? 100 : n, onlyNew);
                const std::vector<TRingRecord> records = ring->Read(plan.Records);
                const int added = archive.Add(0x5155, "AB123", records, plan);
                const std::vector<int> after = archived();
                QCOMPARE(int(after.size()), int(before.size()) + added);
                const QSet<int> had(before.cbegin(), before.cend());
                std::vector<int> fresh;
                for (const TRingRecord& r : records)
                    if (r.Bytes != TFakeRing::Blank() && !had.contains(TFakeRing::Number(r.Bytes)))
                        fresh.push_back(TFakeRing::Number(r.Bytes));
                QCOMPARE(added, int(fresh.size()));
                // A reading that holds no archived event comes after them all.
                if (fresh.size() ==
                    size_t(std::count_if(records.cbegin(), records.cend(),
                                         [](const TRingRecord& r) { return r.Bytes != TFakeRing::Blank(); })))
                    QCOMPARE(std::vector<int>(after.end() - added, after.end()), fresh);
                // Nothing since the last archived event of this unit is left in the ring unread.
                if (onlyNew && marked) {
                    int newest = -1;
                    for (const int number : before)
                        if (ring->Owns(number))
                            newest = std::max(newest, number);
                    const QSet<int> now(after.cbegin(), after.cend());
                    for (const int number : ring->Held())
                        QVERIFY2(number <= newest || now.contains(number), qPrintable(step));
                }
            }
        }
        const auto events = archive.Query(0x5155, "AB123");
        QVERIFY(events);
        const std::vector<int> numbers = Numbers(*events);
        QCOMPARE(QSet<int>(numbers.cbegin(), numbers.cend()), units[0].Seen + units[1].Seen);
        QCOMPARE(int(numbers.size()), int((units[0].Seen + units[1].Seen).size()));
        for (const TFakeRing& unit : units) {
            std::vector<int> own;
            std::copy_if(numbers.cbegin(), numbers.cend(), std::back_inserter(own),
                         [&](int number) { return unit.Owns(number); });
            QVERIFY(std::is_sorted(own.cbegin(), own.cend()));
        }
        for (const TArchivedEvent& e : *events)
            QCOMPARE(int(e.Sequence % EventLogCapacity), e.Slot);
    }

    // The counts that Add returns, controllers kept apart, and the days of a query inclusive.
    void addAndQuery_data()
    {
        Engines([](const QString& engine, bool server) { QTest::newRow(qPrintable(engine)) << server; });
    }
    void addAndQuery()
    {
        QFETCH(bool, server);
        if (SkipServer(server))
            QSKIP("PostgreSQL or Qt's driver for it is not installed");
        TFakeRing ring;
        TEventArchive archive;
        Place(archive, server);
        QVERIFY(!archive.Query(0x5155, "AB123")); // no file yet, no tables on the server
        QVERIFY(archive.Controllers().empty());
        if (!server)
            QVERIFY(!QFile::exists(archive.FileName)); // asking made none
        ring.Log(3 * 24 * 60);                         // three days, one event a minute
        QCOMPARE(archive.Add(0x5155, "AB123", ring.Read(3 * 24 * 60)), 3 * 24 * 60);
        QCOMPARE(archive.Add(0x5155, "AB123", ring.Read(100)), 0);
        QCOMPARE(archive.Add(0x554D, "AB123", ring.Read(10)), 10);
        QVERIFY(!archive.Query(0x5155, "OTHER"));
        const auto controllers = archive.Controllers();
        QCOMPARE(int(controllers.size()), 2);
        QCOMPARE(controllers[0].DeviceType, uint16_t(0x554D)); // the one read last
        QCOMPARE(controllers[1].EventCount, qint64(3 * 24 * 60));
        const auto secondDay = archive.Query(0x5155, "AB123", QDate(2026, 12, 2), QDate(2026, 12, 2));
        QVERIFY(secondDay);
        QCOMPARE(int(secondDay->size()), 24 * 60);
        QCOMPARE(TFakeRing::Number(secondDay->front().Bytes), 24 * 60);
        QCOMPARE(TFakeRing::Number(secondDay->back().Bytes), 2 * 24 * 60 - 1);
        QCOMPARE(int(archive.Query(0x5155, "AB123", QDate(2026, 12, 3))->size()), 24 * 60);
        QCOMPARE(int(archive.Query(0x5155, "AB123", std::nullopt, QDate(2026, 11, 30))->size()), 0);
    }

    // Two programs archive into one store at the same time: each waits for the other's
    // transaction, and nothing is lost.
    void twoProgramsAtOnce_data()
    {
        Engines([](const QString& engine, bool server) { QTest::newRow(qPrintable(engine)) << server; });
    }
    void twoProgramsAtOnce()
    {
        QFETCH(bool, server);
        if (SkipServer(server))
            QSKIP("PostgreSQL or Qt's driver for it is not installed");
        TEventArchive store;
        Place(store, server);
        const auto work = [&](QByteArray serial, QString* error) {
            TFakeRing ring;
            TEventArchive archive;
            Same(archive, store);
            try {
                for (int i = 0; i < 20; ++i) {
                    ring.Log(500);
                    archive.Add(0x5155, serial, ring.Read(600));
                }
            } catch (const TUserError& e) {
                *error = e.message();
            }
        };
        QString errorA, errorB;
        std::thread a(work, QByteArray("A0001"), &errorA);
        std::thread b(work, QByteArray("B0002"), &errorB);
        a.join();
        b.join();
        QVERIFY2(errorA.isEmpty(), qPrintable(errorA));
        QVERIFY2(errorB.isEmpty(), qPrintable(errorB));
        QCOMPARE(int(store.Query(0x5155, "A0001")->size()), 20 * 500);
        QCOMPARE(int(store.Query(0x5155, "B0002")->size()), 20 * 500);
    }

    // Two programs read one controller's log over and over at the same time (two laptops at one
    // site): every event is archived once, in the order it was logged.
    void twoProgramsOneController_data()
    {
        Engines([](const QString& engine, bool server) { QTest::newRow(qPrintable(engine)) << server; });
    }
    void twoProgramsOneController()
    {
        QFETCH(bool, server);
        if (SkipServer(server))
            QSKIP("PostgreSQL or Qt's driver for it is not installed");
        TEventArchive store;
        Place(store, server);
        QString errors[2];
        QSet<int> seen[2];
        const auto work = [&](int program) {
            TFakeRing ring; // the same controller: both log the same events
            TEventArchive archive;
            Same(archive, store);
            try {
                for (int i = 0; i < 12; ++i) {
                    ring.Log(700);
                    const TReadingPlan plan =
                        PlanReading(archive.Mark(0x5155, "AB123"), ring.Position, 900 + 50 * program, false,
                                    [&](int slot) { return ring.Slot(slot); });
                    archive.Add(0x5155, "AB123", ring.Read(plan.Records), plan);
                }
            } catch (const TUserError& e) {
                errors[program] = e.message();
            }
            seen[program] = ring.Seen;
        };
        std::thread a(work, 0);
        std::thread b(work, 1);
        a.join();
        b.join();
        QVERIFY2(errors[0].isEmpty(), qPrintable(errors[0]));
        QVERIFY2(errors[1].isEmpty(), qPrintable(errors[1]));
        const std::vector<int> numbers = Numbers(*store.Query(0x5155, "AB123"));
        QCOMPARE(numbers, Sorted(seen[0] + seen[1]));
    }

    // A file the archive cannot write is an error with the file's name; what it held stays.
    void unwritableDatabase_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::newRow("damaged") << "damaged";
        QTest::newRow("newer version") << "newer";
        QTest::newRow("locked by another program") << "locked";
        QTest::newRow("read-only") << "read-only";
#ifdef Q_OS_UNIX
        QTest::newRow("full disk") << "full"; // a file size limit stands for it
#endif
    }
    void unwritableDatabase()
    {
        QFETCH(QString, fault);
        const QString file = NewFile();
        TFakeRing ring;
        ring.Log(100);
        {
            TEventArchive first;
            first.FileName = file;
            first.Add(0x5155, "AB123", ring.Read(100));
        }
        ring.Log(10);
        QSqlDatabase other;
        {
            if (fault == u"damaged") {
                QFile f(file);
                QVERIFY(f.open(QIODevice::ReadWrite));
                f.seek(0);
                f.write(QByteArray(100, 'x')); // the header
            } else if (fault == u"newer" || fault == u"locked") {
                other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("other"));
                other.setDatabaseName(file);
                QVERIFY(other.open());
                QSqlQuery q(other);
                QVERIFY(q.exec(fault == u"newer" ? QStringLiteral("PRAGMA user_version = 99")
                                                 : QStringLiteral("BEGIN EXCLUSIVE")));
            } else if (fault == u"read-only") {
                QFile::setPermissions(file, QFile::ReadOwner | QFile::ReadGroup);
                // Wine run by root maps the attribute to permissions root ignores.
                if (QFile probe(file); probe.open(QIODevice::ReadWrite))
                    QSKIP("this user writes read-only files");
            }
        }
        const QByteArray before = FileBytes(file);
        TEventArchive archive;
        archive.FileName = file;
        archive.BusyTimeoutMs = 100;
        QString message;
#ifdef Q_OS_UNIX
        // Writes beyond 1 KiB of any file fail as on a full disk.
        rlimit limit{};
        QVERIFY(getrlimit(RLIMIT_FSIZE, &limit) == 0);
        const rlimit full{1024, limit.rlim_max};
        const auto handler = std::signal(SIGXFSZ, SIG_IGN);
        if (fault == u"full")
            QVERIFY(setrlimit(RLIMIT_FSIZE, &full) == 0);
#endif
        try {
            const TReadingPlan plan = Plan(archive, ring, 100, true);
            archive.Add(0x5155, "AB123", ring.Read(plan.Records), plan);
        } catch (const TUserError& e) {
            message = e.message();
        }
#ifdef Q_OS_UNIX
        setrlimit(RLIMIT_FSIZE, &limit);
        std::signal(SIGXFSZ, handler);
#endif
        QVERIFY2(message.contains(QDir::toNativeSeparators(file)), qPrintable(message));
        if (fault != u"locked")
            QCOMPARE(FileBytes(file), before);
        if (fault == u"newer")
            QVERIFY2(message.contains(QStringLiteral("99")), qPrintable(message));
        if (other.isValid()) {
            QSqlQuery(other).exec(fault == u"newer" ? QStringLiteral("PRAGMA user_version = 2")
                                                    : QStringLiteral("ROLLBACK"));
            other.close();
            other = QSqlDatabase();
            QSqlDatabase::removeDatabase(QStringLiteral("other"));
        }
        // SQLite gives its -wal and -shm files the database's permissions.
        for (const char* suffix : {"", "-wal", "-shm"})
            QFile::setPermissions(file + QLatin1String(suffix), QFile::ReadOwner | QFile::WriteOwner);
        if (fault == u"damaged")
            return;
        // Nothing archived before was lost, and the next reading of the new ones gets those that
        // could not be archived.
        archive.Close();
        QCOMPARE(int(archive.Query(0x5155, "AB123")->size()), 100);
        const TReadingPlan plan = Plan(archive, ring, 100, true);
        QCOMPARE(plan.Records, 10);
        QCOMPARE(archive.Add(0x5155, "AB123", ring.Read(plan.Records), plan), 10);
        QCOMPARE(Numbers(*archive.Query(0x5155, "AB123")), Sorted(ring.Seen));
    }

#ifdef Q_OS_UNIX
    // An archive in a folder that cannot be written is read all the same; a write says which
    // folder. A folder in the file's place is said as such, to a reader and to a writer.
    void folderFaults()
    {
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("locked"));
        QVERIFY(QDir().mkpath(folder));
        const QString file = QDir(folder).filePath(QStringLiteral("events.sqlite"));
        TFakeRing ring;
        ring.Log(50);
        {
            TEventArchive archive;
            archive.FileName = file;
            archive.Add(0x5155, "AB123", ring.Read(50));
        }
        QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
        const auto restore = qScopeGuard(
            [&] { QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner); });
        const QStringList entries = QDir(folder).entryList(QDir::Files);
        TEventArchive archive;
        archive.FileName = file;
        QCOMPARE(int(archive.Controllers().size()), 1);
        QCOMPARE(int(archive.Query(0x5155, "AB123")->size()), 50);
        QVERIFY(archive.Mark(0x5155, "AB123"));
        ring.Log(5);
        QString message;
        try {
            archive.Add(0x5155, "AB123", ring.Read(55));
        } catch (const TUserError& e) {
            message = e.message();
        }
        QVERIFY2(message.contains(QDir::toNativeSeparators(folder) + QStringLiteral(" нельзя")),
                 qPrintable(message));
        QCOMPARE(QDir(folder).entryList(QDir::Files), entries);

        const QString inPlace = dir.filePath(QStringLiteral("events.sqlite"));
        QVERIFY(QDir().mkpath(inPlace));
        TEventArchive folderArchive;
        folderArchive.FileName = inPlace;
        for (const auto& call :
             std::vector<std::function<void()>>{[&] { folderArchive.Query(0x5155, "AB123"); },
                                                [&] { folderArchive.Add(0x5155, "AB123", ring.Read(5)); }}) {
            message.clear();
            try {
                call();
            } catch (const TUserError& e) {
                message = e.message();
            }
            QVERIFY2(message.contains(QDir::toNativeSeparators(inPlace)) &&
                         message.contains(QStringLiteral("папка")),
                     qPrintable(message));
        }
    }
#endif

    // An archive of the first version (whose readings could keep an event twice) is read as it is;
    // the first write makes it the present version: each event once, where it first was.
    void olderVersionUpgraded()
    {
        const QString file = NewFile();
        TFakeRing ring;
        ring.Log(20);
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("v1"));
            db.setDatabaseName(file);
            QVERIFY(db.open());
            QSqlQuery q(db);
            for (
                const char* statement :
                {"CREATE TABLE controllers(id INTEGER PRIMARY KEY, device_type INTEGER NOT NULL, serial BLOB "
                 "NOT NULL, last_read TEXT, UNIQUE(device_type, serial))",
                 "CREATE TABLE events(controller INTEGER NOT NULL REFERENCES controllers(id), seq INTEGER "
                 "NOT "
                 "NULL, slot INTEGER NOT NULL, record BLOB NOT NULL, stamp INTEGER NOT NULL, PRIMARY "
                 "KEY(controller, seq)) WITHOUT ROWID",
                 "CREATE TABLE ring(controller INTEGER NOT NULL REFERENCES controllers(id), slot INTEGER NOT "
                 "NULL, seq INTEGER NOT NULL, record BLOB NOT NULL, PRIMARY KEY(controller, slot)) WITHOUT "
                 "ROWID",
                 "INSERT INTO controllers(id, device_type, serial, last_read) VALUES(1, 20821, "
                 "X'4142313233', "
                 "'2026-12-01 10:00:00')",
                 "PRAGMA user_version = 1"})
                QVERIFY2(q.exec(QLatin1String(statement)), qPrintable(q.lastError().text()));
            QVERIFY(q.prepare(QStringLiteral("INSERT INTO events VALUES(1, ?, ?, ?, 0)")));
            // Events 0..19, and events 10..19 once more a ring later.
            for (const TRingRecord& r : ring.Read(20))
                for (const qint64 seq : {qint64(r.Slot), qint64(r.Slot) + EventLogCapacity}) {
                    if (seq >= EventLogCapacity && r.Slot < 10)
                        continue;
                    q.addBindValue(seq);
                    q.addBindValue(r.Slot);
                    q.addBindValue(r.Bytes);
                    QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
                }
            q.finish();
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("v1"));
        const QByteArray before = FileBytes(file);
        TEventArchive archive;
        archive.FileName = file;
        QCOMPARE(int(archive.Query(0x5155, "AB123")->size()), 30);
        QCOMPARE(FileBytes(file), before);
        ring.Log(5);
        const TReadingPlan plan = Plan(archive, ring, 100, true);
        QCOMPARE(plan.Records, 5);
        QCOMPARE(archive.Add(0x5155, "AB123", ring.Read(plan.Records), plan), 5);
        QCOMPARE(Numbers(*archive.Query(0x5155, "AB123")), Sorted(ring.Seen));
        archive.Close();
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("v2"));
        db.setDatabaseName(file);
        QVERIFY(db.open());
        QSqlQuery q(db);
        QVERIFY(q.exec(QStringLiteral("PRAGMA user_version")) && q.next());
        QCOMPARE(q.value(0).toInt(), 2);
        q.finish();
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("v2"));
    }

    // A record never written (all bytes FF) is no event.
    void blankSlotsAreNoEvents_data()
    {
        Engines([](const QString& engine, bool server) { QTest::newRow(qPrintable(engine)) << server; });
    }
    void blankSlotsAreNoEvents()
    {
        QFETCH(bool, server);
        if (SkipServer(server))
            QSKIP("PostgreSQL or Qt's driver for it is not installed");
        TEventArchive archive;
        Place(archive, server);
        std::vector<TRingRecord> records = {{5, QByteArray(16, char(0xFF))}, {6, TFakeRing::Record(1)}};
        QCOMPARE(archive.Add(0x5155, "AB123", records), 1);
        QCOMPARE(archive.Query(0x5155, "AB123")->front().Slot, 6);
    }
};

// As root every file is writable: the read-only case needs an ordinary user.
int main(int argc, char* argv[])
{
#ifdef Q_OS_UNIX
    constexpr uid_t NobodyId = 65534;
    if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setresgid(NobodyId, NobodyId, NobodyId) != 0 ||
                           setresuid(NobodyId, NobodyId, NobodyId) != 0)) {
        std::perror("tst_eventarchive: cannot become an unprivileged user");
        return EXIT_FAILURE;
    }
    if (const QByteArray tmp = qgetenv("TMPDIR"); !tmp.isEmpty() && access(tmp.constData(), W_OK | X_OK) != 0)
        qunsetenv("TMPDIR");
#endif
    QCoreApplication app(argc, argv);
    TestEventArchive test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_eventarchive.moc"
