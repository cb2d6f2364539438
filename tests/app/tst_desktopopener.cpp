#include "app/DesktopOpenerUnit.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <optional>

// The desktop's opener as the program runs it: the stand-in writes what it was given and ends with
// the status that xdg-open ends with.
class TestDesktopOpener : public QObject
{
    Q_OBJECT
    QTemporaryDir Dir;

    QString Opener(int status)
    {
        const QString path = Dir.filePath(QStringLiteral("opener%1").arg(status));
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly))
            qFatal("cannot write the opener");
        f.write(QStringLiteral("#!/bin/sh\nprintf '%s' \"$1\" > '%1'\nexit %2\n")
                    .arg(Dir.filePath(QStringLiteral("given")))
                    .arg(status)
                    .toUtf8());
        f.close();
        f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
        return path;
    }

private slots:
    void outcome_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("result");
        QTest::newRow("opened") << 0 << int(TOpenResult::Opened);
        QTest::newRow("no program for the type") << 3 << int(TOpenResult::NoOpener);
        QTest::newRow("the program failed") << 4 << int(TOpenResult::Failed);
    }
    void outcome()
    {
        QFETCH(int, status);
        QFETCH(int, result);
        TDesktopOpener opener;
        opener.Program = Opener(status);
        const QString file = Dir.filePath(QStringLiteral("a sheet.xlsx"));
        std::optional<TOpenResult> told;
        int calls = 0;
        opener.Open(QUrl::fromLocalFile(file), [&](TOpenResult r) {
            told = r;
            ++calls;
        });
        QTRY_VERIFY_WITH_TIMEOUT(told.has_value(), 10000);
        QCOMPARE(int(*told), result);
        QFile given(Dir.filePath(QStringLiteral("given")));
        QVERIFY(given.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(given.readAll()), file);
        QTest::qWait(100);
        QCOMPARE(calls, 1);
    }

    // An opener that cannot be started is no program to open with.
    void openerThatDoesNotStart()
    {
        TDesktopOpener opener;
        const QString path = Dir.filePath(QStringLiteral("not-executable"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("not a program");
        f.close();
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        opener.Program = path;
        std::optional<TOpenResult> told;
        opener.Open(QUrl::fromLocalFile(Dir.path()), [&](TOpenResult r) { told = r; });
        QTRY_VERIFY_WITH_TIMEOUT(told.has_value(), 10000);
        QCOMPARE(int(*told), int(TOpenResult::NoOpener));
    }
};

QTEST_MAIN(TestDesktopOpener)
#include "tst_desktopopener.moc"
