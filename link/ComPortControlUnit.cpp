#include "link/ComPortControlUnit.h"

#include <QCoreApplication>
#include <QtEndian>

namespace {

QString Tr(const char* text)
{
    return QCoreApplication::translate("TComPortControl", text);
}

QString SettingText(unsigned char command, const QByteArray& value)
{
    const auto v = uint8_t(value.isEmpty() ? 0 : value[0]);
    switch (command) {
    case ComPortSetBaudRate:
        return Tr("скорость %1").arg(qFromBigEndian<quint32>(value.constData()));
    case ComPortSetDataSize:
        return Tr("бит данных %1").arg(v);
    case ComPortSetParity:
        return v == ComPortParityNone ? Tr("без чётности") : Tr("чётность %1").arg(v);
    case ComPortSetStopSize:
        return Tr("стоповых бит %1")
            .arg(v == ComPortStopOneAndHalf ? QStringLiteral("1,5") : QString::number(v));
    case ComPortSetControl:
        switch (v) {
        case ComPortDtrOff:
            return Tr("DTR выключен");
        case ComPortRtsOff:
            return Tr("RTS выключен");
        case ComPortFlowNone:
            return Tr("без управления потоком");
        default:
            return Tr("управление потоком %1").arg(v);
        }
    default:
        return QString::number(command);
    }
}

// SET-CONTROL values come in groups, each answered with the group's own state: the outbound flow
// control, BREAK, DTR, RTS and the inbound flow control.
int ControlGroup(unsigned char value)
{
    if (value <= 3 || value == 17 || value == 19)
        return 0;
    if (value <= 6)
        return 1;
    if (value <= 9)
        return 2;
    if (value <= 12)
        return 3;
    return 4;
}

} // namespace

TComPortControl::TComPortControl()
{
    // What this side takes when the server asks; the rest is refused. Com port control is this
    // side's alone: the server is no client of ours.
    Telnet.AcceptLocal(TelnetBinary);
    Telnet.AcceptRemote(TelnetBinary);
    Telnet.AcceptLocal(TelnetSuppressGoAhead);
    Telnet.AcceptRemote(TelnetSuppressGoAhead);
    Telnet.AcceptLocal(TelnetComPortOption);
}

void TComPortControl::Start(const TComPortLine& line)
{
    if (Started)
        return;
    Started = true;
    QByteArray baud(4, '\0');
    qToBigEndian(line.BaudRate, baud.data());
    Settings = {{ComPortSetBaudRate, baud},
                {ComPortSetDataSize, QByteArray(1, char(line.DataSize))},
                {ComPortSetParity, QByteArray(1, char(line.Parity))},
                {ComPortSetStopSize, QByteArray(1, char(line.StopSize))},
                {ComPortSetControl, QByteArray(1, char(line.Flow))}};
    LineSettingCount = int(Settings.size());
    // The lines stay low, as on a cable, unless the handshake drives RTS.
    Settings.append({ComPortSetControl, QByteArray(1, char(ComPortDtrOff))});
    if (line.Flow != ComPortFlowHardware)
        Settings.append({ComPortSetControl, QByteArray(1, char(ComPortRtsOff))});
    Telnet.EnableLocal(TelnetBinary);
    Telnet.EnableRemote(TelnetBinary);
    Telnet.EnableLocal(TelnetSuppressGoAhead);
    Telnet.EnableRemote(TelnetSuppressGoAhead);
    Telnet.EnableLocal(TelnetComPortOption);
    // A server that knows the option takes the settings at once; one that does not ignores them.
    for (const TSetting& s : Settings)
        Telnet.Subnegotiate(TelnetComPortOption, char(s.Command) + s.Value);
}

void TComPortControl::Receive(const QByteArray& bytes, QByteArray& data)
{
    for (const TTelnetEvent& event : Telnet.Receive(bytes))
        Handle(event, data);
}

void TComPortControl::Send(const QByteArray& data)
{
    Telnet.Send(data);
}

QByteArray TComPortControl::TakeOutgoing()
{
    return Telnet.TakeOutgoing();
}

bool TComPortControl::LineSettled() const
{
    if (BinaryOut == TState::Asked || BinaryIn == TState::Asked || ComPort == TState::Asked)
        return false;
    if (ComPort == TState::No)
        return true;
    for (int i = 0; i < LineSettingCount; ++i)
        if (Settings[i].State == TState::Asked)
            return false;
    return true;
}

bool TComPortControl::ModemLinesSettled() const
{
    if (ComPort == TState::No)
        return true;
    for (const TSetting& s : Settings)
        if (s.State == TState::Asked)
            return false;
    return true;
}

QStringList TComPortControl::NotTaken() const
{
    QStringList not_;
    if (BinaryOut != TState::Yes || BinaryIn != TState::Yes)
        not_ << Tr("двоичный режим");
    if (ComPort == TState::No) {
        not_ << Tr("управление портом (RFC 2217)");
        return not_;
    }
    for (const TSetting& s : Settings)
        if (s.State != TState::Yes)
            not_ << SettingText(s.Command, s.Value);
    return not_;
}

void TComPortControl::Handle(const TTelnetEvent& event, QByteArray& data)
{
    using K = TTelnetEvent::TKind;
    switch (event.Kind) {
    case K::Data:
        data += event.Bytes;
        break;
    case K::Do:
    case K::Dont:
        if (event.Option == TelnetBinary)
            BinaryOut = event.Kind == K::Do ? TState::Yes : TState::No;
        else if (event.Option == TelnetComPortOption)
            ComPort = event.Kind == K::Do ? TState::Yes : TState::No;
        break;
    case K::Will:
    case K::Wont:
        if (event.Option == TelnetBinary)
            BinaryIn = event.Kind == K::Will ? TState::Yes : TState::No;
        break;
    case K::Subnegotiation:
        if (event.Option == TelnetComPortOption)
            ServerAnswer(event.Bytes);
        break;
    }
    // Other options, line and modem state notices change nothing here.
}

void TComPortControl::ServerAnswer(const QByteArray& answer)
{
    if (answer.isEmpty() || uint8_t(answer[0]) <= ComPortServerOffset)
        return;
    const auto command = uint8_t(uint8_t(answer[0]) - ComPortServerOffset);
    const QByteArray value = answer.mid(1);
    // Answers come in the order of the requests; the first one still open with this command is it,
    // and for SET-CONTROL the first of the answer's group: a server that ignores DTR may answer RTS.
    const auto sameGroup = [&](const TSetting& s) {
        return command != ComPortSetControl || value.isEmpty() || s.Value.isEmpty() ||
               ControlGroup(uint8_t(value[0])) == ControlGroup(uint8_t(s.Value[0]));
    };
    for (TSetting& s : Settings)
        if (s.Command == command && s.State == TState::Asked && sameGroup(s)) {
            s.State = value == s.Value ? TState::Yes : TState::No;
            return;
        }
}
