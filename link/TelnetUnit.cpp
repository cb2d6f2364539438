#include "link/TelnetUnit.h"

#include <utility>

namespace {

QByteArray Escaped(const QByteArray& bytes)
{
    if (!bytes.contains(char(TelnetIac)))
        return bytes;
    QByteArray out;
    out.reserve(bytes.size() + 8);
    for (const char c : bytes) {
        out += c;
        if (uint8_t(c) == TelnetIac)
            out += c;
    }
    return out;
}

} // namespace

void TTelnet::SendNegotiation(unsigned char verb, unsigned char option)
{
    Outgoing += char(TelnetIac);
    Outgoing += char(verb);
    Outgoing += char(option);
}

void TTelnet::EnableLocal(unsigned char option)
{
    if (State[option].Local != TQ::No)
        return;
    State[option].Local = TQ::WantYes;
    SendNegotiation(TelnetWill, option);
}

void TTelnet::EnableRemote(unsigned char option)
{
    if (State[option].Remote != TQ::No)
        return;
    State[option].Remote = TQ::WantYes;
    SendNegotiation(TelnetDo, option);
}

void TTelnet::Send(const QByteArray& data)
{
    Outgoing += Escaped(data);
}

void TTelnet::Subnegotiate(unsigned char option, const QByteArray& parameters)
{
    Outgoing += char(TelnetIac);
    Outgoing += char(TelnetSb);
    Outgoing += Escaped(QByteArray(1, char(option)));
    Outgoing += Escaped(parameters);
    Outgoing += char(TelnetIac);
    Outgoing += char(TelnetSe);
}

QByteArray TTelnet::TakeOutgoing()
{
    return std::exchange(Outgoing, QByteArray());
}

void TTelnet::AddEvent(QList<TTelnetEvent>& events, TTelnetEvent::TKind kind, unsigned char option)
{
    events.append({kind, option, {}});
}

QList<TTelnetEvent> TTelnet::Receive(const QByteArray& bytes)
{
    QList<TTelnetEvent> events;
    const auto data = [&events]() -> QByteArray& {
        if (events.isEmpty() || events.constLast().Kind != TTelnetEvent::TKind::Data)
            events.append({TTelnetEvent::TKind::Data, 0, {}});
        return events.last().Bytes;
    };
    for (const char c : bytes) {
        const auto b = uint8_t(c);
        switch (Parse) {
        case TParse::Data:
            if (b == TelnetIac)
                Parse = TParse::Iac;
            else
                data() += c;
            break;
        case TParse::Iac:
            Parse = TParse::Data;
            if (b == TelnetIac)
                data() += c;
            else
                Command(b);
            break;
        case TParse::Negotiation:
            Parse = TParse::Data;
            Negotiate(Verb, b, events);
            break;
        case TParse::SbOption:
            SbOption = b;
            SbBytes.clear();
            SbOverflow = false;
            Parse = TParse::SbData;
            break;
        case TParse::SbData:
            if (b == TelnetIac) {
                Parse = TParse::SbIac;
            } else if (SbBytes.size() < MaxSubnegotiation) {
                SbBytes += c;
            } else {
                SbOverflow = true;
            }
            break;
        case TParse::SbIac:
            if (b == TelnetIac) {
                Parse = TParse::SbData;
                if (SbBytes.size() < MaxSubnegotiation)
                    SbBytes += c;
                else
                    SbOverflow = true;
            } else if (b == TelnetSe) {
                Parse = TParse::Data;
                if (!SbOverflow)
                    events.append({TTelnetEvent::TKind::Subnegotiation, SbOption, SbBytes});
                SbBytes.clear();
            } else {
                // A command inside a subnegotiation ends it unfinished; the command still counts.
                Parse = TParse::Data;
                SbBytes.clear();
                Command(b);
            }
            break;
        }
    }
    return events;
}

void TTelnet::Command(unsigned char command)
{
    switch (command) {
    case TelnetWill:
    case TelnetWont:
    case TelnetDo:
    case TelnetDont:
        Verb = command;
        Parse = TParse::Negotiation;
        break;
    case TelnetSb:
        Parse = TParse::SbOption;
        break;
    default:
        // GA, NOP, data mark, break and the others; an SE outside a subnegotiation too.
        break;
    }
}

void TTelnet::Negotiate(unsigned char verb, unsigned char option, QList<TTelnetEvent>& events)
{
    using K = TTelnetEvent::TKind;
    const bool remote = verb == TelnetWill || verb == TelnetWont;
    const bool yes = verb == TelnetWill || verb == TelnetDo;
    TQ& q = remote ? State[option].Remote : State[option].Local;
    const bool accepted = remote ? Accept[option].Remote : Accept[option].Local;
    // The answers that agree (DO to WILL, WILL to DO) and those that refuse.
    const unsigned char agree = remote ? TelnetDo : TelnetWill;
    const unsigned char refuse = remote ? TelnetDont : TelnetWont;
    const K on = remote ? K::Will : K::Do;
    const K off = remote ? K::Wont : K::Dont;
    if (yes) {
        switch (q) {
        case TQ::No:
            if (accepted) {
                q = TQ::Yes;
                SendNegotiation(agree, option);
                AddEvent(events, on, option);
            } else {
                SendNegotiation(refuse, option);
            }
            break;
        case TQ::WantYes:
            q = TQ::Yes;
            AddEvent(events, on, option);
            break;
        case TQ::Yes:
            break;
        }
    } else {
        switch (q) {
        case TQ::Yes:
            q = TQ::No;
            SendNegotiation(refuse, option);
            AddEvent(events, off, option);
            break;
        case TQ::WantYes:
            q = TQ::No;
            AddEvent(events, off, option);
            break;
        case TQ::No:
            break;
        }
    }
}
