#pragma once

// A PostgreSQL server of the test's own: a cluster made by initdb in a temporary folder, the
// postmaster listening on 127.0.0.1 at a free port (password logins) and on a socket in that
// folder (the owner without a password, for the test's own statements). When the test runs as
// root, the server runs as "nobody", since PostgreSQL refuses root. It stops with the guard, and
// dies with the test program when that is killed.
#include "ChildProcess.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>
#include <atomic>

#ifdef Q_OS_LINUX
#include <csignal>
#include <grp.h>
#include <pwd.h>
#include <sys/prctl.h>
#include <unistd.h>
#endif

class TPostgresGuard
{
public:
    static constexpr const char* Owner = "qxr_owner";
    static constexpr const char* OwnerPassword = "owner-secret";
    static constexpr const char* Database = "qxr";

    static QString BinDir()
    {
        for (const char* version : {"15", "16", "17", "14", "13"}) {
            const QString dir = QStringLiteral("/usr/lib/postgresql/%1/bin").arg(QLatin1String(version));
            if (QFile::exists(dir + QStringLiteral("/postgres")))
                return dir;
        }
        return {};
    }
    static bool Available()
    {
        return !BinDir().isEmpty() && QSqlDatabase::isDriverAvailable(QStringLiteral("QPSQL"));
    }

    TPostgresGuard()
    {
        Port = FreePort();
#ifdef Q_OS_LINUX
        if (::geteuid() == 0) {
            if (const passwd* nobody = ::getpwnam("nobody")) {
                Uid = nobody->pw_uid;
                Gid = nobody->pw_gid;
                if (::chown(QFile::encodeName(Dir.path()).constData(), Uid, Gid) != 0)
                    Failure = QStringLiteral("chown of the server's folder failed");
            }
        }
#endif
        if (Failure.isEmpty())
            InitDb();
        if (Failure.isEmpty())
            Start();
        if (Failure.isEmpty())
            Exec(QStringLiteral("CREATE DATABASE %1 OWNER %2")
                     .arg(QLatin1String(Database), QLatin1String(Owner)),
                 QStringLiteral("postgres"));
    }
    ~TPostgresGuard()
    {
        Stop();
    }
    TPostgresGuard(const TPostgresGuard&) = delete;
    TPostgresGuard& operator=(const TPostgresGuard&) = delete;

    // Empty when the server runs; else what went wrong, with the server's output.
    QString Failure;

    // TLS beside the plain connections, with a certificate for "localhost" from a CA of the
    // guard's own (CaFile()); the server starts again. Empty when it went well, else why not.
    QString EnableTls()
    {
        const QString ext = Dir.filePath(QStringLiteral("san.ext"));
        QFile f(ext);
        if (!f.open(QIODevice::WriteOnly) || f.write("subjectAltName=DNS:localhost\n") < 0)
            return QStringLiteral("cannot write the certificate's extension");
        f.close();
        const auto openssl = [&](const QStringList& arguments) {
            TChildProcess p;
            p.setWorkingDirectory(Dir.path());
            p.setProcessChannelMode(QProcess::MergedChannels);
            p.start(QStringLiteral("openssl"), arguments);
            if (!p.waitForFinished(60000) || p.exitCode() != 0)
                return QStringLiteral("openssl ") + arguments.join(u' ') + QStringLiteral(": ") +
                       QString::fromLocal8Bit(p.readAll());
            return QString();
        };
        for (const QStringList& step :
             {QStringList{QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                          QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-keyout"),
                          QStringLiteral("ca.key"), QStringLiteral("-out"), QStringLiteral("ca.crt"),
                          QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
                          QStringLiteral("/CN=qxr-test-ca")},
              QStringList{QStringLiteral("req"), QStringLiteral("-newkey"), QStringLiteral("rsa:2048"),
                          QStringLiteral("-nodes"), QStringLiteral("-keyout"), QStringLiteral("server.key"),
                          QStringLiteral("-out"), QStringLiteral("server.csr"), QStringLiteral("-subj"),
                          QStringLiteral("/CN=localhost")},
              QStringList{QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"),
                          QStringLiteral("server.csr"), QStringLiteral("-CA"), QStringLiteral("ca.crt"),
                          QStringLiteral("-CAkey"), QStringLiteral("ca.key"),
                          QStringLiteral("-CAcreateserial"), QStringLiteral("-out"),
                          QStringLiteral("server.crt"), QStringLiteral("-days"), QStringLiteral("2"),
                          QStringLiteral("-extfile"), ext}})
            if (const QString failure = openssl(step); !failure.isEmpty())
                return failure;
        const QString key = Dir.filePath(QStringLiteral("server.key"));
        QFile::setPermissions(key, QFile::ReadOwner | QFile::WriteOwner);
#ifdef Q_OS_LINUX
        if (Uid)
            (void)::chown(QFile::encodeName(key).constData(), Uid, Gid);
#endif
        Stop();
        Settings = {QStringLiteral("ssl=on"),
                    QStringLiteral("ssl_cert_file=") + Dir.filePath(QStringLiteral("server.crt")),
                    QStringLiteral("ssl_key_file=") + key};
        Start();
        return Failure;
    }
    QString CaFile() const
    {
        return Dir.filePath(QStringLiteral("ca.crt"));
    }

    // Started again on the same folder and port after Stop.
    void Start()
    {
        Server = std::make_unique<TChildProcess>();
        DropRights(*Server);
        Server->setProcessChannelMode(QProcess::MergedChannels);
        Server->start(BinDir() + QStringLiteral("/postgres"),
                      QStringList{QStringLiteral("-D"), DataDir(), QStringLiteral("-p"),
                                  QString::number(Port), QStringLiteral("-h"), QStringLiteral("127.0.0.1"),
                                  QStringLiteral("-k"), Dir.path(),
                                  // Speed over durability: the cluster goes with the test.
                                  QStringLiteral("-c"), QStringLiteral("fsync=off"), QStringLiteral("-c"),
                                  QStringLiteral("synchronous_commit=off"), QStringLiteral("-c"),
                                  QStringLiteral("full_page_writes=off"), QStringLiteral("-c"),
                                  QStringLiteral("max_connections=60")} +
                          SettingArguments());
        if (!Server->waitForStarted(10000)) {
            Failure = QStringLiteral("postgres did not start: ") + Server->errorString();
            return;
        }
        // Ready once the postmaster says so in its pid file.
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 60000 && Server->state() == QProcess::Running && !Ready())
            QThread::msleep(20);
        if (!Ready())
            Failure = QStringLiteral("postgres is not ready: ") + QString::fromLocal8Bit(Server->readAll());
    }
    // A fast shutdown: sessions end at once, as when a server goes away in the middle of a job.
    void Stop()
    {
        if (!Server || Server->state() == QProcess::NotRunning)
            return;
#ifdef Q_OS_LINUX
        ::kill(pid_t(Server->processId()), SIGINT);
        if (!Server->waitForFinished(30000))
#endif
            Server->Stop();
    }
    bool Running() const
    {
        return Server && Server->state() == QProcess::Running;
    }

    quint16 ServerPort() const
    {
        return Port;
    }
    // The store's URL for a role on the TCP port.
    QString Url(const QString& user = QLatin1String(Owner),
                const QString& database = QLatin1String(Database)) const
    {
        return QStringLiteral("postgresql://%1@127.0.0.1:%2/%3").arg(user).arg(Port).arg(database);
    }

    // Runs statements as the owner over the socket; true when all of them went through. error says why not.
    bool Exec(const QString& sql, const QString& database = QLatin1String(Database), QString* error = nullptr)
    {
        static std::atomic<int> count{0};
        const QString name = QStringLiteral("pg-guard-%1").arg(count.fetch_add(1));
        bool ok = false;
        QString reason;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
            db.setHostName(Dir.path());
            db.setPort(Port);
            db.setDatabaseName(database);
            db.setUserName(QLatin1String(Owner));
            ok = db.open();
            if (!ok)
                reason = db.lastError().text();
            QSqlQuery q(db);
            if (ok && !q.exec(sql)) {
                ok = false;
                reason = q.lastError().text();
            }
            q.finish();
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
        if (!ok && Failure.isEmpty() && !error)
            Failure = sql + QStringLiteral(": ") + reason;
        if (error)
            *error = reason;
        return ok;
    }
    // A single value of a query, as text (empty when it fails).
    QString Value(const QString& sql, const QString& database = QLatin1String(Database))
    {
        static std::atomic<int> count{0};
        const QString name = QStringLiteral("pg-guard-value-%1").arg(count.fetch_add(1));
        QString value;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
            db.setHostName(Dir.path());
            db.setPort(Port);
            db.setDatabaseName(database);
            db.setUserName(QLatin1String(Owner));
            if (db.open()) {
                QSqlQuery q(db);
                if (q.exec(sql) && q.next())
                    value = q.value(0).toString();
            }
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
        return value;
    }

    // A database of the test's own, empty, owned by the owner; its URL.
    QString NewDatabase()
    {
        static std::atomic<int> count{0};
        const QString name = QStringLiteral("qxr_case_%1").arg(count.fetch_add(1));
        Exec(QStringLiteral("CREATE DATABASE %1 OWNER %2").arg(name, QLatin1String(Owner)),
             QStringLiteral("postgres"));
        return Url(QLatin1String(Owner), name);
    }

    // A port nothing listens on (a moment ago a server had it).
    static quint16 FreePort()
    {
        QTcpServer s;
        s.listen(QHostAddress::LocalHost, 0);
        return s.serverPort();
    }

private:
    QString DataDir() const
    {
        return Dir.filePath(QStringLiteral("data"));
    }
    QStringList SettingArguments() const
    {
        QStringList arguments;
        for (const QString& setting : Settings)
            arguments << QStringLiteral("-c") << setting;
        return arguments;
    }

    bool Ready() const
    {
        QFile pid(DataDir() + QStringLiteral("/postmaster.pid"));
        if (!pid.open(QIODevice::ReadOnly))
            return false;
        const QList<QByteArray> lines = pid.readAll().split('\n');
        return lines.size() > 7 && lines[7].trimmed() == "ready";
    }

    void InitDb()
    {
        const QString pwfile = Dir.filePath(QStringLiteral("pw"));
        QFile pw(pwfile);
        if (!pw.open(QIODevice::WriteOnly) || pw.write(OwnerPassword) < 0) {
            Failure = QStringLiteral("cannot write the password file");
            return;
        }
        pw.close();
#ifdef Q_OS_LINUX
        if (Uid)
            (void)::chown(QFile::encodeName(pwfile).constData(), Uid, Gid);
#endif
        TChildProcess init;
        DropRights(init);
        init.setProcessChannelMode(QProcess::MergedChannels);
        init.start(BinDir() + QStringLiteral("/initdb"),
                   {QStringLiteral("-D"), DataDir(), QStringLiteral("-U"), QLatin1String(Owner),
                    QStringLiteral("--pwfile=") + pwfile, QStringLiteral("--auth-local=trust"),
                    QStringLiteral("--auth-host=scram-sha-256"), QStringLiteral("-E"), QStringLiteral("UTF8"),
                    QStringLiteral("--no-locale"), QStringLiteral("--no-sync")});
        if (!init.waitForFinished(120000) || init.exitStatus() != QProcess::NormalExit ||
            init.exitCode() != 0)
            Failure = QStringLiteral("initdb failed: ") + QString::fromLocal8Bit(init.readAll());
    }

    // The server runs as nobody when the test is root; it dies with the test either way (the
    // parent-death signal is set after the change of user, which would clear it).
    void DropRights(TChildProcess& process) const
    {
#ifdef Q_OS_LINUX
        const pid_t test = ::getpid();
        const uid_t uid = Uid;
        const gid_t gid = Gid;
        process.setChildProcessModifier([test, uid, gid] {
            if (uid != 0 && (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0))
                ::_exit(126);
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (::getppid() != test)
                ::_exit(127);
        });
        process.setWorkingDirectory(Dir.path());
#else
        Q_UNUSED(process);
#endif
    }

    QTemporaryDir Dir;
    std::unique_ptr<TChildProcess> Server;
    quint16 Port = 0;
    QStringList Settings; // the server's own beside the defaults
#ifdef Q_OS_LINUX
    uid_t Uid = 0;
    gid_t Gid = 0;
#endif
};
