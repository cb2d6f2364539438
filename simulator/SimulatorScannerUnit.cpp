#include "simulator/SimulatorScannerUnit.h"

#include "link/Checksums.h"
#include "link/Nolt.h"

namespace {

constexpr int HeaderSize = 3;
constexpr int FrameExtra = 4; // start, L, header check, body check

uint8_t At(const QByteArray& b, qsizetype i)
{
    return uint8_t(b[i]);
}

} // namespace

std::optional<TRequestPacket> TRequestScanner::Next(int& skipped)
{
    qsizetype i = 0;
    std::optional<TRequestPacket> found;
    while (i < Buffer.size()) {
        if (At(Buffer, i) != PacketStartOut) {
            ++i;
            continue;
        }
        if (Buffer.size() < i + HeaderSize)
            break;
        const int length = At(Buffer, i + 1);
        if (length < 1 || length > MaxLength || Crc8(Buffer.mid(i, 2)) != At(Buffer, i + 2)) {
            ++i;
            continue;
        }
        // With L = 1 a frame is 5 bytes; with fewer, the start stays buffered.
        if (Buffer.size() < i + length + FrameExtra)
            break;
        const QByteArray body = Buffer.mid(i + HeaderSize, length);
        if (Crc8(body) != At(Buffer, i + HeaderSize + length)) {
            // Give up only this start byte, not the whole frame: a real packet may begin inside
            // the bytes the false one claimed.
            ++i;
            continue;
        }
        found = TRequestPacket{At(body, 0), body.mid(1)};
        Buffer.remove(i, length + FrameExtra);
        break;
    }
    skipped += int(i);
    Buffer.remove(0, i);
    return found;
}

int TRequestScanner::DropPartialStart()
{
    if (Buffer.isEmpty())
        return 0;
    Buffer.remove(0, 1);
    return 1;
}

QByteArray EncodeAnswerPacket(uint8_t command, const QByteArray& data)
{
    QByteArray p;
    p += char(PacketStartIn);
    p += char(uint8_t(data.size() + 1));
    p += char(Crc8(p));
    const QByteArray body = char(command) + data;
    p += body;
    p += char(Crc8(body));
    return p;
}
