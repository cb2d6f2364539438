/*
 * Builds the records that the simulated controller writes to its event log, and the time field of
 * its group status. MakeEventRecord lays down a common head of sequence, code and packed time,
 * then chooses by code which of the last eight bytes carry data. Nothing is random or kept between
 * calls, so the same arguments give the same record and a test can predict it.
 */
#include "simulator/SimulatorEventsUnit.h"

#include "simulator/SimulatorMemoryUnit.h"

#include <algorithm>

namespace {

void PutWord(QByteArray& r, int offset, uint16_t value)
{
    r[offset] = char(value & 0xFF);
    r[offset + 1] = char(value >> 8);
}

void PutBytes(QByteArray& r, int offset, std::initializer_list<uint8_t> bytes)
{
    for (const uint8_t b : bytes)
        r[offset++] = char(b);
}

// Card codes and phone digits shown by the access events: bytes 10..14.
void PutCardHolder(QByteArray& r, uint32_t sequence)
{
    if (sequence % 4 == 3) {
        r[9] = char(0x80); // the holder is known by the last ten digits of a phone number
        // Two digits to a byte: sequence 7 makes the last byte 0x67, so the number ends in 67.
        PutBytes(r, 10, {0x91, 0x61, 0x23, 0x45, uint8_t(0x60 + sequence % 10)});
    } else {
        // Remainders 3 and 7 go to the phone branch, so six different card codes take turns here.
        PutBytes(r, 10, {0x19, 0x00, 0xAC, 0x71, uint8_t(0x30 + sequence % 8)});
    }
}

// Access point or channel in bits 12..14 of word 8, an amount in bits 0..11.
void PutPointAndAmount(QByteArray& r, uint32_t sequence, uint16_t amount)
{
    // Sequence 5 with amount 35 gives 0x5023, stored low byte first as 23 50.
    PutWord(r, 8, uint16_t((sequence % 8) << 12 | (amount & 0x0FFF)));
}

} // namespace

uint32_t PackEventStamp(const QDateTime& time)
{
    const QDate d = time.date();
    const QTime t = time.time();
    const int year = std::clamp(d.year(), FirstStampYear, LastStampYear);
    const uint32_t second = uint32_t(t.second());
    // Only bits 13 to 15 are free between hour and day, so the upper three bits of the second go
    // above the day. For 2021-10-25 14:30:45, second 45 is binary 101101 and puts 5 in both
    // places, the year is held as 8, and the stamp is 0x8AB9AE1E. The clamp keeps the year within
    // its four bits.
    return uint32_t(t.minute()) | uint32_t(t.hour()) << 8 | (second & 7) << 13 | uint32_t(d.day()) << 16 |
           (second >> 3) << 21 | uint32_t(d.month()) << 24 | uint32_t(year - FirstStampYear) << 28;
}

QByteArray EncodeStatusTime(const QDateTime& time)
{
    const QDate d = time.date();
    const QTime t = time.time();
    QByteArray b;
    for (const int v : {t.second(), t.minute(), t.hour(), d.day(), d.month(), d.year() % 100})
        b += char(v);
    return b;
}

QByteArray MakeEventRecord(uint8_t code, const QDateTime& time, uint32_t sequence)
{
    QByteArray r(TSimulatorMemory::EventRecordSize, '\0');
    PutBytes(r, 0, {uint8_t(sequence), uint8_t(sequence >> 8), uint8_t(sequence >> 16)});
    r[3] = char(code);
    const uint32_t stamp = PackEventStamp(time);
    PutBytes(r, 4, {uint8_t(stamp), uint8_t(stamp >> 8), uint8_t(stamp >> 16), uint8_t(stamp >> 24)});

    const uint8_t user = uint8_t(sequence % 8);
    switch (code) {
    case 1: // zone alarm with an extra number
        r[12] = char(1 + sequence % 5);
        [[fallthrough]];
    case 2:
    case 3:
    case 4:
    case 5:
    case 6:
        r[10] = char(sequence % 8);
        r[11] = char(1 + sequence % 3);
        break;
    case 15:
    case 16:
    case 17:
    case 18:
    case 19:
    case 23:
    case 24:
    case 34:
    case 36:
    case 37:
        r[8] = char(user);
        break;
    case 20: // technical zone
        r[10] = char(sequence % 6);
        r[11] = char(1 + sequence % 3);
        break;
    case 21: // restart with the firmware version
        PutBytes(r, 13, {2, 7});
        break;
    case 22: // balance 123.5, digits as hex nibbles, F-padded
        // The nibble E is the decimal point: 12 3E 5F reads as 123.5.
        PutBytes(r, 8, {0x12, 0x3E, 0x5F, 0xFF, 0xFF, 0xFF, 0xFF});
        break;
    case 25: // USSD *100#
        r[8] = char(user);
        // The nibble A stands for the star and B for the hash sign.
        PutBytes(r, 9, {0xA1, 0x00, 0xBF, 0xFF, 0xFF, 0xFF});
        break;
    case 26:
    case 27:
    case 35:
        PutWord(r, 13, uint16_t(300 + sequence % 100));
        break;
    case 39: // temperature, below and above zero
        // Runs from -15 to 34; sequence 5 gives -10, stored in two's complement as 0xF6.
        r[13] = char(int8_t(int(sequence % 50) - 15));
        break;
    case 42: // password entered from a phone
        r[8] = char(sequence % 5);
        PutBytes(r, 9, {0x79, 0x16, 0x12, 0x34, 0x56, 0x7F});
        break;
    case 50:
    case 51:
        PutPointAndAmount(r, sequence, 0);
        PutBytes(r, 10, {0x12, 0x34, 0x56, 0x78, uint8_t(sequence)});
        break;
    case 58: // coordinates 55.453012, 37.365120 as decimal bytes
        // The second number of the pair is stored first, in bytes 8 to 11.
        PutBytes(r, 8, {37, 36, 51, 20});
        PutBytes(r, 12, {55, 45, 30, 12});
        break;
    // Codes without a branch here, such as 7 or 43, keep their data bytes zero.
    default:
        if ((code >= 44 && code <= 49) || code == 52 || code == 53 || code == 59 || code == 60) {
            PutPointAndAmount(r, sequence, 0);
            PutCardHolder(r, sequence);
        } else if (code >= 54 && code <= 57) {
            PutPointAndAmount(r, sequence, 0);
        } else if (code >= 129 && code <= 138) {
            PutPointAndAmount(r, sequence, uint16_t(sequence * 7 % 4096));
            PutCardHolder(r, sequence);
        } else if (code == 139 || code == 140) {
            PutPointAndAmount(r, sequence, 0);
            PutCardHolder(r, sequence);
            r[15] = char(1 + sequence % 20);
        }
        break;
    }
    return r;
}
