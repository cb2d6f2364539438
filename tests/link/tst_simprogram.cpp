/*
 * Runs the built simulator and link check programs against each other as separate processes. The
 * simulator prints the path of its pty, which is handed to the link check together with a
 * password: first the right one, then a wrong one, against the same running simulator.
 */
#include "ChildProcess.h"

#include <QProcess>
#include <QTest>

class TestSimProgram : public QObject
{
    Q_OBJECT
private slots:
    void linkCheckAgainstSimulatorProgram()
    {
        // Both programs are looked up below this directory, so the variable has to be set and the
        // programs built before the test runs.
        const QString build = qEnvironmentVariable("QXR_BUILD_DIR");
        TChildProcess sim;
        sim.start(build + QStringLiteral("/simulator/qxr5148-sim"),
                  {QStringLiteral("--password"), QStringLiteral("1234")});
        QVERIFY2(sim.waitForStarted(5000), qPrintable(sim.errorString()));
        QVERIFY(sim.waitForReadyRead(5000));
        // The first line of output is the pty path; trimming removes the line end, which would
        // spoil it as an argument.
        const QString pty = QString::fromLocal8Bit(sim.readLine()).trimmed();
        QVERIFY2(pty.startsWith(QLatin1String("/dev/")), qPrintable(pty));

        TChildProcess check;
        check.start(build + QStringLiteral("/bench/qxr5148-linkcheck"), {pty, QStringLiteral("1234")});
        QVERIFY(check.waitForFinished(20000));
        const QString out = QString::fromLocal8Bit(check.readAllStandardOutput());
        QVERIFY2(check.exitCode() == 0,
                 qPrintable(out + QString::fromLocal8Bit(check.readAllStandardError())));
        QVERIFY(out.contains(QLatin1String("device type 0x5155")));
        QVERIFY(out.contains(QLatin1String("link check passed")));

        // The wrong password is refused.
        check.start(build + QStringLiteral("/bench/qxr5148-linkcheck"), {pty, QStringLiteral("9999")});
        QVERIFY(check.waitForFinished(20000));
        // A refused password must show both in the exit code and in the message for the user.
        QCOMPARE(check.exitCode(), 1);
        QVERIFY(QString::fromLocal8Bit(check.readAllStandardOutput())
                    .contains(QStringLiteral("Неверный пароль инженера")));

        sim.terminate();
        QVERIFY(sim.waitForFinished(5000));
    }
};

QTEST_GUILESS_MAIN(TestSimProgram)
#include "tst_simprogram.moc"
