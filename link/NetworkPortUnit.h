#pragma once

#include "link/ComPortControlUnit.h"

#include <QByteArray>
#include <QObject>
#include <QSet>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class QTcpSocket;

// A port reached over the network through a serial device server, named as serial tools in other
// fields name it: "socket://HOST:PORT" (raw TCP) or "rfc2217://HOST:PORT" (Telnet with com port
// control). HOST may be a name, an IPv4 address or an IPv6 address in brackets.
enum class TNetworkProtocol { Raw, Rfc2217 };

struct TNetworkAddress
{
    TNetworkProtocol Protocol = TNetworkProtocol::Raw;
    QString Host;
    quint16 Port = 0;
    QString Url() const; // in the one spelling of the list and the settings file
};

// Whether the name has the form of a network port (it may still be malformed).
bool IsNetworkPortName(const QString& name);
// nullopt when the name is no well-formed network port.
std::optional<TNetworkAddress> ParseNetworkPort(const QString& name);
// What is wrong with a name of network form, in the installer's words.
QString NetworkPortSyntaxError(const QString& name);

// A connection opened in at most this time, or not at all.
constexpr int NetworkConnectMs = 5000;
// How long a device server may take to answer the line settings.
constexpr int ComPortSettleMs = 1000;
// ... and the modem line settings behind them, which many servers ignore.
constexpr int ModemLinesSettleMs = 50;

// The link's transport to a serial device server: one TCP connection, with the Telnet layer for
// rfc2217://. The link reads and writes the serial line's bytes through it as through a serial
// port; waiting lets the event loop run.
class TNetworkPort : public QObject
{
    Q_OBJECT
public:
    explicit TNetworkPort(QObject* parent = nullptr);
    ~TNetworkPort() override;

    // Connects and sets the line up; false with ErrorText() (also when stop() says so meanwhile).
    bool Open(const QString& name, const TComPortLine& line, const std::function<bool()>& stop);
    void Close();
    bool IsOpen() const;
    // The connection went away while it was open.
    bool Lost() const { return LostWhileOpen; }
    QString Name() const { return Address.Url(); }

    bool Write(const QByteArray& data);
    // The serial line's bytes that have come; also takes in what waits in the system.
    QByteArray ReadAll();

    // The complete message of the last failure.
    QString ErrorText() const { return Error; }

    // A line for the traffic log; said once per address and text.
    std::function<void(const QString&)> Note;

signals:
    void ReadyRead();

private:
    void OnReadyRead();
    void OnDisconnected();
    void Feed(const QByteArray& bytes);
    void WaitFor(const std::function<bool()>& done, int ms, const std::function<bool()>& stop);
    QString FailureText(int socketError) const;
    void NoteOnce(const QString& text);

    QTcpSocket* Socket = nullptr;
    std::unique_ptr<TComPortControl> Control;
    TNetworkAddress Address;
    QByteArray Received; // the serial line's bytes not yet read
    QString Error;
    bool LostWhileOpen = false;
    bool Connected = false;
    QSet<QString> Noted;
};
