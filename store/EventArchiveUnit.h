#pragma once

#include "store/EventOrderUnit.h"
#include "store/StoreUrlUnit.h"

#include <QByteArray>
#include <QDate>
#include <QString>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class TStoreDatabase;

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

// Every event log reading of every controller, kept in one SQLite database under the user's data
// folder or on the company's PostgreSQL server (the same statements, TStoreDatabase), keyed by
// device type and serial number. The raw records are kept, each event once (its slot and bytes), in
// the order the controller logged them; texts are made when shown. A reading is placed and added
// in one transaction under the controller's lock, so that two programs archiving one controller
// take turns. Queries write nothing, so an archive in a folder that cannot be written is still
// read. Every failure throws TUserError with the complete message and leaves what was archived as
// it was. All SQL of the archive is in this unit; its tables are TStoreSchema's.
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
    // The company's server instead of the file, when set.
    std::optional<TStoreUrl> Server;
    // What messages name: the file's path, or the server's URL.
    QString Where() const;
    // How long a write waits for another program that holds the database.
    int BusyTimeoutMs = 5000;

    // The verified records of one reading, oldest first, in one transaction, placed as
    // PlaceReading says with the reading's plan. Blank slots (all bytes 0xFF) are left out.
    // Returns the number of new events. uid, on the server, names the job that read them: a
    // second Add with it (a push repeated after an interruption) adds nothing.
    int Add(uint16_t deviceType, const QByteArray& serial, const std::vector<TRingRecord>& records,
            const TReadingPlan& plan = TReadingPlan(), const QString& uid = QString());
    // The controller's newest archived event, by which the next reading tells what is new; it moves
    // only with what Add archives. nullopt when the archive holds nothing of the controller.
    std::optional<TLogMark> Mark(uint16_t deviceType, const QByteArray& serial);
    // The archived controllers, the one read last first. None when there is no archive yet.
    std::vector<TArchivedController> Controllers();
    // The controller's events whose time stamp lies in from..to (inclusive, either open), in the
    // order they were logged; nullopt when the archive holds nothing of that controller.
    std::optional<std::vector<TArchivedEvent>> Query(uint16_t deviceType, const QByteArray& serial,
                                                     std::optional<QDate> from = std::nullopt,
                                                     std::optional<QDate> to = std::nullopt);

    // Closes the database; the next call opens it again.
    void Close();

private:
    enum class TAccess { Read, Write };
    // False when reading and there are no tables yet.
    bool Open(TAccess access);
    // The connection as asked, the tables seen to; their version.
    int OpenDatabase(TAccess access, int mode);
    std::optional<qint64> ControllerId(uint16_t deviceType, const QByteArray& serial);
    [[noreturn]] void Fail(const QString& reason);

    std::unique_ptr<TStoreDatabase> Database;
    QString OpenWhere;
    TAccess OpenAccess = TAccess::Read;
};
