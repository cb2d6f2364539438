#include "ChildProcess.h"
#include "PostgresGuard.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <functional>

// The real configurator on two laptops' worth of folders, against simulators and a PostgreSQL
// server of the test's own: what one laptop keeps the other sees, at once or after a push.
class TestStorePrograms : public QObject
{
    Q_OBJECT

    std::unique_ptr<TPostgresGuard> Server;
    QTemporaryDir Dir;
    QString PassFile;

    struct TRun
    {
        int Status = -1; // -1: it did not finish in time and was killed
        QString Out, Err;
    };
    static QString Program(const char* name)
    {
        return qEnvironmentVariable("QXR_BUILD_DIR") + QLatin1String(name);
    }

    // A laptop: folders of its own for the settings, the archive, the backups and the images.
    struct TLaptop
    {
        QString Folder;
        QProcessEnvironment Environment;
    };
    TLaptop Laptop(const QString& name)
    {
        TLaptop laptop;
        laptop.Folder = Dir.filePath(name);
        QDir().mkpath(laptop.Folder);
        laptop.Environment = QProcessEnvironment::systemEnvironment();
        laptop.Environment.insert(QStringLiteral("XDG_DATA_HOME"), laptop.Folder + QStringLiteral("/data"));
        laptop.Environment.insert(QStringLiteral("XDG_CACHE_HOME"), laptop.Folder + QStringLiteral("/cache"));
        laptop.Environment.insert(QStringLiteral("PGPASSFILE"), PassFile);
        laptop.Environment.remove(QStringLiteral("PGPASSWORD"));
        return laptop;
    }
    std::unique_ptr<TChildProcess> Start(const TLaptop& laptop, const QStringList& arguments)
    {
        auto p = std::make_unique<TChildProcess>();
        p->setWorkingDirectory(laptop.Folder);
        p->setProcessEnvironment(laptop.Environment);
        p->start(Program("/app/qxr5148-config"), arguments);
        return p;
    }
    static TRun Finish(TChildProcess& p, int timeoutMs = 120000)
    {
        if (!p.waitForFinished(timeoutMs)) {
            p.Stop();
            return {-1, QString(), QString::fromUtf8(p.readAllStandardError())};
        }
        return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2,
                QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
    }
    TRun Run(const TLaptop& laptop, const QStringList& arguments)
    {
        auto p = Start(laptop, arguments);
        return Finish(*p);
    }
    // A simulator of the controller; its port.
    static QString StartSim(TChildProcess& sim, const QStringList& arguments)
    {
        sim.start(Program("/simulator/qxr5148-sim"), arguments);
        if (!sim.waitForReadyRead(10000))
            return QString();
        return QString::fromLocal8Bit(sim.readLine()).trimmed();
    }
    QString Project(const QString& name, const QString& userName)
    {
        const QString file = Dir.filePath(name);
        QFile f(file);
        f.open(QIODevice::WriteOnly);
        f.write(QStringLiteral("[General]\r\nAccessUserCount=1\r\n[AccessUser1]\r\nName=%1\r\n")
                    .arg(userName)
                    .toUtf8());
        return file;
    }
    QStringList Lines(const QString& text) { return text.split(QLatin1Char('\n'), Qt::SkipEmptyParts); }
    // A project whose upload writes for seconds on a paced line: 300 access users.
    QString ManyUsers()
    {
        const QString file = Dir.filePath(QStringLiteral("many.nlt"));
        QFile f(file);
        f.open(QIODevice::WriteOnly);
        f.write("[General]\r\nAccessUserCount=300\r\n");
        for (int i = 1; i <= 300; ++i)
            f.write(QStringLiteral("[AccessUser%1]\r\nName=User %1\r\n").arg(i).toUtf8());
        return file;
    }
    // Two simulators of one controller (two laptops at one site, each with its own cable): the same
    // memory, identity and event log, from an image made once.
    bool Twins(TChildProcess& a, TChildProcess& b, QString& ptyA, QString& ptyB, const QString& name,
               int events, const QStringList& pace = {})
    {
        const QString first = Dir.filePath(name + QStringLiteral("-a.img"));
        const QString second = Dir.filePath(name + QStringLiteral("-b.img"));
        {
            TChildProcess maker;
            if (StartSim(maker, {QStringLiteral("--image"), first, QStringLiteral("--serial"), name,
                                 QStringLiteral("--fill-log"), QString::number(events)})
                    .isEmpty())
                return false;
            maker.terminate();
            maker.waitForFinished(10000);
        }
        if (!QFile::copy(first, second))
            return false;
        ptyA = StartSim(a, QStringList{QStringLiteral("--image"), first} + pace);
        ptyB = StartSim(b, QStringList{QStringLiteral("--image"), second} + pace);
        return !ptyA.isEmpty() && !ptyB.isEmpty();
    }
    // The events lines of a controller in the company's archive.
    QStringList Events(const TLaptop& laptop, const QString& url, const QString& serial)
    {
        const TRun r = Run(laptop, {QStringLiteral("--store"), url, QStringLiteral("events"),
                                    QStringLiteral("--serial"), serial});
        if (r.Status != 0)
            return {QStringLiteral("status %1: %2").arg(r.Status).arg(r.Err)};
        return Lines(r.Out);
    }

private slots:
    void initTestCase()
    {
        if (!TPostgresGuard::Available())
            QSKIP("PostgreSQL 15 (Debian's postgresql) or Qt's driver (libqt6sql6-psql) is not installed");
        Server = std::make_unique<TPostgresGuard>();
        QVERIFY2(Server->Failure.isEmpty(), qPrintable(Server->Failure));
        PassFile = Dir.filePath(QStringLiteral("pgpass"));
        QFile f(PassFile);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QStringLiteral("*:*:*:%1:%2\n")
                    .arg(QLatin1String(TPostgresGuard::Owner), QLatin1String(TPostgresGuard::OwnerPassword))
                    .toUtf8());
        f.close();
        QFile::setPermissions(PassFile, QFile::ReadOwner | QFile::WriteOwner);
    }
    void cleanupTestCase() { Server.reset(); }

    // Two laptops upload to one controller (two simulators of it) at the same moment: both backups
    // are on the server, with who made them and on which computer; each laptop lists both.
    void twoLaptopsBackUpAtOnce()
    {
        const QString url = Server->NewDatabase();
        TChildProcess simA, simB;
        const QString ptyA = StartSim(simA, {QStringLiteral("--serial"), QStringLiteral("12345"),
                                             QStringLiteral("--password"), QStringLiteral("1111")});
        const QString ptyB = StartSim(simB, {QStringLiteral("--serial"), QStringLiteral("12345"),
                                             QStringLiteral("--password"), QStringLiteral("2222")});
        QVERIFY(!ptyA.isEmpty() && !ptyB.isEmpty());
        const TLaptop one = Laptop(QStringLiteral("one")), two = Laptop(QStringLiteral("two"));
        // The simulators' passwords differ, and so do the backups of what they hold.
        auto a =
            Start(one, {QStringLiteral("--store"), url, QStringLiteral("--port"), ptyA,
                        QStringLiteral("--password"), QStringLiteral("1111"), QStringLiteral("--yes"),
                        QStringLiteral("upload"), Project(QStringLiteral("a.nlt"), QStringLiteral("Anna"))});
        auto b =
            Start(two, {QStringLiteral("--store"), url, QStringLiteral("--port"), ptyB,
                        QStringLiteral("--password"), QStringLiteral("2222"), QStringLiteral("--yes"),
                        QStringLiteral("upload"), Project(QStringLiteral("b.nlt"), QStringLiteral("Boris"))});
        const TRun ra = Finish(*a), rb = Finish(*b);
        QVERIFY2(ra.Status == 0, qPrintable(ra.Err));
        QVERIFY2(rb.Status == 0, qPrintable(rb.Err));
        QVERIFY2(!ra.Err.contains(QLatin1String("127.0.0.1")), qPrintable(ra.Err)); // no offline note
        for (const TLaptop& laptop : {one, two}) {
            const TRun list = Run(laptop, {QStringLiteral("--store"), url, QStringLiteral("backups"),
                                           QStringLiteral("--serial"), QStringLiteral("12345")});
            QVERIFY2(list.Status == 0, qPrintable(list.Err));
            const QStringList lines = Lines(list.Out);
            QCOMPARE(lines.size(), 2);
            for (const QString& line : lines) {
                const QStringList columns = line.split(QLatin1Char('\t'));
                QCOMPARE(columns.size(), 6);
                QCOMPARE(columns[2], QStringLiteral("12345"));
                QCOMPARE(columns[4], QLatin1String(TPostgresGuard::Owner));
                QVERIFY(!columns[5].isEmpty());
            }
        }
        // Without the server each laptop has only its own.
        const TRun local =
            Run(one, {QStringLiteral("--store"), QStringLiteral("local"), QStringLiteral("backups")});
        QCOMPARE(Lines(local.Out).size(), 1);
    }

    // Two laptops read one controller's log at the same moment: the company's archive holds every
    // event once, in order, and both see it; what is new for the company then is nothing.
    void twoLaptopsReadAtOnce()
    {
        const QString url = Server->NewDatabase();
        TChildProcess simA, simB;
        QString ptyA, ptyB;
        QVERIFY(Twins(simA, simB, ptyA, ptyB, QStringLiteral("RD001"), 3000));
        const TLaptop one = Laptop(QStringLiteral("read-one")), two = Laptop(QStringLiteral("read-two"));
        auto a = Start(one, {QStringLiteral("--store"), url, QStringLiteral("--port"), ptyA,
                             QStringLiteral("read-log"), QStringLiteral("3000")});
        auto b = Start(two, {QStringLiteral("--store"), url, QStringLiteral("--port"), ptyB,
                             QStringLiteral("read-log"), QStringLiteral("2500")});
        const TRun ra = Finish(*a), rb = Finish(*b);
        QVERIFY2(ra.Status == 0, qPrintable(ra.Err));
        QVERIFY2(rb.Status == 0, qPrintable(rb.Err));
        const QStringList readOne = Lines(ra.Out);
        QCOMPARE(readOne.size(), 3000);
        for (const TLaptop& laptop : {one, two})
            QCOMPARE(Events(laptop, url, QStringLiteral("RD001")), readOne); // newest first, as read
        // New for the company: nothing, also on the laptop that read fewer.
        const TRun fresh = Run(two, {QStringLiteral("--store"), url, QStringLiteral("--port"), ptyB,
                                     QStringLiteral("read-log"), QStringLiteral("new")});
        QVERIFY2(fresh.Status == 0, qPrintable(fresh.Err));
        QCOMPARE(Lines(fresh.Out).size(), 0);
    }

    // The server stops in the middle of a reading: the reading completes on the laptop, and the
    // push, when the server is back, brings every event once, also when run twice.
    void serverStopsDuringAReading()
    {
        const QString url = Server->NewDatabase();
        TChildProcess sim, unused;
        QString pty, other;
        QVERIFY(Twins(sim, unused, pty, other, QStringLiteral("RD002"), 2000,
                      {QStringLiteral("--baud"), QStringLiteral("38400")}));
        const TLaptop laptop = Laptop(QStringLiteral("stopped-reading"));
        // The server has this controller's tables and its mark before the reading begins.
        QVERIFY(Run(laptop, {QStringLiteral("--store"), url, QStringLiteral("store-status")}).Status == 0);
        auto reading = Start(laptop, {QStringLiteral("--store"), url, QStringLiteral("--port"), pty,
                                      QStringLiteral("read-log"), QStringLiteral("2000")});
        // Stopped once the reading is under way (its progress on standard error).
        QByteArray progress;
        QTRY_VERIFY_WITH_TIMEOUT((progress += reading->readAllStandardError()).contains("10%"), 60000);
        Server->Stop();
        const TRun r = Finish(*reading);
        QVERIFY2(r.Status == 0, qPrintable(r.Err));
        QCOMPARE(Lines(r.Out).size(), 2000);
        QVERIFY2(r.Err.contains(QStringLiteral("Программа работает без сервера")), qPrintable(r.Err));
        Server->Start();
        QVERIFY2(Server->Failure.isEmpty(), qPrintable(Server->Failure));
        for (int push = 0; push < 2; ++push)
            QCOMPARE(Run(laptop, {QStringLiteral("--store"), url, QStringLiteral("store-push")}).Status, 0);
        QCOMPARE(Events(laptop, url, QStringLiteral("RD002")), Lines(r.Out));
    }

    // The server stops in the middle of an upload: the upload completes, its backup (sent before it
    // wrote) is on the server, and what it learnt of the controller (the image) goes there with the
    // push, once.
    void serverStopsDuringAnUpload()
    {
        const QString url = Server->NewDatabase();
        TChildProcess sim;
        const QString pty =
            StartSim(sim, {QStringLiteral("--serial"), QStringLiteral("UP001"), QStringLiteral("--password"),
                           QStringLiteral("1234"), QStringLiteral("--baud"), QStringLiteral("38400")});
        QVERIFY(!pty.isEmpty());
        const TLaptop laptop = Laptop(QStringLiteral("stopped-upload"));
        auto upload = Start(laptop, {QStringLiteral("--store"), url, QStringLiteral("--port"), pty,
                                     QStringLiteral("--password"), QStringLiteral("1234"),
                                     QStringLiteral("--yes"), QStringLiteral("upload"), ManyUsers()});
        QByteArray progress;
        // Stopped once the backup is made (its reading's progress to 100 %) and the writing begins.
        QTRY_VERIFY_WITH_TIMEOUT((progress += upload->readAllStandardError()).contains("100%\n0%") ||
                                     upload->state() == QProcess::NotRunning,
                                 120000);
        QVERIFY2(progress.contains("100%\n0%"), progress.constData());
        Server->Stop();
        const TRun r = Finish(*upload);
        QVERIFY2(r.Status == 0, qPrintable(r.Err));
        QVERIFY2(r.Err.contains(QStringLiteral("Программа работает без сервера")), qPrintable(r.Err));
        Server->Start();
        QVERIFY2(Server->Failure.isEmpty(), qPrintable(Server->Failure));
        const TRun status = Run(laptop, {QStringLiteral("--store"), url, QStringLiteral("store-status")});
        QVERIFY2(status.Out.contains(QStringLiteral("образы — 1")), qPrintable(status.Out));
        for (int push = 0; push < 2; ++push)
            QCOMPARE(Run(laptop, {QStringLiteral("--store"), url, QStringLiteral("store-push")}).Status, 0);
        QCOMPARE(Lines(Run(laptop, {QStringLiteral("--store"), url, QStringLiteral("backups")}).Out).size(),
                 1);
        QCOMPARE(Server->Value(QStringLiteral("SELECT count(*) FROM images"), url.section(u'/', -1)),
                 QStringLiteral("1"));
    }

    // A server that cannot be reached, refuses the password or has a newer schema: the upload
    // completes on the laptop, says why once, never shows a password; store-status says it with
    // status 1; once the server is right, store-push brings the backup, and a second push nothing.
    void serverNotThere_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::newRow("unreachable") << "port";
        QTest::newRow("wrong password") << "password";
        QTest::newRow("newer schema") << "schema";
        QTest::newRow("stopped") << "stopped";
    }
    void serverNotThere()
    {
        QFETCH(QString, fault);
        const QString url = Server->NewDatabase();
        QString badUrl = url;
        TLaptop laptop = Laptop(QStringLiteral("offline-") + fault);
        if (fault == u"port")
            badUrl.replace(QString::number(Server->ServerPort()),
                           QString::number(TPostgresGuard::FreePort()));
        if (fault == u"password")
            laptop.Environment.insert(QStringLiteral("PGPASSWORD"), QStringLiteral("Wr0ng-pw"));
        if (fault == u"schema") {
            QVERIFY(Run(laptop, {QStringLiteral("--store"), url, QStringLiteral("store-status")}).Status ==
                    0);
            QVERIFY(
                Server->Exec(QStringLiteral("UPDATE qxr_schema SET version = 99"), url.section(u'/', -1)));
        }
        if (fault == u"stopped")
            Server->Stop();
        TChildProcess sim;
        const QString pty = StartSim(sim, {QStringLiteral("--serial"), QStringLiteral("OFF1"),
                                           QStringLiteral("--password"), QStringLiteral("1234")});
        const TRun upload = Run(laptop, {QStringLiteral("--store"), badUrl, QStringLiteral("--port"), pty,
                                         QStringLiteral("--password"), QStringLiteral("1234"),
                                         QStringLiteral("--yes"), QStringLiteral("upload"),
                                         Project(QStringLiteral("off.nlt"), QStringLiteral("Anna"))});
        QVERIFY2(upload.Status == 0, qPrintable(upload.Err));
        QVERIFY2(upload.Err.contains(QLatin1String("127.0.0.1")), qPrintable(upload.Err));
        QCOMPARE(upload.Err.count(QStringLiteral("Программа работает без сервера")), 1);
        QVERIFY(!upload.Err.contains(QLatin1String("Wr0ng")) && !upload.Out.contains(QLatin1String("Wr0ng")));
        if (fault == u"schema")
            QVERIFY2(upload.Err.contains(QLatin1String("99")), qPrintable(upload.Err));
        const TRun status = Run(laptop, {QStringLiteral("--store"), badUrl, QStringLiteral("store-status")});
        QCOMPARE(status.Status, 1);
        QVERIFY2(status.Out.contains(QStringLiteral("резервные копии — 1")), qPrintable(status.Out));
        QVERIFY(!status.Err.contains(QLatin1String("Wr0ng")));
        if (fault == u"password")
            QVERIFY2(status.Err.contains(QLatin1String("PGPASSWORD")), qPrintable(status.Err));
        // Put right: the push brings it, once.
        laptop.Environment.remove(QStringLiteral("PGPASSWORD"));
        if (fault == u"schema")
            QVERIFY(Server->Exec(QStringLiteral("UPDATE qxr_schema SET version = 1"), url.section(u'/', -1)));
        if (fault == u"stopped") {
            Server->Start();
            QVERIFY2(Server->Failure.isEmpty(), qPrintable(Server->Failure));
        }
        for (int push = 0; push < 2; ++push) {
            const TRun pushed = Run(laptop, {QStringLiteral("--store"), url, QStringLiteral("store-push")});
            QVERIFY2(pushed.Status == 0, qPrintable(pushed.Err));
        }
        const TRun list = Run(laptop, {QStringLiteral("--store"), url, QStringLiteral("backups")});
        QCOMPARE(Lines(list.Out).size(), 1);
        const TRun after = Run(laptop, {QStringLiteral("--store"), url, QStringLiteral("store-status")});
        QCOMPARE(after.Status, 0);
    }
};

QTEST_GUILESS_MAIN(TestStorePrograms)
#include "tst_storeprograms.moc"
