#pragma once

#include "simulator/SimulatorFaultsUnit.h"
#include "simulator/SimulatorIdentityUnit.h"
#include "simulator/SimulatorJournalUnit.h"
#include "simulator/SimulatorLineUnit.h"
#include "simulator/SimulatorMemoryUnit.h"
#include "simulator/SimulatorScannerUnit.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QRandomGenerator>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <map>
#include <optional>

class QSocketNotifier;
class QTcpServer;
class QTcpSocket;

// A QXR5148 controller on a pseudo-terminal or a TCP port: the configurator (or a test) opens
// SlavePath() as its port. Runs on the Qt event loop of the thread that creates it; the simulator
// keeps the slave side open itself, so clients may open and close it as often as they like.
class TControllerSimulator : public QObject
{
    Q_OBJECT
public:
    // Commands answered before sign-in: identification, checksums, card reads, serial, sign-in.
    static bool WorksWithoutSignIn(uint8_t command);

    // On a pseudo-terminal; where there are none (Windows), on a free TCP port of the loopback.
    // TUserError when neither can be had.
    explicit TControllerSimulator(QObject* parent = nullptr);
    // On a TCP port (0: any free one): one client at a time, a later one takes the line over from
    // the one before, as when a cable is plugged into another computer. TUserError when the port
    // cannot be had.
    TControllerSimulator(const QHostAddress& host, quint16 port, QObject* parent = nullptr);
    // Saves the image when one is set (a failure is only reported on stderr).
    ~TControllerSimulator() override;

    // The port a client opens: the pseudo-terminal's path, or socket://HOST:PORT.
    QString SlavePath() const { return Slave; }
    bool OnTcp() const { return Server != nullptr; }

    // The controller's state; change it freely between requests.
    TSimulatorMemory& Memory() { return Mem; }
    const TSimulatorMemory& Memory() const { return Mem; }
    TSimulatorIdentity& Identity() { return Id; }
    TSimulatorFaults& Faults() { return FaultSet; }

    // The engineer password as the digits an installer types; TUserError unless 0..6 digits.
    void SetEngineerPassword(const QString& digits);

    // A card at the reader: the first afterPolls card reads find none, the later ones find code
    // until ClearCard.
    void SetCard(const QByteArray& code6, int afterPolls = 0);
    void ClearCard();
    int CardPolls() const { return CardPollCount; } // card reads since SetCard

    bool SignedIn() const { return IsSignedIn; }
    void SignOut() { IsSignedIn = false; }

    // The last time set with the clock command, as sent (nullopt before any); the controller's
    // clock runs on from it.
    std::optional<QDateTime> LastClock() const { return ClockSet; }
    QDateTime ControllerTime() const;

    // Requests received, with what was done; and the journal's text lines (see JournalRequestLine).
    const QList<TJournalEntry>& Journal() const { return Entries; }
    const QStringList& JournalLines() const { return Lines; }
    int CountRequests(uint8_t command) const;
    void ClearJournal();
    // Also appends every journal line, with the time, to this file; TUserError when it cannot
    // be opened. An empty name stops it.
    void SetJournalFile(const QString& fileName);

    // Replaces memory and identity with the image's; false (nothing changed) when the file does
    // not exist, TUserError when it is damaged or unreadable.
    bool LoadImage(const QString& fileName);
    // Keeps memory and identity in this file: saved saveDelayMs after memory changes and when the
    // simulator ends. An empty name stops it.
    void SetImageFile(const QString& fileName, int saveDelayMs = DefaultImageSaveDelayMs);
    void SaveImage(); // now; TUserError on failure
    static constexpr int DefaultImageSaveDelayMs = 500;

signals:
    void RequestHandled(int command); // the answer (if any) is queued for the line
    void JournalLineAdded(const QString& line);
    // An autosave failed; the message says why.
    void ImageSaveFailed(const QString& message);

private:
    struct TAnswer
    {
        uint8_t Command = 0;
        QByteArray Data;
    };

    void Start();
    void OpenPseudoTerminal();
    void Listen(const QHostAddress& host, quint16 port);
    void OnNewClient();
    void OnClientReadable();
    double Now() const;
    void OnMasterReadable();
    void OnMasterWritable();
    void Pump();
    void ScanRequests();
    void OnPartialTimeout();
    void FlushMaster();
    void SendAnswer(const TAnswer& answer, int delayMs = 0);
    void PutOnLine(const TAnswer& answer, int delayMs, double at);
    void ReleaseHeld(double now);
    std::optional<double> NextDue();
    TAnswer Execute(const TRequestPacket& request, TJournalEntry& entry);
    TAnswer ReadMemory(const QByteArray& data);
    TAnswer SetClock(const QByteArray& data);
    TAnswer WriteMemory(const QByteArray& data);
    TAnswer ReadCard();
    TAnswer SignIn(const QByteArray& data);
    void Handle(const TRequestPacket& request);
    void AddJournalLine(const QString& line);
    void NoteChanges();
    void OnSaveTimer();

    int MasterFd = -1;
    int SlaveFd = -1;
    QString Slave;
    QSocketNotifier* ReadNotifier = nullptr;
    QSocketNotifier* WriteNotifier = nullptr;
    QTcpServer* Server = nullptr;
    QPointer<QTcpSocket> Client;
    QElapsedTimer Clock;
    TPacedLine Incoming;
    TPacedLine Outgoing;
    QByteArray MasterPending;
    TRequestScanner Scanner;
    QTimer PumpTimer; // where no timerfd is to be had
    // Paced bytes fall due every quarter millisecond at 38400 baud; a timerfd
    // wakes the pump on time where a millisecond timer would be late.
    int PumpFd = -1;
    QSocketNotifier* PumpNotifier = nullptr;
    void ArmPump(double delayMs);
    void DisarmPump();
    QTimer PartialTimer;

    TSimulatorMemory Mem;
    TSimulatorIdentity Id;
    TSimulatorFaults FaultSet;
    bool IsSignedIn = false;
    std::optional<QByteArray> Card;
    int CardAfterPolls = 0;
    int CardPollCount = 0;
    std::optional<QDateTime> ClockSet;
    qint64 ClockOffsetMs = 0;
    quint64 RequestCount = 0;
    QRandomGenerator Noise;
    std::optional<uint32_t> NoiseSeedUsed;
    // Answers held back by the jitter, by the time they leave.
    struct THeldAnswer
    {
        TAnswer Answer;
        int DelayMs = 0;
    };
    std::multimap<double, THeldAnswer> Held;
    QRandomGenerator Jitter;
    std::optional<uint32_t> JitterSeedUsed;

    QList<TJournalEntry> Entries;
    QStringList Lines;
    QFile JournalFile;

    QString ImagePath;
    QTimer SaveTimer;
    uint64_t SavedChanges = 0;
};
