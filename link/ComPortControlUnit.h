#pragma once

#include "link/TelnetUnit.h"

#include <QByteArray>
#include <QStringList>

// Telnet option codes and the com port control commands this side uses.
constexpr unsigned char TelnetBinary = 0;
constexpr unsigned char TelnetSuppressGoAhead = 3;
constexpr unsigned char TelnetComPortOption = 44;
constexpr unsigned char ComPortSetBaudRate = 1;
constexpr unsigned char ComPortSetDataSize = 2;
constexpr unsigned char ComPortSetParity = 3;
constexpr unsigned char ComPortSetStopSize = 4;
constexpr unsigned char ComPortSetControl = 5;
constexpr unsigned char ComPortServerOffset = 100; // a server's answer to command N is N + 100
// SET-PARITY values, SET-STOPSIZE values and SET-CONTROL values.
constexpr unsigned char ComPortParityNone = 1, ComPortParityOdd = 2, ComPortParityEven = 3,
                        ComPortParityMark = 4, ComPortParitySpace = 5;
constexpr unsigned char ComPortStopOne = 1, ComPortStopTwo = 2, ComPortStopOneAndHalf = 3;
constexpr unsigned char ComPortFlowNone = 1, ComPortFlowXonXoff = 2, ComPortFlowHardware = 3,
                        ComPortDtrOff = 9, ComPortRtsOff = 12;

// The line a serial device server is asked to set up, in the com port control's own values.
struct TComPortLine
{
    quint32 BaudRate = 38400;
    unsigned char DataSize = 8;
    unsigned char Parity = ComPortParityNone;
    unsigned char StopSize = ComPortStopOne;
    unsigned char Flow = ComPortFlowNone;
};

// Telnet with com port control over one connection to a serial device server: the data stream
// in binary both ways with its IAC bytes escaped, and the line's settings asked of the server.
// Bytes only: the caller moves them over its connection.
class TComPortControl
{
public:
    TComPortControl();
    TComPortControl(const TComPortControl&) = delete;
    TComPortControl& operator=(const TComPortControl&) = delete;

    // Offers binary, suppress-go-ahead and com port control, and asks for the line's settings.
    void Start(const TComPortLine& line);
    // Bytes from the server: its data goes to data, what the protocol answers to Outgoing.
    void Receive(const QByteArray& bytes, QByteArray& data);
    // Data for the serial line, escaped, to Outgoing.
    void Send(const QByteArray& data);
    QByteArray TakeOutgoing();

    // The negotiation is over: binary decided both ways, and the line settings answered where
    // the server takes them. Answers to the modem line settings are not waited for.
    bool LineSettled() const;
    bool ModemLinesSettled() const;
    // What the server did not take, in the installer's words; empty when it took everything.
    QStringList NotTaken() const;

private:
    void Handle(const TTelnetEvent& event, QByteArray& data);
    void ServerAnswer(const QByteArray& answer);

    enum class TState { Asked, Yes, No };
    struct TSetting
    {
        unsigned char Command;
        QByteArray Value;
        TState State = TState::Asked;
    };
    TTelnet Telnet;
    TState BinaryOut = TState::Asked;
    TState BinaryIn = TState::Asked;
    TState ComPort = TState::Asked;
    QList<TSetting> Settings; // line settings first, then the modem lines
    int LineSettingCount = 0;
    bool Started = false;
};
