#include "common/UserError.h"
#include "store/BackupStoreUnit.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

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

    // Two copies in one millisecond, or a clock put back, still make two files, the later newer.
    void sameTimeTwice()
    {
        QTemporaryDir dir;
        TBackupStore store;
        store.Folder = dir.path();
        const QString a = store.Add(QStringLiteral("QXR5148-1"), QStringLiteral("5"), Project(1), At(100));
        const QString b = store.Add(QStringLiteral("QXR5148-1"), QStringLiteral("5"), Project(2), At(100));
        const QString c = store.Add(QStringLiteral("QXR5148-1"), QStringLiteral("5"), Project(3), At(50));
        const QList<TBackupEntry> list = store.List(QStringLiteral("5"));
        QCOMPARE(list.size(), 3);
        QCOMPARE(list[0].Path, c);
        QCOMPARE(list[1].Path, b);
        QCOMPARE(list[2].Path, a);
    }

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
