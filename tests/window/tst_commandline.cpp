#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

// The configurator's command-line mode, run as a script would run it against
// the simulator program.
class TestCommandLine : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir Dir;
    QProcess Sim;
    QString Pty;

    struct TRun
    {
        int Status = -1;
        QString Out, Err;
    };
    TRun Run(const QStringList& arguments)
    {
        QProcess p;
        p.setWorkingDirectory(Dir.path());
        p.start(qEnvironmentVariable("QXR_BUILD_DIR") + QStringLiteral("/app/qxr5148-config"), arguments);
        if (!p.waitForFinished(60000))
            qFatal("qxr5148-config did not finish");
        return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()),
                QString::fromUtf8(p.readAllStandardError())};
    }

private slots:
    void initTestCase()
    {
        Sim.start(qEnvironmentVariable("QXR_BUILD_DIR") + QStringLiteral("/simulator/qxr5148-sim"),
                  {QStringLiteral("--password"), QStringLiteral("4321"), QStringLiteral("--card"),
                   QStringLiteral("A1B2C3D4E5F6"), QStringLiteral("--fill-log"), QStringLiteral("50"),
                   QStringLiteral("--image"), Dir.filePath(QStringLiteral("sim.img"))});
        QVERIFY(Sim.waitForReadyRead(5000));
        Pty = QString::fromLocal8Bit(Sim.readLine()).trimmed();
        QVERIFY(Pty.startsWith(QLatin1String("/dev/")));
    }
    void cleanupTestCase()
    {
        Sim.terminate();
        Sim.waitForFinished(5000);
    }

    void badArgumentsPrintTheUsage_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("unknown") << QStringList{QStringLiteral("frobnicate")};
        QTest::newRow("missing file") << QStringList{QStringLiteral("upload")};
        QTest::newRow("bad password")
            << QStringList{QStringLiteral("--password"), QStringLiteral("12a"), QStringLiteral("identify")};
        QTest::newRow("seven-digit password") << QStringList{
            QStringLiteral("--password"), QStringLiteral("1234567"), QStringLiteral("identify")};
        QTest::newRow("more events than the ring holds") << QStringList{
            QStringLiteral("--port"), Pty, QStringLiteral("read-log"), QStringLiteral("16385")};
        QTest::newRow("bad baud") << QStringList{QStringLiteral("--port"), Pty, QStringLiteral("--baud"),
                                                 QStringLiteral("31250"), QStringLiteral("identify")};
    }
    void badArgumentsPrintTheUsage()
    {
        QFETCH(QStringList, arguments);
        const TRun r = Run(arguments);
        QCOMPARE(r.Status, 2);
        QVERIFY(r.Err.contains(QLatin1String("Usage: qxr5148-config")));
    }

    void identifyAndWrongPassword()
    {
        TRun r = Run({QStringLiteral("--port"), Pty, QStringLiteral("--password"), QStringLiteral("4321"),
                      QStringLiteral("identify")});
        QCOMPARE(r.Status, 0);
        QVERIFY2(r.Out.contains(QStringLiteral("Серийный номер: 12345")), qPrintable(r.Out));
        QVERIFY(r.Out.contains(QStringLiteral("Тип устройства: QXR5148-1")));
        r = Run({QStringLiteral("--port"), Pty, QStringLiteral("identify")});
        QCOMPARE(r.Status, 1);
        QVERIFY(r.Err.contains(QStringLiteral("Неверный пароль инженера")));
        QVERIFY(r.Out.isEmpty());
    }

    // The longest password and the whole ring are taken: the first reaches the controller, which
    // refuses it, the second reads every slot.
    void argumentsAtTheirLimits()
    {
        TRun r = Run({QStringLiteral("--port"), Pty, QStringLiteral("--password"), QStringLiteral("123456"),
                      QStringLiteral("identify")});
        QCOMPARE(r.Status, 1);
        QVERIFY2(r.Err.contains(QStringLiteral("Неверный пароль инженера")), qPrintable(r.Err));
        r = Run({QStringLiteral("--port"), Pty, QStringLiteral("--password"), QStringLiteral("4321"),
                 QStringLiteral("read-log"), QStringLiteral("16384")});
        QCOMPARE(r.Status, 0);
        QCOMPARE(r.Out.count(QLatin1Char('\n')), 16384);
    }

    // A download that fails exits with 1 and leaves no project file behind.
    void failedDownloadWritesNoFile_data()
    {
        QTest::addColumn<bool>("lost");
        QTest::addColumn<QString>("message");
        QTest::newRow("wrong password") << false << QStringLiteral("Неверный пароль инженера");
        QTest::newRow("controller lost in the middle")
            << true << QStringLiteral("потеряна: устройство выключено или отсоединено");
    }
    void failedDownloadWritesNoFile()
    {
        QFETCH(bool, lost);
        QFETCH(QString, message);
        const QString project = Dir.filePath(QStringLiteral("failed.nlt"));
        QFile::remove(project);
        // A controller of its own, which goes away once the download has read a few blocks; paced, so
        // that the download of its blank memory outlasts the kill.
        QProcess gone;
        QString port = Pty;
        if (lost) {
            gone.start(qEnvironmentVariable("QXR_BUILD_DIR") + QStringLiteral("/simulator/qxr5148-sim"),
                       {QStringLiteral("--verbose"), QStringLiteral("--baud"), QStringLiteral("9600")});
            QVERIFY(gone.waitForReadyRead(5000));
            port = QString::fromLocal8Bit(gone.readLine()).trimmed();
        }
        QProcess p;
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

    // A project downloaded, then uploaded back: the question about the SMS centre
    // stops the command unless --yes answers it.
    void downloadThenUpload()
    {
        const QString project = Dir.filePath(QStringLiteral("site.nlt"));
        TRun r = Run({QStringLiteral("--port"), Pty, QStringLiteral("--password"), QStringLiteral("4321"),
                      QStringLiteral("download"), project});
        QCOMPARE(r.Status, 0);
        QVERIFY(QFile::exists(project));
        r = Run({QStringLiteral("--port"), Pty, QStringLiteral("upload"), project});
        QCOMPARE(r.Status, 3);
        QVERIFY(r.Err.contains(QStringLiteral("Будет изменен")));
        r = Run({QStringLiteral("--port"), Pty, QStringLiteral("--yes"), QStringLiteral("upload"), project});
        QCOMPARE(r.Status, 0);
        QVERIFY(r.Err.contains(QLatin1String("100%")));
    }

    void readCard()
    {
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
        QVERIFY(rows[0].contains(QStringLiteral("Время;Событие").toUtf8()));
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

    void exportUsers()
    {
        const QString project = Dir.filePath(QStringLiteral("users.nlt"));
        QFile f(project);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("[General]\r\nAccessUserCount=2\r\n[AccessUser1]\r\nName=Anna\r\nPhoneNumber1=0123\r\n"
                "[AccessUser2]\r\nName=Boris\r\n");
        f.close();
        const QString csv = Dir.filePath(QStringLiteral("users.csv"));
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
        auto projectBytes = [&] {
            QFile in(project);
            in.open(QIODevice::ReadOnly);
            return in.readAll();
        };
        const QByteArray before = projectBytes();
        const QString bad =
            write(QStringLiteral("bad.csv"), "User name,Doors\nBoris,12a4xxxx\nOleg,1xxxxxxx\n"
                                             "Pavel,xxxxxxx9\n");
        TRun r = Run({QStringLiteral("import-users"), project, bad});
        QCOMPARE(r.Status, 1);
        QVERIFY2(r.Err.contains(QStringLiteral("строка 2: Двери «12a4xxxx»")), qPrintable(r.Err));
        QVERIFY2(r.Err.contains(QStringLiteral("строка 4: Двери «xxxxxxx9»")), qPrintable(r.Err));
        QCOMPARE(projectBytes(), before);

        const QString good =
            write(QStringLiteral("good.csv"), "Card code;User name\r\n00ABCD;Boris\r\n;Oleg\r\n");
        r = Run({QStringLiteral("import-users"), project, good, QStringLiteral("--append")});
        QCOMPARE(r.Status, 0);
        // The phone user's card is named as a warning.
        QVERIFY2(r.Err.contains(QStringLiteral("пользователь 1 «Ivan» и пользователь доступа 2 «Boris»")),
                 qPrintable(r.Err));
        QByteArray after = projectBytes();
        QVERIFY2(after.contains("AccessUserCount=3") && after.contains("Name=Anna") &&
                     after.contains("Name=Boris") && after.contains("Card=00000000ABCD"),
                 after.constData());
        r = Run({QStringLiteral("import-users"), project, good});
        QCOMPARE(r.Status, 0);
        after = projectBytes();
        QVERIFY2(after.contains("AccessUserCount=2") && after.contains("[AccessUser1]\r\nName=Boris"),
                 after.constData());
        QCOMPARE(Run({QStringLiteral("import-users"), project}).Status, 2);
    }

    void missingPortIsAnError()
    {
        const TRun r = Run(
            {QStringLiteral("--port"), QStringLiteral("/dev/nonexistent-port"), QStringLiteral("identify")});
        QCOMPARE(r.Status, 1);
        QVERIFY(r.Err.contains(QStringLiteral("не найден")));
    }

    // A controller without an engineer password: what a download saves, an upload signs in with.
    void blankPasswordDownloadThenUpload()
    {
        QProcess blank;
        blank.start(qEnvironmentVariable("QXR_BUILD_DIR") + QStringLiteral("/simulator/qxr5148-sim"),
                    {QStringLiteral("--password"), QString()});
        QVERIFY(blank.waitForReadyRead(5000));
        const QString port = QString::fromLocal8Bit(blank.readLine()).trimmed();
        const QString project = Dir.filePath(QStringLiteral("blank-password.nlt"));
        TRun r = Run({QStringLiteral("--port"), port, QStringLiteral("download"), project});
        QVERIFY2(r.Status == 0, qPrintable(r.Err));
        QFile saved(project);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QVERIFY(saved.readAll().contains("EngineerPassword=\r\n"));
        r = Run({QStringLiteral("--port"), port, QStringLiteral("--yes"), QStringLiteral("upload"), project});
        QVERIFY2(r.Status == 0, qPrintable(r.Err));
        blank.terminate();
        blank.waitForFinished(5000);
    }
};

QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
