#pragma once

#include <array>
#include <cstdint>

// The controller's memory as the configurator sees it: two address spaces,
// the 27 configuration blocks and the other areas it touches.

constexpr uint32_t EepromStart = 0xFF0000; // byte-writable from here up; flash below
constexpr uint32_t FlashSectorSize = 4096;
constexpr uint32_t FlashRegionSize = 0x10000;
constexpr int MaxMemoryChunk = 64; // data bytes per read or write request

constexpr int BlockCount = 27;

// Block addresses, index 1..27 (index 0 unused).
constexpr std::array<uint32_t, BlockCount + 1> BlockAddress = {
    0,        0xFF0100, 0x000060, 0xFF00EC, 0xFF00F0, 0x0001A0, 0xFF0020, 0xFF0038, 0xFF0080, 0xFF0070,
    0xFF00FC, 0x0003A0, 0xFF0076, 0xFF0078, 0xFF0074, 0x000A00, 0xFF008C, 0xFF008A, 0xFF01C9, 0xFF0088,
    0xFF0094, 0xFF0085, 0xFF0092, 0xFF0086, 0x080000, 0xFF0087, 0xFF007F, 0x000B40};

// Block sizes of a configuration transfer; block 24 is sized by the access user count.
constexpr std::array<int, BlockCount + 1> BlockSize = {0, 192, 256, 4, 12, 256, 12, 12, 5, 4, 4, 768, 1, 1,
                                                       2, 320, 6,   2, 3,  2,   84, 1,  2, 1, 0, 1,   1, 256};

constexpr int AccessUserCountBlock = 22;
constexpr int DoorOpenTimeBlock = 23;
constexpr int AccessUserRecordsBlock = 24;

constexpr uint32_t GroupStatusAddress = 0xFF0004;
constexpr int GroupStatusSize = 16;

constexpr uint32_t AccessUserAreaStart = 0x080000;
constexpr int AccessUserAreaRegions = 4;
constexpr int AccessUserRecordSize = 128;
constexpr int MaxAccessUsers = 2048;
// Block 22 of a controller whose memory was never written: erased flash, not a count.
constexpr int BlankAccessUserCount = 0xFFFF;

// The access user records a download reads for block 22's count: none from blank memory, at most
// MaxAccessUsers (more would read the event log and beyond as records).
constexpr int AccessUserRecordsToRead(int storedCount)
{
    return storedCount == BlankAccessUserCount ? 0
           : storedCount < 0                   ? 0
           : storedCount > MaxAccessUsers      ? MaxAccessUsers
                                               : storedCount;
}

constexpr uint32_t EventLogStart = 0x0C0000;
constexpr uint32_t EventLogEnd = 0x100000;
constexpr int EventRecordSize = 16;
constexpr int EventLogCapacity = 16384;

constexpr uint32_t TextAreaAddress = 0x100000;
constexpr int TextCrcLength = 4094;
constexpr uint32_t SoundAreaAddress = 0x101000;
constexpr int SoundCrcLength = 2046;

constexpr uint32_t EngineerPasswordAddress = 0xFF01C9;
constexpr int EngineerPasswordSize = 3;

inline bool IsEeprom(uint32_t address)
{
    return address >= EepromStart;
}
inline uint32_t EventSlotAddress(int slot)
{
    return EventLogStart + uint32_t(EventRecordSize) * uint32_t(slot);
}

// The address ranges that hold the newest recordCount records of the ring,
// older range first. Position is the slot after the newest record and must be
// below EventLogCapacity; recordCount is 1..EventLogCapacity.
struct TLogRange
{
    uint32_t Address = 0;
    int Bytes = 0;
};
struct TLogRanges
{
    TLogRange Older; // block 1
    TLogRange Newer; // block 2; empty unless the range wraps
};
TLogRanges LogRanges(int position, int recordCount);
