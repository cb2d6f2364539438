#pragma once

#include <QByteArray>
#include <QtGlobal>
#include <functional>
#include <optional>
#include <vector>

// How the readings of a controller's event log ring take their places in the archive: whether a
// reading goes on from what was archived, how many records the "new" ones are, and the order
// numbers of the new events. No database here; the archive answers through IArchivedEvents.

// One record of a reading as the controller's ring held it: its slot (0..EventLogCapacity - 1)
// and its 16 bytes.
struct TRingRecord
{
    int Slot = 0;
    QByteArray Bytes;
};

// A record the controller never wrote: every byte 0xFF.
bool IsBlankRecord(const QByteArray& record);

// The newest archived event of one controller. The next reading finds it again in the ring when
// the log went on from it; a log that started again, was filled again, went round the whole ring
// since, or belongs to another unit with the same serial number holds something else there.
struct TLogMark
{
    int Slot = 0;
    QByteArray Bytes;
    // The newest archived event of the slot after the mark's (one the ring wrote a round earlier);
    // empty when the archive holds none.
    QByteArray NextBytes;
};

// What a reading of the ring reads, and how it stands to the archive.
struct TReadingPlan
{
    int Records = 0; // the newest records of the ring to read
    // The ring goes on from the archive's newest event, which its slot still holds: the records
    // read take their places after it.
    std::optional<TRingRecord> Anchor;
    // The ring does not go on from it: since then the log started again, was filled again or
    // went round the whole ring, or this is another unit with the same serial number.
    bool Breaks = false;
};

// The plan of a reading of the ring at position, asked for its newest asked records, or with
// onlyNew for the events written since the archive's mark: all the log holds when it does not go
// on from the mark (those since its first slot when the slot at the position is blank, otherwise
// the whole ring), and asked when there is no mark. With a mark, readSlot reads one or two slots
// of the ring (the mark's, the one after it, the one at the position) to tell.
TReadingPlan PlanReading(const std::optional<TLogMark>& mark, int position, int asked, bool onlyNew,
                         const std::function<QByteArray(int slot)>& readSlot);

// What the archive holds of one controller, as the placing of a reading asks it.
class IArchivedEvents
{
public:
    virtual ~IArchivedEvents() = default;
    // The order number of the archived event with these bytes in this slot; nullopt for none.
    virtual std::optional<qint64> SequenceOf(int slot, const QByteArray& bytes) = 0;
    // Whether an archived event has this order number.
    virtual bool Holds(qint64 sequence) = 0;
    // The highest order number archived; -1 for none.
    virtual qint64 MaxSequence() = 0;
};

// The order numbers of the records of one reading (oldest first, in ring order, blank ones left
// out), -1 for a record the archive holds already (the same bytes in the same slot). An order
// number is the record's slot plus a multiple of the ring's size; the archive lists its events by
// it. A reading that goes on from events the archive holds (the plan's anchor, or records of its
// own) keeps the ring's distances to them, older records before, newer ones after, when every
// record fits there: each known one where the archive has it, each new one in an order number
// that no event has. Any other reading (a log started again, filled again, gone round the whole
// ring since, another unit's) comes after everything archived as a whole, in its own order.
std::vector<qint64> PlaceReading(IArchivedEvents& archive, const std::vector<TRingRecord>& records,
                                 const TReadingPlan& plan);
