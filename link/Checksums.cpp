#include "link/Checksums.h"

uint8_t Crc8(const uint8_t* data, size_t count)
{
    uint8_t c = 0;
    for (size_t i = 0; i < count; ++i) {
        c ^= data[i];
        for (int bit = 0; bit < 8; ++bit)
            c = (c & 1) ? uint8_t((c >> 1) ^ 0x8C) : uint8_t(c >> 1);
    }
    return c;
}

uint16_t Crc16(const uint8_t* data, size_t count, uint16_t start)
{
    uint16_t c = start;
    for (size_t i = 0; i < count; ++i) {
        c ^= data[i];
        for (int bit = 0; bit < 8; ++bit)
            c = (c & 1) ? uint16_t((c >> 1) ^ 0xA001) : uint16_t(c >> 1);
    }
    return c;
}
