#pragma once

#include <QByteArray>
#include <QDateTime>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

// The simulated controller's memory: the whole 24-bit address space, kept sparsely in 4096-byte
// sectors (a sector never written reads blank, 0xFF). EEPROM from 0xFF0000 up takes any byte;
// flash below can only clear bits until its sector or region is erased. Also holds the event log
// ring's position. Works without an event loop.
class TSimulatorMemory
{
public:
    // The controller's own layout, kept apart from the configurator's memory map, so that a fault
    // there shows as a disagreement with this controller instead of being shared by both.
    static constexpr uint32_t SpaceSize = 0x1000000;
    static constexpr uint8_t Blank = 0xFF;
    static constexpr uint32_t EepromStart = 0xFF0000;
    static constexpr uint32_t SectorSize = 4096;
    static constexpr uint32_t RegionSize = 0x10000;
    static constexpr uint32_t GroupStatusAddress = 0xFF0004;
    static constexpr uint32_t EngineerPasswordAddress = 0xFF01C9;
    static constexpr int EngineerPasswordSize = 3;
    static constexpr uint32_t EventLogStart = 0x0C0000;
    static constexpr int EventRecordSize = 16;
    static constexpr int EventLogSlots = 16384;

    static bool IsEeprom(uint32_t address) { return address >= EepromStart; }
    static uint32_t EventSlotAddress(int slot) { return EventLogStart + uint32_t(EventRecordSize * slot); }

    // Bytes from address on, cut where the 24-bit space ends.
    QByteArray Read(uint32_t address, int count) const;
    uint8_t ReadByte(uint32_t address) const;

    // The memory commands; each returns 0 or the controller's error code, and changes nothing
    // unless it returns 0.
    // Flash: even length, within one sector, new byte = old AND written. EEPROM: any bytes that
    // end inside the space. A range from flash into EEPROM is refused.
    int32_t Write(uint32_t address, const QByteArray& data);
    int32_t EraseSector(uint32_t address); // a flash sector's first address
    int32_t EraseRegion(uint32_t address); // a 64 KB flash region's first address

    // Sets bytes as they are, without the flash rules: for preparing a memory image.
    void Store(uint32_t address, const QByteArray& data);
    // Blank memory everywhere, log position 0.
    void Clear();

    // CRC-16 of length bytes from address; the range must lie inside the space.
    uint16_t RangeCrc(uint32_t address, int length) const;

    // The event log ring: the slot after the newest record. Any 16-bit value can be set, so
    // an impossible position can be reported.
    uint16_t LogPosition() const { return Position; }
    void SetLogPosition(uint16_t position);
    // Writes count records (0..16384) into the slots that end at the log position (taken modulo
    // the ring's size), codes 1..140 in turn from the oldest, the newest stamped newest and
    // each older one 37 seconds earlier.
    void FillEventLog(int count, const QDateTime& newest);
    // The controller logs count new events, as it does while it runs: each goes into the slot at
    // the log position, which then moves on round the ring. The newest is stamped newest, each
    // older one 37 seconds earlier. Each carries a number one above the last one logged (bytes
    // 0..2), so no two events are alike, across restarts too.
    void LogEvents(int count, const QDateTime& newest);
    // The log starts again from its first slot: every slot blank, position 0.
    void RestartLog();
    // The number of the next event LogEvents logs (low 24 bits kept), for a unit whose events must
    // differ from another's.
    void SetNextEventNumber(uint32_t number) { EventNumber = number & 0xFFFFFF; }

    // Group 1 or 2 in the group status that sign-in shows: its state byte (0x20 disarmed, 0x40
    // stay-at-home, 0x10 changed by a zone, bits 0..3 zone or user number - 1) and the time of
    // its last change.
    void SetGroupStatus(int group, uint8_t state, const QDateTime& changed);

    QByteArray EngineerPassword() const; // the 3 bytes sign-in compares with
    void SetEngineerPassword(const QByteArray& bytes3);

    // Grows with every change, so an owner can tell whether to save.
    uint64_t ChangeCount() const { return Changes; }

    // The sectors that hold data, for saving an image; index = address / 4096.
    std::vector<uint32_t> UsedSectors() const;
    QByteArray Sector(uint32_t index) const;
    void SetSector(uint32_t index, const QByteArray& bytes4096);

private:
    using TSector = std::vector<uint8_t>;
    TSector& SectorAt(uint32_t address); // created blank when missing
    const TSector* FindSector(uint32_t address) const;

    void CountEvents();

    std::map<uint32_t, TSector> Sectors;
    uint16_t Position = 0;
    // Of LogEvents; taken from the ring the first time, for a memory loaded from an image.
    std::optional<uint32_t> EventNumber;
    uint64_t Changes = 0;
};
