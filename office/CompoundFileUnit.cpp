#include "office/CompoundFileUnit.h"

#include <QtEndian>

namespace {
constexpr int HeaderSize = 512;
constexpr int DirectoryEntrySize = 128;
constexpr quint32 EndOfChain = 0xFFFFFFFE;
constexpr quint32 MaxRegularSector = 0xFFFFFFFA;
constexpr int HeaderDifatEntries = 109;
constexpr int StreamObject = 2;
const QByteArray Signature = QByteArrayLiteral("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1");

quint16 U16(const QByteArray& b, qsizetype at)
{
    return qFromLittleEndian<quint16>(b.constData() + at);
}

quint32 U32(const QByteArray& b, qsizetype at)
{
    return qFromLittleEndian<quint32>(b.constData() + at);
}
} // namespace

bool LooksLikeCompoundDocument(const QByteArray& bytes)
{
    return bytes.startsWith(Signature);
}

// The compound document's streams, read from its sector chains with every index checked.
TCompoundFile::TCompoundFile(const QByteArray& bytes) : Bytes(bytes)
{
    if (!LooksLikeCompoundDocument(Bytes) || Bytes.size() < HeaderSize)
        return;
    const int shift = U16(Bytes, 0x1E);
    const int miniShift = U16(Bytes, 0x20);
    if ((shift != 9 && shift != 12) || miniShift != 6)
        return;
    SectorSize = 1 << shift;
    Valid = ReadFat();
}

std::optional<QByteArray> TCompoundFile::Stream(const QString& wanted, const QString& alternative)
{
    if (!Valid)
        return std::nullopt;
    const std::optional<QByteArray> directory = Chain(U32(Bytes, 0x30), -1);
    if (!directory) {
        Damaged = true;
        return std::nullopt;
    }
    const quint32 cutoff = U32(Bytes, 0x38);
    QByteArray ministream;
    bool haveMinistream = false;
    for (qsizetype at = 0; at + DirectoryEntrySize <= directory->size(); at += DirectoryEntrySize) {
        const int nameBytes = U16(*directory, at + 0x40);
        const int type = uchar(directory->at(at + 0x42));
        const quint32 start = U32(*directory, at + 0x74);
        const quint32 size = U32(*directory, at + 0x78);
        if (at == 0) { // the root entry holds the mini stream
            if (std::optional<QByteArray> mini = Chain(start, size)) {
                ministream = *mini;
                haveMinistream = true;
            }
            continue;
        }
        if (type != StreamObject || nameBytes < 2 || nameBytes > 64)
            continue;
        const QString name = QString::fromUtf16(
            reinterpret_cast<const char16_t*>(directory->constData() + at), nameBytes / 2 - 1);
        if (name.compare(wanted, Qt::CaseInsensitive) != 0 &&
            (alternative.isEmpty() || name.compare(alternative, Qt::CaseInsensitive) != 0))
            continue;
        std::optional<QByteArray> stream;
        if (size >= cutoff)
            stream = Chain(start, size);
        else if (haveMinistream && ReadMiniFat())
            stream = MiniChain(ministream, start, size);
        Damaged = Damaged || !stream;
        return stream;
    }
    return std::nullopt;
}

qsizetype TCompoundFile::SectorOffset(quint32 sector) const
{
    return qsizetype(sector + 1) * SectorSize;
}

bool TCompoundFile::ReadFat()
{
    QList<quint32> fatSectors;
    const quint32 fatCount = U32(Bytes, 0x2C);
    for (int i = 0; i < HeaderDifatEntries && quint32(fatSectors.size()) < fatCount; ++i)
        fatSectors << U32(Bytes, 0x4C + 4 * i);
    quint32 difat = U32(Bytes, 0x44);
    const int perDifat = SectorSize / 4 - 1;
    for (int guard = 0; difat <= MaxRegularSector && quint32(fatSectors.size()) < fatCount; ++guard) {
        if (guard > Bytes.size() / SectorSize || SectorOffset(difat) + SectorSize > Bytes.size())
            return false;
        for (int i = 0; i < perDifat && quint32(fatSectors.size()) < fatCount; ++i)
            fatSectors << U32(Bytes, SectorOffset(difat) + 4 * i);
        difat = U32(Bytes, SectorOffset(difat) + 4 * perDifat);
    }
    // No more table than the file has sectors to describe: a crafted count would make it huge.
    const qsizetype needed = Bytes.size() / SectorSize / (SectorSize / 4) + 1;
    if (fatSectors.size() > needed)
        fatSectors.resize(needed);
    for (const quint32 sector : fatSectors) {
        if (sector > MaxRegularSector || SectorOffset(sector) + SectorSize > Bytes.size())
            return false;
        for (int i = 0; i < SectorSize / 4; ++i)
            Fat << U32(Bytes, SectorOffset(sector) + 4 * i);
    }
    return true;
}

bool TCompoundFile::ReadMiniFat()
{
    if (!MiniFat.isEmpty())
        return true;
    const std::optional<QByteArray> table = Chain(U32(Bytes, 0x3C), -1);
    if (!table)
        return false;
    for (qsizetype at = 0; at + 4 <= table->size(); at += 4)
        MiniFat << U32(*table, at);
    return true;
}

// The sectors from start on; size bytes of them, or all when size is -1.
std::optional<QByteArray> TCompoundFile::Chain(quint32 start, qint64 size) const
{
    QByteArray data;
    quint32 sector = start;
    for (qsizetype steps = 0; sector != EndOfChain; ++steps) {
        if (sector > MaxRegularSector || sector >= quint32(Fat.size()) || steps > Fat.size() ||
            SectorOffset(sector) + SectorSize > Bytes.size())
            return std::nullopt;
        data.append(Bytes.constData() + SectorOffset(sector), SectorSize);
        if (size >= 0 && data.size() >= size)
            break;
        sector = Fat[sector];
    }
    if (size >= 0) {
        if (data.size() < size)
            return std::nullopt;
        data.truncate(qsizetype(size));
    }
    return data;
}

std::optional<QByteArray> TCompoundFile::MiniChain(const QByteArray& ministream, quint32 start,
                                                   qint64 size) const
{
    constexpr int MiniSectorSize = 64;
    QByteArray data;
    quint32 sector = start;
    for (qsizetype steps = 0; data.size() < size; ++steps) {
        if (sector >= quint32(MiniFat.size()) || steps > MiniFat.size() ||
            qsizetype(sector + 1) * MiniSectorSize > ministream.size())
            return std::nullopt;
        data.append(ministream.constData() + qsizetype(sector) * MiniSectorSize, MiniSectorSize);
        sector = MiniFat[sector];
    }
    data.truncate(qsizetype(size));
    return data;
}
