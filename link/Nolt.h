#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSerialPort>
#include <QString>
#include <QTimer>
#include <cstdint>

class IniFile;
class QSocketNotifier;
class TNetworkPort;

constexpr uint8_t PacketStartOut = 0xCE; // configurator -> controller
constexpr uint8_t PacketStartIn = 0xCB;  // controller -> configurator
constexpr int MaxOutPayload = 68;
constexpr int MinInLength = 1;  // length byte L = command + data
constexpr int MaxInLength = 65; // at most 64 data bytes come back
constexpr int MinPacketSize = MinInLength + 4;

// A text line from the controller that grows beyond this is logged in pieces of this size.
constexpr int MaxTextLine = 4096;

constexpr int DefaultAttemptMs = 1000;
constexpr int DefaultAttempts = 5;
// A controller that answers slowly lets the attempt time-out grow up to this many attempt times.
constexpr int MaxAttemptFactor = 10;
// A read or checksum answer that as many earlier sends may still repeat as this is asked for
// again rather than waited out.
constexpr int MaxAskedAgain = 16;

// The packet on the wire: start, L, Crc8(start, L), command, data, Crc8(command, data).
QByteArray BuildPacket(uint8_t start, uint8_t command, const QByteArray& payload);

// The texts of the link's result codes (0, -1, -2, 17..24, 27); empty otherwise.
QString LinkResultText(int32_t code);

// The baud rates of the "ComPort" section, coded 0..15 in this order.
// Code 0 is "Custom": the rate then comes from CustomBaudRate.
constexpr int BaudCodeCount = 16;
constexpr int BaudCodeCustom = 0;
constexpr int BaudCodeDefault = 10; // 38400
const char* BaudCodeText(int code);
int BaudCodeRate(int code);                // 0 for Custom
int BaudCodeFromText(const QString& text); // -1 when unknown

// The link to one controller: frames commands, recognises the controller's
// packets among its diagnostic text lines, and runs requests with time-out,
// retries and cancel. Waiting lets the event dispatcher sleep until received
// bytes, a user's click (Cancel) or the attempt's deadline; nothing busy-waits.
class TNolt : public QObject
{
    Q_OBJECT
public:
    explicit TNolt(QObject* parent = nullptr, int attemptMs = DefaultAttemptMs,
                   int attempts = DefaultAttempts);
    ~TNolt() override;

    // The owner opens and closes it around every device operation. It holds the port's name and
    // settings also when the name is a network port's (socket://, rfc2217://), which the link then
    // reaches through its network transport instead.
    QSerialPort* Port;

    // Port settings as the settings file stores them.
    int BaudCode() const { return BaudRateCode; }
    void SetBaudCode(int code);
    int CustomBaudRate() const { return CustomRate; }
    void SetCustomBaudRate(int rate);
    void LoadSettings(const IniFile& ini); // section "ComPort"; absent keys keep their value
    void StoreSettings(IniFile& ini) const;

    // Opens the port with the configured settings; false on failure, with OpenFailure() or, for a
    // serial port, Port->error(). A network port is waited for with the event loop running; Cancel
    // stops the wait.
    bool Open();
    void Close();
    bool IsOpen() const;
    // The complete message of a network port that would not open; empty for a serial port.
    QString OpenFailure() const { return NetworkFailure; }

    bool Request(uint8_t command, uint8_t expectedAnswer, const uint8_t* payload, int payloadLength,
                 uint8_t* answerBuffer, int& answerLength, int32_t& resultCode);
    bool RequestAck(uint8_t command, uint8_t expectedAnswer, const uint8_t* payload, int payloadLength,
                    int32_t& resultCode);
    // The same with byte arrays: answer receives at most capacity data bytes.
    bool Request(uint8_t command, uint8_t expectedAnswer, const QByteArray& payload, QByteArray& answer,
                 int capacity, int32_t& resultCode);
    bool RequestAck(uint8_t command, uint8_t expectedAnswer, const QByteArray& payload, int32_t& resultCode);

    // Stops the running request at once; it makes no further attempts.
    void Cancel();

    QString LogFileName;

    // Link state, visible for tests.
    QByteArray RxBuffer;
    QByteArray Answer;
    bool Awaiting = false;
    uint8_t ExpectedCommand = 0;
    QByteArray TextLine;
    bool Cancelled = false;

    void SendPacket(uint8_t command, uint8_t expectedAnswer, const QByteArray& payload);
    void ScanReceived(const QByteArray& bytes, bool final);
    void DropBytes(int count, bool log);
    void LogLine(const QByteArray& text);

    int AttemptMs() const { return AttemptTimeout; }
    int Attempts() const { return AttemptCount; }
    // The time-out of the next attempt: AttemptMs() until the controller's answer time is known,
    // then that time with room for its variation, never below AttemptMs().
    int AttemptTimeoutNow() const;
    bool AnswerTimeKnown() const { return TimeKnown; }
    double SmoothedAnswerMs() const { return Srtt; }
    // Answers the controller may still send to repeats of an earlier request.
    int OwedAnswers() const { return Owed; }

    // Late answers, the whole model in docs/architecture.md: answers of earlier sends that the wait
    // for owed answers gave up on may still come, up to the longest attempt after their send, and
    // would pass for a later request's answer with the same bytes.
    int LongestAnswerMs() const { return AttemptTimeout * MaxAttemptFactor; }
    // True when an answer with this code (0: any) to an earlier send may still come.
    bool StaleMayCome(uint8_t answerCode);
    // Whether an earlier send's answer that may still come could be this one: one with this code
    // and these data bytes, or one whose bytes are not known and that may be as long. A request
    // whose hoped-for answer none of them can be is never in doubt when it gets that answer.
    bool AnswerMayBeStale(uint8_t answerCode, QByteArrayView data);
    // The same for an answer of this many data bytes, whatever they are.
    bool AnswerLengthMayBeStale(uint8_t answerCode, int dataLength);
    // Whether an answer with this code whose bytes are not known may still come.
    bool UnknownStaleMayCome(uint8_t answerCode);

    // Waits until every answer with this code that earlier sends may still get has come (and is
    // discarded) or can no longer come. Afterwards an answer of this code is its request's own.
    void SettleStale(uint8_t answerCode);
    // How many answers were in doubt when taken: an earlier send's answer with the same bytes (or
    // unknown ones) could still come, so the answer may be that one. A caller that sees the count
    // move settles that code and asks again, or checks what it got another way.
    quint64 UncertainAnswers() const { return Uncertain; }
    // How often SettleStale had to wait.
    quint64 WaitsForStale() const { return StaleWaits; }
    // How often the last request was sent.
    int LastSends() const { return Sends; }

public slots:
    void ReceiveBytes();
    void ReceiveNetworkBytes();

private:
    void OnPortError(QSerialPort::SerialPortError error);
    bool PortHungUp() const;
    int ScanPackets(bool final); // bytes still missing of a started packet, or 0
    void WakeAfter(int bytes);   // 0: at every byte
    void DrainPort();
    QSocketNotifier* PortReadNotifier() const;
    void RestWhileArriving(int bytes);
    void ResumeReading();
    void WaitUntil(const QElapsedTimer& clock, qint64 limitMs);
    // Answer time, learnt as TCP learns its round trip (RFC 6298).
    double Slack() const;
    void AddSample(double ms);
    void ForgetAnswerTime();
    void NoteAnswer(uint8_t expectedAnswer, const QList<qint64>& sends, qint64 at);
    void SettleOwed();
    // size: the packet's, or for unknown bytes the longest the answer can be.
    void AddStale(const QByteArray& packet, uint8_t code, int count, qint64 until, int size);
    void DropExpiredStale();
    // Whether a refusal may be an earlier send's: one whose answer is not known may still come,
    // or one of a command whose repeat may be refused.
    bool RefusalMayBeStale();
    bool TakeStale(const QByteArray& packet, bool exactOnly);
    int StaleCount(const QByteArray& packet) const;
    void DiscardArrived();

    bool OpenNetwork();

    TNetworkPort* Net;
    bool OnNetwork = false; // the port's name is a network port's
    QString NetworkFailure;
    int AttemptTimeout;
    int AttemptCount;
    int BaudRateCode = BaudCodeDefault;
    int CustomRate = 38400;
    int WakeThreshold = 0; // the tty's VMIN as last set; 0 when not known
    QString LastPortError;
    bool PortLost = false; // the device went away while the port was open
    int PacketRest = 0;    // bytes still missing of the packet whose header has come; 0: none
    // Resting: the port's read notifier is off until the rest of a packet should be there.
    static constexpr int MinRestMs = 2;
    bool Trickling = false;                 // answers have come in pieces
    int ExpectedAnswerSize = MinPacketSize; // of the running request's answer, when all goes well
    QTimer RestTimer;
    QPointer<QSocketNotifier> RestingNotifier;
    bool LogWarned = false;

    // Answers carry no sequence number: which send an answer belongs to follows from the order in
    // which the controller answers and from its answer time.
    QElapsedTimer LinkClock;
    bool TimeKnown = false;
    double Srtt = 0;   // smoothed answer time, ms
    double RttVar = 0; // its mean deviation, ms
    int Owed = 0;      // answers still to come for sends of an earlier request
    uint8_t OwedCode = 0;
    qint64 OwedSince = 0; // the send or answer the next owed answer comes after
    qint64 OwedWaitMs = 0;
    double PendingSample = -1; // learnt once every owed answer has come, which settles the order
    QByteArray OwedPacket;     // the answer the owed ones repeat
    struct TStale
    {
        QByteArray Packet; // empty: not known
        uint8_t Code = 0;
        int Count = 0;
        qint64 Until = 0;
        int Size = 0; // of the packet
    };
    QList<TStale> Stale;
    quint64 Uncertain = 0;
    quint64 StaleWaits = 0;
    int Sends = 0;
};
