#include "store/EventOrderUnit.h"

#include "link/MemoryMap.h"

#include <algorithm>

namespace {

constexpr qint64 Ring = EventLogCapacity;

int SlotOf(int slot)
{
    return int((slot % Ring + Ring) % Ring);
}

} // namespace

bool IsBlankRecord(const QByteArray& record)
{
    return std::all_of(record.cbegin(), record.cend(), [](char c) { return uchar(c) == 0xFF; });
}

namespace {

int RingDistance(int from, int to)
{
    return int(((qint64(to) - from) % Ring + Ring) % Ring);
}

} // namespace

TReadingPlan PlanReading(const std::optional<TLogMark>& mark, int position, int asked, bool onlyNew,
                         const std::function<QByteArray(int slot)>& readSlot)
{
    TReadingPlan plan;
    plan.Records = asked;
    if (!mark)
        return plan;
    const int slot = SlotOf(mark->Slot);
    const int after = SlotOf(slot + 1);
    const QByteArray atMark = readSlot(slot);
    // The mark's slot holds it still, and when events came since, the first of them went into the
    // slot after it: neither blank nor what the archive kept there from a round before.
    bool goesOn = atMark == mark->Bytes;
    if (goesOn && after != SlotOf(position)) {
        const QByteArray next = readSlot(after);
        goesOn = !IsBlankRecord(next) && next != mark->NextBytes;
    }
    if (goesOn) {
        plan.Anchor = TRingRecord{slot, atMark};
        if (onlyNew)
            plan.Records = RingDistance(after, position);
        return plan;
    }
    plan.Breaks = true;
    // A log that has not gone round since it started again left the slot at its position blank.
    if (onlyNew)
        plan.Records = IsBlankRecord(readSlot(SlotOf(position))) ? SlotOf(position) : int(Ring);
    return plan;
}

std::vector<qint64> PlaceReading(IArchivedEvents& archive, const std::vector<TRingRecord>& reading,
                                 const TReadingPlan& plan)
{
    std::vector<qint64> placed(reading.size(), -1);
    if (reading.empty())
        return placed;
    // The anchor, older than every record of a reading that does not hold it, goes first.
    std::vector<TRingRecord> withAnchor;
    const bool anchorAdded =
        plan.Anchor && std::none_of(reading.cbegin(), reading.cend(), [&](const TRingRecord& r) {
            return SlotOf(r.Slot) == SlotOf(plan.Anchor->Slot);
        });
    if (anchorAdded) {
        withAnchor.reserve(reading.size() + 1);
        withAnchor.push_back(*plan.Anchor);
        withAnchor.insert(withAnchor.end(), reading.cbegin(), reading.cend());
    }
    const std::vector<TRingRecord>& records = anchorAdded ? withAnchor : reading;
    const size_t offset = anchorAdded ? 1 : 0;
    std::vector<std::optional<qint64>> known(records.size());
    for (size_t i = 0; i < records.size(); ++i)
        known[i] = archive.SequenceOf(SlotOf(records[i].Slot), records[i].Bytes);
    // Each record lies its ring distance before the newest.
    const int newest = SlotOf(records.back().Slot);
    const auto back = [&](size_t i) { return qint64(RingDistance(SlotOf(records[i].Slot), newest)); };

    // Going on from the newest record the archive knows, if every record fits there: the known
    // ones where they are, each new one in an order number no event has. So a unit that shares
    // its serial number with another keeps its own order.
    {
        std::optional<qint64> top;
        for (size_t i = records.size(); i-- > 0 && !top;)
            if (known[i])
                top = *known[i] + back(i);
        bool fits = top.has_value();
        for (size_t i = 0; fits && i < records.size(); ++i) {
            const qint64 sequence = *top - back(i);
            fits = known[i] ? *known[i] == sequence : sequence >= 0 && !archive.Holds(sequence);
        }
        if (fits) {
            for (size_t i = 0; i < reading.size(); ++i)
                if (!known[i + offset])
                    placed[i] = *top - back(i + offset);
            return placed;
        }
    }

    // After everything archived. The first events of a controller start a ring up, so that older
    // ones read later still find their places before them.
    std::optional<size_t> first;
    for (size_t i = offset; i < records.size() && !first; ++i)
        if (!known[i])
            first = i;
    if (!first)
        return placed;
    const qint64 next = std::max(archive.MaxSequence() + 1, Ring);
    const qint64 start = next + RingDistance(int(next % Ring), SlotOf(records[*first].Slot));
    for (size_t i = *first; i < records.size(); ++i)
        if (!known[i])
            placed[i - offset] = start + back(*first) - back(i);
    return placed;
}
