#pragma once

#include <QByteArray>
#include <QDate>
#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

// One record of a reading as the controller's ring held it: its slot (0..EventLogCapacity - 1)
// and its 16 bytes.
struct TRingRecord
{
    int Slot = 0;
    QByteArray Bytes;
};

// An archived event. Sequence grows in the order the controller logged the events and is the
// slot plus a multiple of the ring's capacity.
struct TArchivedEvent
{
    qint64 Sequence = 0;
    int Slot = 0;
    QByteArray Bytes;
};

struct TArchivedController
{
    uint16_t DeviceType = 0;
    QByteArray Serial;
    qint64 EventCount = 0;
    QString LastRead; // "yyyy-MM-dd HH:mm:ss", local time of the last reading archived
};

// What the archive keeps of one controller's ring after a reading: per slot the newest archived
// sequence (-1 for none) and its bytes.
struct TRingView
{
    std::vector<qint64> LatestSequence;
    std::vector<QByteArray> LatestBytes;
    qint64 MaxSequence = -1;
};

// The sequences of the records of one reading (oldest first, in ring order), -1 for a record the
// archive holds already: a slot holding the same 16 bytes as its newest archived event. A slot
// the ring has overwritten since is a new event, placed after what the slot held before. The
// view is updated with the new events.
std::vector<qint64> PlaceReading(TRingView& view, const std::vector<TRingRecord>& records);

// Every event log reading of every controller, kept in one SQLite database under the user's data
// folder, keyed by device type and serial number. The raw records are kept; texts are made when
// shown. Every failure throws TUserError with the complete message and leaves what was archived
// as it was.
class TEventArchive
{
public:
    TEventArchive();
    ~TEventArchive();
    TEventArchive(const TEventArchive&) = delete;
    TEventArchive& operator=(const TEventArchive&) = delete;

    // The database file; events.sqlite in the user's data folder unless set (tests set their own).
    QString FileName;
    QString Path() const;
    // How long a write waits for another program that holds the database.
    int BusyTimeoutMs = 5000;

    // The verified records of one reading, oldest first, in one transaction. Blank slots (all
    // bytes 0xFF) are left out. Returns the number of new events.
    int Add(uint16_t deviceType, const QByteArray& serial, const std::vector<TRingRecord>& records);
    // The archived controllers, the one read last first. None when there is no archive yet.
    std::vector<TArchivedController> Controllers();
    // The controller's events whose time stamp lies in from..to (inclusive, either open), in the
    // order they were logged; nullopt when the archive holds nothing of that controller.
    std::optional<std::vector<TArchivedEvent>> Query(uint16_t deviceType, const QByteArray& serial,
                                                     std::optional<QDate> from = std::nullopt,
                                                     std::optional<QDate> to = std::nullopt);
    // The events of the archived controllers with this serial (the one read last when there are
    // several device types), as Query.
    std::optional<std::vector<TArchivedEvent>> QueryBySerial(const QByteArray& serial,
                                                             std::optional<QDate> from = std::nullopt,
                                                             std::optional<QDate> to = std::nullopt);

    // Closes the database; the next call opens it again.
    void Close();

private:
    enum class TAccess { Read, Write };
    // False when reading and there is no database file yet.
    bool Open(TAccess access);
    [[noreturn]] void Fail(const QString& reason);

    QString Connection;
    QString OpenPath;
    bool IsOpen = false;
};
