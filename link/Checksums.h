#pragma once

#include <QByteArray>
#include <cstddef>
#include <cstdint>

// CRC-8/MAXIM: guards every packet on the serial line.
uint8_t Crc8(const uint8_t* data, size_t count);
// CRC-16/ARC: compared with the controller's checksum of a memory range. start: the CRC-16 of the
// bytes before these, to go on from.
uint16_t Crc16(const uint8_t* data, size_t count, uint16_t start = 0);

inline uint8_t Crc8(const QByteArray& data)
{
    return Crc8(reinterpret_cast<const uint8_t*>(data.constData()), size_t(data.size()));
}
inline uint16_t Crc16(const QByteArray& data)
{
    return Crc16(reinterpret_cast<const uint8_t*>(data.constData()), size_t(data.size()));
}
