#include "ChildProcess.h"
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>

#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <functional>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#endif

// The configurator's command-line mode, run as a script would run it against
// the simulator program.
class TestCommandLine : public QObject
{
    Q_OBJECT
private:
    // Declared before Sim and so destroyed after it: the simulator's image file lies in this
    // folder.
    QTemporaryDir Dir;
    TChildProcess Sim;
    // Set in initTestCase, which Qt Test runs before the _data functions, so their rows can use it
    // too.
    QString Pty;

    struct TRun
    {
        int Status = -1; // -1: it did not finish in time and was killed
        QString Out, Err;
    };
    enum class TOutput { Pipe, Full, Closed };
    static QString Program(const char* name)
    {
        return qEnvironmentVariable("QXR_BUILD_DIR") + QLatin1String(name);
    }
    TRun Run(const QStringList& arguments, const QString& folder = QString(), TOutput output = TOutput::Pipe,
             int timeoutMs = 60000)
    {
        TChildProcess p;
        p.setWorkingDirectory(folder.isEmpty() ? Dir.path() : folder);
        if (output == TOutput::Full)
            p.setStandardOutputFile(QStringLiteral("/dev/full"));
        if (output == TOutput::Closed) {
            // Standard output into a pipe whose reader has gone: a script's "| head -0".
            p.start(QStringLiteral("bash"),
                    QStringList{QStringLiteral("-c"), QStringLiteral("set -o pipefail; \"$@\" | true"),
                                QStringLiteral("bash"), Program("/app/qxr5148-config")} +
                        arguments);
        } else {
            p.start(Program("/app/qxr5148-config"), arguments);
        }
        if (!p.waitForFinished(timeoutMs)) {
            p.kill();
            p.waitForFinished();
            return {-1, QString(), QString::fromUtf8(p.readAllStandardError())};
        }
        QString out = QString::fromUtf8(p.readAllStandardOutput());
        QString err = QString::fromUtf8(p.readAllStandardError());
#ifdef Q_OS_WIN
        // Standard output and error are text there: lines end in CR LF.
        out.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        err.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
#endif
        return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2, out, err};
    }
    // A simulator of its own for a test that needs other behaviour; returns its port.
    static QString StartSim(QProcess& sim, const QStringList& arguments)
    {
        sim.start(Program("/simulator/qxr5148-sim"), arguments);
        // A program's start under Wine on a busy machine takes seconds.
        if (!sim.waitForReadyRead(30000))
            return QString();
        return QString::fromLocal8Bit(sim.readLine()).trimmed();
    }
    static void StopSim(QProcess& sim)
    {
#ifdef Q_OS_WIN
        // A console program gets no message to close; the simulator saved its image at the start.
        sim.kill();
#else
        sim.terminate();
#endif
        sim.waitForFinished(5000);
    }
    static bool PutFile(const QString& name, const QByteArray& bytes)
    {
        QFile f(name);
        return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
    }
    static QByteArray FileBytes(const QString& name)
    {
        QFile f(name);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    QString UsersProject()
    {
        const QString project = Dir.filePath(QStringLiteral("users.nlt"));
        PutFile(project,
                "[General]\r\nAccessUserCount=2\r\n[AccessUser1]\r\nName=Anna\r\nPhoneNumber1=0123\r\n"
                "[AccessUser2]\r\nName=Boris\r\n");
        return project;
    }

    // A failed run comes back as one line with the status and the error text. Comparisons with 30,
    // 10 or no lines then fail, and a comparison of whole lists shows the reason.
    QStringList ReadLogLines(const QString& pty, const QString& project)
    {
        const TRun r =
            Run({QStringLiteral("--port"), pty, QStringLiteral("--password"), QStringLiteral("77"),
                 QStringLiteral("--project"), project, QStringLiteral("read-log"), QStringLiteral("new")});
        if (r.Status != 0)
            return {QStringLiteral("status %1: %2").arg(r.Status).arg(r.Err)};
        return r.Out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

private slots:
    void initTestCase()
    {
        Pty =
            StartSim(Sim, {QStringLiteral("--password"), QStringLiteral("4321"), QStringLiteral("--card"),
                           QStringLiteral("A1B2C3D4E5F6"), QStringLiteral("--fill-log"), QStringLiteral("50"),
                           QStringLiteral("--image"), Dir.filePath(QStringLiteral("sim.img"))});
        // Where there are no pseudo-terminals, a TCP port.
        QVERIFY2(Pty.startsWith(QLatin1String("/dev/")) || Pty.startsWith(QLatin1String("socket://")),
                 qPrintable(Pty));
    }
    void cleanupTestCase()
    {
        StopSim(Sim);
    }

    // Each row must end with status 2 and the usage text. Many rows name the live port, so that a
    // refusal can only come from the arguments and not from a port that is missing.
    void badArgumentsPrintTheUsage_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("unknown") << QStringList{QStringLiteral("frobnicate")};
        QTest::newRow("missing file") << QStringList{QStringLiteral("upload")};
        QTest::newRow("compare without a project") << QStringList{QStringLiteral("compare")};
        QTest::newRow("bad password")
            << QStringList{QStringLiteral("--password"), QStringLiteral("12a"), QStringLiteral("identify")};
        // One digit too many: 123456 is accepted by argumentsAtTheirLimits.
        QTest::newRow("seven-digit password") << QStringList{
            QStringLiteral("--password"), QStringLiteral("1234567"), QStringLiteral("identify")};
        // The ring has 16384 slots, and this is one more; argumentsAtTheirLimits reads exactly
        // 16384.
        QTest::newRow("more events than the ring holds") << QStringList{
            QStringLiteral("--port"), Pty, QStringLiteral("read-log"), QStringLiteral("16385")};
        QTest::newRow("bad baud") << QStringList{QStringLiteral("--port"), Pty, QStringLiteral("--baud"),
                                                 QStringLiteral("31250"), QStringLiteral("identify")};
        // A missing value never opens the window in its place.
        QTest::newRow("--port without its value") << QStringList{QStringLiteral("--port")};
        QTest::newRow("--baud as the last word")
            << QStringList{QStringLiteral("--port"), Pty, QStringLiteral("--baud")};
        QTest::newRow("empty --port")
            << QStringList{QStringLiteral("--port"), QString(), QStringLiteral("identify")};
        QTest::newRow("network port without its TCP port") << QStringList{
            QStringLiteral("--port"), QStringLiteral("rfc2217://box"), QStringLiteral("identify")};
        QTest::newRow("unknown option")
            << QStringList{QStringLiteral("--frobnicate"), QStringLiteral("identify")};
        QTest::newRow("too many arguments")
            << QStringList{QStringLiteral("identify"), QStringLiteral("now"), QStringLiteral("--port"), Pty};
        // Only 0-9 are digits: the others would sign in with a blank password.
        QTest::newRow("Arabic-Indic password")
            << QStringList{QStringLiteral("--port"), Pty, QStringLiteral("--password"),
                           QStringLiteral("\u0661\u0662\u0663"), QStringLiteral("identify")};
        QTest::newRow("events without --serial") << QStringList{QStringLiteral("events")};
        QTest::newRow("--serial of another command")
            << QStringList{QStringLiteral("--serial"), QStringLiteral("AB123"), QStringLiteral("identify")};
        QTest::newRow("events from no date")
            << QStringList{QStringLiteral("events"), QStringLiteral("--serial"), QStringLiteral("AB123"),
                           QStringLiteral("--from"), QStringLiteral("2026-13-01")};
        // Both dates are valid by themselves; only their order is wrong.
        QTest::newRow("events from after to")
            << QStringList{QStringLiteral("events"),    QStringLiteral("--serial"),   QStringLiteral("AB123"),
                           QStringLiteral("--from"),    QStringLiteral("2026-12-02"), QStringLiteral("--to"),
                           QStringLiteral("2026-12-01")};
        // The results' file by its name's ending: never an .xlsx under another name.
        QTest::newRow("read-log into an .ods")
            << QStringList{QStringLiteral("--port"), Pty, QStringLiteral("read-log"), QStringLiteral("3"),
                           QStringLiteral("log.ods")};
        QTest::newRow("events into an .xls")
            << QStringList{QStringLiteral("events"), QStringLiteral("--serial"), QStringLiteral("AB123"),
                           QStringLiteral("week.xls")};
        QTest::newRow("export-users into a name without an ending") << QStringList{
            QStringLiteral("export-users"), QStringLiteral("site.nlt"), QStringLiteral("users")};
        // U+FF15 is the full-width digit five, which Unicode-aware digit tests accept as a digit.
        QTest::newRow("full-width record count") << QStringList{
            QStringLiteral("--port"), Pty, QStringLiteral("read-log"), QStringLiteral("\uFF15")};
    }
    void badArgumentsPrintTheUsage()
    {
        QFETCH(QStringList, arguments);
        // The limit is short because a refusal needs no exchange with the controller. If the
        // arguments opened a window instead, the program would not end by itself, and the status
        // would be -1.
        const TRun r = Run(arguments, QString(), TOutput::Pipe, 15000);
        QCOMPARE(r.Status, 2);
        QVERIFY(r.Err.contains(QLatin1String("Usage: qxr5148-config")));
        // The usage goes to standard error alone, so a script that reads the results does not take
        // it for data.
        QVERIFY(r.Out.isEmpty());
    }

    void identifyAndWrongPassword()
    {
        TRun r = Run({QStringLiteral("--port"), Pty, QStringLiteral("--password"), QStringLiteral("4321"),
                      QStringLiteral("identify")});
        QCOMPARE(r.Status, 0);
        QVERIFY2(r.Out.contains(QStringLiteral("Серийный номер: 12345")), qPrintable(r.Out));
        QVERIFY(r.Out.contains(QStringLiteral("Тип устройства: QXR5148-1")));
        // The same command without a password, against a controller that has one: the refusal
        // comes from the controller, so the status is 1 and not 2.
        r = Run({QStringLiteral("--port"), Pty, QStringLiteral("identify")});
        QCOMPARE(r.Status, 1);
        QVERIFY(r.Err.contains(QStringLiteral("Неверный пароль инженера")));
        QVERIFY(r.Out.isEmpty());
    }

    // The longest password and the whole ring are taken: the first reaches the controller, which
    // refuses it, the second reads every slot.
    void argumentsAtTheirLimits()
    {
        // Status 1 rather than 2 is the point here: six digits pass the check of the arguments,
        // and it is the controller that says no.
        TRun r = Run({QStringLiteral("--port"), Pty, QStringLiteral("--password"), QStringLiteral("123456"),
                      QStringLiteral("identify")});
        QCOMPARE(r.Status, 1);
        QVERIFY2(r.Err.contains(QStringLiteral("Неверный пароль инженера")), qPrintable(r.Err));
        r = Run({QStringLiteral("--port"), Pty, QStringLiteral("--password"), QStringLiteral("4321"),
                 QStringLiteral("read-log"), QStringLiteral("16384")});
        QCOMPARE(r.Status, 0);
        QCOMPARE(r.Out.count(QLatin1Char('\n')), 50); // the controller's events; blank slots are none
    }

    // A download that fails exits with 1 and leaves no project file behind.
    void failedDownloadWritesNoFile_data()
    {
        QTest::addColumn<bool>("lost");
        QTest::addColumn<QString>("message");
        QTest::newRow("wrong password") << false << QStringLiteral("Неверный пароль инженера");
#ifdef Q_OS_UNIX
        QTest::newRow("controller lost in the middle")
            << true << QStringLiteral("потеряна: устройство выключено или отсоединено");
#else
        // The simulator there is on a TCP port: the line is a network one.
        QTest::newRow("controller lost in the middle")
            << true << QStringLiteral("потеряна: соединение закрыто сервером портов или сетью");
#endif
    }
    void failedDownloadWritesNoFile()
    {
        QFETCH(bool, lost);
        QFETCH(QString, message);
        const QString project = Dir.filePath(QStringLiteral("failed.nlt"));
        QFile::remove(project);
        // A controller of its own, which goes away once the download has read a few blocks; paced, so
        // that the download of its blank memory outlasts the kill.
        TChildProcess gone;
        QString port = Pty;
        if (lost) {
            gone.start(qEnvironmentVariable("QXR_BUILD_DIR") + QStringLiteral("/simulator/qxr5148-sim"),
                       {QStringLiteral("--verbose"), QStringLiteral("--baud"), QStringLiteral("9600")});
            QVERIFY(gone.waitForReadyRead(5000));
            port = QString::fromLocal8Bit(gone.readLine()).trimmed();
        }
        TChildProcess p;
        p.setWorkingDirectory(Dir.path());
        p.start(qEnvironmentVariable("QXR_BUILD_DIR") + QStringLiteral("/app/qxr5148-config"),
                {QStringLiteral("--port"), port, QStringLiteral("download"), project});
        if (lost) {
            QByteArray journal;
            QTRY_VERIFY_WITH_TIMEOUT((journal += gone.readAllStandardError()).contains("ADDR=000060"), 20000);
            gone.kill();
            QVERIFY(gone.waitForFinished(5000));
        }
        QVERIFY(p.waitForFinished(60000));
        const QString err = QString::fromUtf8(p.readAllStandardError());
        QCOMPARE(p.exitCode(), 1);
        QVERIFY2(err.contains(message), qPrintable(err));
        QVERIFY(p.readAllStandardOutput().isEmpty());
        QVERIFY(!QFile::exists(project));
    }

    // A project downloaded, then uploaded back with another SMS centre: the question about it
    // stops the command unless --yes answers it.
    void downloadThenUpload()
    {
        const QString project = Dir.filePath(QStringLiteral("site.nlt"));
        TRun r = Run({QStringLiteral("--port"), Pty, QStringLiteral("--password"), QStringLiteral("4321"),
                      QStringLiteral("download"), project});
        QCOMPARE(r.Status, 0);
        QVERIFY(QFile::exists(project));
        {
            QFile f(project);
            QVERIFY(f.open(QIODevice::ReadOnly));
            QByteArray bytes = f.readAll();
            f.close();
            // The pattern stops before CR or LF, so the line's ending survives the replacement.
            static const QRegularExpression sms(QStringLiteral("SmsCenterPhone=[^\r\n]*"));
            // Latin-1 maps every byte to one character and back, so the rest of the file returns
            // unchanged whatever its encoding is.
            QString text = QString::fromLatin1(bytes);
            // Without the key the replacement would do nothing, and the upload would have no
            // changed number to ask about.
            QVERIFY(text.contains(sms));
            text.replace(sms, QStringLiteral("SmsCenterPhone=+79990001122"));
            // Truncate matters if the new number is shorter than the old value: the end of the old
            // text would otherwise stay behind the new one.
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(text.toLatin1());
        }
        // No --password here: the one in the downloaded project is used. Status 3 means that a
        // question was asked and not answered.
        r = Run({QStringLiteral("--port"), Pty, QStringLiteral("upload"), project});
        QCOMPARE(r.Status, 3);
        QVERIFY(r.Err.contains(QStringLiteral("Будет изменен")));
        r = Run({QStringLiteral("--port"), Pty, QStringLiteral("--yes"), QStringLiteral("upload"), project});
        QCOMPARE(r.Status, 0);
        // Progress is written to standard error, which leaves standard output to results.
        QVERIFY(r.Err.contains(QLatin1String("100%")));
    }

    // Two phone users with one password: a question, which stops the upload without --yes.
    void duplicatePasswordsNeedYes()
    {
        const QString project = Dir.filePath(QStringLiteral("passwords.nlt"));
        QVERIFY(PutFile(project, "[User1]\r\nName=Anna\r\nPassword=2468\r\n[User4]\r\nName=Boris\r\n"
                                 "Password=2468\r\n[Miscelaneous]\r\nEngineerPassword=4321\r\n"));
        TRun r = Run({QStringLiteral("--port"), Pty, QStringLiteral("upload"), project});
        QCOMPARE(r.Status, 3);
        QVERIFY2(r.Err.contains(QStringLiteral("пользователь 1 «Anna» и пользователь 4 «Boris»")),
                 qPrintable(r.Err));
        QVERIFY(!r.Err.contains(QLatin1String("2468")));
        r = Run({QStringLiteral("--port"), Pty, QStringLiteral("--yes"), QStringLiteral("upload"), project});
        QVERIFY2(r.Status == 0, qPrintable(r.Err));
    }

    // compare prints one line per value an upload would change and nothing else, and says by its
    // status whether the controller holds the project.
    void compareExitStatuses()
    {
        const QString project = Dir.filePath(QStringLiteral("compare.nlt"));
        // Only the event server differs from one call to the next, so compare has exactly one
        // value to report. The password stays 4321, because this project is uploaded to the shared
        // simulator.
        auto write = [&](const QByteArray& server) {
            QFile f(project);
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write("[Miscelaneous]\r\nEngineerPassword=4321\r\nSmsCenterPhone=+79000000000\r\n"
                    "[Z3]\r\nName=Warehouse of finished goods\r\nZoneType=2\r\n[GPRS]\r\nEventServer=" +
                    server + "\r\n");
        };
        write("events.example.net:5000");
        TRun r =
            Run({QStringLiteral("--port"), Pty, QStringLiteral("--yes"), QStringLiteral("upload"), project});
        QCOMPARE(r.Status, 0);
        // The name the controller cuts compares as the upload wrote it.
        r = Run({QStringLiteral("--port"), Pty, QStringLiteral("compare"), project});
        QCOMPARE(r.Status, 0);
        QCOMPARE(r.Out, QString());
        write("backup.example.net:5001");
        r = Run({QStringLiteral("--port"), Pty, QStringLiteral("compare"), project});
        QCOMPARE(r.Status, 4);
        // The columns are section, key, the project's value and the controller's value. The upload
        // sent events.example.net, and the project was then rewritten with backup.example.net,
        // which therefore comes first.
        QCOMPARE(r.Out,
                 QStringLiteral("GPRS\tEventServer\tbackup.example.net:5001\tevents.example.net:5000\n"));
        // The option wins over the 4321 in the project. A sign-in that fails gives 1, so a script
        // can tell "could not compare" from the 4 of "different".
        r = Run({QStringLiteral("--port"), Pty, QStringLiteral("--password"), QStringLiteral("1111"),
                 QStringLiteral("compare"), project});
        QCOMPARE(r.Status, 1);
        QVERIFY(r.Err.contains(QStringLiteral("Неверный пароль инженера")));
        QCOMPARE(r.Out, QString());
    }

    void readCard()
    {
        // Reading a card works without a password, even though this simulator has one.
        const TRun r = Run({QStringLiteral("--port"), Pty, QStringLiteral("read-card")});
        QCOMPARE(r.Status, 0);
        QCOMPARE(r.Out.trimmed(), QStringLiteral("A1B2C3D4E5F6"));
    }

    void readLog()
    {
        TRun r = Run({QStringLiteral("--port"), Pty, QStringLiteral("--password"), QStringLiteral("4321"),
                      QStringLiteral("read-log"), QStringLiteral("5")});
        QCOMPARE(r.Status, 0);
        const QStringList lines = r.Out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 5);
        for (const QString& line : lines)
            QCOMPARE(line.count(QLatin1Char('\t')), 4);
        const QString csv = Dir.filePath(QStringLiteral("log.csv"));
        r = Run({QStringLiteral("--port"), Pty, QStringLiteral("--password"), QStringLiteral("4321"),
                 QStringLiteral("read-log"), QStringLiteral("3"), csv});
        QCOMPARE(r.Status, 0);
        QFile f(csv);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QList<QByteArray> rows = f.readAll().split('\n');
        QCOMPARE(rows.size(), 5); // titles, three events, and the end after the last CR LF
        QVERIFY(rows[0].contains(QStringLiteral("\"Время\";\"Событие\"").toUtf8()));
        const QString xlsx = Dir.filePath(QStringLiteral("log.xlsx"));
        r = Run({QStringLiteral("--port"), Pty, QStringLiteral("--password"), QStringLiteral("4321"),
                 QStringLiteral("read-log"), QStringLiteral("3"), xlsx});
        QCOMPARE(r.Status, 0);
        QFile book(xlsx);
        QVERIFY(book.open(QIODevice::ReadOnly));
        QCOMPARE(book.read(2), QByteArray("PK")); // a zip container, as .xlsx is
        QCOMPARE(Run({QStringLiteral("--port"), Pty, QStringLiteral("read-log"), QStringLiteral("0")}).Status,
                 2);
    }

    // read-log new: the project's count the first time, then what came since, across the ring's
    // end, newest first; then nothing.
    void readLogOnlyNew()
    {
        const QString project = Dir.filePath(QStringLiteral("log.nlt"));
        // The project's own count limits the first reading: 30 lines come although the ring holds
        // 16384 records.
        QVERIFY(PutFile(project, "[EventLog]\r\nEventCount=30\r\n"));
        const QString image = Dir.filePath(QStringLiteral("ring.img"));
        TChildProcess sim;
        // The ring is full and position 16380 is the next slot to be written. Ten records later
        // the position is (16380 + 10) mod 16384 = 6, the value given to the second start.
        QString pty = StartSim(
            sim, {QStringLiteral("--password"), QStringLiteral("77"), QStringLiteral("--serial"),
                  QStringLiteral("R1NG"), QStringLiteral("--log-position"), QStringLiteral("16380"),
                  QStringLiteral("--fill-log"), QStringLiteral("16384"), QStringLiteral("--image"), image});
        QVERIFY(!pty.isEmpty());
        QCOMPARE(ReadLogLines(pty, project).size(), 30);
        // The simulator has to end before the second start opens the same image. That start gets
        // no password, yet the reading still signs in with 77, so the image carries it.
        StopSim(sim);

        // Ten new records in the ring's last four slots and its first six.
        pty = StartSim(sim,
                       {QStringLiteral("--log-position"), QStringLiteral("6"), QStringLiteral("--fill-log"),
                        QStringLiteral("10"), QStringLiteral("--image"), image});
        QVERIFY(!pty.isEmpty());
        const QStringList lines = ReadLogLines(pty, project);
        QCOMPARE(lines.size(), 10);
        // The time stamps in the first column begin with the year, so sorting them as text sorts
        // them by time.
        QStringList times;
        for (const QString& line : lines)
            times << line.section(QLatin1Char('\t'), 0, 0);
        QStringList newestFirst = times;
        std::sort(newestFirst.begin(), newestFirst.end(), std::greater<>());
        QCOMPARE(times, newestFirst);
        // If all the stamps were equal, the comparison above would pass in any order; this makes
        // sure that they really fall.
        QVERIFY(times.first() > times.last());
        // An empty list also proves status 0, because a failed run would have given one line with
        // its error.
        QCOMPARE(ReadLogLines(pty, project), QStringList());
        StopSim(sim);
    }

    // Three readings of one controller, 100, the 7 new ones, and an overlapping 100: the archive
    // gives the 107 newest once each, newest first, as read-log prints them; then each option.
    void eventsCommand()
    {
        const QString image = Dir.filePath(QStringLiteral("events.img"));
        // The same serial and image at every start make the three readings belong to one
        // controller, which the archive has to merge.
        const QStringList identity = {QStringLiteral("--password"), QStringLiteral("77"),
                                      QStringLiteral("--serial"),   QStringLiteral("EV107"),
                                      QStringLiteral("--image"),    image};
        // Starts a simulator, reads the log and stops the simulator again, so that the next call
        // finds the image up to date. If the reading fails, the error text comes back as the only
        // line, and the size checks fail.
        const auto readLog = [&](const QStringList& simArguments, const QString& count) {
            TChildProcess sim;
            const QString pty = StartSim(sim, identity + simArguments);
            const TRun r = Run({QStringLiteral("--port"), pty, QStringLiteral("--password"),
                                QStringLiteral("77"), QStringLiteral("read-log"), count});
            StopSim(sim);
            return r.Status == 0 ? r.Out.split(u'\n', Qt::SkipEmptyParts) : QStringList{r.Err};
        };
        const QStringList first = readLog({QStringLiteral("--log-position"), QStringLiteral("100"),
                                           QStringLiteral("--fill-log"), QStringLiteral("100")},
                                          QStringLiteral("100"));
        QCOMPARE(first.size(), 100);
        // The archive or the image of the first reading tells what is new: 100 events were read
        // before, and of the 107 now there only 7 are left.
        QCOMPARE(readLog({QStringLiteral("--log-position"), QStringLiteral("107"),
                          QStringLiteral("--fill-log"), QStringLiteral("7")},
                         QStringLiteral("new"))
                     .size(),
                 7);
        // Started with no log arguments, the ring stays as it was. Its newest 100 events are the 7
        // new ones and the newest 93 of the first reading.
        const QStringList third = readLog({}, QStringLiteral("100"));
        QCOMPARE(third.size(), 100);

        const auto events = [&](const QStringList& options) {
            return Run(
                QStringList{QStringLiteral("events"), QStringLiteral("--serial"), QStringLiteral("EV107")} +
                options);
        };
        TRun r = events({});
        QCOMPARE(r.Status, 0);
        const QStringList all = r.Out.split(u'\n', Qt::SkipEmptyParts);
        QCOMPARE(all.size(), 107);
        QCOMPARE(all.mid(0, 100), third);
        // Newest first, the first reading has its oldest seven at indexes 93 to 99. The last
        // reading no longer covers them, so they can only come from the archive: 100 + 7 = 107.
        QCOMPARE(all.mid(100), first.mid(93));
        // A set drops equal lines, so a size of 107 shows that no event of the overlapping
        // readings is listed twice.
        QCOMPARE(QSet<QString>(all.cbegin(), all.cend()).size(), 107);

        // --from and --to are inclusive days of the time stamps.
        const QString newestDay = all.first().left(10);
        const QString oldestDay = all.last().left(10);
        r = events({QStringLiteral("--from"), newestDay, QStringLiteral("--to"), newestDay});
        QCOMPARE(r.Status, 0);
        // The expected lines are chosen by a pattern tied to the start of the line, so a date in
        // another column can't add one.
        QCOMPARE(r.Out.split(u'\n', Qt::SkipEmptyParts), all.filter(QRegularExpression(u'^' + newestDay)));
        // One day before the oldest event nothing can match. An empty result is still status 0,
        // unlike a serial that the archive does not know.
        const QString dayBefore = QDate::fromString(oldestDay, Qt::ISODate).addDays(-1).toString(Qt::ISODate);
        r = events({QStringLiteral("--to"), dayBefore});
        QCOMPARE(r.Status, 0);
        QVERIFY(r.Out.isEmpty());
        // --find: any column, case aside.
        const QString event = all.first().section(u'\t', 1, 1);
        r = events({QStringLiteral("--find"), event.toUpper()});
        QCOMPARE(r.Status, 0);
        // The expected list searches whole lines, since the option has to look in every column,
        // and keeps the order of the full output.
        QStringList found;
        for (const QString& line : all)
            if (line.contains(event, Qt::CaseInsensitive))
                found << line;
        QCOMPARE(r.Out.split(u'\n', Qt::SkipEmptyParts), found);
        // Into a sheet file: the titles and every event.
        const QString csv = Dir.filePath(QStringLiteral("events.csv"));
        r = events({csv});
        QCOMPARE(r.Status, 0);
        // 1 + 107 + 1 = 109: the titles, the events, and the empty piece that split gives after
        // the last line's end.
        QCOMPARE(FileBytes(csv).split('\n').size(), 1 + 107 + 1);
        // A controller the archive does not know.
        r = Run({QStringLiteral("events"), QStringLiteral("--serial"), QStringLiteral("NONE1")});
        QCOMPARE(r.Status, 1);
        QVERIFY2(r.Err.contains(QLatin1String("NONE1")), qPrintable(r.Err));
        QVERIFY(r.Out.isEmpty());
    }

    // One run of a simulator of its own on image with these options, and one of the configurator's
    // read-log with a project of event count 10: its lines, or its error and status.
    TRun ReadLogOnce(const QString& image, const QStringList& simArguments, const QString& count)
    {
        const QString project = Dir.filePath(QStringLiteral("count10.nlt"));
        if (!PutFile(project, "[EventLog]\r\nEventCount=10\r\n"))
            return {};
        TChildProcess sim;
        const QString pty = StartSim(sim, QStringList{QStringLiteral("--password"), QStringLiteral("77"),
                                                      QStringLiteral("--image"), image} +
                                              simArguments);
        if (pty.isEmpty())
            return {};
        const TRun r = Run({QStringLiteral("--port"), pty, QStringLiteral("--password"), QStringLiteral("77"),
                            QStringLiteral("--project"), project, QStringLiteral("read-log"), count});
        StopSim(sim);
        return r;
    }
    static QStringList Lines(const TRun& r)
    {
        return r.Out.split(u'\n', Qt::SkipEmptyParts);
    }
    QStringList ArchivedLines(const QString& serial, const QStringList& options = {})
    {
        const TRun r =
            Run(QStringList{QStringLiteral("events"), QStringLiteral("--serial"), serial} + options);
        return r.Status == 0 ? Lines(r)
                             : QStringList{QStringLiteral("status %1: %2").arg(r.Status).arg(r.Err)};
    }
    static QString ArchivePath()
    {
        return qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/qxr5148-config/events.sqlite");
    }

    // read-log new after the controller's log started again, was filled again past the position
    // read last, or went round the whole ring: every record the log holds is new, whatever the
    // project's count, and it is said; the archive then lists them before the earlier ones, each once.
    void readLogNewWhenTheLogDoesNotGoOn_data()
    {
        QTest::addColumn<QString>("serial");
        QTest::addColumn<QStringList>("change");
        QTest::addColumn<int>("lines");
        QTest::newRow("started again") << "RST30" << QStringList{"--log-restart", "--log-events", "30"} << 30;
        QTest::newRow("filled again")
            << "RST20" << QStringList{"--log-restart", "--log-events", "200"} << 200;
        QTest::newRow("round the ring") << "WRAP1" << QStringList{"--log-events", "16534"} << 16384;
    }
    void readLogNewWhenTheLogDoesNotGoOn()
    {
        QFETCH(QString, serial);
        QFETCH(QStringList, change);
        QFETCH(int, lines);
        const QString image = Dir.filePath(serial + QStringLiteral(".img"));
        const QStringList identity{QStringLiteral("--serial"), serial};
        const TRun first =
            ReadLogOnce(image, identity + QStringList{QStringLiteral("--log-events"), QStringLiteral("150")},
                        QStringLiteral("150"));
        QCOMPARE(first.Status, 0);
        QCOMPARE(Lines(first).size(), 150);
        const TRun next = ReadLogOnce(image, change, QStringLiteral("new"));
        QVERIFY2(next.Status == 0, qPrintable(next.Err));
        QCOMPARE(Lines(next).size(), lines);
        QVERIFY2(next.Err.contains(QStringLiteral("не продолжает")) &&
                     next.Err.contains(QStringLiteral("другой контроллер с тем же серийным номером")),
                 qPrintable(next.Err));
        QCOMPARE(ArchivedLines(serial), Lines(next) + Lines(first));
        // From there on the log goes on: nothing new, nothing said.
        const TRun again = ReadLogOnce(image, {}, QStringLiteral("new"));
        QCOMPARE(again.Status, 0);
        QVERIFY(again.Out.isEmpty());
        QVERIFY2(!again.Err.contains(QStringLiteral("не продолжает")), qPrintable(again.Err));
    }

    // Two units that report one serial number, read in turn: each reading that does not go on from
    // the archive's newest event says it may be another unit and reads all its unit holds; the
    // archive keeps every event once, each unit's in its order.
    void twoUnitsWithOneSerial()
    {
        const QString a = Dir.filePath(QStringLiteral("twin-a.img"));
        const QString b = Dir.filePath(QStringLiteral("twin-b.img"));
        const QStringList twin{QStringLiteral("--serial"), QStringLiteral("TWIN1"),
                               QStringLiteral("--log-events")};
        const TRun firstA = ReadLogOnce(a, twin + QStringList{QStringLiteral("150")}, QStringLiteral("150"));
        QCOMPARE(Lines(firstA).size(), 150);
        // The other unit's events are its own.
        const TRun firstB =
            ReadLogOnce(b,
                        QStringList{QStringLiteral("--event-number"), QStringLiteral("1000000")} + twin +
                            QStringList{QStringLiteral("250")},
                        QStringLiteral("new"));
        QCOMPARE(Lines(firstB).size(), 250);
        QVERIFY2(firstB.Err.contains(QStringLiteral("другой контроллер с тем же серийным номером")),
                 qPrintable(firstB.Err));
        const TRun secondA = ReadLogOnce(a, twin + QStringList{QStringLiteral("100")}, QStringLiteral("new"));
        QCOMPARE(Lines(secondA).size(), 250);
        QVERIFY2(secondA.Err.contains(QStringLiteral("другой контроллер")), qPrintable(secondA.Err));
        // Its own newest event is still the archive's newest: only what came since.
        const TRun secondB = ReadLogOnce(b, twin + QStringList{QStringLiteral("50")}, QStringLiteral("new"));
        QCOMPARE(Lines(secondB).size(), 50);
        QVERIFY2(!secondB.Err.contains(QStringLiteral("другой контроллер")), qPrintable(secondB.Err));
        const QStringList archived = ArchivedLines(QStringLiteral("TWIN1"));
        QCOMPARE(archived.size(), 150 + 250 + 100 + 50);
        QCOMPARE(archived, Lines(secondB) + Lines(firstB) + Lines(secondA));
        QCOMPARE(Lines(secondA).mid(100), Lines(firstA));
    }

    // A reading whose events the archive could not take (another program holds it) warns; the
    // next read-log new brings them.
    void readLogNewAfterAnArchiveHeld()
    {
#ifndef Q_OS_UNIX
        QSKIP("the archive's folder is the system's there, not XDG_DATA_HOME");
#endif
        const QString image = Dir.filePath(QStringLiteral("held.img"));
        const TRun first = ReadLogOnce(image,
                                       {QStringLiteral("--serial"), QStringLiteral("HELD1"),
                                        QStringLiteral("--log-events"), QStringLiteral("120")},
                                       QStringLiteral("new"));
        QCOMPARE(Lines(first).size(), 10);
        QSqlDatabase holder = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("holder"));
        const auto release = qScopeGuard([&] {
            QSqlQuery(holder).exec(QStringLiteral("ROLLBACK"));
            holder.close();
            holder = QSqlDatabase();
            QSqlDatabase::removeDatabase(QStringLiteral("holder"));
        });
        holder.setDatabaseName(ArchivePath());
        QVERIFY(holder.open());
        QVERIFY(QSqlQuery(holder).exec(QStringLiteral("BEGIN EXCLUSIVE")));
        const TRun held =
            ReadLogOnce(image, {QStringLiteral("--log-events"), QStringLiteral("50")}, QStringLiteral("new"));
        QCOMPARE(held.Status, 0);
        QCOMPARE(Lines(held).size(), 50);
        QVERIFY2(held.Err.contains(QStringLiteral("не сохранены в архив")), qPrintable(held.Err));
        QSqlQuery(holder).exec(QStringLiteral("ROLLBACK"));
        const TRun after = ReadLogOnce(image, {}, QStringLiteral("new"));
        QCOMPARE(after.Status, 0);
        QCOMPARE(Lines(after), Lines(held));
        QCOMPARE(ArchivedLines(QStringLiteral("HELD1")), Lines(after) + Lines(first));
    }

    // One serial number under two device types: events names both and takes --type.
    void eventsOfTwoDeviceTypes()
    {
        for (const auto& [type, count] : {std::pair{"5155", "5"}, std::pair{"554D", "7"}})
            QCOMPARE(Lines(ReadLogOnce(Dir.filePath(QStringLiteral("duo-%1.img").arg(QLatin1String(type))),
                                       {QStringLiteral("--serial"), QStringLiteral("DUO1"),
                                        QStringLiteral("--device-type"), QLatin1String(type),
                                        QStringLiteral("--log-events"), QStringLiteral("20")},
                                       QLatin1String(count)))
                         .size(),
                     QString::fromLatin1(count).toInt());
        TRun r = Run({QStringLiteral("events"), QStringLiteral("--serial"), QStringLiteral("DUO1")});
        QCOMPARE(r.Status, 1);
        QVERIFY2(r.Err.contains(QStringLiteral("QXR5148-1")) &&
                     r.Err.contains(QStringLiteral("QXR5148-M95")) &&
                     r.Err.contains(QStringLiteral("--type")),
                 qPrintable(r.Err));
        QVERIFY(r.Out.isEmpty());
        QCOMPARE(
            ArchivedLines(QStringLiteral("DUO1"), {QStringLiteral("--type"), QStringLiteral("qxr5148-m95")})
                .size(),
            7);
        QCOMPARE(
            ArchivedLines(QStringLiteral("DUO1"), {QStringLiteral("--type"), QStringLiteral("5155")}).size(),
            5);
        r = Run({QStringLiteral("events"), QStringLiteral("--serial"), QStringLiteral("DUO1"),
                 QStringLiteral("--type"), QStringLiteral("QXR5148-M66")});
        QCOMPARE(r.Status, 1);
        QVERIFY2(r.Err.contains(QStringLiteral("QXR5148-1, QXR5148-M95")) ||
                     r.Err.contains(QStringLiteral("QXR5148-M95, QXR5148-1")),
                 qPrintable(r.Err));
        QCOMPARE(Run({QStringLiteral("backups"), QStringLiteral("--type"), QStringLiteral("5155")}).Status,
                 2);
    }

    // A folder where the archive's file should be is said as such.
    void archiveFolderInPlace()
    {
#ifndef Q_OS_UNIX
        QSKIP("the archive's folder is the system's there, not XDG_DATA_HOME");
#endif
        QTemporaryDir data;
        QVERIFY(QDir().mkpath(data.filePath(QStringLiteral("qxr5148-config/events.sqlite"))));
        const QByteArray saved = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", QFile::encodeName(data.path()));
        const TRun r = Run({QStringLiteral("events"), QStringLiteral("--serial"), QStringLiteral("ANY1")});
        qputenv("XDG_DATA_HOME", saved);
        QCOMPARE(r.Status, 1);
        QVERIFY2(r.Err.contains(QStringLiteral("events.sqlite")) && r.Err.contains(QStringLiteral("папка")),
                 qPrintable(r.Err));
    }

    // An upload of what the controller holds sends checksums only; --full writes everything.
    void fullUpload()
    {
        const QString project = Dir.filePath(QStringLiteral("full.nlt"));
        QVERIFY(PutFile(project, "[General]\r\nAccessUserCount=2\r\n[AccessUser1]\r\nName=Anna\r\n["
                                 "AccessUser2]\r\nName=Boris\r\n"));
        const QString journal = Dir.filePath(QStringLiteral("full-journal.txt"));
        TChildProcess sim;
        // The project's engineer password is the editor's default, 0000.
        const QString pty =
            StartSim(sim, {QStringLiteral("--password"), QStringLiteral("0000"), QStringLiteral("--serial"),
                           QStringLiteral("F0LL"), QStringLiteral("--journal"), journal});
        QVERIFY(!pty.isEmpty());
        // The journal's lines of one upload: the simulator appends to its file as it goes.
        const auto upload = [&](const QStringList& options) {
            const qint64 from = QFileInfo(journal).size();
            const TRun r = Run(QStringList{QStringLiteral("--port"), pty, QStringLiteral("--yes")} + options +
                               QStringList{QStringLiteral("upload"), project});
            if (r.Status != 0)
                return QStringLiteral("status %1: %2").arg(r.Status).arg(r.Err);
            QString lines;
            QElapsedTimer waited;
            waited.start();
            while (!lines.contains(QLatin1String("NAME=RESTART")) && waited.elapsed() < 5000) {
                QTest::qWait(20);
                QFile j(journal);
                if (j.open(QIODevice::ReadOnly) && j.seek(from))
                    lines = QString::fromUtf8(j.readAll());
            }
            return lines;
        };
        QVERIFY(upload({}).contains(QLatin1String("NAME=WRITE")));
        const QString again = upload({});
        QVERIFY2(!again.contains(QLatin1String("NAME=WRITE")) && !again.contains(QLatin1String("NAME=ERASE")),
                 qPrintable(again));
        QVERIFY(again.contains(QLatin1String("NAME=CRC")));
        const QString full = upload({QStringLiteral("--full")});
        QCOMPARE(full.count(QLatin1String("NAME=ERASE-REGION")), 4);
        QVERIFY(full.contains(QLatin1String("NAME=WRITE ADDR=FF0100")));
        // The window's "Полная запись" holds for scripts too; the settings file stays as it is.
        const QString settings = Dir.filePath(QStringLiteral("qxr5148-config.ini"));
        QVERIFY(PutFile(settings, "[General]\r\nFullUpload=1\r\n"));
        const auto removeSettings = qScopeGuard([&] { QFile::remove(settings); });
        QCOMPARE(upload({}).count(QLatin1String("NAME=ERASE-REGION")), 4);
        QCOMPARE(FileBytes(settings), QByteArray("[General]\r\nFullUpload=1\r\n"));
        StopSim(sim);
        QCOMPARE(
            Run({QStringLiteral("--port"), pty, QStringLiteral("--full"), QStringLiteral("identify")}).Status,
            2);
    }

    // A project of another controller is not uploaded without --yes, and nothing is read or written
    // for it; every upload then keeps what the controller held, which "backups" lists.
    void otherControllerAndBackups()
    {
#ifndef Q_OS_UNIX
        QSKIP("the data folder is the system's there, not XDG_DATA_HOME");
#endif
        const QString project = Dir.filePath(QStringLiteral("other.nlt"));
        const auto write = [&](const QByteArray& login) {
            return PutFile(project, "[GPRS]\r\nLogin=" + login +
                                        "\r\n[Controller]\r\nDeviceType=QXR5148-1\r\nSerial=12345\r\n");
        };
        QVERIFY(write("first"));
        const QString journal = Dir.filePath(QStringLiteral("other-journal.txt"));
        TChildProcess sim;
        const QString pty =
            StartSim(sim, {QStringLiteral("--password"), QStringLiteral("0000"), QStringLiteral("--serial"),
                           QStringLiteral("67890"), QStringLiteral("--journal"), journal});
        QVERIFY(!pty.isEmpty());
        const auto cleanup = qScopeGuard([&] { StopSim(sim); });
        const QString data = Dir.filePath(QStringLiteral("other-data"));
        const auto run = [&](const QStringList& arguments) {
            TChildProcess p;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("XDG_DATA_HOME"), data);
            p.setProcessEnvironment(env);
            p.setWorkingDirectory(Dir.path());
            p.start(Program("/app/qxr5148-config"), arguments);
            p.waitForFinished(60000);
            return TRun{p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()),
                        QString::fromUtf8(p.readAllStandardError())};
        };
        const auto backups = [&](const QStringList& options = {}) {
            return run(QStringList{QStringLiteral("backups")} + options)
                .Out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        };

        TRun r = run({QStringLiteral("--port"), pty, QStringLiteral("upload"), project});
        QCOMPARE(r.Status, 3);
        QVERIFY2(
            r.Err.contains(QStringLiteral("Проект контроллера 12345, подключён контроллер 67890. Всё равно "
                                          "отправить?")),
            qPrintable(r.Err));
        QTest::qWait(200);
        const QString asked = QString::fromUtf8(FileBytes(journal));
        for (const char* name : {"NAME=CLOCK", "NAME=WRITE", "NAME=ERASE"})
            QVERIFY2(!asked.contains(QLatin1String(name)), name);
        QVERIFY(backups().isEmpty());

        r = run({QStringLiteral("--port"), pty, QStringLiteral("--yes"), QStringLiteral("upload"), project});
        QCOMPARE(r.Status, 0);
        // The project file stays as it was: it still names the other controller.
        QVERIFY(FileBytes(project).contains("Serial=12345"));
        QStringList lines = backups();
        QCOMPARE(lines.size(), 1);
        const QStringList fields = lines[0].split(QLatin1Char('\t'));
        QCOMPARE(fields.size(), 4);
        QVERIFY2(QDateTime::fromString(fields[0], Qt::ISODate).isValid() && fields[0].endsWith(u'Z'),
                 qPrintable(fields[0]));
        QCOMPARE(fields.mid(1, 2), QStringList({QStringLiteral("QXR5148-1"), QStringLiteral("67890")}));
        QVERIFY(fields[3].startsWith(data + QStringLiteral("/qxr5148-config/backups/QXR5148-1-67890/")));
        QVERIFY(QFile::exists(fields[3]));

        // Without a backup, then with one of what the first upload wrote.
        QVERIFY(write("second"));
        r = run({QStringLiteral("--port"), pty, QStringLiteral("--yes"), QStringLiteral("--no-backup"),
                 QStringLiteral("upload"), project});
        QCOMPARE(r.Status, 0);
        QCOMPARE(backups().size(), 1);
        // The window's "Резервная копия" left unticked holds for scripts too.
        const QString settings = Dir.filePath(QStringLiteral("qxr5148-config.ini"));
        QVERIFY(PutFile(settings, "[General]\r\nBackupBeforeUpload=0\r\n"));
        QVERIFY(write("unkept"));
        r = run({QStringLiteral("--port"), pty, QStringLiteral("--yes"), QStringLiteral("upload"), project});
        QFile::remove(settings);
        QCOMPARE(r.Status, 0);
        QCOMPARE(backups().size(), 1);
        QVERIFY(write("second"));
        r = run({QStringLiteral("--port"), pty, QStringLiteral("--yes"), QStringLiteral("--no-backup"),
                 QStringLiteral("upload"), project});
        QCOMPARE(r.Status, 0);
        QVERIFY(write("third"));
        r = run({QStringLiteral("--port"), pty, QStringLiteral("--yes"), QStringLiteral("upload"), project});
        QCOMPARE(r.Status, 0);
        lines = backups();
        QCOMPARE(lines.size(), 2);
        QVERIFY(FileBytes(lines[0].split(QLatin1Char('\t')).value(3)).contains("Login=second"));
        QCOMPARE(backups({QStringLiteral("--serial"), QStringLiteral("67890")}), lines);
        QVERIFY(backups({QStringLiteral("--serial"), QStringLiteral("12345")}).isEmpty());
        QCOMPARE(run({QStringLiteral("--no-backup"), QStringLiteral("backups")}).Status, 2);
    }

#ifdef Q_OS_UNIX
    // An upload whose newest backup is a link to a FIFO neither waits for it nor follows it: the
    // upload completes, says what it passed over, and keeps its backup of the controller; backups
    // lists only that and says the same.
    void uploadPastABackupThatIsNoFile()
    {
        const QString project = Dir.filePath(QStringLiteral("fifo.nlt"));
        QVERIFY(PutFile(project, "[GPRS]\r\nLogin=fifo\r\n"));
        TChildProcess sim;
        const QString pty = StartSim(sim, {QStringLiteral("--password"), QStringLiteral("0000"),
                                           QStringLiteral("--serial"), QStringLiteral("FIFO1")});
        QVERIFY(!pty.isEmpty());
        const auto cleanup = qScopeGuard([&] { StopSim(sim); });
        const QString data = Dir.filePath(QStringLiteral("fifo-data"));
        const QString folder = data + QStringLiteral("/qxr5148-config/backups/QXR5148-1-FIFO1");
        QVERIFY(QDir().mkpath(folder));
        const QString fifo = Dir.filePath(QStringLiteral("backup-fifo"));
        QCOMPARE(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        const QString entry = folder + QStringLiteral("/2099-01-01T00-00-00.000Z.nlt");
        QVERIFY(QFile::link(fifo, entry));
        const auto run = [&](const QStringList& arguments) {
            TChildProcess p;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("XDG_DATA_HOME"), data);
            p.setProcessEnvironment(env);
            p.setWorkingDirectory(Dir.path());
            p.start(Program("/app/qxr5148-config"), arguments);
            if (!p.waitForFinished(60000)) {
                // What waits for a writer is let go, so that the test can end.
                QFile writer(fifo);
                writer.open(QIODevice::WriteOnly);
                writer.close();
                p.kill();
                p.waitForFinished();
                return TRun{-1, QString(), QString()};
            }
            return TRun{p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()),
                        QString::fromUtf8(p.readAllStandardError())};
        };
        TRun r = run({QStringLiteral("--port"), pty, QStringLiteral("upload"), project});
        QCOMPARE(r.Status, 0);
        QVERIFY2(r.Err.contains(entry), qPrintable(r.Err));
        r = run({QStringLiteral("backups")});
        QCOMPARE(r.Status, 0);
        const QStringList lines = r.Out.split(u'\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 1);
        QVERIFY(!lines[0].contains(entry));
        QVERIFY(FileBytes(lines[0].section(u'\t', 3)).contains("[Controller]"));
        QVERIFY2(r.Err.contains(entry), qPrintable(r.Err));
        QVERIFY(QFileInfo(entry).isSymLink());
    }
#endif

    void exportUsers()
    {
        const QString project = UsersProject();
        const QString csv = Dir.filePath(QStringLiteral("users.csv"));
        // No port is given: exporting works on the project file alone.
        const TRun r = Run({QStringLiteral("export-users"), project, csv});
        QCOMPARE(r.Status, 0);
        QFile out(csv);
        QVERIFY(out.open(QIODevice::ReadOnly));
        const QByteArray all = out.readAll();
        QVERIFY2(all.contains("Anna") && all.contains("Boris"), all.constData());
        QCOMPARE(all.count('\n'), 3); // titles and two users
    }

    // A refused file leaves the project's bytes as they were and lists the rows; a good one is taken
    // (replacing, or after the users with --append) and the project saved.
    void importUsers()
    {
        const QString project = Dir.filePath(QStringLiteral("import.nlt"));
        QFile f(project);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The phone user's card ABCD is the one that good.csv gives to Boris later, which makes
        // the duplicate for the warning.
        f.write("[General]\r\nAccessUserCount=1\r\n[AccessUser1]\r\nName=Anna\r\nCard=000000000001\r\n"
                "[User1]\r\nName=Ivan\r\nCard=00000000ABCD\r\n");
        f.close();
        auto write = [&](const QString& name, const QByteArray& bytes) {
            QFile csv(Dir.filePath(name));
            if (!csv.open(QIODevice::WriteOnly))
                qFatal("cannot write %s", qPrintable(name));
            csv.write(bytes);
            return csv.fileName();
        };
        // Reads the file anew at each call, because the child process may have replaced it in the
        // meantime.
        auto projectBytes = [&] {
            QFile in(project);
            in.open(QIODevice::ReadOnly);
            return in.readAll();
        };
        const QByteArray before = projectBytes();
        // The titles are row 1. The faults are in row 2, with a letter among the doors, and in row
        // 4, with a 9; both have to be listed in one run, not just the first.
        const QString bad =
            write(QStringLiteral("bad.csv"), "User name,Doors\nBoris,12a4xxxx\nOleg,1xxxxxxx\n"
                                             "Pavel,xxxxxxx9\n");
        TRun r = Run({QStringLiteral("import-users"), project, bad});
        QCOMPARE(r.Status, 1);
        QVERIFY2(r.Err.contains(QStringLiteral("строка 2: Двери «12a4xxxx»")), qPrintable(r.Err));
        QVERIFY2(r.Err.contains(QStringLiteral("строка 4: Двери «xxxxxxx9»")), qPrintable(r.Err));
        QCOMPARE(projectBytes(), before);

        // The six-digit code is saved as twelve digits, 00000000ABCD. Oleg has no card, which is
        // allowed.
        const QString good =
            write(QStringLiteral("good.csv"), "Card code;User name\r\n00ABCD;Boris\r\n;Oleg\r\n");
        r = Run({QStringLiteral("import-users"), project, good, QStringLiteral("--append")});
        QCOMPARE(r.Status, 0);
        // The phone user's card is named as a warning.
        QVERIFY2(r.Err.contains(QStringLiteral("пользователь 1 «Ivan» и пользователь доступа 2 «Boris»")),
                 qPrintable(r.Err));
        QByteArray after = projectBytes();
        // One user from the project and two from the file make three, and Anna must still be
        // there.
        QVERIFY2(after.contains("AccessUserCount=3") && after.contains("Name=Anna") &&
                     after.contains("Name=Boris") && after.contains("Card=00000000ABCD"),
                 after.constData());
        // The same file without --append: the count falls to two and Boris becomes AccessUser1, so
        // Anna has been replaced.
        r = Run({QStringLiteral("import-users"), project, good});
        QCOMPARE(r.Status, 0);
        after = projectBytes();
        QVERIFY2(after.contains("AccessUserCount=2") && after.contains("[AccessUser1]\r\nName=Boris"),
                 after.constData());
        // The file to import is missing from the arguments, which is a usage error and not a
        // failed import.
        QCOMPARE(Run({QStringLiteral("import-users"), project}).Status, 2);

        // A file that would leave no users, or whose cells have no value to take, is refused and
        // the project kept.
        const QByteArray kept = projectBytes();
        // The second line has a separator but no values, so it does not count as a user. Taking
        // the file would empty the list.
        const QString titlesOnly = write(QStringLiteral("titles.csv"), "User name;Card code\r\n;\r\n");
        const QString unreadable = QStringLiteral(QXR_FIXTURES "/users-unreadable-cells.xlsx");
        // Each file is paired with the reasons that must all appear in the error text; the
        // workbook has one fault in row 2 and another in row 3.
        const std::pair<QString, QStringList> refusals[] = {
            {titlesOnly, {QStringLiteral("в файле нет ни одного пользователя")}},
            {unreadable,
             {QStringLiteral("строка 2: столбец A («Имя пользователя»): формула без вычисленного значения"),
              QStringLiteral("строка 3: столбец B («Код карты»): ошибка в ячейке (#DIV/0!)")}}};
        for (const auto& [file, reasons] : refusals) {
            r = Run({QStringLiteral("import-users"), project, file});
            QCOMPARE(r.Status, 1);
            for (const QString& reason : reasons)
                QVERIFY2(r.Err.contains(reason), qPrintable(r.Err));
            // Checked after each file, so that a change can be traced to the refusal that made it.
            QCOMPARE(projectBytes(), kept);
        }

        // Card codes from number cells may be a spreadsheet's reading of a typed code: nothing is
        // taken unless --yes answers the question.
        const QString numberCards = QStringLiteral(QXR_FIXTURES "/office/exponent-gnumeric.xls");
        r = Run({QStringLiteral("import-users"), project, numberCards});
        // The same status as an upload that stops at its question, so a script can tell "needs
        // --yes" from a file that is refused outright.
        QCOMPARE(r.Status, 3);
        QVERIFY2(r.Err.contains(QStringLiteral("Коды карт в строках 2, 3")), qPrintable(r.Err));
        QCOMPARE(projectBytes(), kept);
        r = Run({QStringLiteral("--yes"), QStringLiteral("import-users"), project, numberCards});
        QCOMPARE(r.Status, 0);
        // The import went through this time, so the project can no longer be equal to the bytes
        // kept before it.
        QVERIFY(projectBytes() != kept);

        // The sheet the workbook shows, not a hidden one before it.
        r = Run({QStringLiteral("import-users"), project,
                 QStringLiteral(QXR_FIXTURES "/users-hidden-first-sheet.xlsx")});
        QCOMPARE(r.Status, 0);
        after = projectBytes();
        QVERIFY2(after.contains("AccessUserCount=1\r\n") && after.contains("Name=\xC2\xE5\xF0\xE0\r\n"),
                 after.constData());
    }

    void missingPortIsAnError()
    {
        const TRun r = Run(
            {QStringLiteral("--port"), QStringLiteral("/dev/nonexistent-port"), QStringLiteral("identify")});
        // The argument is well formed and only the device is missing, so the status is 1 and the
        // usage is not printed.
        QCOMPARE(r.Status, 1);
        QVERIFY(r.Err.contains(QStringLiteral("не найден")));
    }

    // A controller without an engineer password: what a download saves, an upload signs in with.
    void blankPasswordDownloadThenUpload()
    {
        TChildProcess blank;
        // An empty password given to the simulator makes a controller that has none.
        const QString port = StartSim(blank, {QStringLiteral("--password"), QString()});
        const QString project = Dir.filePath(QStringLiteral("blank-password.nlt"));
        TRun r = Run({QStringLiteral("--port"), port, QStringLiteral("download"), project});
        QVERIFY2(r.Status == 0, qPrintable(r.Err));
        QFile saved(project);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        // The key is written with an empty value. Left out, it would fall back to the editor's
        // default 0000, as in fullUpload, and the upload below could not sign in.
        QVERIFY(saved.readAll().contains("EngineerPassword=\r\n"));
        // No --password again, so the blank one saved by the download is what signs in.
        r = Run({QStringLiteral("--port"), port, QStringLiteral("--yes"), QStringLiteral("upload"), project});
        QVERIFY2(r.Status == 0, qPrintable(r.Err));
        blank.terminate();
        blank.waitForFinished(5000);
    }

    // A read that came short is no backup: the download fails and writes nothing; a log reading
    // gives what it read and fails.
    void shortReadsFailTheCommand_data()
    {
        // A range of addresses in which the simulator returns fewer bytes than asked for. Each
        // command gets a range that it reads.
        QTest::addColumn<QString>("window"); // of the simulator's short reads
        QTest::addColumn<QString>("command");
        QTest::newRow("download, access point names")
            << QStringLiteral("000B80-000C40") << QStringLiteral("download");
        QTest::newRow("read-log") << QStringLiteral("0C1A00-0C1B00") << QStringLiteral("read-log");
    }
    void shortReadsFailTheCommand()
    {
        QFETCH(QString, window);
        QFETCH(QString, command);
        TChildProcess sim;
        // The ring gets 300 events, so the 100 that read-log asks for are there, and only the
        // short reads can cut the result.
        const QString pty =
            StartSim(sim, {QStringLiteral("--short-read"), window, QStringLiteral("--log-position"),
                           QStringLiteral("500"), QStringLiteral("--fill-log"), QStringLiteral("300")});
        auto stop = qScopeGuard([&] { StopSim(sim); });
        QVERIFY(!pty.isEmpty());
        const QString file = Dir.filePath(QStringLiteral("short.nlt"));
        // The check that no file appears needs a clean start.
        QFile::remove(file);
        // The download names a file to write, while read-log gets a count, so that its partial
        // result goes to standard output.
        const QStringList arguments = command == QLatin1String("download")
                                          ? QStringList{command, file}
                                          : QStringList{command, QStringLiteral("100")};
        const TRun r = Run(QStringList{QStringLiteral("--port"), pty} + arguments);
        QCOMPARE(r.Status, 1);
        QVERIFY2(r.Err.contains(QStringLiteral("Прочитано байт")), qPrintable(r.Err));
        QVERIFY2(r.Err.contains(QStringLiteral("Контроллер вернул не все")), qPrintable(r.Err));
        if (command == QLatin1String("download")) {
            // A project with a gap could be uploaded later as if it were whole, so nothing is left
            // on the disk.
            QVERIFY(!QFileInfo::exists(file));
            QVERIFY(r.Out.isEmpty());
        } else {
            // The 16 records before the window, newest first after it: what was read.
            QCOMPARE(r.Out.count(QLatin1Char('\n')), 16);
        }
    }

    // Random bytes, an empty file or a program given as a project never reach the controller.
    void notAProjectIsNotUploaded_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("empty") << QByteArray();
        // The bytes come from a formula and are the same in every run, so a failure can be
        // repeated: index 0 gives 13 and index 1 gives (7919 + 13) % 251 = 151.
        QByteArray random(8192, '\0');
        for (int i = 0; i < random.size(); ++i)
            random[i] = char((i * 7919 + 13) % 251);
        QTest::newRow("random bytes") << random;
        // The first 64 KB of a real executable, taken from the simulator because it is sure to be
        // in the build folder.
        QTest::newRow("program") << FileBytes(Program("/simulator/qxr5148-sim")).left(64 * 1024);
        // The brackets are there, but in the middle of a line, where they don't make a section.
        QTest::newRow("text without a project section") << QByteArray("#!/bin/sh\necho [done]\n");
    }
    void notAProjectIsNotUploaded()
    {
        QFETCH(QByteArray, content);
        const QString project = Dir.filePath(QStringLiteral("not-a-project.nlt"));
        QVERIFY(PutFile(project, content));
        // A port that is not there: an upload that got as far as opening it would name it.
        const TRun r = Run({QStringLiteral("--port"), QStringLiteral("/dev/qxr-no-such-port"),
                            QStringLiteral("--yes"), QStringLiteral("upload"), project});
        QCOMPARE(r.Status, 1);
        QVERIFY2(r.Err.contains(QStringLiteral("не является файлом проекта")), qPrintable(r.Err));
        // The message does not name the port, so the file was turned down before the port was
        // opened; --yes does not get it past this check.
        QVERIFY2(!r.Err.contains(QStringLiteral("qxr-no-such-port")), qPrintable(r.Err));
        QCOMPARE(FileBytes(project), content);
    }

    // Results that never reached standard output are no success.
    void lostOutputFails_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("output");
        const QStringList identify = {QStringLiteral("--password"), QStringLiteral("4321"),
                                      QStringLiteral("identify")};
        const QStringList readLog = {QStringLiteral("--password"), QStringLiteral("4321"),
                                     QStringLiteral("read-log"), QStringLiteral("5")};
        const QStringList readCard = {QStringLiteral("read-card")};
        QTest::newRow("identify, full disk") << identify << int(TOutput::Full);
        QTest::newRow("read-log, full disk") << readLog << int(TOutput::Full);
        QTest::newRow("read-card, full disk") << readCard << int(TOutput::Full);
        QTest::newRow("identify, closed pipe") << identify << int(TOutput::Closed);
        QTest::newRow("read-log, closed pipe") << readLog << int(TOutput::Closed);
        QTest::newRow("read-card, closed pipe") << readCard << int(TOutput::Closed);
        QTest::newRow("help, full disk") << QStringList{QStringLiteral("--help")} << int(TOutput::Full);
    }
    void lostOutputFails()
    {
#ifndef Q_OS_UNIX
        QSKIP("a full disk is /dev/full, a closed pipe a shell's");
#endif
        QFETCH(QStringList, arguments);
        QFETCH(int, output);
        const TRun r =
            Run(QStringList{QStringLiteral("--port"), Pty} + arguments, QString(), TOutput(output));
        QCOMPARE(r.Status, 1);
        QVERIFY2(r.Err.contains(QStringLiteral("Не удалось записать результат в стандартный вывод")),
                 qPrintable(r.Err));
    }

#ifdef Q_OS_UNIX
    // Only a regular file is replaced by a new one; a link is followed to it, and a FIFO or device is
    // written into. New files follow the umask, the workbook too.
    void outputFileKinds_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("suffix");
        for (const char* suffix : {"csv", "xlsx"}) {
            for (const char* kind : {"new", "symlink", "fifo", "device"})
                QTest::addRow("%s %s", kind, suffix)
                    << QString::fromLatin1(kind) << QString::fromLatin1(suffix);
        }
    }
    void outputFileKinds()
    {
        QFETCH(QString, kind);
        QFETCH(QString, suffix);
        QTemporaryDir folder;
        const QString out = folder.filePath(QStringLiteral("out.") + suffix);
        const QString target = folder.filePath(QStringLiteral("target.") + suffix);
        int reader = -1;
        auto closeReader = qScopeGuard([&] {
            if (reader >= 0)
                ::close(reader);
        });
        if (kind == QLatin1String("symlink")) {
            QVERIFY(PutFile(target, "old"));
            QVERIFY(QFile::link(target, out));
        } else if (kind == QLatin1String("fifo")) {
            QCOMPARE(::mkfifo(QFile::encodeName(out).constData(), 0600), 0);
            reader = ::open(QFile::encodeName(out).constData(), O_RDONLY | O_NONBLOCK);
            QVERIFY(reader >= 0);
        } else if (kind == QLatin1String("device")) {
            // A node of its own for the null device, so that nothing of the system is at stake.
            if (::mknod(QFile::encodeName(out).constData(), S_IFCHR | 0666, makedev(1, 3)) != 0)
                QSKIP("making a device node needs root");
        }
        const mode_t mask = ::umask(027);
        const TRun r = Run({QStringLiteral("export-users"), UsersProject(), out});
        ::umask(mask);
        QCOMPARE(r.Status, 0);
        struct stat st = {};
        QCOMPARE(::lstat(QFile::encodeName(out).constData(), &st), 0);
        const QByteArray start =
            suffix == QLatin1String("csv") ? QByteArray("\xEF\xBB\xBF") : QByteArray("PK");
        if (kind == QLatin1String("new")) {
            QVERIFY(S_ISREG(st.st_mode));
            QCOMPARE(st.st_mode & 0777, mode_t(0640));
            QVERIFY(FileBytes(out).startsWith(start));
        } else if (kind == QLatin1String("symlink")) {
            QVERIFY(S_ISLNK(st.st_mode));
            QVERIFY(FileBytes(target).startsWith(start));
        } else if (kind == QLatin1String("fifo")) {
            QVERIFY(S_ISFIFO(st.st_mode));
            QByteArray got(4096, '\0');
            const ssize_t n = ::read(reader, got.data(), size_t(got.size()));
            QVERIFY(n > 0);
            QVERIFY(got.startsWith(start));
        } else {
            QVERIFY(S_ISCHR(st.st_mode));
        }
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::System | QDir::Hidden).size(),
                 kind == QLatin1String("symlink") ? 2 : 1);
    }
#endif

    // The port asked for and no other: a settings file's missing port is an error that names it,
    // and the settings file keeps naming it.
    void portIsExactlyTheNamedOne()
    {
        QTemporaryDir folder;
        const QString settings = folder.filePath(QStringLiteral("qxr5148-config.ini"));
        // The program takes its settings from this name in its working folder, which is why the
        // runs below pass the folder.
        QVERIFY(PutFile(settings, "[ComPort]\r\nPort=/dev/qxr-missing-port\r\n"));
        const QString project = folder.filePath(QStringLiteral("p.nlt"));
        // No --port, so the settings file alone decides. The shared simulator is running all the
        // while, but it must not be used instead.
        TRun r =
            Run({QStringLiteral("--password"), QStringLiteral("4321"), QStringLiteral("download"), project},
                folder.path());
        QCOMPARE(r.Status, 1);
        QVERIFY2(r.Err.contains(QStringLiteral("qxr-missing-port")), qPrintable(r.Err));
        QVERIFY(!QFileInfo::exists(project));
        // Stored again as it is, but never another port in its place.
        QVERIFY2(QRegularExpression(QStringLiteral("Port=(/dev/)?qxr-missing-port\r\n"))
                     .match(QString::fromLocal8Bit(FileBytes(settings)))
                     .hasMatch(),
                 FileBytes(settings).constData());
        // The settings file's port is the one taken.
        QVERIFY(PutFile(settings, "[ComPort]\r\nPort=" + Pty.toLocal8Bit() + "\r\n"));
        // The counterpart of the first run: with an existing port in the same place the command
        // succeeds, so the setting is really read.
        r = Run({QStringLiteral("--password"), QStringLiteral("4321"), QStringLiteral("identify")},
                folder.path());
        QCOMPARE(r.Status, 0);
    }

    // The command line reads the settings file and never writes it: what it is given is for that run
    // only, and the window finds the port, the project and the boxes as its user left them.
    void settingsFileStaysAsItWas_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("download") << QStringList{QStringLiteral("download"), QStringLiteral("taken.nlt")};
        QTest::newRow("upload") << QStringList{QStringLiteral("--yes"), QStringLiteral("upload"),
                                               QStringLiteral("given.nlt")};
        QTest::newRow("full upload without backup")
            << QStringList{QStringLiteral("--yes"), QStringLiteral("--full"), QStringLiteral("--no-backup"),
                           QStringLiteral("upload"), QStringLiteral("given.nlt")};
        QTest::newRow("read-log") << QStringList{QStringLiteral("read-log"), QStringLiteral("3")};
        QTest::newRow("read-log new") << QStringList{QStringLiteral("--project"), QStringLiteral("given.nlt"),
                                                     QStringLiteral("read-log"), QStringLiteral("new")};
    }
    void settingsFileStaysAsItWas()
    {
        QFETCH(QStringList, arguments);
        // A controller of its own: the uploads change what the other tests read.
        TChildProcess sim;
        const QString port = StartSim(sim, {QStringLiteral("--password"), QStringLiteral("4321"),
                                            QStringLiteral("--fill-log"), QStringLiteral("20")});
        QVERIFY2(port.startsWith(QLatin1String("/dev/")) || port.startsWith(QLatin1String("socket://")),
                 qPrintable(port));
        QTemporaryDir folder;
        const QString settingsFile = folder.filePath(QStringLiteral("qxr5148-config.ini"));
        // The window's choices: another port and rate, its project, its boxes; a comment, a section
        // of nobody's, no line break at the end.
        const QByteArray settings =
            "[ComPort]\r\nPort=/dev/qxr-window-port\r\nBaudRate=19200\r\n"
            "[General]\r\nProject=" +
            QFile::encodeName(folder.filePath(QStringLiteral("window.nlt"))) +
            "\r\nFullUpload=0\r\nBackupBeforeUpload=1\r\nShowChangesBeforeUpload=1\r\n"
            "; kept as it is\r\n[Other]\r\nKey=value";
        QVERIFY(PutFile(settingsFile, settings));
        QVERIFY(PutFile(folder.filePath(QStringLiteral("given.nlt")), "[Z1]\r\nName=Hall\r\n"));
        const TRun r =
            Run(QStringList{QStringLiteral("--port"), port, QStringLiteral("--baud"), QStringLiteral("38400"),
                            QStringLiteral("--password"), QStringLiteral("4321")} +
                    arguments,
                folder.path());
        QVERIFY2(r.Status == 0, qPrintable(r.Err));
        QCOMPARE(FileBytes(settingsFile), settings);
        sim.terminate();
        sim.waitForFinished(5000);
    }

    // A settings file that cannot be read is said once and stops nothing; nothing tries to write it.
    void unreadableSettingsAreAWarning_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("download") << QStringList{QStringLiteral("download"), QStringLiteral("backup.nlt")};
        QTest::newRow("read-log") << QStringList{QStringLiteral("read-log"), QStringLiteral("3")};
    }
    void unreadableSettingsAreAWarning()
    {
#ifndef Q_OS_UNIX
        // There a folder in the file's place cannot even be read: the warning is that of unreadable
        // settings, given at the start.
        QSKIP("a folder cannot be opened as a file there");
#endif
        QFETCH(QStringList, arguments);
        QTemporaryDir folder;
        // A settings file that is not a file: never read, never replaced.
        QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("qxr5148-config.ini")));
        const TRun r = Run(
            QStringList{QStringLiteral("--port"), Pty, QStringLiteral("--password"), QStringLiteral("4321")} +
                arguments,
            folder.path());
        QVERIFY2(r.Status == 0, qPrintable(r.Err));
        QCOMPARE(r.Err.count(QStringLiteral("Не удалось прочитать файл настроек")), 1);
        QCOMPARE(r.Err.count(QStringLiteral("Настройки не сохранены")), 0);
        QVERIFY(!r.Out.isEmpty());
    }

    // The controller's image spares the next upload time; a cache that cannot keep it takes nothing
    // from a download or a reading that got every byte.
    void unsavedImageIsAWarning_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("download") << QStringList{QStringLiteral("download"), QStringLiteral("kept.nlt")};
        QTest::newRow("read-log") << QStringList{QStringLiteral("read-log"), QStringLiteral("3")};
    }
    void unsavedImageIsAWarning()
    {
#ifndef Q_OS_UNIX
        QSKIP("the cache folder is the system's there, not XDG_CACHE_HOME");
#endif
        QFETCH(QStringList, arguments);
        QTemporaryDir folder;
        // The program's cache folder is a file: no image can be saved there, not even by root.
        QVERIFY(PutFile(folder.filePath(QStringLiteral("qxr5148-config")), "not a folder"));
        const QByteArray cache = qgetenv("XDG_CACHE_HOME");
        qputenv("XDG_CACHE_HOME", QFile::encodeName(folder.path()));
        auto restore = qScopeGuard([&] { qputenv("XDG_CACHE_HOME", cache); });
        const TRun r = Run(
            QStringList{QStringLiteral("--port"), Pty, QStringLiteral("--password"), QStringLiteral("4321")} +
                arguments,
            folder.path());
        QVERIFY2(r.Err.contains(QStringLiteral("Не удалось сохранить снимок памяти")), qPrintable(r.Err));
        QVERIFY2(r.Status == 0, qPrintable(r.Err));
        QVERIFY(!r.Out.isEmpty());
        if (arguments[0] == QLatin1String("download"))
            QVERIFY(QFileInfo::exists(folder.filePath(arguments[1])));
    }

    // A FIFO in the traffic log's place would block the first logged line for ever.
    void trafficLogFifoDoesNotHang()
    {
#ifdef Q_OS_UNIX
        QTemporaryDir folder;
        // The FIFO gets the traffic log's name in the program's working folder. Nobody reads from
        // it, so a plain open for writing would wait.
        QCOMPARE(::mkfifo(QFile::encodeName(folder.filePath(QStringLiteral("ConfigQXR5148.log"))).constData(),
                          0600),
                 0);
        TChildProcess sim;
        const QString pty = StartSim(sim, {QStringLiteral("--text-line"), QStringLiteral("GSM: ready")});
        auto stop = qScopeGuard([&] { StopSim(sim); });
        QVERIFY(!pty.isEmpty());
        // The 20-second limit turns a hang into status -1, so the test fails instead of standing
        // still.
        const TRun r = Run({QStringLiteral("--port"), pty, QStringLiteral("identify")}, folder.path(),
                           TOutput::Pipe, 20000);
        QCOMPARE(r.Status, 0);
        // One warning for the whole run, however many lines would have been logged, and the
        // command itself still succeeds.
        QCOMPARE(r.Err.count(QStringLiteral("Cannot write the traffic log")), 1);
        QVERIFY2(r.Err.contains(QStringLiteral("not a regular file")), qPrintable(r.Err));
#else
        QSKIP("FIFOs are Unix's");
#endif
    }
};

// Only child processes are started here, so an application object without a GUI is enough, and
// this test program needs no display.
QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
