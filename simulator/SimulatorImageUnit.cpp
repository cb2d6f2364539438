#include "simulator/SimulatorImageUnit.h"

#include "common/TextFormat.h"
#include "common/UserError.h"
#include "simulator/SimulatorIdentityUnit.h"
#include "simulator/SimulatorMemoryUnit.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDataStream>
#include <QFile>
#include <QSaveFile>

namespace {

const QByteArray ImageMagic = QByteArrayLiteral("QXR5148-SIM-IMAGE\n");
constexpr quint32 ImageVersion = 1;
constexpr auto HashKind = QCryptographicHash::Sha256;
// Must equal the digest length of HashKind, as the decoder cuts the hash from the end of the file
// by this size.
constexpr int HashSize = 32;
constexpr uint32_t SectorIndexCount = TSimulatorMemory::SpaceSize / TSimulatorMemory::SectorSize;

[[noreturn]] void Damaged(const QString& fileName)
{
    throw TUserError(
        FormatText(QCoreApplication::translate(
                       "Simulator", "The simulator image \"%s\" is damaged or is not a simulator image."),
                   {fileName}));
}

quint32 ReadLe32(const QByteArray& b, qsizetype offset)
{
    quint32 v = 0;
    // Starts at the highest byte. The cast to uint8_t matters where char is signed: a byte of 0x80
    // or more would otherwise set all the bits above it.
    for (int i = 3; i >= 0; --i)
        v = v << 8 | uint8_t(b[offset + i]);
    return v;
}

QByteArray Le32(quint32 v)
{
    QByteArray b(4, '\0');
    for (int i = 0; i < 4; ++i)
        b[i] = char(v >> (8 * i));
    return b;
}

} // namespace

QByteArray EncodeImage(const TSimulatorMemory& memory, const TSimulatorIdentity& identity)
{
    QByteArray plain;
    {
        QDataStream s(&plain, QIODevice::WriteOnly);
        // Pinned, with the byte order, so that a build with a later Qt writes the same bytes;
        // DecodeImage sets the same two values.
        s.setVersion(QDataStream::Qt_6_4);
        s.setByteOrder(QDataStream::LittleEndian);
        s << quint16(identity.DeviceType) << quint8(identity.VersionMajor) << quint8(identity.VersionMinor)
          << quint8(identity.KeyboardType) << identity.Serial << identity.IssueDate
          << quint16(memory.LogPosition());
        const std::vector<uint32_t> sectors = memory.UsedSectors();
        s << quint32(sectors.size());
        // Sectors not listed are left out and come back as a new TSimulatorMemory has them. Each
        // sector is raw bytes without a length, so the reader must take exactly SectorSize of
        // them.
        for (const uint32_t index : sectors) {
            const QByteArray bytes = memory.Sector(index);
            s << quint32(index);
            s.writeRawData(bytes.constData(), int(bytes.size()));
        }
    }
    // The hash is taken over the compressed bytes, which lets the decoder verify them before it
    // unpacks anything.
    const QByteArray body = qCompress(plain);
    return ImageMagic + Le32(ImageVersion) + Le32(quint32(body.size())) + body +
           QCryptographicHash::hash(body, HashKind);
}

void DecodeImage(const QByteArray& bytes, const QString& fileName, TSimulatorMemory& memory,
                 TSimulatorIdentity& identity)
{
    // The 8 is the version and the body size, four bytes each. With the 18-byte magic the head is
    // 26 bytes, so anything under 58 bytes cannot hold the head and a hash.
    const qsizetype head = ImageMagic.size() + 8;
    if (bytes.size() < head + HashSize || !bytes.startsWith(ImageMagic))
        Damaged(fileName);
    // Checked before size and hash, so an image of another version gets its own message even if
    // the rest is laid out differently.
    if (ReadLe32(bytes, ImageMagic.size()) != ImageVersion) {
        throw TUserError(FormatText(
            QCoreApplication::translate("Simulator",
                                        "The simulator image \"%s\" was written by another version of the "
                                        "simulator and cannot be read."),
            {fileName}));
    }
    const quint32 bodySize = ReadLe32(bytes, ImageMagic.size() + 4);
    // An exact match, so both a cut-off file and one with extra bytes at the end are refused.
    if (bytes.size() != head + qsizetype(bodySize) + HashSize)
        Damaged(fileName);
    const QByteArray body = bytes.mid(head, bodySize);
    if (QCryptographicHash::hash(body, HashKind) != bytes.right(HashSize))
        Damaged(fileName);
    const QByteArray plain = qUncompress(body);
    // qUncompress returns an empty array on failure, and a real image is not empty because the
    // identity fields are always written.
    if (plain.isEmpty())
        Damaged(fileName);

    QDataStream s(plain);
    s.setVersion(QDataStream::Qt_6_4);
    s.setByteOrder(QDataStream::LittleEndian);
    TSimulatorIdentity id;
    quint16 type = 0, position = 0;
    quint8 major = 0, minor = 0, keyboard = 0;
    quint32 count = 0;
    s >> type >> major >> minor >> keyboard >> id.Serial >> id.IssueDate >> position >> count;
    // The count is bounded before the loop relies on it.
    if (s.status() != QDataStream::Ok || id.Serial.size() > TSimulatorIdentity::SerialSize ||
        id.IssueDate.size() != TSimulatorIdentity::IssueDateSize || count > SectorIndexCount)
        Damaged(fileName);
    id.DeviceType = type;
    id.VersionMajor = major;
    id.VersionMinor = minor;
    id.KeyboardType = keyboard;

    // Filled apart from the caller's memory, so damage found at a late sector leaves the caller's
    // objects as they were.
    TSimulatorMemory loaded;
    QByteArray sector(TSimulatorMemory::SectorSize, '\0');
    for (quint32 i = 0; i < count; ++i) {
        quint32 index = 0;
        s >> index;
        // The index is checked before SetSector uses it; a short read means the data ended inside
        // a sector.
        if (s.readRawData(sector.data(), int(sector.size())) != sector.size() || index >= SectorIndexCount)
            Damaged(fileName);
        loaded.SetSector(index, sector);
    }
    // Bytes left over mean that the count does not match the contents.
    if (s.status() != QDataStream::Ok || !s.atEnd())
        Damaged(fileName);
    loaded.SetLogPosition(position);
    memory = loaded;
    identity = id;
}

bool LoadImageFile(const QString& fileName, TSimulatorMemory& memory, TSimulatorIdentity& identity)
{
    QFile file(fileName);
    if (!file.exists())
        return false;
    if (!file.open(QIODevice::ReadOnly)) {
        throw TUserError(FormatText(
            QCoreApplication::translate("Simulator", "Unable to read the simulator image \"%s\": %s"),
            {fileName, file.errorString()}));
    }
    DecodeImage(file.readAll(), fileName, memory, identity);
    return true;
}

void SaveImageFile(const QString& fileName, const TSimulatorMemory& memory,
                   const TSimulatorIdentity& identity)
{
    QSaveFile file(fileName);
    const QByteArray bytes = EncodeImage(memory, identity);
    // Unbuffered: a buffered write that fails only at the flush would still be committed, cut short.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered) || file.write(bytes) != bytes.size() ||
        !file.commit()) {
        throw TUserError(FormatText(
            QCoreApplication::translate("Simulator", "Unable to write the simulator image \"%s\": %s"),
            {fileName, file.errorString()}));
    }
}
