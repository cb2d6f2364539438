#include "app/StartupUnit.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

// Where the settings file (and the diagnostic log beside it) go for a start in a given folder.
class TestStartup : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void settingsFolder_data()
    {
        QTest::addColumn<QString>("start");
        QTest::addColumn<bool>("userFolder");
        QTest::newRow("a folder that can be written") << "writable" << false;
        QTest::newRow("a read-only folder") << "read-only" << true;
        // Not even root may make files there.
        QTest::newRow("a system folder") << "/proc" << true;
        QTest::newRow("a folder removed since") << "missing" << true;
    }
    void settingsFolder()
    {
        QFETCH(QString, start);
        QFETCH(bool, userFolder);
        QTemporaryDir dir;
        QString folder = start.startsWith(u'/') ? start : dir.filePath(start);
        if (start == u"writable" || start == u"read-only")
            QVERIFY(QDir().mkpath(folder));
        if (start == u"read-only") {
            QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
            QFile probe(QDir(folder).filePath(QStringLiteral("probe")));
            if (probe.open(QIODevice::WriteOnly)) {
                probe.remove();
                QSKIP("this user writes into read-only folders");
            }
        }
        const QString user = QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
                                 .filePath(QStringLiteral("qxr5148-config"));
        const QString name = SettingsFileNameFor(QStringLiteral("/opt/qxr/qxr5148-config"), folder);
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QCOMPARE(name, QDir(userFolder ? user : folder).filePath(QStringLiteral("qxr5148-config.ini")));
        if (userFolder)
            QVERIFY(QFileInfo(user).isDir());
        // The probe leaves nothing behind.
        if (start == u"writable")
            QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                     QStringList());
    }

    // Fixed at the start: a later change of folder moves neither the settings nor the log.
    void fixedOnce()
    {
        QTemporaryDir dir;
        const QString before = QDir::currentPath();
        QVERIFY(QDir::setCurrent(dir.path()));
        FixSettingsFileName(QStringLiteral("qxr5148-config.exe"));
        QVERIFY(QDir::setCurrent(before));
        QCOMPARE(SettingsFileName(), QDir(dir.path()).filePath(QStringLiteral("qxr5148-config.ini")));
        QCOMPARE(SettingsFolder(), QDir(dir.path()).absolutePath());
        FixSettingsFileName(QStringLiteral("other"));
        QCOMPARE(SettingsFileName(), QDir(dir.path()).filePath(QStringLiteral("qxr5148-config.ini")));
    }
};

QTEST_GUILESS_MAIN(TestStartup)
#include "tst_startup.moc"
