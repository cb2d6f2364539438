#pragma once

// What the device operation tests share: a host that records what the operation asked of the
// user, the simulator's journal as a trace, and upload blocks of chosen bytes.
#include "common/UserError.h"
#include "common/Utils.h"
#include "link/MemoryMap.h"
#include "session/DeviceOperationsUnit.h"
#include "simulator/ControllerSimulatorUnit.h"
#include "store/EventArchiveUnit.h"

#include <QFile>
#include <QRandomGenerator>
#include <QStringList>
#include <array>

inline const QString PasswordDigits = QStringLiteral("1234");

// Each test's simulator is a unit the event archive has not seen: what an earlier test's unit with
// the same serial number logged is forgotten, so that a reading does not find that its log went
// another way.
inline void ForgetEventArchive()
{
    const QString path = TEventArchive().Path();
    for (const char* suffix : {"", "-wal", "-shm"})
        QFile::remove(path + QLatin1String(suffix));
}

class TRecordingHost : public IOperationHost
{
public:
    bool Confirm(const QString& text) override
    {
        Confirms << text;
        return ConfirmAnswer;
    }
    void Message(const QString& text) override { Messages << text; }
    void Progress(qint64 position, qint64 maximum) override
    {
        ++ProgressCalls;
        Position = position;
        Maximum = maximum;
    }
    void PanelChanged(const TDevicePanel& panel) override
    {
        ++PanelCalls;
        LastPanel = panel;
    }

    bool ConfirmAnswer = true;
    QStringList Confirms;
    QStringList Messages;
    int ProgressCalls = 0;
    qint64 Position = -1;
    qint64 Maximum = -1;
    int PanelCalls = 0;
    TDevicePanel LastPanel;
};

inline QString Hex(int64_t value, int digits)
{
    return QString::number(value, 16).toUpper().rightJustified(digits, u'0');
}

// The journal as one line per run of requests: contiguous reads or writes merge into
// "R|W address bytes/requests"; "C address length" a checksum, "E address" a sector erase,
// "X address" a region erase; other commands by name.
inline QStringList Trace(const QList<TJournalEntry>& journal)
{
    QStringList out;
    QString runKind;
    int64_t runStart = 0, runNext = -1;
    int runBytes = 0, runRequests = 0;
    const auto flush = [&] {
        if (runRequests > 0)
            out << QStringLiteral("%1 %2 %3/%4")
                       .arg(runKind, Hex(runStart, 6))
                       .arg(runBytes)
                       .arg(runRequests);
        runRequests = 0;
        runKind.clear();
    };
    for (const TJournalEntry& e : journal) {
        const QString kind = e.Command == CmdReadMemory    ? QStringLiteral("R")
                             : e.Command == CmdWriteMemory ? QStringLiteral("W")
                                                           : QString();
        if (!kind.isEmpty()) {
            if (kind != runKind || e.Address != runNext) {
                flush();
                runKind = kind;
                runStart = e.Address;
                runBytes = 0;
            }
            runBytes += e.Length;
            ++runRequests;
            runNext = e.Address + e.Length;
            continue;
        }
        flush();
        if (e.Command == CmdRangeCrc)
            out << QStringLiteral("C %1 %2").arg(Hex(e.Address, 6)).arg(e.Length);
        else if (e.Command == CmdEraseSector)
            out << QStringLiteral("E %1").arg(Hex(e.Address, 6));
        else if (e.Command == CmdEraseRegion)
            out << QStringLiteral("X %1").arg(Hex(e.Address, 6));
        else
            out << CommandName(e.Command);
    }
    flush();
    return out;
}

inline QByteArray Pattern(int size, quint32 seed)
{
    QByteArray b(size, '\0');
    QRandomGenerator g(seed);
    for (char& c : b)
        c = char(g.bounded(256));
    return b;
}

template <typename F> QString ErrorOf(F&& call)
{
    try {
        call();
    } catch (const TUserError& e) {
        return e.message();
    }
    return QStringLiteral("<no error>");
}

// The input with the blocks the operation starts from (an upload's to write).
inline TOperationInput WithBlocks(TOperationInput input, const TBlockSet& blocks)
{
    input.Blocks = blocks;
    return input;
}

// "completed", "abandoned" or the error message of a whole operation.
inline QString Outcome(TDeviceOperations& ops, TOperationKind kind, const TOperationInput& input)
{
    try {
        return ops.Run(kind, input) ? QStringLiteral("completed") : QStringLiteral("abandoned");
    } catch (const TUserError& e) {
        return e.message();
    }
}

inline bool TouchesRange(const TJournalEntry& e, uint32_t address, int size)
{
    if (e.Address == TJournalEntry::NoAddress || size <= 0)
        return false;
    const int64_t length = e.Length > 0 ? e.Length : 1;
    return e.Address < int64_t(address) + size && e.Address + length > int64_t(address);
}

// Blocks of an upload, every byte chosen by seed; block 18 the password the controller keeps,
// block 22 counting the records of block 24.
inline std::array<QByteArray, BlockCount + 1> UploadBlocks(quint32 seed, int accessUsers)
{
    std::array<QByteArray, BlockCount + 1> b;
    for (int i = 1; i <= BlockCount; ++i)
        b[i] = Pattern(BlockSize[i], seed * 100 + quint32(i));
    b[18] = PasswordFromDigits(PasswordDigits);
    b[22] = QByteArray(1, char(accessUsers)) + '\0';
    b[24] = Pattern(accessUsers * AccessUserRecordSize, seed * 100 + 24);
    return b;
}
