#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <cstdint>

// Appends value as a little-endian number of bytes bytes.
inline void PutLe(QByteArray& out, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out += char((value >> (8 * i)) & 0xFF);
}

// Little-endian numbers and byte runs from the front of a view; every read fails once it is used
// up, so that damaged or cut-short bytes are refused, never read past their end.
class TByteReader
{
public:
    explicit TByteReader(QByteArrayView data) : Data(data) {}
    bool Take(int bytes, uint32_t& value)
    {
        if (Data.size() - Pos < bytes)
            return false;
        value = 0;
        for (int i = 0; i < bytes; ++i)
            value |= uint32_t(uint8_t(Data[Pos + i])) << (8 * i);
        Pos += bytes;
        return true;
    }
    bool TakeBytes(qsizetype count, QByteArrayView& bytes)
    {
        if (count < 0 || Data.size() - Pos < count)
            return false;
        bytes = Data.sliced(Pos, count);
        Pos += count;
        return true;
    }
    QByteArrayView Rest() const { return Data.sliced(Pos); }
    bool AtEnd() const { return Pos == Data.size(); }

private:
    QByteArrayView Data;
    qsizetype Pos = 0;
};
