#include "common/UserError.h"
#include "link/MemoryMap.h"
#include "simulator/SimulatorEventsUnit.h"
#include "store/EventArchiveUnit.h"

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <cstdio>
#include <thread>
#ifdef Q_OS_UNIX
#include <grp.h>
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace {

// A controller's ring as the tests write it: every event is numbered in the order it was logged,
// and its record carries the number and a time stamp one minute after the one before.
class TFakeRing
{
public:
    TFakeRing() : Slots(size_t(EventLogCapacity), QByteArray(EventRecordSize, char(0xFF))) {}

    void Log(int count)
    {
        for (int i = 0; i < count; ++i) {
            Slots[size_t(Position)] = Record(Next++);
            Position = (Position + 1) % EventLogCapacity;
        }
    }
    // The newest count records, oldest first, blank slots included, as a reading gets them.
    std::vector<TRingRecord> Read(int count)
    {
        std::vector<TRingRecord> records;
        for (int i = count; i > 0; --i) {
            const int slot = (Position - i + EventLogCapacity) % EventLogCapacity;
            records.push_back({slot, Slots[size_t(slot)]});
            if (Slots[size_t(slot)] != QByteArray(EventRecordSize, char(0xFF)))
                Seen.insert(Number(Slots[size_t(slot)]));
        }
        LastRead = Position;
        return records;
    }
    std::vector<TRingRecord> ReadNew()
    {
        return Read((Position - LastRead + EventLogCapacity) % EventLogCapacity);
    }

    static QByteArray Record(int number)
    {
        QByteArray r(EventRecordSize, '\0');
        for (int b = 0; b < 3; ++b)
            r[b] = char((number >> (8 * b)) & 0xFF);
        r[3] = char(1 + number % 60); // an event code
        // 2026-12-01 00:00 plus number minutes, packed as the controller does.
        const uint32_t packed =
            PackEventStamp(QDateTime(QDate(2026, 12, 1), QTime(0, 0), Qt::UTC).addSecs(60LL * number));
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
    std::vector<QByteArray> Slots;
    int Next = 0;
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
    QString NewFile()
    {
        static int n = 0;
        return Dir.filePath(QStringLiteral("events-%1.sqlite").arg(++n));
    }

private slots:
    // Each script logs events and reads the ring; the archive must then hold every event some
    // reading got, once, in the order logged. "L n" logs n events, "R n" reads the newest n,
    // "N" reads what came since the last reading, "P n" sets the log position.
    void readingsKeepTheLoggedOrder_data()
    {
        QTest::addColumn<QString>("script");
        QTest::newRow("100, 7 new, an overlapping 100") << "L 100, R 100, L 7, N, R 100";
        QTest::newRow("the same log read twice") << "L 50, R 50, R 50";
        QTest::newRow("older events read later") << "L 100, R 10, R 100";
        QTest::newRow("a reading across the ring's end") << "L 16300, R 16300, L 200, R 300";
        QTest::newRow("every slot overwritten since") << "L 16384, R 16384, L 16384, R 16384";
        QTest::newRow("more than a ring between readings") << "L 100, R 100, L 20000, R 100";
        QTest::newRow("a part of the ring never written") << "L 30, R 500, L 30, R 500";
        QTest::newRow("the log's position went back") << "L 100, R 100, P 50, L 10, R 60, R 100";
    }
    void readingsKeepTheLoggedOrder()
    {
        QFETCH(QString, script);
        TFakeRing ring;
        TEventArchive archive;
        archive.FileName = NewFile();
        for (const QString& step : script.split(QStringLiteral(", "))) {
            const QStringList parts = step.split(u' ');
            if (parts[0] == u"L")
                ring.Log(parts[1].toInt());
            else if (parts[0] == u"P")
                ring.Position = parts[1].toInt();
            else
                archive.Add(0x5155, "AB123", parts[0] == u"N" ? ring.ReadNew() : ring.Read(parts[1].toInt()));
        }
        const auto events = archive.Query(0x5155, "AB123");
        QVERIFY(events);
        QCOMPARE(Numbers(*events), Sorted(ring.Seen));
        for (const TArchivedEvent& e : *events)
            QCOMPARE(int(e.Sequence % EventLogCapacity), e.Slot);
    }

    // The counts that Add returns, controllers kept apart, and the days of a query inclusive.
    void addAndQuery()
    {
        TFakeRing ring;
        TEventArchive archive;
        archive.FileName = NewFile();
        QVERIFY(!archive.Query(0x5155, "AB123")); // no file yet
        QVERIFY(archive.Controllers().empty());
        QVERIFY(!QFile::exists(archive.FileName)); // asking made none
        ring.Log(3 * 24 * 60);                     // three days, one event a minute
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
        // By serial alone: the device type read last.
        QCOMPARE(int(archive.QueryBySerial("AB123")->size()), 10);
    }

    // Two programs archive into one file at the same time: each waits for the other's
    // transaction, and nothing is lost.
    void twoProgramsAtOnce()
    {
        const QString file = NewFile();
        const auto work = [&](QByteArray serial, QString* error) {
            TFakeRing ring;
            TEventArchive archive;
            archive.FileName = file;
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
        TEventArchive archive;
        archive.FileName = file;
        QCOMPARE(int(archive.Query(0x5155, "A0001")->size()), 20 * 500);
        QCOMPARE(int(archive.Query(0x5155, "B0002")->size()), 20 * 500);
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
            archive.Add(0x5155, "AB123", ring.Read(110));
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
            QSqlQuery(other).exec(fault == u"newer" ? QStringLiteral("PRAGMA user_version = 1")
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
        // Nothing archived before was lost, and the next reading archives again.
        archive.Close();
        QCOMPARE(int(archive.Query(0x5155, "AB123")->size()), 100);
        QCOMPARE(archive.Add(0x5155, "AB123", ring.Read(110)), 10);
    }

    // A record never written (all bytes FF) is no event.
    void blankSlotsAreNoEvents()
    {
        TEventArchive archive;
        archive.FileName = NewFile();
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
