/*
 * Walks the raw records of an .xls workbook to learn how the number cells of its first sheet are
 * formatted, without reading their values. TCompound unpacks the workbook stream from the
 * container: the sector table first, then the directory, then the stream's own chain of regular or
 * mini sectors. ReadXlsNumberFormats makes two passes over that stream: the globals turn FORMAT
 * and XF records into a list of kinds, then the sheet's cell records look up their XF index in
 * that list. Known is set at the very end, so an early return leaves the kind of every cell
 * unknown.
 */
#include "common/XlsFormatsUnit.h"

#include <QtEndian>
#include <optional>

namespace {
constexpr int HeaderSize = 512;
constexpr int DirectoryEntrySize = 128;
constexpr quint32 EndOfChain = 0xFFFFFFFE;
// Larger numbers are markers, not sectors: Chain fails on them except for EndOfChain, and the walk
// over the DIFAT sectors ends at them.
constexpr quint32 MaxRegularSector = 0xFFFFFFFA;
// These entries start at 0x4C and end exactly with the header (76 + 4 * 109 = 512), so the size
// check in Stream covers reading them.
constexpr int HeaderDifatEntries = 109;
constexpr int StreamObject = 2;

constexpr quint16 RecordBof = 0x0809;
constexpr quint16 RecordEof = 0x000A;
constexpr quint16 RecordBoundSheet = 0x0085;
constexpr quint16 RecordFormat = 0x041E;
constexpr quint16 RecordXf = 0x00E0;
constexpr quint16 RecordFilePass = 0x002F;
constexpr quint16 RecordNumber = 0x0203;
constexpr quint16 RecordRk = 0x027E;
constexpr quint16 RecordMulRk = 0x00BD;
constexpr quint16 RecordFormula = 0x0006;
constexpr quint16 Biff8Version = 0x0600;

// There is no bounds check here: the caller makes sure that two bytes exist at the offset. The
// offset may be odd.
quint16 U16(const QByteArray& b, qsizetype at)
{
    return qFromLittleEndian<quint16>(b.constData() + at);
}

quint32 U32(const QByteArray& b, qsizetype at)
{
    return qFromLittleEndian<quint32>(b.constData() + at);
}

// The compound document's streams, read from its sector chains with every index checked.
class TCompound
{
public:
    explicit TCompound(const QByteArray& bytes) : Bytes(bytes) {}

    // Gives the first stream in directory order whose name matches either argument, or nothing
    // when the container cannot be followed. ReadFat has to run before the first Chain call,
    // because Chain takes its links from Fat.
    std::optional<QByteArray> Stream(const QString& wanted, const QString& alternative)
    {
        if (Bytes.size() < HeaderSize)
            return std::nullopt;
        const int shift = U16(Bytes, 0x1E);
        const int miniShift = U16(Bytes, 0x20);
        if (shift != 9 && shift != 12)
            return std::nullopt;
        if (miniShift != 6)
            return std::nullopt;
        // A shift of 9 gives sectors of 512 bytes, 12 gives 4096.
        SectorSize = 1 << shift;
        if (!ReadFat())
            return std::nullopt;
        const std::optional<QByteArray> directory = Chain(U32(Bytes, 0x30), -1);
        if (!directory)
            return std::nullopt;
        const quint32 cutoff = U32(Bytes, 0x38);
        QByteArray ministream;
        bool haveMinistream = false;
        for (qsizetype at = 0; at + DirectoryEntrySize <= directory->size(); at += DirectoryEntrySize) {
            const int nameBytes = U16(*directory, at + 0x40);
            const int type = uchar(directory->at(at + 0x42));
            const quint32 start = U32(*directory, at + 0x74);
            const quint32 size = U32(*directory, at + 0x78);
            if (at == 0) { // the root entry holds the mini stream
                // A failure here is not fatal yet: it matters only if the wanted stream turns out
                // to be a small one.
                if (std::optional<QByteArray> mini = Chain(start, size)) {
                    ministream = *mini;
                    haveMinistream = true;
                }
                continue;
            }
            if (type != StreamObject || nameBytes < 2 || nameBytes > 64)
                continue;
            // The byte length counts the closing zero, which is left out: "Workbook" takes 18
            // bytes, and 18 / 2 - 1 = 8 characters. The limits 2 and 64 keep the count from going
            // negative or past the name area.
            const QString name = QString::fromUtf16(
                reinterpret_cast<const char16_t*>(directory->constData() + at), nameBytes / 2 - 1);
            if (name.compare(wanted, Qt::CaseInsensitive) != 0 &&
                name.compare(alternative, Qt::CaseInsensitive) != 0)
                continue;
            // From the cutoff size on, a stream lies in regular sectors; a smaller one lies in
            // 64-byte pieces of the root entry's stream, linked by the mini FAT.
            if (size >= cutoff)
                return Chain(start, size);
            if (!haveMinistream || !ReadMiniFat())
                return std::nullopt;
            return MiniChain(ministream, start, size);
        }
        return std::nullopt;
    }

private:
    // The header takes the place of one sector, so sector 0 begins at SectorSize. The addition is
    // done in 32 bits, so callers rule out marker numbers first: 0xFFFFFFFF would wrap to 0.
    qsizetype SectorOffset(quint32 sector) const { return qsizetype(sector + 1) * SectorSize; }

    bool ReadFat()
    {
        QList<quint32> fatSectors;
        const quint32 fatCount = U32(Bytes, 0x2C);
        for (int i = 0; i < HeaderDifatEntries && quint32(fatSectors.size()) < fatCount; ++i)
            fatSectors << U32(Bytes, 0x4C + 4 * i);
        quint32 difat = U32(Bytes, 0x44);
        // The last entry of a DIFAT sector is the number of the next one, which leaves 127 entries
        // in 512 bytes.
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
        // With 512-byte sectors a 1 MiB file has 2048 sectors and a table sector describes 128 of
        // them, so at most 16 + 1 are kept.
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

    bool ReadMiniFat()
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
    std::optional<QByteArray> Chain(quint32 start, qint64 size) const
    {
        QByteArray data;
        quint32 sector = start;
        // The step count stops a chain that loops back on itself. With size -1 only EndOfChain
        // ends the walk successfully.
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
            // A chain that ends too early is a failure, not a short stream. Otherwise the unused
            // tail of the last sector is cut: 700 bytes come from two 512-byte sectors, 1024 cut
            // to 700.
            if (data.size() < size)
                return std::nullopt;
            data.truncate(qsizetype(size));
        }
        return data;
    }

    // Unlike Chain it stops on the size alone, so a stream of size 0 gives empty data without
    // start being looked at.
    std::optional<QByteArray> MiniChain(const QByteArray& ministream, quint32 start, qint64 size) const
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

    // This is a reference, so the caller's bytes must outlive the object.
    const QByteArray& Bytes;
    int SectorSize = 512;
    QList<quint32> Fat;
    QList<quint32> MiniFat;
};

// The built-in formats that show an exponent or a fraction.
TCellKind BuiltInKind(int index)
{
    switch (index) {
    case 11:
    case 48:
        return TCellKind::ExponentNumber;
    case 12:
    case 13:
        return TCellKind::FractionNumber;
    default:
        return TCellKind::Number;
    }
}

// A FORMAT record's code: a 16-bit length, a flags byte and 8-bit or 16-bit characters. Codes are
// short, so a continuation is not followed.
QString FormatCode(const QByteArray& data)
{
    if (data.size() < 5)
        return QString();
    const int length = U16(data, 2);
    const bool wide = data.at(4) & 1;
    const qsizetype available = (data.size() - 5) / (wide ? 2 : 1);
    // A length larger than the record is cut to what is there: 11 bytes of 16-bit characters hold
    // (11 - 5) / 2 = 3.
    const qsizetype n = std::min<qsizetype>(length, available);
    if (wide)
        return QString::fromUtf16(reinterpret_cast<const char16_t*>(data.constData() + 5), n);
    return QString::fromLatin1(data.constData() + 5, n);
}
} // namespace

TCellKind TXlsNumberFormats::Kind(int row, int column) const
{
    if (!Known)
        return TCellKind::NumberOfUnknownFormat;
    return Cells.value(quint32(row) << 16 | quint32(column), TCellKind::NumberOfUnknownFormat);
}

TXlsNumberFormats ReadXlsNumberFormats(const QByteArray& bytes)
{
    TXlsNumberFormats result;
    TCompound compound(bytes);
    const std::optional<QByteArray> stream =
        compound.Stream(QStringLiteral("Workbook"), QStringLiteral("Book"));
    if (!stream)
        return result;
    const QByteArray& s = *stream;

    // The globals: formats, cell formats, where the first sheet begins.
    QHash<int, TCellKind> formats;
    QList<TCellKind> xfs;
    qint64 firstSheet = -1;
    qsizetype at = 0;
    bool first = true;
    while (at + 4 <= s.size()) {
        const quint16 type = U16(s, at);
        const quint16 length = U16(s, at + 2);
        if (at + 4 + length > s.size())
            return result;
        const QByteArray data = s.mid(at + 4, length);
        at += 4 + length;
        if (first) {
            if (type != RecordBof || length < 2 || U16(data, 0) != Biff8Version)
                return result; // an older version keeps its records otherwise
            first = false;
            continue;
        }
        // The records after this one are encrypted, so the formats cannot be read.
        if (type == RecordFilePass)
            return result;
        if (type == RecordFormat && length >= 2)
            formats.insert(U16(data, 0), NumberFormatKind(FormatCode(data)));
        else if (type == RecordXf && length >= 4) {
            const int index = U16(data, 2);
            // The kind is settled at once, so a FORMAT record counts only if it comes before the
            // XF that uses it. It then wins over the built-in kind of the same index.
            xfs << formats.value(index, BuiltInKind(index));
        } else if (type == RecordBoundSheet && length >= 6 && firstSheet < 0)
            firstSheet = U32(data, 0);
        else if (type == RecordEof)
            break;
    }
    if (firstSheet < 0 || firstSheet >= s.size())
        return result;

    auto put = [&](int row, int column, int xf) {
        result.Cells.insert(quint32(row) << 16 | quint32(column),
                            xfs.value(xf, TCellKind::NumberOfUnknownFormat));
    };
    at = qsizetype(firstSheet);
    while (at + 4 <= s.size()) {
        const quint16 type = U16(s, at);
        const quint16 length = U16(s, at + 2);
        // A cut record ends the sheet but keeps the cells found so far, whereas in the globals it
        // gives up the whole answer.
        if (at + 4 + length > s.size())
            break;
        const qsizetype d = at + 4;
        at += 4 + length;
        if ((type == RecordNumber || type == RecordRk || type == RecordFormula) && length >= 6)
            put(U16(s, d), U16(s, d + 2), U16(s, d + 4));
        else if (type == RecordMulRk && length >= 6) {
            const int row = U16(s, d);
            const int firstColumn = U16(s, d + 2);
            // After the row and the first column come 6-byte items, each an XF index and a value,
            // then 2 closing bytes. A length of 18 gives two cells: for i = 1, 4 + 6 + 6 = 16 <=
            // 18 - 2.
            for (int i = 0; 4 + 6 * i + 6 <= length - 2; ++i)
                put(row, firstColumn + i, U16(s, d + 4 + 6 * i));
        } else if (type == RecordEof)
            break;
    }
    result.Known = true;
    return result;
}
