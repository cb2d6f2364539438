#include "store/ControllerImageUnit.h"

#include "common/ByteReaderUnit.h"
#include "link/MemoryMap.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <algorithm>
#include <cerrno>
#include <cstring>

#ifdef Q_OS_UNIX
#include <cstdio>
#include <unistd.h>
#endif

namespace {

const QByteArray Magic = QByteArrayLiteral("QXR5148-IMAGE");
constexpr uint8_t FormatVersion = 2;
constexpr uint8_t FirstFormatVersion = 1;
// The flags of the second format's header.
constexpr uint32_t HasAreaChecksums = 1;
constexpr uint32_t HasSeenLogPosition = 2;
constexpr int HashSize = 32; // SHA-256
constexpr int MaxSerialSize = 5;
constexpr uint32_t SpaceSize = 0x1000000;
constexpr int SectorSize = int(FlashSectorSize);
// A file larger than the whole address space with a header per byte run is no image of ours.
constexpr qsizetype MaxFileSize = 64 * 1024 * 1024;

bool InLogRing(uint32_t address)
{
    return address >= EventLogStart && address < EventLogEnd;
}

// Finds the sector or creates it on first use; index is the address divided by FlashSectorSize. A
// new sector has all its bytes marked unknown, so the zero filler is not taken for data.
TControllerImageData::TSector& SectorOf(TControllerImageData& image, uint32_t index)
{
    auto it = image.Sectors.find(index);
    if (it == image.Sectors.end()) {
        TControllerImageData::TSector s;
        s.Bytes = QByteArray(SectorSize, '\0');
        s.Known = QByteArray(SectorSize, '\0');
        it = image.Sectors.emplace(index, std::move(s)).first;
    }
    return it->second;
}

// Calls piece(address, offset in the range, count) for the parts of a range inside each sector,
// up to the end of the address space.
template <typename F> void ForEachSectorPiece(uint32_t address, qsizetype count, F&& piece)
{
    qsizetype done = 0;
    // The 64-bit sum cannot wrap. A range that runs past SpaceSize is cut there without notice, so
    // callers that need the whole range must check it first.
    while (done < count && address + uint64_t(done) < SpaceSize) {
        const uint32_t a = address + uint32_t(done);
        // In sectors larger than this, 40 bytes starting 16 before a sector end come as 16 at
        // offset 0, then 24 at offset 16.
        const qsizetype n = qMin(count - done, qsizetype(FlashSectorSize - a % FlashSectorSize));
        if (!piece(a, done, int(n)))
            return;
        done += n;
    }
}

// The event log ring is sector-aligned, so a sector piece lies wholly in it or outside.
void Put(TControllerImageData& image, uint32_t address, QByteArrayView bytes)
{
    ForEachSectorPiece(address, bytes.size(), [&](uint32_t a, qsizetype from, int n) {
        // Log ring bytes are dropped silently here, both for Record and for runs read from a file.
        if (!InLogRing(a)) {
            TControllerImageData::TSector& s = SectorOf(image, a / FlashSectorSize);
            memcpy(s.Bytes.data() + a % FlashSectorSize, bytes.data() + from, size_t(n));
            memset(s.Known.data() + a % FlashSectorSize, 1, size_t(n));
        }
        return true;
    });
}

} // namespace

bool TControllerImageData::operator==(const TControllerImageData& other) const
{
    if (DeviceType != other.DeviceType || Serial != other.Serial || LogPosition != other.LogPosition ||
        AreaChecksums != other.AreaChecksums || SeenLogPosition != other.SeenLogPosition ||
        Sectors.size() != other.Sectors.size())
        return false;
    for (auto a = Sectors.begin(), b = other.Sectors.begin(); a != Sectors.end(); ++a, ++b) {
        if (a->first != b->first || a->second.Known != b->second.Known)
            return false;
        for (int i = 0; i < SectorSize; ++i)
            if (a->second.Known[i] && a->second.Bytes[i] != b->second.Bytes[i])
                return false;
    }
    return true;
}

QByteArray EncodeControllerImage(const TControllerImageData& data)
{
    QByteArray out = Magic;
    out += char(FormatVersion);
    PutLe(out, data.DeviceType, 2);
    const QByteArray serial = data.Serial.left(MaxSerialSize);
    out += char(serial.size());
    out += serial;
    out += char(data.LogPosition ? 1 : 0);
    PutLe(out, data.LogPosition.value_or(0), 2);
    out +=
        char((data.AreaChecksums ? HasAreaChecksums : 0) | (data.SeenLogPosition ? HasSeenLogPosition : 0));
    const TControllerImageData::TAreaChecksums areas =
        data.AreaChecksums.value_or(TControllerImageData::TAreaChecksums());
    PutLe(out, areas.Text, 2);
    PutLe(out, areas.Sound, 2);
    PutLe(out, data.SeenLogPosition.value_or(0), 2);

    // Runs of known bytes, each inside one sector.
    QByteArray runs;
    uint32_t runCount = 0;
    for (const auto& [index, sector] : data.Sectors) {
        const char* known = sector.Known.constData();
        int i = 0;
        while (i < SectorSize) {
            if (!known[i]) {
                ++i;
                continue;
            }
            int end = i;
            while (end < SectorSize && known[end])
                ++end;
            PutLe(runs, index * FlashSectorSize + uint32_t(i), 4);
            PutLe(runs, uint32_t(end - i), 2);
            runs.append(sector.Bytes.constData() + i, end - i);
            ++runCount;
            i = end;
        }
    }
    PutLe(out, runCount, 4);
    out += runs;
    out += QCryptographicHash::hash(out, QCryptographicHash::Sha256);
    return out;
}

std::optional<TControllerImageData> DecodeControllerImage(QByteArrayView file)
{
    if (file.size() < Magic.size() + HashSize || file.size() > MaxFileSize)
        return std::nullopt;
    const QByteArrayView body = file.first(file.size() - HashSize);
    if (QCryptographicHash::hash(body, QCryptographicHash::Sha256) != file.last(HashSize))
        return std::nullopt;
    if (!body.startsWith(Magic))
        return std::nullopt;
    TByteReader r(body.sliced(Magic.size()));
    TControllerImageData data;
    uint32_t version = 0, type = 0, serialSize = 0, hasPosition = 0, position = 0, runCount = 0;
    QByteArrayView serial;
    if (!r.Take(1, version) || (version != FormatVersion && version != FirstFormatVersion) ||
        !r.Take(2, type) || !r.Take(1, serialSize) || serialSize > uint32_t(MaxSerialSize) ||
        !r.TakeBytes(serialSize, serial) || !r.Take(1, hasPosition) || hasPosition > 1 ||
        !r.Take(2, position))
        return std::nullopt;
    if (version == FormatVersion) {
        uint32_t flags = 0, text = 0, sound = 0, seen = 0;
        if (!r.Take(1, flags) || flags > (HasAreaChecksums | HasSeenLogPosition) || !r.Take(2, text) ||
            !r.Take(2, sound) || !r.Take(2, seen) || seen >= uint32_t(EventLogCapacity))
            return std::nullopt;
        if (flags & HasAreaChecksums)
            data.AreaChecksums = TControllerImageData::TAreaChecksums{uint16_t(text), uint16_t(sound)};
        if (flags & HasSeenLogPosition)
            data.SeenLogPosition = uint16_t(seen);
    }
    if (!r.Take(4, runCount))
        return std::nullopt;
    data.DeviceType = uint16_t(type);
    data.Serial = serial.toByteArray();
    if (hasPosition) {
        if (position >= uint32_t(EventLogCapacity))
            return std::nullopt;
        data.LogPosition = uint16_t(position);
    }
    for (uint32_t i = 0; i < runCount; ++i) {
        uint32_t address = 0, length = 0;
        QByteArrayView bytes;
        if (!r.Take(4, address) || !r.Take(2, length) || length == 0 || length > FlashSectorSize ||
            address % FlashSectorSize + length > FlashSectorSize || address >= SpaceSize ||
            !r.TakeBytes(length, bytes))
            return std::nullopt;
        Put(data, address, bytes);
    }
    if (!r.AtEnd())
        return std::nullopt;
    return data;
}

// Accepts 1 to 5 printable ASCII bytes with at least one that is not a space: "  7" passes, three
// spaces do not.
bool IsUsableSerial(const QByteArray& serial)
{
    if (serial.isEmpty() || serial.size() > MaxSerialSize)
        return false;
    bool blank = true;
    for (const char c : serial) {
        if (uchar(c) < 0x20 || uchar(c) > 0x7E)
            return false;
        if (c != ' ')
            blank = false;
    }
    return !blank;
}

void TControllerImage::Attach(uint16_t deviceType, const QByteArray& serial)
{
    // Comes first so that an unusable serial leaves nothing of the previous controller behind.
    Detach();
    if (!IsUsableSerial(serial))
        return;
    IsAttached = true;
    // FileName builds the name from Image, so both fields must be set before the file is opened.
    // If loading fails, they remain as the start of an empty image.
    Image.DeviceType = deviceType;
    Image.Serial = serial;
    QFile file(FileName());
    if (!file.open(QIODevice::ReadOnly) || file.size() > MaxFileSize)
        return;
    std::optional<TControllerImageData> loaded = DecodeControllerImage(file.readAll());
    // A file of another controller (copied or renamed) says nothing about this one.
    if (loaded && loaded->DeviceType == deviceType && loaded->Serial == serial)
        Image = std::move(*loaded);
}

bool TControllerImage::Adopt(QByteArrayView file)
{
    if (!IsAttached || file.size() > MaxFileSize)
        return false;
    std::optional<TControllerImageData> taken = DecodeControllerImage(file);
    if (!taken || taken->DeviceType != Image.DeviceType || taken->Serial != Image.Serial)
        return false;
    Image = std::move(*taken);
    Changed = true;
    return true;
}

void TControllerImage::Detach()
{
    Image = TControllerImageData();
    IsAttached = false;
    Changed = false;
}

void TControllerImage::Record(uint32_t address, QByteArrayView bytes)
{
    if (!IsAttached || bytes.isEmpty())
        return;
    Put(Image, address, bytes);
    Changed = true;
}

void TControllerImage::Forget(uint32_t address, qsizetype count)
{
    if (!IsAttached)
        return;
    ForEachSectorPiece(address, count, [&](uint32_t a, qsizetype, int n) {
        const auto it = Image.Sectors.find(a / FlashSectorSize);
        if (it != Image.Sectors.end()) {
            // Only the marks are cleared, and a sector that was never recorded is not created.
            memset(it->second.Known.data() + a % FlashSectorSize, 0, size_t(n));
            Changed = true;
        }
        return true;
    });
}

// True when the whole range is known and equal to bytes. A range touching the log ring is never
// held, while an empty one within the address space is.
bool TControllerImage::Holds(uint32_t address, QByteArrayView bytes) const
{
    // ForEachSectorPiece would cut a range at the end of the address space, and the rest would go
    // uncompared.
    if (!IsAttached || address + uint64_t(bytes.size()) > SpaceSize)
        return false;
    bool holds = true;
    ForEachSectorPiece(address, bytes.size(), [&](uint32_t a, qsizetype from, int n) {
        const auto it = Image.Sectors.find(a / FlashSectorSize);
        const uint32_t offset = a % FlashSectorSize;
        // memchr looks for a zero in the marks, that is, for an unknown byte.
        holds = !InLogRing(a) && it != Image.Sectors.end() &&
                memchr(it->second.Known.constData() + offset, 0, size_t(n)) == nullptr &&
                memcmp(it->second.Bytes.constData() + offset, bytes.data() + from, size_t(n)) == 0;
        return holds;
    });
    return holds;
}

// All or nothing: a single unknown byte, or one in the log ring, gives nullopt and no partial
// data.
std::optional<QByteArray> TControllerImage::Known(uint32_t address, qsizetype count) const
{
    if (!IsAttached || count <= 0 || address + uint64_t(count) > SpaceSize)
        return std::nullopt;
    QByteArray bytes(count, '\0');
    bool known = true;
    ForEachSectorPiece(address, count, [&](uint32_t a, qsizetype from, int n) {
        const auto it = Image.Sectors.find(a / FlashSectorSize);
        const uint32_t offset = a % FlashSectorSize;
        known = !InLogRing(a) && it != Image.Sectors.end() &&
                memchr(it->second.Known.constData() + offset, 0, size_t(n)) == nullptr;
        if (known)
            memcpy(bytes.data() + from, it->second.Bytes.constData() + offset, size_t(n));
        return known;
    });
    if (!known)
        return std::nullopt;
    return bytes;
}

std::optional<uint16_t> TControllerImage::LogPosition() const
{
    return IsAttached ? Image.LogPosition : std::nullopt;
}

void TControllerImage::SetLogPosition(uint16_t position)
{
    if (!IsAttached)
        return;
    Image.LogPosition = position;
    Changed = true;
}

void TControllerImage::ForgetBytes()
{
    if (!IsAttached || Image.Sectors.empty())
        return;
    Image.Sectors.clear();
    Changed = true;
}

std::optional<TControllerImageData::TAreaChecksums> TControllerImage::AreaChecksums() const
{
    return IsAttached ? Image.AreaChecksums : std::nullopt;
}

void TControllerImage::SetAreaChecksums(uint16_t text, uint16_t sound)
{
    if (!IsAttached || Image.AreaChecksums == TControllerImageData::TAreaChecksums{text, sound})
        return;
    Image.AreaChecksums = TControllerImageData::TAreaChecksums{text, sound};
    Changed = true;
}

std::optional<uint16_t> TControllerImage::SeenLogPosition() const
{
    return IsAttached ? Image.SeenLogPosition : std::nullopt;
}

void TControllerImage::SetSeenLogPosition(uint16_t position)
{
    if (!IsAttached || Image.SeenLogPosition == position)
        return;
    Image.SeenLogPosition = position;
    Changed = true;
}

QString TControllerImage::FolderPath() const
{
    return Folder.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::CacheLocation) : Folder;
}

QString TControllerImage::FileName() const
{
    // Letters and digits name the file as they are; anything else goes in hex.
    const bool plain = std::all_of(Image.Serial.cbegin(), Image.Serial.cend(),
                                   [](char c) { return QChar::fromLatin1(c).isLetterOrNumber(); });
    // Device type 0x5A with serial "A12" gives controller-005A-A12.img; with serial "A 1" the last
    // part is x412031.
    const QString serial = plain ? QString::fromLatin1(Image.Serial)
                                 : QStringLiteral("x") + QString::fromLatin1(Image.Serial.toHex());
    return QDir(FolderPath())
        .filePath(QStringLiteral("controller-%1-%2.img")
                      .arg(QString::number(Image.DeviceType, 16).toUpper().rightJustified(4, u'0'), serial));
}

bool TControllerImage::Save(QString& error)
{
    // Having nothing to save counts as success, and error is left as it was.
    if (!IsAttached || !Changed)
        return true;
    const QString name = FileName();
    const QString folder = QFileInfo(name).absolutePath();
    // A folder that cannot be made shows in the file's own error below.
    QDir().mkpath(folder);
    // The image is a regular file of the cache folder: a link in its place is replaced itself, and
    // whatever it points to is left alone; anything else in its place is kept.
    const QFileInfo existing(name);
    if (existing.exists() && !existing.isSymLink() && !existing.isFile()) {
        error = QCoreApplication::translate("TControllerImage", "на его месте не обычный файл");
        return false;
    }
    // The temporary file shares the target's folder because rename() cannot cross file systems.
    // Its destructor deletes it on the error returns below, as auto-removal is still on.
    QTemporaryFile file(QDir(folder).filePath(QStringLiteral(".controller-XXXXXX.tmp")));
    if (!file.open()) {
        error = file.errorString();
        return false;
    }
    const QByteArray data = EncodeControllerImage(Image);
    // A full disk shows in the write, at the flush or at the close: every one is checked, and the
    // old file stays until the new one is whole.
    bool ok = file.write(data) == data.size() && file.flush();
#ifdef Q_OS_UNIX
    // flush only hands the data to the system; fsync asks for it to reach the disk before the
    // rename makes it the current image.
    ok = ok && ::fsync(int(file.handle())) == 0;
#endif
    if (ok) {
        file.close();
        ok = file.error() == QFileDevice::NoError;
    }
    if (!ok) {
        error = file.errorString();
        return false;
    }
#ifdef Q_OS_UNIX
    // rename() replaces the name itself, also a link, never its target.
    if (::rename(QFile::encodeName(file.fileName()).constData(), QFile::encodeName(name).constData()) != 0) {
        error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
#else
    // rename() here refuses a name that already exists, so the old image has to go first.
    QFile::remove(name);
    if (!file.rename(name)) {
        error = file.errorString();
        return false;
    }
#endif
    file.setAutoRemove(false);
    // A failed save returns before this, so Changed stays set and the next call tries again.
    Changed = false;
    return true;
}
