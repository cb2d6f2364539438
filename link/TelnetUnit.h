#pragma once

#include <QByteArray>
#include <QList>
#include <array>
#include <cstdint>

// Telnet commands (RFC 854) this side reads and writes.
constexpr unsigned char TelnetSe = 240; // end of a subnegotiation
constexpr unsigned char TelnetSb = 250; // start of a subnegotiation
constexpr unsigned char TelnetWill = 251;
constexpr unsigned char TelnetWont = 252;
constexpr unsigned char TelnetDo = 253;
constexpr unsigned char TelnetDont = 254;
constexpr unsigned char TelnetIac = 255;

// What the other side said, in the order it said it.
struct TTelnetEvent
{
    enum class TKind { Data, Will, Wont, Do, Dont, Subnegotiation };
    TKind Kind = TKind::Data;
    unsigned char Option = 0; // not for Data
    QByteArray Bytes;         // the data, or the subnegotiation's parameters, unescaped
    bool operator==(const TTelnetEvent&) const = default;
};

// The part of Telnet a client of a serial device server needs: the data stream with its IAC bytes
// escaped, option negotiation without loops (RFC 1143: each side of each option is asked at most
// once, and an answer to a question is not answered again), and subnegotiations. Input may be cut
// anywhere, in the middle of a command too. Go-ahead and the other commands mean nothing here and
// are dropped. No line-end translation: the stream is meant to be binary.
// Bytes only: the caller moves them over its connection.
class TTelnet
{
public:
    // The options this side takes when the other side asks: locally (DO answered with WILL) and
    // for the other side (WILL answered with DO). Every other option is refused.
    void AcceptLocal(unsigned char option) { Accept[option].Local = true; }
    void AcceptRemote(unsigned char option) { Accept[option].Remote = true; }

    // Asks to use an option on this side (WILL) or on the other side (DO); nothing is sent when it is
    // in use or asked for already.
    void EnableLocal(unsigned char option);
    void EnableRemote(unsigned char option);
    bool LocalEnabled(unsigned char option) const { return State[option].Local == TQ::Yes; }
    bool RemoteEnabled(unsigned char option) const { return State[option].Remote == TQ::Yes; }

    // Bytes from the other side. Will/Wont/Do/Dont events tell of a change of an option's state,
    // also a refusal of what this side asked for; a repeated or unasked-for refusal is no event.
    QList<TTelnetEvent> Receive(const QByteArray& bytes);
    // Data for the other side, escaped, to the outgoing bytes.
    void Send(const QByteArray& data);
    void Subnegotiate(unsigned char option, const QByteArray& parameters);
    QByteArray TakeOutgoing();

    // A subnegotiation longer than this is dropped whole, so that a peer cannot grow it without end.
    static constexpr qsizetype MaxSubnegotiation = 4096;

private:
    // This side never turns an option off again, so no state waits for a refusal to be agreed.
    enum class TQ : uint8_t { No, Yes, WantYes };
    struct TSides
    {
        TQ Local = TQ::No;
        TQ Remote = TQ::No;
    };
    struct TAccept
    {
        bool Local = false;
        bool Remote = false;
    };
    enum class TParse : uint8_t { Data, Iac, Negotiation, SbOption, SbData, SbIac };

    void Command(unsigned char command);
    void Negotiate(unsigned char verb, unsigned char option, QList<TTelnetEvent>& events);
    void SendNegotiation(unsigned char verb, unsigned char option);
    static void AddEvent(QList<TTelnetEvent>& events, TTelnetEvent::TKind kind, unsigned char option);

    std::array<TSides, 256> State{};
    std::array<TAccept, 256> Accept{};
    TParse Parse = TParse::Data;
    unsigned char Verb = 0; // WILL, WONT, DO or DONT waiting for its option
    unsigned char SbOption = 0;
    QByteArray SbBytes;
    bool SbOverflow = false;
    QByteArray Outgoing;
};
