#include "simulator/ControllerSimulatorUnit.h"

#include "common/TextFormat.h"
#include "common/UserError.h"
#include "common/Utils.h"
#include "link/DeviceCommands.h"
#include "link/MemoryMap.h"
#include "simulator/SimulatorImageUnit.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTcpServer>
#include <QTcpSocket>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>
#endif
#ifdef Q_OS_LINUX
#include <sys/timerfd.h>
#endif

// Malformed requests are refused with the nearest of the controller's codes:
//   a payload of the wrong size for its command, or impossible clock values   -> 22
//   a read of 0 or more than 64 bytes, more than 64 bytes written to EEPROM    -> 24
//   more than 64 bytes written to flash                                       -> 22
//   a flash write of odd length, across a sector, from flash into EEPROM,
//   an unaligned or EEPROM erase, a checksum range of length 0 or past the end -> 21
namespace {

constexpr int ReadChunk = 4096;
constexpr qsizetype JournalMemoryLimit = 200000; // entries kept in memory; the file keeps all
constexpr int PartialTimeoutMs = 100;            // silence after which a started packet is given up
constexpr int PartialTimeoutBytes = 3;           // ... or this many byte times on a slow line
// Payload sizes in bytes. A read is an address and a count byte, 3 + 1; a checksum request is an
// address and a two-byte length, 3 + 2.
constexpr int SetClockSize = 7;
constexpr int AddressSize = 3;
constexpr int ReadSize = 4;
constexpr int RangeCrcSize = 5;
constexpr uint8_t NoCardByte = 0;

// Execute calls this before the command handlers, which index fixed positions in the payload
// without checks of their own. A write needs at least one byte after the address; its upper limit
// is checked in WriteMemory, where the answer depends on the kind of memory.
bool NeedsSize(uint8_t command, qsizetype size)
{
    switch (command) {
    case CmdIdentify:
    case CmdRestart:
    case CmdReadCard:
    case CmdReadSerial:
    case CmdReadLogBounds:
        return size == 0;
    case CmdReadMemory:
        return size == ReadSize;
    case CmdSetClock:
        return size == SetClockSize;
    case CmdWriteMemory:
        return size > AddressSize;
    case CmdEraseSector:
    case CmdEraseRegion:
        return size == AddressSize;
    case CmdRangeCrc:
        return size == RangeCrcSize;
    case CmdSignIn:
        return size == TSimulatorMemory::EngineerPasswordSize;
    default:
        return true;
    }
}

// Kept apart from the size and sign-in checks so that an unknown command is reported as unknown
// even before sign-in. A command added to the switch in Execute has to be listed here too, or it
// is refused before reaching it.
bool IsKnown(uint8_t command)
{
    switch (command) {
    case CmdIdentify:
    case CmdReadMemory:
    case CmdSetClock:
    case CmdWriteMemory:
    case CmdEraseSector:
    case CmdEraseRegion:
    case CmdRangeCrc:
    case CmdRestart:
    case CmdReadCard:
    case CmdReadSerial:
    case CmdSignIn:
    case CmdReadLogBounds:
        return true;
    default:
        return false;
    }
}

// Low byte first, so 0x34 0x12 gives 0x1234. The casts prevent sign extension, and the caller must
// make sure that both bytes exist.
uint16_t Word(const QByteArray& b, int offset)
{
    return uint16_t(uint8_t(b[offset]) | uint8_t(b[offset + 1]) << 8);
}

} // namespace

// Memory access, the clock, restart and the log bounds need a sign-in first. The checksum does
// not, although it is computed over the same memory.
bool TControllerSimulator::WorksWithoutSignIn(uint8_t command)
{
    return command == CmdIdentify || command == CmdRangeCrc || command == CmdReadCard ||
           command == CmdReadSerial || command == CmdSignIn;
}

TControllerSimulator::TControllerSimulator(QObject* parent) : QObject(parent)
{
#ifdef Q_OS_UNIX
    OpenPseudoTerminal();
#else
    Listen(QHostAddress::LocalHost, 0);
#endif
    Start();
}

TControllerSimulator::TControllerSimulator(const QHostAddress& host, quint16 port, QObject* parent)
    : QObject(parent)
{
    Listen(host, port);
    Start();
}

void TControllerSimulator::OpenPseudoTerminal()
{
#ifdef Q_OS_UNIX
    char name[256] = {};
    if (::openpty(&MasterFd, &SlaveFd, name, nullptr, nullptr) != 0) {
        throw TUserError(FormatText(
            QCoreApplication::translate(
                "Simulator", "Unable to create a pseudo-terminal for the simulated controller: %s"),
            {QString::fromLocal8Bit(std::strerror(errno))}));
    }
    Slave = QString::fromLocal8Bit(name);
    termios tio{};
    if (::tcgetattr(SlaveFd, &tio) == 0) {
        ::cfmakeraw(&tio);
        ::tcsetattr(SlaveFd, TCSANOW, &tio);
    }
    ::fcntl(MasterFd, F_SETFL, ::fcntl(MasterFd, F_GETFL) | O_NONBLOCK);
    ::fcntl(MasterFd, F_SETFD, FD_CLOEXEC);
    ::fcntl(SlaveFd, F_SETFD, FD_CLOEXEC);
    ReadNotifier = new QSocketNotifier(MasterFd, QSocketNotifier::Read, this);
    connect(ReadNotifier, &QSocketNotifier::activated, this, &TControllerSimulator::OnMasterReadable);
    WriteNotifier = new QSocketNotifier(MasterFd, QSocketNotifier::Write, this);
    WriteNotifier->setEnabled(false);
    connect(WriteNotifier, &QSocketNotifier::activated, this, &TControllerSimulator::OnMasterWritable);
#endif
}

void TControllerSimulator::Listen(const QHostAddress& host, quint16 port)
{
    Server = new QTcpServer(this);
    if (!Server->listen(host, port)) {
        const QString error = Server->errorString();
        delete Server;
        Server = nullptr;
        throw TUserError(FormatText(
            QCoreApplication::translate("Simulator", "Unable to listen on %s port %s for the simulated "
                                                     "controller: %s"),
            {host.toString(), QString::number(port), error}));
    }
    const QString address = Server->serverAddress().protocol() == QAbstractSocket::IPv6Protocol
                                ? QStringLiteral("[%1]").arg(Server->serverAddress().toString())
                                : Server->serverAddress().toString();
    Slave = QStringLiteral("socket://%1:%2").arg(address).arg(Server->serverPort());
    connect(Server, &QTcpServer::newConnection, this, &TControllerSimulator::OnNewClient);
}

void TControllerSimulator::Start()
{
    // A fresh controller shows some history in its group status: group 1 disarmed by user 1,
    // group 2 armed by zone 3.
    Mem.SetGroupStatus(1, 0x20, QDateTime(QDate(2025, 10, 21), QTime(8, 30, 0)));
    Mem.SetGroupStatus(2, 0x12, QDateTime(QDate(2025, 10, 21), QTime(18, 5, 42)));

    Clock.start();
    PumpTimer.setSingleShot(true);
    PumpTimer.setTimerType(Qt::PreciseTimer);
    connect(&PumpTimer, &QTimer::timeout, this, &TControllerSimulator::Pump);
#ifdef Q_OS_LINUX
    PumpFd = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    if (PumpFd >= 0) {
        PumpNotifier = new QSocketNotifier(PumpFd, QSocketNotifier::Read, this);
        connect(PumpNotifier, &QSocketNotifier::activated, this, [this] {
            uint64_t expirations = 0;
            if (::read(PumpFd, &expirations, sizeof expirations) > 0)
                Pump();
        });
    }
#endif
    PartialTimer.setSingleShot(true);
    connect(&PartialTimer, &QTimer::timeout, this, &TControllerSimulator::OnPartialTimeout);
    SaveTimer.setSingleShot(true);
    connect(&SaveTimer, &QTimer::timeout, this, &TControllerSimulator::OnSaveTimer);
}

TControllerSimulator::~TControllerSimulator()
{
    if (!ImagePath.isEmpty()) {
        try {
            SaveImage();
        } catch (const TUserError& e) {
            qWarning("%s", e.what());
        }
    }
    delete ReadNotifier;
    delete WriteNotifier;
    delete PumpNotifier;
#ifdef Q_OS_UNIX
    if (PumpFd >= 0)
        ::close(PumpFd);
    if (MasterFd >= 0)
        ::close(MasterFd);
    if (SlaveFd >= 0)
        ::close(SlaveFd);
#endif
}

// A session that is already signed in stays so; the new password counts from the next sign-in.
void TControllerSimulator::SetEngineerPassword(const QString& digits)
{
    Mem.SetEngineerPassword(PasswordFromDigits(digits));
    NoteChanges();
}

// The code is cut or padded with zeros to CardSize. The poll count starts again, so afterPolls = 2
// answers two polls with no card and the third with this one.
void TControllerSimulator::SetCard(const QByteArray& code6, int afterPolls)
{
    QByteArray code = code6.left(CardSize);
    code.resize(CardSize, '\0');
    Card = code;
    CardAfterPolls = std::max(0, afterPolls);
    CardPollCount = 0;
}

void TControllerSimulator::ClearCard()
{
    Card.reset();
    CardPollCount = 0;
}

// The clock is kept as an offset from the system time, so it goes on running after it was set.
QDateTime TControllerSimulator::ControllerTime() const
{
    return QDateTime::currentDateTime().addMSecs(ClockOffsetMs);
}

// Counts what is still in memory: requests since the last ClearJournal, without those pushed out
// by the limit. Requests whose answer was dropped are included.
int TControllerSimulator::CountRequests(uint8_t command) const
{
    return int(std::count_if(Entries.begin(), Entries.end(),
                             [command](const TJournalEntry& e) { return e.Command == command; }));
}

// The journal file and RequestCount are left alone, so faults that strike every so many requests
// keep their rhythm.
void TControllerSimulator::ClearJournal()
{
    Entries.clear();
    Lines.clear();
}

// An empty name just ends the writing to a file. The old file is closed first because QFile needs
// that before it takes another name; existing contents of the new file are kept and added to.
void TControllerSimulator::SetJournalFile(const QString& fileName)
{
    JournalFile.close();
    if (fileName.isEmpty())
        return;
    JournalFile.setFileName(fileName);
    if (!JournalFile.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text)) {
        throw TUserError(
            FormatText(QCoreApplication::translate("Simulator", "Unable to open the journal file \"%s\": %s"),
                       {fileName, JournalFile.errorString()}));
    }
}

// A successful load ends the sign-in and counts as saved, so that it does not by itself cause the
// image to be written back. On false the sign-in and the saved mark stay as they were.
bool TControllerSimulator::LoadImage(const QString& fileName)
{
    if (!LoadImageFile(fileName, Mem, Id))
        return false;
    IsSignedIn = false;
    SavedChanges = Mem.ChangeCount();
    return true;
}

// Neither loads nor writes anything. A pending save is cancelled, and an empty name switches
// saving off.
void TControllerSimulator::SetImageFile(const QString& fileName, int saveDelayMs)
{
    ImagePath = fileName;
    SaveTimer.setInterval(std::max(0, saveDelayMs));
    SaveTimer.stop();
}

void TControllerSimulator::SaveImage()
{
    if (ImagePath.isEmpty())
        return;
    SaveTimer.stop();
    SaveImageFile(ImagePath, Mem, Id);
    // Reached just when the write did not throw. After a failure the counts still differ, so the
    // next NoteChanges schedules another try.
    SavedChanges = Mem.ChangeCount();
}

// A running timer is not started again, so steady writes cannot put off the save: it comes one
// delay after the first unsaved change.
void TControllerSimulator::NoteChanges()
{
    if (!ImagePath.isEmpty() && Mem.ChangeCount() != SavedChanges && !SaveTimer.isActive())
        SaveTimer.start();
}

// The error becomes a signal because exceptions must not pass through Qt's event loop.
void TControllerSimulator::OnSaveTimer()
{
    try {
        SaveImage();
    } catch (const TUserError& e) {
        emit ImageSaveFailed(e.message());
    }
}

// Milliseconds with a fraction, so 1500000 ns gives 1.5. All due times in this class use this
// scale.
double TControllerSimulator::Now() const
{
    return double(Clock.nsecsElapsed()) / 1e6;
}

void TControllerSimulator::OnNewClient()
{
    while (QTcpSocket* next = Server->nextPendingConnection()) {
        if (Client) {
            // What the earlier client left half-sent or unread belongs to nobody now.
            Client->disconnect(this);
            Client->abort();
            Client->deleteLater();
            MasterPending.clear();
        }
        Client = next;
        Client->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        connect(Client, &QTcpSocket::readyRead, this, &TControllerSimulator::OnClientReadable);
        connect(Client, &QTcpSocket::disconnected, Client, &QObject::deleteLater);
    }
}

void TControllerSimulator::OnClientReadable()
{
    if (!Client)
        return;
    const QByteArray bytes = Client->readAll();
    if (!bytes.isEmpty())
        Incoming.Push(bytes, Now());
    Pump();
}

void TControllerSimulator::OnMasterReadable()
{
#ifdef Q_OS_UNIX
    char buffer[ReadChunk];
    for (;;) {
        const ssize_t n = ::read(MasterFd, buffer, sizeof buffer);
        if (n > 0) {
            Incoming.Push(QByteArray(buffer, n), Now());
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
            // Without a slave of our own open this would repeat at once; rest a little.
            ReadNotifier->setEnabled(false);
            QTimer::singleShot(PartialTimeoutMs, this, [this] { ReadNotifier->setEnabled(true); });
        }
        break;
    }
    Pump();
#endif
}

void TControllerSimulator::OnMasterWritable()
{
    FlushMaster();
}

void TControllerSimulator::ArmPump(double delayMs)
{
    if (PumpFd < 0) {
        PumpTimer.start(std::max(0, int(std::ceil(delayMs))));
        return;
    }
#ifdef Q_OS_LINUX
    // A zero value would disarm the timer: wait at least a microsecond.
    const int64_t ns = std::max<int64_t>(1000, int64_t(delayMs * 1e6));
    itimerspec due{};
    due.it_value.tv_sec = time_t(ns / 1000000000);
    due.it_value.tv_nsec = long(ns % 1000000000);
    timerfd_settime(PumpFd, 0, &due, nullptr);
#endif
}

void TControllerSimulator::DisarmPump()
{
    PumpTimer.stop();
#ifdef Q_OS_LINUX
    if (PumpFd >= 0) {
        const itimerspec off{};
        timerfd_settime(PumpFd, 0, &off, nullptr);
    }
#endif
}

// Input comes first because a request handled here may put an answer on the line that can leave in
// the same run. The byte time is set anew on each run, so a changed baud rate takes effect without
// a restart.
void TControllerSimulator::Pump()
{
    const double byteMs = TPacedLine::ByteTimeAt(FaultSet.BaudRate);
    Incoming.SetByteTime(byteMs);
    Outgoing.SetByteTime(byteMs);
    const double now = Now();
    const QByteArray received = Incoming.Take(now);
    if (!received.isEmpty()) {
        Scanner.Append(received);
        ScanRequests();
    }
    // The clock is read again because handling took time: an answer held with no delay is due
    // later than the moment stored above and would otherwise wait for another run.
    ReleaseHeld(Now());
    MasterPending += Outgoing.Take(now);
    FlushMaster();

    if (const std::optional<double> next = NextDue())
        ArmPump(*next - Now());
    else
        DisarmPump();
}

// Returns the earliest of the three queues, or nothing when all are idle. It may lie in the past,
// which ArmPump turns into its shortest wait.
std::optional<double> TControllerSimulator::NextDue()
{
    std::optional<double> next = Incoming.NextDue();
    if (const std::optional<double> out = Outgoing.NextDue(); out && (!next || *out < *next))
        next = out;
    if (!Held.empty() && (!next || Held.begin()->first < *next))
        next = Held.begin()->first;
    return next;
}

void TControllerSimulator::ReleaseHeld(double now)
{
    while (!Held.empty() && Held.begin()->first <= now) {
        const auto first = Held.begin();
        // The planned moment is passed on, not the current one, so a late wake-up does not add to
        // the answer's delay.
        PutOnLine(first->second.Answer, first->second.DelayMs, first->first);
        Held.erase(first);
    }
}

void TControllerSimulator::ScanRequests()
{
    int skipped = 0;
    while (const std::optional<TRequestPacket> request = Scanner.Next(skipped)) {
        // Junk is journaled before the request that followed it, which keeps the journal in the
        // order of the stream.
        if (skipped > 0)
            AddJournalLine(JournalJunkLine(skipped));
        skipped = 0;
        Handle(*request);
    }
    if (skipped > 0)
        AddJournalLine(JournalJunkLine(skipped));
    if (Scanner.HasPartial()) {
        const double byteMs = TPacedLine::ByteTimeAt(FaultSet.BaudRate);
        // Whichever is longer: byte times of 1 ms leave the limit at 100 ms, byte times of 50 ms
        // raise it to 150 ms. New bytes that still leave a partial packet start the wait afresh.
        PartialTimer.start(std::max(PartialTimeoutMs, int(std::ceil(PartialTimeoutBytes * byteMs))));
    } else {
        PartialTimer.stop();
    }
}

// Runs when a started packet got no further bytes. Its start is given up and the rest is scanned
// again, because a complete request may lie behind a false start.
void TControllerSimulator::OnPartialTimeout()
{
    const int dropped = Scanner.DropPartialStart();
    if (dropped == 0)
        return;
    int skipped = dropped;
    while (const std::optional<TRequestPacket> request = Scanner.Next(skipped)) {
        AddJournalLine(JournalJunkLine(skipped));
        skipped = 0;
        Handle(*request);
    }
    if (skipped > 0)
        AddJournalLine(JournalJunkLine(skipped));
    if (Scanner.HasPartial())
        PartialTimer.start();
    // The requests found above were handled outside Pump, so their answers need this call to get
    // moving.
    Pump();
}

void TControllerSimulator::FlushMaster()
{
    if (Server) {
        // The socket buffers what the network cannot take yet; without a client nobody listens.
        if (Client && Client->state() == QAbstractSocket::ConnectedState && !MasterPending.isEmpty())
            Client->write(MasterPending);
        MasterPending.clear();
        return;
    }
#ifdef Q_OS_UNIX
    while (!MasterPending.isEmpty()) {
        const ssize_t n = ::write(MasterFd, MasterPending.constData(), size_t(MasterPending.size()));
        if (n > 0) {
            MasterPending.remove(0, n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            WriteNotifier->setEnabled(true);
            return;
        }
        MasterPending.clear(); // the line is gone; nobody can receive these bytes
        break;
    }
    WriteNotifier->setEnabled(false);
#endif
}

// Counting starts at 1, so DropEvery = 3 drops the answers to requests 3, 6 and 9.
void TControllerSimulator::Handle(const TRequestPacket& request)
{
    ++RequestCount;
    TJournalEntry entry;
    entry.Command = request.Command;
    entry.Data = request.Data;
    const TAnswer answer = Execute(request, entry);
    entry.Answer = answer.Command;
    entry.Status = answer.Command == AnsStatus && !answer.Data.isEmpty() ? uint8_t(answer.Data[0]) : 0;
    entry.AnswerLength = int(answer.Data.size());
    // A dropped request has been executed all the same and its effect stays; just the answer is
    // withheld, as if lost on the way. The journal still records that answer.
    entry.Dropped = FaultSet.DropEvery > 0 && RequestCount % quint64(FaultSet.DropEvery) == 0;
    if (Entries.size() >= JournalMemoryLimit)
        Entries.removeFirst();
    Entries.append(entry);
    AddJournalLine(JournalRequestLine(entry));
    AddJournalLine(JournalAnswerLine(entry, answer.Data));
    const bool slow = FaultSet.SlowEvery > 0 && RequestCount % quint64(FaultSet.SlowEvery) == 0;
    if (!entry.Dropped)
        SendAnswer(answer, slow ? std::max(0, FaultSet.SlowMs) : 0);
    NoteChanges();
    emit RequestHandled(request.Command);
}

// The order of the checks fixes which code wins: forced status, one-time status, unknown command,
// missing sign-in, wrong size. Address and length are taken out before them so that a refused
// request is journaled with both, as far as its payload holds them.
TControllerSimulator::TAnswer TControllerSimulator::Execute(const TRequestPacket& request,
                                                            TJournalEntry& entry)
{
    const uint8_t command = request.Command;
    const QByteArray& data = request.Data;
    const auto status = [](int32_t code) { return TAnswer{AnsStatus, QByteArray(1, char(uint8_t(code)))}; };
    const auto ack = [] { return TAnswer{AnsAck, {}}; };

    if ((command == CmdReadMemory || command == CmdWriteMemory || command == CmdEraseSector ||
         command == CmdEraseRegion || command == CmdRangeCrc) &&
        data.size() >= AddressSize) {
        entry.Address = DecodeAddress(data.constData());
    }
    if (command == CmdReadMemory && data.size() == ReadSize)
        entry.Length = uint8_t(data[3]);
    else if (command == CmdWriteMemory && data.size() > AddressSize)
        entry.Length = int(data.size()) - AddressSize;
    else if (command == CmdRangeCrc && data.size() == RangeCrcSize)
        entry.Length = Word(data, 3);

    // A forced status replaces the command altogether: a sign-in or write answered this way
    // changes nothing.
    if (const auto forced = FaultSet.ForcedStatus.constFind(command); forced != FaultSet.ForcedStatus.cend())
        return status(forced.value());
    // With OnceStatusAfter = 2 two requests pass and the third gets the code. The counter then
    // stands at -1, which keeps this off. Requests caught by a forced status return earlier and
    // are not counted.
    if (FaultSet.OnceStatusAfter >= 0 && FaultSet.OnceStatusAfter-- == 0)
        return status(FaultSet.OnceStatusCode);
    if (!IsKnown(command))
        return status(ErrUnknownCommand);
    if (!IsSignedIn && !WorksWithoutSignIn(command))
        return status(ErrWrongPassword);
    if (!NeedsSize(command, data.size()))
        return status(ErrLongProgPacket);

    switch (command) {
    case CmdIdentify:
        return {AnsIdentify, EncodeIdentifyAnswer(Id)};
    case CmdReadMemory:
        return ReadMemory(data);
    case CmdSetClock:
        return SetClock(data);
    case CmdWriteMemory:
        return WriteMemory(data);
    case CmdEraseSector:
    case CmdEraseRegion: {
        const uint32_t address = DecodeAddress(data.constData());
        const int32_t code = command == CmdEraseSector ? Mem.EraseSector(address) : Mem.EraseRegion(address);
        return code == 0 ? ack() : status(code);
    }
    case CmdRangeCrc: {
        const uint32_t address = DecodeAddress(data.constData());
        const int length = Word(data, 3);
        // A range may end exactly at SpaceSize. A three-byte address plus a two-byte length cannot
        // overflow 32 bits, so the sum can be compared directly.
        if (length == 0 || address + uint32_t(length) > TSimulatorMemory::SpaceSize)
            return status(ErrFlashAddress);
        const uint16_t crc = Mem.RangeCrc(address, length);
        QByteArray value;
        value += char(crc & 0xFF);
        value += char(crc >> 8);
        return {AnsRangeCrc, value};
    }
    case CmdRestart:
        // Restart just ends the sign-in. Memory, clock offset and the presented card stay as they
        // are.
        IsSignedIn = false;
        return ack();
    case CmdReadCard:
        return ReadCard();
    case CmdReadSerial:
        return {AnsReadSerial, EncodeSerialAnswer(Id)};
    case CmdSignIn:
        return SignIn(data);
    case CmdReadLogBounds: {
        const uint16_t p = Mem.LogPosition();
        QByteArray bounds(2, '\0'); // bytes 0..1 carry nothing the configurator reads
        bounds += char(p & 0xFF);
        bounds += char(p >> 8);
        return {AnsReadLogBounds, bounds};
    }
    default:
        return status(ErrUnknownCommand);
    }
}

TControllerSimulator::TAnswer TControllerSimulator::ReadMemory(const QByteArray& data)
{
    const uint32_t address = DecodeAddress(data.constData());
    const int count = uint8_t(data[3]);
    if (count == 0 || count > MaxMemoryChunk)
        return {AnsStatus, QByteArray(1, char(ErrLongEeprom))};
    int64_t available = count;
    const uint32_t start = FaultSet.ShortReadStart;
    const uint32_t end = FaultSet.ShortReadEnd;
    // The blocked range includes its start but not its end. A read of 64 bytes at 0x100 with the
    // range starting at 0x120 returns 32 bytes; one that begins inside the range returns none.
    if (end > start && address < end && int64_t(address) + count > int64_t(start))
        available = address < start ? int64_t(start - address) : 0;
    QByteArray bytes = Mem.Read(address, int(available));
    const uint32_t bad = FaultSet.CorruptReadAddress;
    if (FaultSet.CorruptReads && FaultSet.CorruptReadsLeft != 0 && bad >= address &&
        bad < address + uint32_t(bytes.size())) {
        // One bit is flipped in the answer while the memory keeps the right value, so a repeated
        // read can succeed once CorruptReadsLeft has counted down to 0. A negative count never
        // runs out.
        bytes[bad - address] ^= char(0x04);
        if (FaultSet.CorruptReadsLeft > 0)
            --FaultSet.CorruptReadsLeft;
    }
    return {AnsReadMemory, bytes};
}

// The bytes are second, minute, hour, day of week, day, month and year since 2000. The day of week
// is checked for 1..7 but not compared with the date.
TControllerSimulator::TAnswer TControllerSimulator::SetClock(const QByteArray& data)
{
    const auto b = [&data](int i) { return int(uint8_t(data[i])); };
    const QTime time(b(2), b(1), b(0));
    const QDate date(2000 + b(6), b(5), b(4));
    const int dayOfWeek = b(3);
    if (!time.isValid() || !date.isValid() || dayOfWeek < 1 || dayOfWeek > 7)
        return {AnsStatus, QByteArray(1, char(ErrLongProgPacket))};
    const QDateTime set(date, time);
    ClockSet = set;
    ClockOffsetMs = QDateTime::currentDateTime().msecsTo(set);
    return {AnsAck, {}};
}

TControllerSimulator::TAnswer TControllerSimulator::WriteMemory(const QByteArray& data)
{
    const uint32_t address = DecodeAddress(data.constData());
    QByteArray bytes = data.mid(AddressSize);
    // Here the damage is done before storing, so the memory itself holds the wrong byte while the
    // client gets an acknowledgement. Reading back or a checksum reveals it.
    if (FaultSet.CorruptWrites && FaultSet.CorruptWriteAddress >= address &&
        FaultSet.CorruptWriteAddress < address + uint32_t(bytes.size()))
        bytes[FaultSet.CorruptWriteAddress - address] ^= char(0x10);
    // The start address alone decides which refusal is sent, before Mem.Write looks at the rest of
    // the range.
    if (bytes.size() > MaxMemoryChunk)
        return {AnsStatus,
                QByteArray(1, char(TSimulatorMemory::IsEeprom(address) ? ErrLongEeprom : ErrLongProgPacket))};
    const int32_t code = Mem.Write(address, bytes);
    if (code != 0)
        return {AnsStatus, QByteArray(1, char(code))};
    return {AnsAck, {}};
}

// Polls are counted even with no card present, which is harmless because SetCard resets the count.
// The answer is a length byte followed by the code, and the card stays readable until ClearCard.
TControllerSimulator::TAnswer TControllerSimulator::ReadCard()
{
    ++CardPollCount;
    if (Card && CardPollCount > CardAfterPolls)
        return {AnsReadCard, char(CardSize) + *Card};
    return {AnsReadCard, QByteArray(1, char(NoCardByte))};
}

TControllerSimulator::TAnswer TControllerSimulator::SignIn(const QByteArray& data)
{
    // The result is assigned directly, so a wrong password also ends a session that was signed in.
    IsSignedIn = data == Mem.EngineerPassword();
    if (!IsSignedIn)
        return {AnsStatus, QByteArray(1, char(ErrWrongPassword))};
    return {AnsAck, {}};
}

void TControllerSimulator::SendAnswer(const TAnswer& answer, int delayMs)
{
    if (FaultSet.JitterHighMs <= 0) {
        PutOnLine(answer, delayMs, Now());
        return;
    }
    // Reseeding happens just when the seed changes; doing it per answer would repeat the same
    // first random values each time.
    if (JitterSeedUsed != FaultSet.JitterSeed) {
        Jitter.seed(FaultSet.JitterSeed);
        JitterSeedUsed = FaultSet.JitterSeed;
    }
    const int low = std::max(0, FaultSet.JitterLowMs);
    const int high = std::max(low, FaultSet.JitterHighMs);
    const bool late = int(Jitter.bounded(100)) < FaultSet.JitterLatePercent;
    // With bounds 5 and 50 and LatePercent 10, about one answer in ten waits between 5 and 50 ms
    // and the rest wait 5. Held is ordered by due time, so a late answer can be overtaken by that
    // of a newer request.
    const double after = late ? low + Jitter.bounded(double(high - low)) : low;
    Held.emplace(Now() + after, THeldAnswer{answer, delayMs});
    if (const std::optional<double> next = NextDue())
        ArmPump(*next - Now());
}

void TControllerSimulator::PutOnLine(const TAnswer& answer, int delayMs, double at)
{
    // A delay on the way overlaps the answers before it; one of the controller's own waits for them.
    const double now = at + std::max(0, FaultSet.AnswerDelayMs);
    // The pause goes to the first non-empty piece pushed, be it noise, foreign bytes or the
    // packet, and is then cleared so that the pieces after it do not wait again.
    double pause = delayMs; // before the first byte of this answer
    const auto push = [&](const QByteArray& bytes, double gapMs) {
        if (bytes.isEmpty())
            return;
        Outgoing.Push(bytes, now, gapMs + pause);
        pause = 0;
    };
    if (FaultSet.NoiseLength > 0) {
        if (NoiseSeedUsed != FaultSet.NoiseSeed) {
            Noise.seed(FaultSet.NoiseSeed);
            NoiseSeedUsed = FaultSet.NoiseSeed;
        }
        QByteArray noise(FaultSet.NoiseLength, '\0');
        for (char& c : noise)
            c = char(Noise.bounded(256));
        push(noise, 0);
    }
    push(FaultSet.ForeignBytes, 0);
    const QByteArray packet = EncodeAnswerPacket(answer.Command, answer.Data);
    // A size of 0 or less sends the packet whole. Ten bytes with a size of 4 go out as 4, 4 and 2,
    // with the pause before the second and third piece.
    const int fragment = FaultSet.FragmentSize > 0 ? FaultSet.FragmentSize : int(packet.size());
    for (int at = 0; at < packet.size(); at += fragment)
        push(packet.mid(at, fragment), at > 0 ? std::max(0, FaultSet.FragmentPauseMs) : 0);
    if (!FaultSet.TextLine.isEmpty())
        push(FaultSet.TextLine + "\r\n", 0);
}

void TControllerSimulator::AddJournalLine(const QString& line)
{
    // Handling a request adds two lines, one for it and one for its answer, hence twice the limit
    // for entries.
    if (Lines.size() >= 2 * JournalMemoryLimit)
        Lines.removeFirst();
    Lines.append(line);
    if (JournalFile.isOpen()) {
        JournalFile.write(
            QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz ")).toUtf8() +
            line.toUtf8() + '\n');
        // Flushed line by line so that the file is up to date while the simulator runs and loses
        // little if the process dies.
        JournalFile.flush();
    }
    emit JournalLineAdded(line);
}
