#pragma once

// Debian's ser2net on 127.0.0.1 in front of a pseudo-terminal, with a configuration of its own:
// one Telnet port with com port control and one raw TCP port. It stops with the guard, so a
// failing test leaves no process behind.
#include "ChildProcess.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>

class TSer2netGuard
{
public:
    static constexpr const char* Program = "/usr/sbin/ser2net";
    static bool Available() { return QFile::exists(QLatin1String(Program)); }

    // options: lines of the connections' options section ("chardelay: false"); tcp: the accepters'
    // TCP layer ("tcp(nodelay)"). The defaults are ser2net's own.
    explicit TSer2netGuard(const QString& device, const QStringList& options = {},
                           const QString& tcp = QStringLiteral("tcp"))
        : Device(device), Options(options), Tcp(tcp)
    {
        TelnetPort = FreePort();
        RawPort = FreePort();
        Start();
    }
    ~TSer2netGuard() { Stop(); }
    TSer2netGuard(const TSer2netGuard&) = delete;
    TSer2netGuard& operator=(const TSer2netGuard&) = delete;

    // Started again on the same ports after Stop.
    void Start()
    {
        const QString config = Dir.filePath(QStringLiteral("ser2net.yaml"));
        QFile f(config);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return;
        QString options;
        if (!Options.isEmpty())
            options = QStringLiteral("  options:\n    ") + Options.join(QStringLiteral("\n    ")) + u'\n';
        f.write(QStringLiteral("connection: &telnet\n"
                               "  accepter: telnet(rfc2217),%5,127.0.0.1,%1\n"
                               "  connector: serialdev,%3,38400n81,local\n"
                               "%4"
                               "connection: &raw\n"
                               "  accepter: %5,127.0.0.1,%2\n"
                               "  connector: serialdev,%3,38400n81,local\n"
                               "%4")
                    .arg(TelnetPort)
                    .arg(RawPort)
                    .arg(Device, options, Tcp)
                    .toUtf8());
        f.close();
        Process.setProcessChannelMode(QProcess::MergedChannels);
        Process.start(QLatin1String(Program),
                      {QStringLiteral("-n"), QStringLiteral("-u"), QStringLiteral("-c"), config,
                       QStringLiteral("-P"), Dir.filePath(QStringLiteral("ser2net.pid"))});
        Process.waitForStarted(5000);
        // Ready once both ports take connections.
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 5000 && Process.state() == QProcess::Running &&
               !(Listens(TelnetPort) && Listens(RawPort)))
            QThread::msleep(20);
    }
    void Stop()
    {
        if (Process.state() == QProcess::NotRunning)
            return;
        Process.terminate();
        if (!Process.waitForFinished(3000)) {
            Process.kill();
            Process.waitForFinished(3000);
        }
    }
    bool Running() const { return Process.state() == QProcess::Running; }
    QString Output() { return QString::fromLocal8Bit(Process.readAll()); }

    QString TelnetUrl() const { return QStringLiteral("rfc2217://127.0.0.1:%1").arg(TelnetPort); }
    QString RawUrl() const { return QStringLiteral("socket://127.0.0.1:%1").arg(RawPort); }

    // A port nothing listens on (a moment ago a server had it).
    static quint16 FreePort()
    {
        QTcpServer s;
        s.listen(QHostAddress::LocalHost, 0);
        return s.serverPort();
    }

private:
    // Probed by binding, not by connecting: a connection would open the device, and ser2net
    // holds it a moment after the connection has gone.
    static bool Listens(quint16 port)
    {
        QTcpServer probe;
        return !probe.listen(QHostAddress::LocalHost, port) &&
               probe.serverError() == QAbstractSocket::AddressInUseError;
    }

    QString Device;
    QStringList Options;
    QString Tcp;
    QTemporaryDir Dir;
    TChildProcess Process; // also ends with a test program that is killed
    quint16 TelnetPort = 0;
    quint16 RawPort = 0;
};
