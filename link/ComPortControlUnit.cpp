#include "link/ComPortControlUnit.h"

#include <QCoreApplication>
#include <QtEndian>
#include <libtelnet.h>

namespace {

// What this side takes when the server asks; the rest is refused.
const telnet_telopt_t Options[] = {{TelnetBinary, TELNET_WILL, TELNET_DO},
                                   {TelnetSuppressGoAhead, TELNET_WILL, TELNET_DO},
                                   {TelnetComPortOption, TELNET_WILL, TELNET_DONT},
                                   {-1, 0, 0}};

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

} // namespace

TComPortControl::TComPortControl() : Telnet(telnet_init(Options, &TComPortControl::OnEvent, 0, this)) {}

TComPortControl::~TComPortControl()
{
    if (Telnet)
        telnet_free(Telnet);
}

void TComPortControl::Start(const TComPortLine& line)
{
    if (!Telnet || Started)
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
    telnet_negotiate(Telnet, TELNET_WILL, TelnetBinary);
    telnet_negotiate(Telnet, TELNET_DO, TelnetBinary);
    telnet_negotiate(Telnet, TELNET_WILL, TelnetSuppressGoAhead);
    telnet_negotiate(Telnet, TELNET_DO, TelnetSuppressGoAhead);
    telnet_negotiate(Telnet, TELNET_WILL, TelnetComPortOption);
    // A server that knows the option takes the settings at once; one that does not ignores them.
    for (const TSetting& s : Settings) {
        const QByteArray sb = char(s.Command) + s.Value;
        telnet_subnegotiation(Telnet, TelnetComPortOption, sb.constData(), size_t(sb.size()));
    }
}

void TComPortControl::Receive(const QByteArray& bytes, QByteArray& data)
{
    if (!Telnet || bytes.isEmpty())
        return;
    Data = &data;
    telnet_recv(Telnet, bytes.constData(), size_t(bytes.size()));
    Data = nullptr;
}

void TComPortControl::Send(const QByteArray& data)
{
    if (Telnet && !data.isEmpty())
        telnet_send(Telnet, data.constData(), size_t(data.size()));
}

QByteArray TComPortControl::TakeOutgoing()
{
    return std::exchange(Outgoing, QByteArray());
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

void TComPortControl::OnEvent(telnet_t*, telnet_event_t* event, void* self)
{
    static_cast<TComPortControl*>(self)->Handle(*event);
}

void TComPortControl::Handle(const telnet_event_t& event)
{
    switch (event.type) {
    case TELNET_EV_DATA:
        if (Data)
            Data->append(event.data.buffer, qsizetype(event.data.size));
        break;
    case TELNET_EV_SEND:
        Outgoing.append(event.data.buffer, qsizetype(event.data.size));
        break;
    case TELNET_EV_DO:
    case TELNET_EV_DONT:
        if (event.neg.telopt == TelnetBinary)
            BinaryOut = event.type == TELNET_EV_DO ? TState::Yes : TState::No;
        else if (event.neg.telopt == TelnetComPortOption)
            ComPort = event.type == TELNET_EV_DO ? TState::Yes : TState::No;
        break;
    case TELNET_EV_WILL:
    case TELNET_EV_WONT:
        if (event.neg.telopt == TelnetBinary)
            BinaryIn = event.type == TELNET_EV_WILL ? TState::Yes : TState::No;
        break;
    case TELNET_EV_SUBNEGOTIATION:
        if (event.sub.telopt == TelnetComPortOption)
            ServerAnswer(QByteArray(event.sub.buffer, qsizetype(event.sub.size)));
        break;
    default:
        // Go-ahead, other options, line and modem state notices and warnings change nothing here.
        break;
    }
}

void TComPortControl::ServerAnswer(const QByteArray& answer)
{
    if (answer.isEmpty() || uint8_t(answer[0]) <= ComPortServerOffset)
        return;
    const auto command = uint8_t(uint8_t(answer[0]) - ComPortServerOffset);
    const QByteArray value = answer.mid(1);
    // Answers come in the order of the requests; the first one still open with this command is it.
    for (TSetting& s : Settings)
        if (s.Command == command && s.State == TState::Asked) {
            s.State = value == s.Value ? TState::Yes : TState::No;
            return;
        }
}
