#include "PostgresGuard.h"
#include "common/UserError.h"
#include "store/BackupStoreUnit.h"
#include "store/CompanyStoreUnit.h"
#include "store/ControllerImageUnit.h"
#include "store/EventArchiveUnit.h"
#include "store/ServerBackupsUnit.h"
#include "store/ServerImagesUnit.h"
#include "store/StoreDatabaseUnit.h"
#include "store/StoreOutboxUnit.h"
#include "store/StorePushUnit.h"
#include "store/StoreSchemaUnit.h"
#include "store/StoreUrlUnit.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <thread>

namespace {

const QString TechnicianPassword = QStringLiteral("tech-secret");

QString Caught(const std::function<void()>& f)
{
    try {
        f();
    } catch (const TUserError& e) {
        return e.message();
    }
    return {};
}

// The technicians' rights as the README grants them (its SQL block with the GRANTs): they add and
// read, and delete nothing.
QStringList TechnicianGrants()
{
    QFile readme(QStringLiteral(QXR_SOURCE_DIR "/README.md"));
    if (!readme.open(QIODevice::ReadOnly))
        return {};
    const QString text = QString::fromUtf8(readme.readAll());
    QStringList statements;
    qsizetype at = 0;
    while ((at = text.indexOf(QLatin1String("```sql\n"), at)) >= 0) {
        const qsizetype end = text.indexOf(QLatin1String("```"), at + 7);
        const QString block = text.mid(at + 7, end - at - 7);
        if (block.contains(QLatin1String("GRANT")))
            for (const QString& statement : block.split(u';', Qt::SkipEmptyParts))
                if (!statement.trimmed().isEmpty())
                    statements.append(statement.trimmed());
        at = end + 3;
    }
    return statements;
}

QByteArray Project(int n)
{
    return QStringLiteral("[Miscelaneous]\r\nBackup=%1\r\n").arg(n).toLatin1();
}

} // namespace

class TestStoreServer : public QObject
{
    Q_OBJECT

    std::unique_ptr<TPostgresGuard> Server;
    QTemporaryDir Dir;
    QString PassFile;

    // A database of its own for a test, its tables made by the owner.
    TStoreUrl FreshDatabase() { return TStoreUrl::Parse(Server->NewDatabase()); }
    static void Prepare(TStoreDatabase& db)
    {
        db.Schema = &TStoreSchema::Server();
        db.Open();
    }
    void WritePassFile(const QString& lines)
    {
        QFile f(PassFile);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(lines.toUtf8());
        f.close();
        QFile::setPermissions(PassFile, QFile::ReadOwner | QFile::WriteOwner);
    }
    // A login of the technicians' role.
    TStoreUrl Technician(const TStoreUrl& owner, const QString& name)
    {
        // The role is the cluster's, there from an earlier test; the grants fail before the tables are made.
        QString ignored;
        Server->Exec(QStringLiteral("CREATE ROLE qxr_technician NOLOGIN"), owner.Database, &ignored);
        for (const QString& statement : TechnicianGrants())
            Server->Exec(statement, owner.Database, &ignored);
        Server->Exec(QStringLiteral("CREATE ROLE %1 LOGIN PASSWORD '%2' IN ROLE qxr_technician")
                         .arg(name, TechnicianPassword),
                     owner.Database, &ignored);
        TStoreUrl url = owner;
        url.User = name;
        return url;
    }

private slots:
    void initTestCase()
    {
        if (!TPostgresGuard::Available())
            QSKIP("PostgreSQL 15 (Debian's postgresql) or Qt's driver (libqt6sql6-psql) is not installed");
        Server = std::make_unique<TPostgresGuard>();
        QVERIFY2(Server->Failure.isEmpty(), qPrintable(Server->Failure));
        // The passwords come from a password file of the test's own, never the user's ~/.pgpass.
        PassFile = Dir.filePath(QStringLiteral("pgpass"));
        WritePassFile(QStringLiteral("127.0.0.1:*:*:%1:%2\n127.0.0.1:*:*:*:%3\n")
                          .arg(QLatin1String(TPostgresGuard::Owner),
                               QLatin1String(TPostgresGuard::OwnerPassword), TechnicianPassword));
        qputenv("PGPASSFILE", QFile::encodeName(PassFile));
        qunsetenv("PGPASSWORD");
    }
    void cleanupTestCase() { Server.reset(); }

    void urls_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown"); // empty: refused
        QTest::addColumn<QString>("options");
        QTest::newRow("plain") << "postgresql://ivan@db.example.com:5433/qxr"
                               << "postgresql://ivan@db.example.com:5433/qxr"
                               << "";
        QTest::newRow("default port, TLS") << "postgres://ivan@db.example.com/qxr?sslmode=verify-full"
                                           << "postgresql://ivan@db.example.com:5432/qxr?sslmode=verify-full"
                                           << "sslmode='verify-full'";
        QTest::newRow("a path with a quote") << "postgresql://ivan@h/qxr?sslrootcert=/etc/o'neil/ca.crt"
                                             << "postgresql://ivan@h:5432/qxr?sslrootcert=/etc/o'neil/ca.crt"
                                             << "sslrootcert='/etc/o\\'neil/ca.crt'";
        QTest::newRow("no database") << "postgresql://ivan@h:5432/"
                                     << ""
                                     << "";
        QTest::newRow("another scheme") << "mysql://ivan@h/qxr"
                                        << ""
                                        << "";
        QTest::newRow("unknown setting") << "postgresql://ivan@h/qxr?host=/tmp"
                                         << ""
                                         << "";
        QTest::newRow("bad sslmode") << "postgresql://ivan@h/qxr?sslmode=maybe"
                                     << ""
                                     << "";
        QTest::newRow("a ; in a value") << "postgresql://ivan@h/qxr?sslcert=a;b"
                                        << ""
                                        << "";
        QTest::newRow("garbage") << "не адрес"
                                 << ""
                                 << "";
    }
    void urls()
    {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        QFETCH(QString, options);
        std::optional<TStoreUrl> url;
        const QString error = Caught([&] { url = TStoreUrl::Parse(text); });
        if (shown.isEmpty()) {
            QVERIFY(!url);
            QVERIFY(!error.isEmpty());
            return;
        }
        QVERIFY2(url, qPrintable(error));
        QCOMPARE(url->Text(), shown);
        QCOMPARE(TStoreUrl::Parse(url->Text()), *url);
        if (!options.isEmpty())
            QVERIFY2(url->ConnectOptions().contains(options), qPrintable(url->ConnectOptions()));
        QVERIFY(url->ConnectOptions().contains(QLatin1String("connect_timeout=")));
    }

    // A password in the URL is refused, and the message does not show it.
    void passwordNeverInTheUrl_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("user:password@") << "postgresql://ivan:S3cret-pw@db.example.com/qxr";
        QTest::newRow("password= setting") << "postgresql://ivan@db.example.com/qxr?password=S3cret-pw";
        QTest::newRow("not even a URL") << "postgresql://ivan:S3cret-pw@db example.com/qxr";
    }
    void passwordNeverInTheUrl()
    {
        QFETCH(QString, text);
        const QString error = Caught([&] { TStoreUrl::Parse(text); });
        QVERIFY(!error.isEmpty());
        QVERIFY2(!error.contains(QLatin1String("S3cret")), qPrintable(error));
        QVERIFY2(error.contains(QLatin1String("db")), qPrintable(error));
    }

    // A server that refuses the login or cannot be reached: the message names the server, says where
    // the password comes from when that was the fault, and never holds a password.
    void connectionFailures_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::newRow("wrong password") << "password";
        QTest::newRow("no password anywhere") << "none";
        QTest::newRow("nothing listens") << "port";
        QTest::newRow("unknown host") << "host";
    }
    void connectionFailures()
    {
        QFETCH(QString, fault);
        TStoreUrl url = TStoreUrl::Parse(Server->Url());
        if (fault == u"password")
            qputenv("PGPASSWORD", "Wr0ng-pw");
        if (fault == u"none")
            qputenv("PGPASSFILE", QFile::encodeName(Dir.filePath(QStringLiteral("missing"))));
        if (fault == u"port")
            url.Port = TPostgresGuard::FreePort();
        if (fault == u"host")
            url.Host = QStringLiteral("no-such-host.invalid");
        TStoreDatabase db(url);
        QElapsedTimer clock;
        clock.start();
        const QString error = Caught([&] { db.Open(); });
        qunsetenv("PGPASSWORD");
        qputenv("PGPASSFILE", QFile::encodeName(PassFile));
        QVERIFY(!error.isEmpty());
        QVERIFY(!db.IsOpen());
        QVERIFY2(error.contains(url.Host), qPrintable(error));
        QVERIFY2(!error.contains(QLatin1String("Wr0ng")) &&
                     !error.contains(QLatin1String(TPostgresGuard::OwnerPassword)),
                 qPrintable(error));
        if (fault == u"password" || fault == u"none")
            QVERIFY2(error.contains(QLatin1String("PGPASSWORD")), qPrintable(error));
        else
            QVERIFY2(!error.contains(QLatin1String("PGPASSWORD")), qPrintable(error));
        // The time-out's bound, not the operating system's minutes.
        QVERIFY(clock.elapsed() < 60000);
        // The password file is read, and the next attempt connects.
        if (fault == u"password" || fault == u"none") {
            const QString again = Caught([&] { db.Open(); });
            QVERIFY2(again.isEmpty(), qPrintable(again));
        }
    }

    // The schema on both engines: made once, also by two programs at once; a newer one left alone; a
    // file of something else refused.
    void schema_data()
    {
        QTest::addColumn<bool>("server");
        QTest::newRow("SQLite") << false;
        QTest::newRow("PostgreSQL") << true;
    }
    void schema()
    {
        QFETCH(bool, server);
        const QString file = Dir.filePath(QStringLiteral("schema-%1.sqlite").arg(QTest::currentDataTag()));
        const TStoreUrl url = server ? FreshDatabase() : TStoreUrl();
        const TStoreSchema& schema = server ? TStoreSchema::Server() : TStoreSchema::LocalArchive();
        const auto open = [&] {
            auto db = server ? std::make_unique<TStoreDatabase>(url) : std::make_unique<TStoreDatabase>(file);
            db->Schema = &schema;
            return db;
        };
        {
            auto db = open();
            QCOMPARE(db->Open(false), 0); // a read makes nothing
            QCOMPARE(schema.Read(*db), 0);
        }
        // Two programs find the database empty at once.
        QString errors[2];
        std::thread a([&] { errors[0] = Caught([&] { open()->Open(); }); });
        std::thread b([&] { errors[1] = Caught([&] { open()->Open(); }); });
        a.join();
        b.join();
        QVERIFY2(errors[0].isEmpty(), qPrintable(errors[0]));
        QVERIFY2(errors[1].isEmpty(), qPrintable(errors[1]));
        auto db = open();
        QCOMPARE(db->Open(), schema.Version());
        QSqlQuery q = db->Prepare("INSERT INTO controllers(device_type, serial) VALUES(1, ?)");
        q.addBindValue(QByteArray("AB123"));
        db->Exec(q);
        q.finish();
        // A newer program's tables: left as they are.
        if (server)
            db->Exec("UPDATE qxr_schema SET version = 99");
        else
            db->Exec("PRAGMA user_version = 99");
        db->Close();
        const QString error = Caught([&] { db->Open(); });
        QVERIFY2(error.contains(QLatin1String("99")), qPrintable(error));
        QVERIFY2(error.contains(db->Where()), qPrintable(error));
        if (server)
            QCOMPARE(Server->Value(QStringLiteral("SELECT count(*) FROM controllers"), url.Database),
                     QStringLiteral("1"));
        if (!server) {
            QFile foreign(Dir.filePath(QStringLiteral("foreign.sqlite")));
            QVERIFY(foreign.open(QIODevice::WriteOnly));
            foreign.close();
            {
                TStoreDatabase other(foreign.fileName());
                other.Exec("CREATE TABLE notes(text TEXT)");
            }
            TStoreDatabase other(foreign.fileName());
            other.Schema = &schema;
            QVERIFY(!Caught([&] { other.Open(); }).isEmpty());
        }
    }

    // A technician's role may use the tables but not make them: the message names the owner.
    void onlyTheOwnerMakesTheTables()
    {
        const TStoreUrl url = FreshDatabase();
        Server->Exec(QStringLiteral("REVOKE CREATE ON SCHEMA public FROM PUBLIC"), url.Database);
        TStoreDatabase db(Technician(url, QStringLiteral("maker")));
        db.Schema = &TStoreSchema::Server();
        const QString error = Caught([&] { db.Open(); });
        QVERIFY2(error.contains(QLatin1String(TPostgresGuard::Owner)), qPrintable(error));
        QCOMPARE(Server->Value(QStringLiteral("SELECT to_regclass('backups') IS NULL"), url.Database),
                 QStringLiteral("true"));
    }

    // Backups as rows: the identical newest not repeated, a job's uid once, the newest 20 kept by the
    // server, who made each one as the server says.
    void backups()
    {
        TStoreDatabase db(FreshDatabase());
        Prepare(db);
        TServerBackups backups(db);
        const QDateTime start(QDate(2026, 12, 1), QTime(10, 0), Qt::UTC);
        const auto first = backups.Add(QStringLiteral("QXR5148-M95"), QStringLiteral("12345"), Project(0),
                                       start, QStringLiteral("laptop-1"));
        QVERIFY(first);
        QCOMPARE(first->MadeBy, QLatin1String(TPostgresGuard::Owner));
        QVERIFY(first->Added);
        const auto same = backups.Add(QStringLiteral("QXR5148-M95"), QStringLiteral("12345"), Project(0),
                                      start.addSecs(60), QStringLiteral("laptop-2"));
        QCOMPARE(same->Id, first->Id);
        QVERIFY(!same->Added);
        QCOMPARE(same->Host, QStringLiteral("laptop-1"));
        for (int i = 1; i <= 25; ++i)
            backups.Add(QStringLiteral("QXR5148-M95"), QStringLiteral("12345"), Project(i),
                        start.addSecs(60 * i), QStringLiteral("laptop-1"), QStringLiteral("job-%1").arg(i));
        // The push of job 3 again.
        QVERIFY(!backups.Add(QStringLiteral("QXR5148-M95"), QStringLiteral("12345"), Project(99),
                             start.addSecs(180), QStringLiteral("laptop-1"), QStringLiteral("job-3")));
        backups.Add(QStringLiteral("QXR5148-M95"), QStringLiteral("67890"), Project(0), start,
                    QStringLiteral("laptop-3"));
        const QList<TServerBackup> list =
            backups.List(QStringLiteral("QXR5148-M95"), QStringLiteral("12345"));
        QCOMPARE(list.size(), 20);
        // A copy of one that is there (no longer the newest) is not added again.
        QVERIFY(!backups
                     .Add(QStringLiteral("QXR5148-M95"), QStringLiteral("12345"), Project(10),
                          start.addSecs(600), QStringLiteral("laptop-1"))
                     ->Added);
        QCOMPARE(backups.List(QStringLiteral("12345")).size(), 20);
        QCOMPARE(list.front().Time, start.addSecs(60 * 25));
        QCOMPARE(list.back().Time, start.addSecs(60 * 6));
        QCOMPARE(*backups.Text(list.front().Id), Project(25));
        QCOMPARE(backups.List().size(), 21);
        QCOMPARE(backups.List(QStringLiteral("67890")).front().Host, QStringLiteral("laptop-3"));
        // Who made it is the server's word, whatever a program writes.
        db.Exec("INSERT INTO backups(device_type, serial, made_at, made_by, host, project) "
                "VALUES('X', '1', '2026', 'someone else', 'h', '')");
        QCOMPARE(backups.List(QStringLiteral("1")).front().MadeBy, QLatin1String(TPostgresGuard::Owner));
    }

    // The backups' rules on both engines, one table: the user's folder and the company's server.
    // Newest first, across controllers or for one serial; a copy that the newest already holds is
    // not kept again, one that an older copy holds is; the last 20 of a controller stay, another
    // controller's not counted.
    void backupRules_data()
    {
        QTest::addColumn<bool>("server");
        QTest::newRow("folder") << false;
        QTest::newRow("PostgreSQL") << true;
    }
    void backupRules()
    {
        QFETCH(bool, server);
        QTemporaryDir folder;
        TBackupStore local;
        local.Folder = folder.path();
        std::unique_ptr<TStoreDatabase> db;
        if (server) {
            db = std::make_unique<TStoreDatabase>(FreshDatabase());
            Prepare(*db);
        }
        const QDateTime start(QDate(2026, 3, 1), QTime(10, 0), Qt::UTC);
        const auto add = [&](const char* type, const char* serial, int project, int second) {
            if (server)
                TServerBackups(*db).Add(QLatin1String(type), QLatin1String(serial), Project(project),
                                        start.addSecs(second), QStringLiteral("laptop"));
            else
                local.Add(QLatin1String(type), QLatin1String(serial), Project(project),
                          start.addSecs(second));
        };
        // Time, type and serial of each, newest first.
        const auto list = [&](const std::optional<QString>& serial) {
            QStringList seen;
            if (server)
                for (const TServerBackup& b : TServerBackups(*db).List(serial))
                    seen << QStringLiteral("%1 %2 %3")
                                .arg(b.Time.toString(Qt::ISODate), b.DeviceType, b.Serial);
            else
                for (const TBackupEntry& b : local.List(serial))
                    seen << QStringLiteral("%1 %2 %3")
                                .arg(b.Time.toString(Qt::ISODate), b.DeviceType, b.Serial);
            return seen;
        };
        add("QXR5148-M95", "12345", 1, 0);
        add("QXR5148-1", "67890", 2, 5);
        add("QXR5148-M95", "12345", 3, 10);
        add("QXR5148-M95", "12345", 3, 20); // what the newest holds
        add("QXR5148-M95", "12345", 1, 30); // what an older one holds
        QCOMPARE(
            list(std::nullopt),
            QStringList({"2026-03-01T10:00:30Z QXR5148-M95 12345", "2026-03-01T10:00:10Z QXR5148-M95 12345",
                         "2026-03-01T10:00:05Z QXR5148-1 67890", "2026-03-01T10:00:00Z QXR5148-M95 12345"}));
        QCOMPARE(list(QStringLiteral("67890")).size(), 1);
        for (int i = 1; i <= TBackupStore::KeptPerController + 2; ++i)
            add("QXR5148-1", "2", 100 + i, 100 + i);
        const QStringList kept = list(QStringLiteral("2"));
        QCOMPARE(kept.size(), TBackupStore::KeptPerController);
        QVERIFY2(kept.constFirst().startsWith(QStringLiteral("2026-03-01T10:02:02Z")),
                 qPrintable(kept.constFirst()));
        QVERIFY2(kept.constLast().startsWith(QStringLiteral("2026-03-01T10:01:43Z")),
                 qPrintable(kept.constLast()));
        QCOMPARE(list(QStringLiteral("12345")).size(), 3);
    }

    // Two programs back up one controller at the same moment, over and over: no backup is lost, none
    // doubled, and what is kept is the newest 20 of all.
    void backupsOfTwoProgramsAtOnce()
    {
        const TStoreUrl url = FreshDatabase();
        {
            TStoreDatabase db(url);
            Prepare(db);
        }
        const QDateTime start(QDate(2026, 12, 1), QTime(10, 0), Qt::UTC);
        QString errors[2];
        const auto work = [&](int program) {
            errors[program] = Caught([&] {
                TStoreDatabase db(url);
                Prepare(db);
                TServerBackups backups(db);
                for (int i = 0; i < 15; ++i)
                    backups.Add(QStringLiteral("T"), QStringLiteral("S"), Project(program * 100 + i),
                                start.addSecs(2 * i + program), QStringLiteral("laptop-%1").arg(program));
            });
        };
        std::thread a(work, 0);
        std::thread b(work, 1);
        a.join();
        b.join();
        QVERIFY2(errors[0].isEmpty(), qPrintable(errors[0]));
        QVERIFY2(errors[1].isEmpty(), qPrintable(errors[1]));
        TStoreDatabase db(url);
        Prepare(db);
        const QList<TServerBackup> list = TServerBackups(db).List(QStringLiteral("T"), QStringLiteral("S"));
        QCOMPARE(list.size(), 20);
        // The 30 made at 0..29 s: the newest 20 are those from 10 s on.
        for (int i = 0; i < 20; ++i)
            QCOMPARE(list[i].Time, start.addSecs(29 - i));
    }

    // The technicians' role: it adds and reads backups and images, the server still keeps only the
    // newest 20, and it deletes nothing.
    void roleWithoutDeleteRights()
    {
        QVERIFY(TechnicianGrants().size() >= 2);
        const TStoreUrl owner = FreshDatabase();
        {
            TStoreDatabase db(owner);
            Prepare(db);
        }
        TStoreDatabase db(Technician(owner, QStringLiteral("ivan")));
        Prepare(db);
        TServerBackups backups(db);
        const QDateTime start(QDate(2026, 12, 1), QTime(10, 0), Qt::UTC);
        for (int i = 0; i < 22; ++i)
            QVERIFY(backups.Add(QStringLiteral("T"), QStringLiteral("S"), Project(i), start.addSecs(i),
                                QStringLiteral("laptop"), QStringLiteral("u-%1").arg(i)));
        const QList<TServerBackup> list = backups.List(QStringLiteral("S"));
        QCOMPARE(list.size(), 20);
        QCOMPARE(list.front().MadeBy, QStringLiteral("ivan"));
        QVERIFY(TServerImages(db).Put(1, "S", "image", start, QStringLiteral("laptop")));
        QVERIFY(TServerImages(db).Put(1, "S", "image 2", start.addSecs(1), QStringLiteral("laptop")));
        QCOMPARE(TServerImages(db).Get(1, "S")->File, QByteArray("image 2"));
        // And archives: the controller's row is updated, its events only added.
        TEventArchive archive;
        archive.Server = db.Server();
        QCOMPARE(archive.Add(0x5155, "S", {{0, QByteArray(16, 'a')}, {1, QByteArray(16, 'b')}}), 2);
        QCOMPARE(archive.Add(0x5155, "S", {{1, QByteArray(16, 'b')}, {2, QByteArray(16, 'c')}}), 1);
        QCOMPARE(int(archive.Query(0x5155, "S")->size()), 3);
        for (const char* statement : {"DELETE FROM backups", "DELETE FROM events", "DELETE FROM images",
                                      "UPDATE backups SET project = ''", "DROP TABLE backups"}) {
            const QString error = Caught([&] { db.Exec(statement); });
            QVERIFY2(!error.isEmpty(), statement);
        }
        QCOMPARE(Server->Value(QStringLiteral("SELECT count(*) FROM backups"), owner.Database),
                 QStringLiteral("20"));
    }

    // An image pushed late from a laptop that was offline leaves the newer one alone.
    void images()
    {
        TStoreDatabase db(FreshDatabase());
        Prepare(db);
        TServerImages images(db);
        const QDateTime t(QDate(2026, 12, 1), QTime(10, 0), Qt::UTC);
        QVERIFY(!images.Get(0x5155, "AB123"));
        QVERIFY(images.Put(0x5155, "AB123", "new", t, QStringLiteral("a")));
        QVERIFY(!images.Put(0x5155, "AB123", "old", t.addSecs(-60), QStringLiteral("b")));
        QVERIFY(images.Put(0x554D, "AB123", "other type", t, QStringLiteral("b")));
        QCOMPARE(images.Get(0x5155, "AB123")->File, QByteArray("new"));
        QCOMPARE(images.Get(0x5155, "AB123")->Saved, t);
        QCOMPARE(images.Get(0x554D, "AB123")->File, QByteArray("other type"));
    }

    // The outbox keeps what waits in order, the owner's only, one image per controller; its items
    // read back as they were written.
    void outbox()
    {
        TStoreOutbox outbox;
        outbox.FileName = Dir.filePath(QStringLiteral("outbox.sqlite"));
        QCOMPARE(outbox.Waiting().Total(), 0);
        QVERIFY(!QFile::exists(outbox.FileName)); // asking made none
        TControllerImageData image;
        image.DeviceType = 0x5155;
        image.Serial = "AB123";
        TReadingItem reading{0x5155,
                             "AB123",
                             {{16383, QByteArray(16, 'a')}, {0, QByteArray(16, 'b')}},
                             TRingRecord{16382, QByteArray(16, 'c')},
                             true};
        outbox.Add(TOutboxKind::Reading, EncodeReadingItem(reading));
        outbox.Add(TOutboxKind::Image, EncodeControllerImage(image));
        outbox.Add(TOutboxKind::Backup,
                   EncodeBackupItem({QStringLiteral("QXR5148-M95"), QStringLiteral("1"), "text"}));
        image.LogPosition = 5;
        outbox.Add(TOutboxKind::Image, EncodeControllerImage(image)); // replaces the waiting one
        const TOutboxCounts counts = outbox.Waiting();
        QCOMPARE(counts.Readings, 1);
        QCOMPARE(counts.Backups, 1);
        QCOMPARE(counts.Images, 1);
        QVERIFY(!(QFileInfo(outbox.FileName).permissions() & (QFile::ReadGroup | QFile::ReadOther)));

        TStoreOutbox again; // another program, or the next start
        again.FileName = outbox.FileName;
        const std::vector<TOutboxItem> items = again.Items(10);
        QCOMPARE(int(items.size()), 3);
        QCOMPARE(items[0].Kind, TOutboxKind::Reading);
        QCOMPARE(items[1].Kind, TOutboxKind::Backup);
        QCOMPARE(items[2].Kind, TOutboxKind::Image);
        QCOMPARE(DecodeControllerImage(items[2].Payload)->LogPosition, std::optional<uint16_t>(5));
        const std::optional<TReadingItem> back = DecodeReadingItem(items[0].Payload);
        QVERIFY(back);
        QCOMPARE(int(back->Records.size()), 2);
        QCOMPARE(back->Records[0].Slot, 16383);
        QCOMPARE(back->Records[1].Bytes, QByteArray(16, 'b'));
        QVERIFY(back->Breaks);
        QCOMPARE(back->Anchor->Slot, 16382);
        QCOMPARE(back->Anchor->Bytes, QByteArray(16, 'c'));
        QCOMPARE(items[0].Host, TStoreOutbox::HostName());
        QVERIFY(items[0].Uid != items[1].Uid);
        // Damaged or cut short: refused, never read past the end.
        const QByteArray payload = items[0].Payload;
        for (qsizetype n = 0; n < payload.size(); ++n)
            QVERIFY(!DecodeReadingItem(payload.left(n)));
        QVERIFY(!DecodeReadingItem(payload + 'x'));
        again.Remove(items[0].Id);
        QCOMPARE(outbox.Waiting().Total(), 2);
    }

    // What waits goes to the server once, in order; a push that the server's going away interrupts
    // leaves the rest, and the next one brings it without doubling what had come.
    void pushInterruptedAndRepeated()
    {
        const TStoreUrl url = FreshDatabase();
        TStoreOutbox outbox;
        outbox.FileName = Dir.filePath(QStringLiteral("push.sqlite"));
        const QDateTime start(QDate(2026, 12, 1), QTime(10, 0), Qt::UTC);
        for (int i = 0; i < 40; ++i)
            outbox.Add(TOutboxKind::Backup,
                       EncodeBackupItem({QStringLiteral("T"), QStringLiteral("S%1").arg(i % 2), Project(i)}),
                       start.addSecs(i));
        outbox.Add(TOutboxKind::Backup, "\x05"); // damaged: stays, the rest goes
        TStoreDatabase db(url);
        db.Schema = &TStoreSchema::Server();
        TStorePush push(outbox, db);
        // The server goes away after the tenth item.
        int asked = 0;
        const QString error = Caught([&] {
            push.Run([&] {
                if (++asked == 11)
                    Server->Stop();
                return false;
            });
        });
        QVERIFY(!error.isEmpty());
        QVERIFY2(error.contains(url.Host), qPrintable(error));
        QCOMPARE(outbox.Waiting().Total(), 30 + 1);
        Server->Start();
        QVERIFY2(Server->Failure.isEmpty(), qPrintable(Server->Failure));
        // The item in flight reached the server but stayed in the outbox: its uid makes it come once.
        const std::vector<TOutboxItem> first = outbox.Items(1);
        QVERIFY(push.Apply(first.front()));
        const TStorePush::TResult result = push.Run();
        QCOMPARE(result.Damaged, 1);
        QCOMPARE(outbox.Waiting().Total(), 1);
        TServerBackups backups(db);
        for (int s = 0; s < 2; ++s) {
            const QList<TServerBackup> list = backups.List(QStringLiteral("T"), QStringLiteral("S%1").arg(s));
            QCOMPARE(list.size(), 20);
            for (int i = 0; i < 20; ++i)
                QCOMPARE(*backups.Text(list[i].Id), Project(38 + s - 2 * i));
        }
        QCOMPARE(Server->Value(QStringLiteral("SELECT count(*) FROM received"), url.Database),
                 QStringLiteral("40"));
    }

    // A site without network: the jobs go on, say so once, and what they kept waits; when the server
    // is back, it all goes there once. The copy of the user's folders, run twice, adds nothing twice.
    void companyStoreOffline()
    {
        const TStoreUrl url = FreshDatabase();
        TCompanyStore company;
        company.Url = url;
        company.Url->Port = TPostgresGuard::FreePort(); // the server cannot be reached
        company.OutboxFile = Dir.filePath(QStringLiteral("company-outbox.sqlite"));
        company.RetryAfterMs = 0;
        const QDateTime t(QDate(2026, 12, 1), QTime(10, 0), Qt::UTC);
        const QString note = company.KeepBackup(QStringLiteral("T"), QStringLiteral("S"), Project(1), t);
        QVERIFY2(note.contains(QLatin1String("127.0.0.1")), qPrintable(note));
        QVERIFY(company.Offline());
        QCOMPARE(company.KeepBackup(QStringLiteral("T"), QStringLiteral("S"), Project(2), t.addSecs(1)),
                 QString());
        TControllerImageData image;
        image.DeviceType = 0x5155;
        image.Serial = "AB123";
        QCOMPARE(company.KeepImage(EncodeControllerImage(image), t), QString());
        QCOMPARE(company.Waiting().Backups, 2);
        QVERIFY(company.WaitingText().contains(QLatin1String("2")));

        company.Url = url;
        const TCompanyStore::TPushOutcome outcome = company.Push();
        QVERIFY2(outcome.Reached, qPrintable(outcome.Error));
        QCOMPARE(outcome.Pushed, 3);
        QVERIFY(!company.Offline());
        QCOMPARE(company.WaitingText(), QString());
        TStoreDatabase db(url);
        Prepare(db);
        QCOMPARE(TServerBackups(db).List(QStringLiteral("S")).size(), 2);
        QCOMPARE(TServerImages(db).Get(0x5155, "AB123")->File, EncodeControllerImage(image));

        // The user's folders: a backup the outbox brought already, one it did not, and an image file.
        TBackupStore local;
        local.Folder = Dir.filePath(QStringLiteral("company-backups"));
        local.Add(QStringLiteral("T"), QStringLiteral("S"), Project(3), t.addSecs(2));
        const TBackupEntry entry = local.List(QStringLiteral("T"), QStringLiteral("S")).front();
        QCOMPARE(company.KeepBackup(entry.DeviceType, entry.Serial, Project(3), entry.Time), QString());
        local.Add(QStringLiteral("T"), QStringLiteral("S2"), Project(4), t.addSecs(3));
        const QString images = Dir.filePath(QStringLiteral("company-images"));
        QDir().mkpath(images);
        image.Serial = "CD456";
        QFile file(images + QStringLiteral("/controller-5155-CD456.img"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(EncodeControllerImage(image));
        file.close();
        // And an archive of more than a ring of events, the newest of which the server has already.
        TEventArchive archive;
        archive.FileName = Dir.filePath(QStringLiteral("company-events.sqlite"));
        std::vector<TRingRecord> records;
        for (int n = 0; n < 20000; ++n) {
            QByteArray r(16, char(n % 7));
            r[0] = char(n & 0xFF);
            r[1] = char((n >> 8) & 0xFF);
            r[2] = char((n >> 16) & 0xFF);
            records.push_back({n % 16384, r});
            if (records.size() == 10000) {
                archive.Add(0x5155, "AB123", records);
                records.clear();
            }
        }
        TEventArchive server;
        server.Server = url;
        const std::vector<TArchivedEvent> all = *archive.Query(0x5155, "AB123");
        std::vector<TRingRecord> newest;
        for (size_t i = all.size() - 100; i < all.size(); ++i)
            newest.push_back({all[i].Slot, all[i].Bytes});
        QCOMPARE(server.Add(0x5155, "AB123", newest), 100);
        const TCompanyStore::TCopied first = company.CopyLocal(local, images, archive.FileName);
        QCOMPARE(first.Events, 20000 - 100);
        QCOMPARE(first.Backups, 1);
        QCOMPARE(first.Images, 1);
        const TCompanyStore::TCopied second = company.CopyLocal(local, images, archive.FileName);
        QCOMPARE(second.Events, 0);
        QCOMPARE(second.Backups, 0);
        QCOMPARE(second.Images, 0);
        std::vector<QByteArray> held, copiedBytes;
        for (const TArchivedEvent& e : all)
            held.push_back(e.Bytes);
        const std::vector<TArchivedEvent> onServer = *server.Query(0x5155, "AB123");
        for (const TArchivedEvent& e : onServer)
            copiedBytes.push_back(e.Bytes);
        QCOMPARE(copiedBytes, held); // every event once, in the order it was logged
        QCOMPARE(TServerBackups(db).List().size(), 4);
        QVERIFY(TServerImages(db).Get(0x5155, "CD456"));
    }

    // TLS as the README sets it up across the internet: verify-full connects to the server under
    // its certificate's name and refuses it under another name or with another CA. Last: the
    // server starts again with TLS.
    void tlsVerifyFull()
    {
        const QString failure = Server->EnableTls();
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        TStoreUrl url =
            TStoreUrl::Parse(Server->Url().replace(QLatin1String("127.0.0.1"), QLatin1String("localhost")) +
                             QStringLiteral("?sslmode=verify-full&sslrootcert=") + Server->CaFile());
        WritePassFile(
            QStringLiteral("*:*:*:%1:%2\n")
                .arg(QLatin1String(TPostgresGuard::Owner), QLatin1String(TPostgresGuard::OwnerPassword)));
        {
            TStoreDatabase db(url);
            const QString error = Caught([&] { db.Open(); });
            QVERIFY2(error.isEmpty(), qPrintable(error));
            QSqlQuery q = db.Prepare("SELECT ssl FROM pg_stat_ssl WHERE pid = pg_backend_pid()");
            db.Exec(q);
            QVERIFY(q.next());
            QVERIFY(q.value(0).toBool());
        }
        TStoreUrl otherName = url;
        otherName.Host = QStringLiteral("127.0.0.1");
        TStoreDatabase wrongName(otherName);
        const QString nameError = Caught([&] { wrongName.Open(); });
        QVERIFY2(nameError.contains(QLatin1String("127.0.0.1")), qPrintable(nameError));
        TStoreUrl otherCa = url;
        otherCa.Settings = {{QStringLiteral("sslmode"), QStringLiteral("verify-full")},
                            {QStringLiteral("sslrootcert"), PassFile}}; // no CA at all
        TStoreDatabase wrongCa(otherCa);
        QVERIFY(!Caught([&] { wrongCa.Open(); }).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestStoreServer)
#include "tst_storeserver.moc"
