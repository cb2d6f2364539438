#include "simulator/SimulatorMemoryUnit.h"

#include "link/Checksums.h"
#include "link/DeviceCommands.h"
#include "simulator/SimulatorEventsUnit.h"

#include <algorithm>

namespace {

constexpr int EventSpacingSeconds = 37;
constexpr int GroupCount = 2;
constexpr uint32_t GroupTimeOffset = 4;
constexpr int GroupTimeSize = 6;

// The sum is made in 64 bits so that it cannot wrap. One byte at 0xFFFFFF ends exactly at
// SpaceSize and fits.
bool FitsSpace(uint32_t address, int64_t count)
{
    return count >= 0 && int64_t(address) + count <= int64_t(TSimulatorMemory::SpaceSize);
}

} // namespace

QByteArray TSimulatorMemory::Read(uint32_t address, int count) const
{
    if (address >= SpaceSize || count <= 0)
        return {};
    count = int(std::min<int64_t>(count, int64_t(SpaceSize) - address));
    // Filled with blanks first, so the loop can pass over sectors that do not exist.
    QByteArray out(count, char(Blank));
    int done = 0;
    while (done < count) {
        const uint32_t a = address + uint32_t(done);
        const uint32_t offset = a % SectorSize;
        // Each step stops at a sector's end: 32 bytes from 0x000FF0 are copied as 16 from sector 0
        // and 16 from sector 1.
        const int n = int(std::min<int64_t>(count - done, SectorSize - offset));
        if (const TSector* s = FindSector(a))
            std::copy_n(s->data() + offset, n, reinterpret_cast<uint8_t*>(out.data()) + done);
        done += n;
    }
    return out;
}

uint8_t TSimulatorMemory::ReadByte(uint32_t address) const
{
    if (address >= SpaceSize)
        return Blank;
    const TSector* s = FindSector(address);
    return s ? (*s)[address % SectorSize] : Blank;
}

int32_t TSimulatorMemory::Write(uint32_t address, const QByteArray& data)
{
    if (!FitsSpace(address, data.size()))
        return ErrFlashAddress;
    // Must come before last is computed, which would fall below address for empty data. Empty data
    // succeeds without counting as a change.
    if (data.isEmpty())
        return 0;
    const uint32_t last = address + uint32_t(data.size()) - 1;
    if (IsEeprom(address)) {
        Store(address, data);
        return 0;
    }
    // One flash sector per write, as the flash controller programs it; this also refuses a
    // range that runs from flash into EEPROM, which starts on a sector boundary.
    if (data.size() % 2 != 0 || address / SectorSize != last / SectorSize)
        return ErrFlashAddress;
    TSector& s = SectorAt(address);
    const uint32_t offset = address % SectorSize;
    // Programming can only clear bits: 0x3C written over 0xF0 leaves 0x30.
    for (int i = 0; i < data.size(); ++i)
        s[offset + uint32_t(i)] &= uint8_t(data[i]);
    ++Changes;
    return 0;
}

int32_t TSimulatorMemory::EraseSector(uint32_t address)
{
    if (address >= EepromStart || address % SectorSize != 0)
        return ErrFlashAddress;
    // Dropping the entry makes the sector read blank. The change is counted even if the sector was
    // blank before.
    Sectors.erase(address / SectorSize);
    ++Changes;
    return 0;
}

int32_t TSimulatorMemory::EraseRegion(uint32_t address)
{
    if (address >= EepromStart || address % RegionSize != 0)
        return ErrFlashAddress;
    const uint32_t first = address / SectorSize;
    // A region is 16 sectors, so 0x010000 removes the keys 0x10 to 0x1F; the second bound is
    // excluded.
    Sectors.erase(Sectors.lower_bound(first), Sectors.lower_bound(first + RegionSize / SectorSize));
    ++Changes;
    return 0;
}

void TSimulatorMemory::Store(uint32_t address, const QByteArray& data)
{
    // Data past the end of the space is cut without an error, unlike in Write.
    const int count = int(std::min<int64_t>(data.size(), address < SpaceSize ? SpaceSize - address : 0));
    int done = 0;
    while (done < count) {
        const uint32_t a = address + uint32_t(done);
        const uint32_t offset = a % SectorSize;
        const int n = int(std::min<int64_t>(count - done, SectorSize - offset));
        std::copy_n(reinterpret_cast<const uint8_t*>(data.constData()) + done, n,
                    SectorAt(a).data() + offset);
        done += n;
    }
    ++Changes;
}

void TSimulatorMemory::Clear()
{
    Sectors.clear();
    Position = 0;
    EventNumber.reset();
    ++Changes;
}

uint16_t TSimulatorMemory::RangeCrc(uint32_t address, int length) const
{
    return Crc16(Read(address, length));
}

void TSimulatorMemory::SetLogPosition(uint16_t position)
{
    Position = position;
    ++Changes;
}

void TSimulatorMemory::FillEventLog(int count, const QDateTime& newest)
{
    count = std::clamp(count, 0, EventLogSlots);
    // The position may be any 16-bit value, so it is brought into the ring first.
    const int end = Position % EventLogSlots;
    const int codes = LastEventCode - FirstEventCode + 1;
    for (int i = 0; i < count; ++i) {
        // Adding the ring size keeps the remainder from going negative: with end 2 and count 5 the
        // slots are 16381, 16382, 16383, 0 and 1. The log position itself is not moved.
        const int slot = (end - count + i + EventLogSlots) % EventLogSlots;
        const QDateTime time = newest.addSecs(-qint64(count - 1 - i) * EventSpacingSeconds);
        Store(EventSlotAddress(slot),
              MakeEventRecord(uint8_t(FirstEventCode + i % codes), time, uint32_t(i)));
    }
}

void TSimulatorMemory::CountEvents()
{
    if (!EventNumber) {
        uint32_t next = 0;
        const QByteArray ring = Read(EventLogStart, EventLogSlots * EventRecordSize);
        for (int i = 0; i < EventLogSlots; ++i) {
            const QByteArrayView r = QByteArrayView(ring).sliced(i * EventRecordSize, EventRecordSize);
            if (r.count(char(Blank)) == EventRecordSize)
                continue;
            next = std::max(
                next, (uint32_t(uchar(r[0])) | uint32_t(uchar(r[1])) << 8 | uint32_t(uchar(r[2])) << 16) + 1);
        }
        EventNumber = next;
    }
}

void TSimulatorMemory::LogEvents(int count, const QDateTime& newest)
{
    const int codes = LastEventCode - FirstEventCode + 1;
    for (int i = 0; i < count; ++i) {
        CountEvents();
        const uint32_t number = (*EventNumber)++;
        const QDateTime time = newest.addSecs(-qint64(count - 1 - i) * EventSpacingSeconds);
        Store(EventSlotAddress(Position % EventLogSlots),
              MakeEventRecord(uint8_t(FirstEventCode + number % codes), time, number));
        Position = uint16_t((Position % EventLogSlots + 1) % EventLogSlots);
    }
    ++Changes;
}

void TSimulatorMemory::RestartLog()
{
    CountEvents(); // the numbering goes on after the blank ring
    Store(EventLogStart, QByteArray(EventLogSlots * EventRecordSize, char(Blank)));
    SetLogPosition(0);
}

void TSimulatorMemory::SetGroupStatus(int group, uint8_t state, const QDateTime& changed)
{
    if (group < 1 || group > GroupCount)
        return;
    // State bytes lie side by side and the 6-byte times follow from offset 4, so group 2 has its
    // state at 0xFF0005 and its time at 0xFF000E.
    Store(GroupStatusAddress + uint32_t(group - 1), QByteArray(1, char(state)));
    Store(GroupStatusAddress + GroupTimeOffset + uint32_t(GroupTimeSize * (group - 1)),
          EncodeStatusTime(changed));
}

QByteArray TSimulatorMemory::EngineerPassword() const
{
    return Read(EngineerPasswordAddress, EngineerPasswordSize);
}

void TSimulatorMemory::SetEngineerPassword(const QByteArray& bytes3)
{
    QByteArray b = bytes3.left(EngineerPasswordSize);
    // Pads a short password with blanks so that no byte of the previous one remains.
    b.resize(EngineerPasswordSize, char(Blank));
    Store(EngineerPasswordAddress, b);
}

std::vector<uint32_t> TSimulatorMemory::UsedSectors() const
{
    std::vector<uint32_t> out;
    out.reserve(Sectors.size());
    for (const auto& [index, bytes] : Sectors) {
        // A sector can exist and still be all blank, for example after blanks were stored in it;
        // such sectors are left out. The map gives the indexes in rising order.
        if (std::any_of(bytes.begin(), bytes.end(), [](uint8_t b) { return b != Blank; }))
            out.push_back(index);
    }
    return out;
}

QByteArray TSimulatorMemory::Sector(uint32_t index) const
{
    return Read(index * SectorSize, int(SectorSize));
}

void TSimulatorMemory::SetSector(uint32_t index, const QByteArray& bytes4096)
{
    // The index is checked before the multiplication, which could wrap for a large one. Fewer than
    // 4096 bytes leave the rest of the sector as it was.
    if (index < SpaceSize / SectorSize)
        Store(index * SectorSize, bytes4096.left(int(SectorSize)));
}

TSimulatorMemory::TSector& TSimulatorMemory::SectorAt(uint32_t address)
{
    auto [it, added] = Sectors.try_emplace(address / SectorSize);
    // A new entry starts as an empty vector and must be filled before the caller indexes into it.
    if (added)
        it->second.assign(SectorSize, Blank);
    return it->second;
}

const TSimulatorMemory::TSector* TSimulatorMemory::FindSector(uint32_t address) const
{
    const auto it = Sectors.find(address / SectorSize);
    return it == Sectors.end() ? nullptr : &it->second;
}
