#include "common/UserError.h"
#include "store/BackupStoreUnit.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <atomic>
#include <thread>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/resource.h>
#include <sys/stat.h>
#endif

class TestBackupStore : public QObject
{
    Q_OBJECT
private:
    static QByteArray Project(int n)
    {
        return QByteArrayLiteral("[GPRS]\r\nLogin=") + QByteArray::number(n) + "\r\n";
    }
    static QDateTime At(int seconds)
    {
        return QDateTime(QDate(2026, 3, 1), QTime(10, 0), Qt::UTC).addSecs(seconds);
    }

private slots:
    // Each controller in a folder of its own whose name splits back into type and serial, whatever
    // the serial holds: one that would pass for a path, blanks, Cyrillic, one that looks encoded.
    void controllerFolderNames_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("serial");
        QTest::newRow("plain") << "QXR5148-M95"
                               << "12345";
        QTest::newRow("path") << "QXR5148-1"
                              << "../1/";
        QTest::newRow("blank") << "QXR5148-M66"
                               << "     ";
        QTest::newRow("empty") << "QXR5148-1"
                               << "";
        QTest::newRow("Cyrillic") << "QXR5148-1"
                                  << "Ж-12";
        QTest::newRow("looks encoded") << "QXR5148-1"
                                       << "x3132";
    }
    void controllerFolderNames()
    {
        QFETCH(QString, type);
        QFETCH(QString, serial);
        const QString name = TBackupStore::ControllerFolderName(type, serial);
        QVERIFY2(!name.contains(u'/') && !name.contains(u'\\') && !name.contains(u'.') &&
                     !name.contains(u' '),
                 qPrintable(name));
        QString t, s;
        QVERIFY(TBackupStore::SplitControllerFolderName(name, t, s));
        QCOMPARE(t, type);
        QCOMPARE(s, serial);
    }

    // Newest first, across controllers or for one serial; a copy that the newest already holds
    // makes no file; every file and folder is the owner's only.
    void addAndList()
    {
        QTemporaryDir dir;
        TBackupStore store;
        store.Folder = dir.filePath(QStringLiteral("backups"));
        const QString first =
            store.Add(QStringLiteral("QXR5148-M95"), QStringLiteral("12345"), Project(1), At(0));
        store.Add(QStringLiteral("QXR5148-1"), QStringLiteral("67890"), Project(2), At(5));
        const QString third =
            store.Add(QStringLiteral("QXR5148-M95"), QStringLiteral("12345"), Project(3), At(10));
        QCOMPARE(store.Add(QStringLiteral("QXR5148-M95"), QStringLiteral("12345"), Project(3), At(20)),
                 third);
        // The same text as an older copy, not the newest: kept again.
        const QString again =
            store.Add(QStringLiteral("QXR5148-M95"), QStringLiteral("12345"), Project(1), At(30));
        QVERIFY(again != first);

        const QList<TBackupEntry> all = store.List();
        QStringList seen;
        for (const TBackupEntry& e : all)
            seen << QStringLiteral("%1 %2 %3").arg(e.Time.toString(Qt::ISODate), e.DeviceType, e.Serial);
        QCOMPARE(
            seen,
            QStringList({"2026-03-01T10:00:30Z QXR5148-M95 12345", "2026-03-01T10:00:10Z QXR5148-M95 12345",
                         "2026-03-01T10:00:05Z QXR5148-1 67890", "2026-03-01T10:00:00Z QXR5148-M95 12345"}));
        QCOMPARE(store.List(QStringLiteral("67890")).size(), 1);
        QCOMPARE(store.List(QStringLiteral("12345")).value(1).Path, third);
        QFile file(third);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), Project(3));

#ifdef Q_OS_UNIX
        // Windows keeps a user's files to himself through the profile's access list.
        const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                          QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
        for (const QString& path :
             {store.Folder, QFileInfo(third).absolutePath(), third, all.constLast().Path}) {
            QVERIFY2((QFileInfo(path).permissions() & others) == 0, qPrintable(path));
            QVERIFY2(QFileInfo(path).permissions() & QFile::ReadOwner, qPrintable(path));
        }
        QVERIFY(QFileInfo(store.Folder).permissions() & QFile::ExeOwner);
#endif
    }

    // The last 20 of a controller stay, the oldest go; another controller's are not counted.
    void keepsTheLastTwenty()
    {
        QTemporaryDir dir;
        TBackupStore store;
        store.Folder = dir.path();
        store.Add(QStringLiteral("QXR5148-1"), QStringLiteral("1"), Project(0), At(0));
        for (int i = 1; i <= TBackupStore::KeptPerController + 2; ++i)
            store.Add(QStringLiteral("QXR5148-1"), QStringLiteral("2"), Project(i), At(i));
        const QList<TBackupEntry> kept = store.List(QStringLiteral("QXR5148-1"), QStringLiteral("2"));
        QCOMPARE(kept.size(), TBackupStore::KeptPerController);
        QCOMPARE(kept.constFirst().Time, At(TBackupStore::KeptPerController + 2));
        QCOMPARE(kept.constLast().Time, At(3));
        QCOMPARE(QDir(QFileInfo(kept[0].Path).absolutePath()).entryList(QDir::Files).size(),
                 TBackupStore::KeptPerController);
        QCOMPARE(store.List(QStringLiteral("1")).size(), 1);
    }

    // Each copy is named by the time it was made: two in one millisecond still make two files, a
    // clock put back names its copy as it says, and a copy dated in the future moves no later name.
    void namedByTheirTime()
    {
        QTemporaryDir dir;
        TBackupStore store;
        store.Folder = dir.path();
        const QString a = store.Add(QStringLiteral("QXR5148-1"), QStringLiteral("5"), Project(1), At(100));
        const QString b = store.Add(QStringLiteral("QXR5148-1"), QStringLiteral("5"), Project(2), At(100));
        const QString c = store.Add(QStringLiteral("QXR5148-1"), QStringLiteral("5"), Project(3), At(50));
        QCOMPARE(QFileInfo(c).fileName(), QStringLiteral("2026-03-01T10-00-50.000Z.nlt"));
        const QString future =
            QFileInfo(a).absoluteDir().filePath(QStringLiteral("2030-06-01T00-00-00.000Z.nlt"));
        QFile file(future);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(Project(9));
        file.close();
        const QString d = store.Add(QStringLiteral("QXR5148-1"), QStringLiteral("5"), Project(4), At(200));
        QCOMPARE(QFileInfo(d).fileName(), QStringLiteral("2026-03-01T10-03-20.000Z.nlt"));
        QStringList names;
        for (const TBackupEntry& e : store.List(QStringLiteral("5")))
            names << QFileInfo(e.Path).fileName();
        QCOMPARE(names, QStringList({"2030-06-01T00-00-00.000Z.nlt", "2026-03-01T10-03-20.000Z.nlt",
                                     "2026-03-01T10-01-40.001Z.nlt", "2026-03-01T10-01-40.000Z.nlt",
                                     "2026-03-01T10-00-50.000Z.nlt"}));
        QCOMPARE(QFileInfo(b).fileName(), names[2]);
    }

#ifdef Q_OS_UNIX
    // Entries of a controller's folder that are no copies, named as the newest: a link to a FIFO
    // (which would wait for a writer for ever), a link to a device (which would never end), a link
    // to a file elsewhere, a FIFO, a file beyond the size a copy can have. None is followed or
    // read: the copy is made beside them, each is said, none is listed or removed.
    void entriesThatAreNoCopies_data()
    {
        QTest::addColumn<QString>("kind");
        for (const char* kind : {"link to a FIFO", "link to a device", "link to a file", "FIFO", "too large"})
            QTest::newRow(kind) << QString::fromLatin1(kind);
    }
    void entriesThatAreNoCopies()
    {
        QFETCH(QString, kind);
        QTemporaryDir dir;
        TBackupStore store;
        store.Folder = dir.filePath(QStringLiteral("backups"));
        const QString first = store.Add(QStringLiteral("QXR5148-1"), QStringLiteral("5"), Project(1), At(0));
        const QString entry =
            QFileInfo(first).absoluteDir().filePath(QStringLiteral("2026-03-01T11-00-00.000Z.nlt"));
        const QString fifo = dir.filePath(QStringLiteral("fifo"));
        const QString elsewhere = dir.filePath(QStringLiteral("elsewhere.nlt"));
        QFile other(elsewhere);
        QVERIFY(other.open(QIODevice::WriteOnly));
        other.write(Project(2));
        other.close();
        if (kind == u"link to a FIFO" || kind == u"FIFO")
            QCOMPARE(mkfifo(QFile::encodeName(kind == u"FIFO" ? entry : fifo).constData(), 0600), 0);
        if (kind == u"link to a FIFO")
            QVERIFY(QFile::link(fifo, entry));
        else if (kind == u"link to a device")
            QVERIFY(QFile::link(QStringLiteral("/dev/zero"), entry));
        else if (kind == u"link to a file")
            QVERIFY(QFile::link(elsewhere, entry));
        else if (kind == u"too large")
            QVERIFY(QFile(entry).open(QIODevice::WriteOnly) &&
                    QFile::resize(entry, TBackupStore::MaxFileSize + 1));

        // Bounded: a read that waits is ended by a writer that the test then is.
        QStringList warnings;
        QString made;
        std::atomic<bool> done{false};
        std::thread add([&] {
            made = store.Add(QStringLiteral("QXR5148-1"), QStringLiteral("5"), Project(2), At(10), &warnings);
            done = true;
        });
        QElapsedTimer waited;
        waited.start();
        while (!done && waited.elapsed() < 30000)
            QThread::msleep(10);
        const bool inTime = done;
        if (!inTime && QFileInfo(fifo).exists()) {
            QFile writer(fifo);
            writer.open(QIODevice::WriteOnly);
        }
        add.join();
        QVERIFY2(inTime, "the copy waited for an entry that is no copy");
        QVERIFY(made != first);
        QCOMPARE(QFileInfo(made).fileName(), QStringLiteral("2026-03-01T10-00-10.000Z.nlt"));
        QVERIFY2(warnings.size() == 1 && warnings[0].contains(QDir::toNativeSeparators(entry)),
                 qPrintable(warnings.join(u'|')));
        const QList<TBackupEntry> listed = store.List(QStringLiteral("5"));
        QCOMPARE(listed.size(), 2);
        QCOMPARE(listed[0].Path, made);
        QVERIFY(QFileInfo(entry).isSymLink() || QFileInfo(entry).exists());
        QCOMPARE(QFileInfo(elsewhere).size(), Project(2).size());
    }

    // A backups folder that is a link keeps its target's mode; a controller's folder that is a link
    // is not written through, and the copies beyond it are neither listed nor removed.
    void linkedFolders()
    {
        QTemporaryDir dir;
        const QString shared = dir.filePath(QStringLiteral("shared"));
        QVERIFY(QDir().mkdir(shared));
        const QFile::Permissions open = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                        QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                        QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
        QVERIFY(QFile::setPermissions(shared, open));
        TBackupStore store;
        store.Folder = dir.filePath(QStringLiteral("backups"));
        QVERIFY(QFile::link(shared, store.Folder));
        const QString made = store.Add(QStringLiteral("QXR5148-1"), QStringLiteral("5"), Project(1), At(0));
        QVERIFY(made.startsWith(store.Folder));
        QVERIFY(
            QFile::exists(QDir(shared).filePath(QStringLiteral("QXR5148-1-5/2026-03-01T10-00-00.000Z.nlt"))));
        QCOMPARE(QFileInfo(shared).permissions() & open, open);

        const QString outside = dir.filePath(QStringLiteral("outside"));
        QVERIFY(QDir().mkdir(outside));
        for (int i = 0; i < TBackupStore::KeptPerController + 1; ++i) {
            QFile copy(
                QDir(outside).filePath(At(i).toString(QStringLiteral("yyyy-MM-dd'T'HH-mm-ss.zzz'Z'.nlt"))));
            QVERIFY(copy.open(QIODevice::WriteOnly));
        }
        const QStringList before = QDir(outside).entryList(QDir::Files);
        QVERIFY(QFile::link(outside, QDir(shared).filePath(QStringLiteral("QXR5148-1-7"))));
        try {
            store.Add(QStringLiteral("QXR5148-1"), QStringLiteral("7"), Project(2), At(100));
            QFAIL("no error");
        } catch (const TUserError& e) {
            QVERIFY2(e.message().contains(QStringLiteral("QXR5148-1-7")), qPrintable(e.message()));
        }
        QCOMPARE(QDir(outside).entryList(QDir::Files), before);
        QVERIFY(store.List(QStringLiteral("7")).isEmpty());
        QCOMPARE(store.List().size(), 1);
    }

    // A disk that takes no more says so in the system's words, and leaves nothing behind, also no
    // copy cut short: one as small as a project, and a larger one.
    void fullDisk_data()
    {
        QTest::addColumn<int>("size");
        QTest::newRow("a project's size") << 3500;
        QTest::newRow("larger") << 200000;
    }
    void fullDisk()
    {
        QFETCH(int, size);
        QTemporaryDir dir;
        TBackupStore store;
        store.Folder = dir.path();
        const QByteArray big(size, 'x');
        rlimit limit{};
        QVERIFY(getrlimit(RLIMIT_FSIZE, &limit) == 0);
        const auto handler = std::signal(SIGXFSZ, SIG_IGN);
        const rlimit full{1024, limit.rlim_max};
        QVERIFY(setrlimit(RLIMIT_FSIZE, &full) == 0);
        QString message;
        try {
            store.Add(QStringLiteral("QXR5148-1"), QStringLiteral("5"), big, At(0));
        } catch (const TUserError& e) {
            message = e.message();
        }
        setrlimit(RLIMIT_FSIZE, &limit);
        std::signal(SIGXFSZ, handler);
        QVERIFY2(message.contains(QString::fromLocal8Bit(std::strerror(EFBIG))), qPrintable(message));
        QVERIFY(store.List().isEmpty());
        QCOMPARE(QDir(dir.filePath(QStringLiteral("QXR5148-1-5"))).entryList(QDir::Files | QDir::Hidden),
                 QStringList());
    }
#endif

    // A folder that cannot be made (a file in its place, as a full or read-only disk would fail)
    // is said with its path, and nothing is left behind.
    void unwritableFolder()
    {
        QTemporaryDir dir;
        QFile blocker(dir.filePath(QStringLiteral("backups")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        TBackupStore store;
        store.Folder = blocker.fileName();
        try {
            store.Add(QStringLiteral("QXR5148-1"), QStringLiteral("5"), Project(1), At(0));
            QFAIL("no error");
        } catch (const TUserError& e) {
            QVERIFY2(e.message().contains(QDir::toNativeSeparators(blocker.fileName())),
                     qPrintable(e.message()));
        }
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"backups"});
        QVERIFY(store.List().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestBackupStore)
#include "tst_backupstore.moc"
