#include "session/MemoryRoutinesUnit.h"

#include "common/TextFormat.h"
#include "common/UserError.h"
#include "link/Checksums.h"
#include "link/Nolt.h"

#include <QCoreApplication>
#include <vector>

namespace {

// The data of the controller's answer to a checksum request that finds this value.
QByteArray RangeCrcAnswer(uint16_t crc)
{
    const char bytes[2] = {char(crc & 0xFF), char(crc >> 8)};
    return QByteArray(bytes, 2);
}

// The texts have always been the device operations'.
const char* const Context = "TDeviceOperations";

const char* const MsgReadError =
    QT_TRANSLATE_NOOP("TDeviceOperations", "Ошибка при чтении EEPROM по адресу 0x%6.6x: \r\n%s");
const char* const MsgCrcError =
    QT_TRANSLATE_NOOP("TDeviceOperations", "Ошибка при проверке EEPROM по адресу 0x%6.6x: \r\n%s");
const char* const MsgCrcMismatch =
    QT_TRANSLATE_NOOP("TDeviceOperations", "Не совпадает CRC блока EEPROM длиной %d по адресу 0x%6.6x: \r\n"
                                           "Ожидается 0x%4.4x, получено 0x%4.4x");
const char* const MsgWriteError =
    QT_TRANSLATE_NOOP("TDeviceOperations", "Ошибка при записи EEPROM по адресу 0x%6.6x: \r\n%s");
const char* const MsgEraseError =
    QT_TRANSLATE_NOOP("TDeviceOperations", "Ошибка при стирании EEPROM по адресу 0x%6.6x: \r\n%s");

constexpr int RangeCrcAnswerSize = 2;
constexpr int MaxRangeCrcLength = 0xFFFF;
constexpr int CompareLimit = int(FlashSectorSize / 2); // longer pieces always erase their sector
constexpr char BlankByte = char(0xFF);

QString Tr(const char* text)
{
    return QCoreApplication::translate(Context, text);
}

int64_t Hex(uint32_t value)
{
    return int64_t(value);
}

} // namespace

uint16_t CrcOf(QByteArrayView b)
{
    return Crc16(reinterpret_cast<const uint8_t*>(b.data()), size_t(b.size()));
}

TMemoryRoutines::TMemoryRoutines(TNolt& nolt) : Nolt(nolt) {}

TMemoryRoutines::~TMemoryRoutines() = default;

QString TMemoryRoutines::ReadErrorText(uint32_t address, int32_t result)
{
    return FormatText(Tr(MsgReadError), {Hex(address), ResultText(result)});
}

QString TMemoryRoutines::CrcMismatchText(int length, uint32_t address, uint16_t expected, uint16_t got)
{
    return FormatText(Tr(MsgCrcMismatch), {int64_t(length), Hex(address), int64_t(expected), int64_t(got)});
}

void TMemoryRoutines::Require(bool ok, const char* what)
{
    Q_ASSERT_X(ok, "main", what);
    if (!ok)
        throw TUserError(QStringLiteral("%1 (main)").arg(QString::fromLatin1(what)));
}

void TMemoryRoutines::ReadProgress(qint64) {}

void TMemoryRoutines::AskPast(const QList<uint8_t>& settle,
                              const std::function<bool(const std::function<bool()>&)>& ask,
                              const std::function<void()>& exhausted, int attempts)
{
    AskPastLateAnswers(Nolt, {settle, attempts > 0 ? attempts : Nolt.Attempts(), &OperationResult}, ask,
                       exhausted);
}

// --- Requests ---

// Every request of an operation goes through here, so that nothing is sent after a cancel and
// a request interrupted by it ends as a cancel, whatever it returned.
bool TMemoryRoutines::Exchange(uint8_t command, const QByteArray& payload, QByteArray* answer, int capacity)
{
    ThrowIfCancelled();
    bool ok = false;
    try {
        if (answer)
            ok = Nolt.Request(command, ExpectedAnswer(command), payload, *answer, capacity, OperationResult);
        else
            ok = Nolt.RequestAck(command, ExpectedAnswer(command), payload, OperationResult);
    } catch (const TUserError&) {
        ThrowIfCancelled();
        throw;
    }
    ThrowIfCancelled();
    return ok;
}

void TMemoryRoutines::Abandon()
{
    OperationResult = ResCancelled;
    throw TOperationAbandoned();
}

void TMemoryRoutines::ThrowIfCancelled()
{
    if (CancelRequested)
        Abandon();
}

int TMemoryRoutines::ReadRaw(uint32_t address, int count, QByteArray& destination, int offset, bool progress)
{
    Require(count >= 0 && offset >= 0 && offset + qsizetype(count) <= destination.size(),
            "read range outside its buffer");
    int total = 0;
    QByteArray answer;
    while (count > 0) {
        int chunk = 0;
        // An answer in doubt may be an earlier read's; taken, every read after it would be shifted
        // by one.
        AskPast(
            {AnsReadMemory},
            [&](const std::function<bool()>& inDoubt) {
                chunk = qMin(MaxMemoryChunk, count);
                // An earlier read's answer of this length may still come and would pass for this
                // one's if the bytes are the same (blank memory): a length that none of them has is
                // never in doubt.
                for (int n = chunk; n >= 1; --n)
                    if (!Nolt.AnswerLengthMayBeStale(AnsReadMemory, n)) {
                        chunk = n;
                        break;
                    }
                if (!Exchange(CmdReadMemory, PayloadReadMemory(address, chunk), &answer, chunk))
                    throw TUserError(ReadErrorText(address, OperationResult));
                return !inDoubt();
            },
            [&] {
                OperationResult = ResNoAnswer;
                throw TUserError(ReadErrorText(address, ResNoAnswer));
            });
        const int got = int(qMin(answer.size(), qsizetype(chunk)));
        memcpy(destination.data() + offset + total, answer.constData(), size_t(got));
        Image.Record(address, QByteArrayView(answer.constData(), got));
        if (progress)
            ReadProgress(got);
        total += got;
        address += uint32_t(got);
        count -= got;
        if (got < chunk)
            break;
    }
    return total;
}

void TMemoryRoutines::ReadExact(uint32_t address, int count, QByteArray& destination, int offset)
{
    if (ReadRaw(address, count, destination, offset) < count) {
        OperationResult = ResIncomplete;
        throw TUserError(ReadErrorText(address, ResIncomplete));
    }
}

uint16_t TMemoryRoutines::ReadRangeCrc(uint32_t address, int length)
{
    Require(length >= 1 && length <= MaxRangeCrcLength, "checksum range of 1..65535 bytes");
    QByteArray answer;
    // Every decision and every verification rests on these answers: an answer in doubt may be an
    // earlier request's, so it is asked again once those are settled.
    AskPast(
        {AnsRangeCrc},
        [&](const std::function<bool()>& inDoubt) {
            if (!Exchange(CmdRangeCrc, PayloadRangeCrc(address, length), &answer, RangeCrcAnswerSize))
                throw TUserError(FormatText(Tr(MsgCrcError), {Hex(address), ResultText(OperationResult)}));
            return !inDoubt();
        },
        [&] {
            OperationResult = ResNoAnswer;
            throw TUserError(FormatText(Tr(MsgCrcError), {Hex(address), ResultText(ResNoAnswer)}));
        });
    const auto crc = ParseRangeCrc(answer);
    if (!crc) {
        OperationResult = ResIncomplete;
        throw TUserError(FormatText(Tr(MsgCrcError), {Hex(address), ResultText(ResIncomplete)}));
    }
    return *crc;
}

// Reads that a decision rests on. A read answer taken while an earlier read's could still come
// may be that one: the controller's checksum then tells, and what it refuses is read again once
// the earlier answers are settled. verify: the checksum is asked for in any case.
void TMemoryRoutines::ReadSure(uint32_t address, int count, QByteArray& destination, int offset, bool verify)
{
    AskPast(
        {AnsReadMemory},
        [&](const std::function<bool()>& inDoubt) {
            ReadExact(address, count, destination, offset);
            if (verify || inDoubt())
                VerifyRange(address, QByteArrayView(destination.constData() + offset, count));
            return true;
        },
        [] {});
}

void TMemoryRoutines::VerifyRange(uint32_t address, QByteArrayView data)
{
    qsizetype done = 0;
    while (done < data.size()) {
        const int n = int(qMin(data.size() - done, qsizetype(VerifyPieceSize)));
        TCrcDifference d;
        if (!CrcAgrees(address, data.sliced(done, n), &d)) {
            OperationResult = ResCrcMismatch;
            throw TUserError(CrcMismatchText(d.Length, d.Address, d.Local, d.Device));
        }
        address += uint32_t(n);
        done += n;
    }
}

void TMemoryRoutines::WriteMemory(uint32_t address, QByteArrayView data)
{
    Require(IsEeprom(address) || data.size() % 2 == 0, "odd-length flash write");
    qsizetype done = 0;
    while (done < data.size()) {
        const qsizetype n = qMin(data.size() - done, qsizetype(MaxMemoryChunk));
        const QByteArray piece(data.data() + done, n);
        if (!Exchange(CmdWriteMemory, PayloadWriteMemory(address, piece), nullptr, 0))
            throw TUserError(FormatText(Tr(MsgWriteError), {Hex(address), ResultText(OperationResult)}));
        address += uint32_t(n);
        done += n;
    }
}

void TMemoryRoutines::EraseSector(uint32_t address)
{
    Image.Forget(address, FlashSectorSize);
    if (!Exchange(CmdEraseSector, EncodeAddress(address), nullptr, 0))
        throw TUserError(FormatText(Tr(MsgEraseError), {Hex(address), ResultText(OperationResult)}));
}

void TMemoryRoutines::WriteSectorPart(uint32_t start, QByteArrayView image)
{
    const int count = int(image.size());
    if (count <= 0)
        return;
    Require(start % FlashSectorSize + uint32_t(count) <= FlashSectorSize,
            "write range across a 4096-byte boundary");

    if (IsEeprom(start)) {
        // EEPROM takes any byte in place; reading it back shows what it kept.
        Image.Forget(start, count);
        WriteVerified([&] {
            WriteMemory(start, image);
            VerifyByReading(start, image);
        });
        return;
    }
    Require(start % 2 == 0, "flash write at an odd address");

    const uint32_t sector = start - start % FlashSectorSize;
    const int offset = int(start - sector);
    const int end = offset + count;
    QByteArray sectorBuffer(int(FlashSectorSize), '\0');
    bool needErase = true;

    if (count < int(FlashSectorSize)) {
        if (count <= CompareLimit) {
            // Even start and end < 4096, so the rounded-up read stays inside the sector.
            ReadSure(start, count + count % 2, sectorBuffer, offset, false);
            needErase = false;
            bool changed = false;
            for (int i = 0; i < count; ++i) {
                const uint8_t now = uint8_t(image[i]);
                const uint8_t old = uint8_t(sectorBuffer[offset + i]);
                if ((now & old) != now) {
                    needErase = true;
                    break;
                }
                if (now != old)
                    changed = true;
            }
            if (!needErase && !changed)
                return;
        }
        if (needErase) {
            // Keep what the rest of the sector holds; the erase would lose it.
            if (offset > 0)
                ReadSure(sector, offset, sectorBuffer, 0, true);
            if (end < int(FlashSectorSize))
                ReadSure(start + uint32_t(count), int(FlashSectorSize) - end, sectorBuffer, end, true);
        }
    }

    memcpy(sectorBuffer.data() + offset, image.data(), size_t(count));
    uint32_t writeStart = start;
    int writeCount = count;
    if (needErase) {
        writeStart = sector;
        writeCount = int(FlashSectorSize);
    } else if (writeCount % 2) {
        ++writeCount; // the byte after the range goes back as it was read
    }
    const QByteArrayView written(sectorBuffer.constData() + (writeStart - sector), writeCount);
    // An erased sector reads blank, so its blank tail needs no sending; the checksum covers it.
    qsizetype sent = written.size();
    if (needErase) {
        while (sent > 0 && written[sent - 1] == BlankByte)
            --sent;
        sent += sent % 2;
    } else {
        Image.Forget(writeStart, writeCount);
    }
    WriteVerified([&] {
        if (needErase)
            EraseSector(sector);
        if (sent > 0)
            WriteMemory(writeStart, written.first(sent));
        VerifyRange(writeStart, written);
    });
    Image.Record(writeStart, written);
}

// Runs a write and its verification. An acknowledgement or read taken while an earlier one's could
// still come may be that one, and the write then perhaps never done: what the verification refuses
// then is written again once the earlier answers are settled.
void TMemoryRoutines::WriteVerified(const std::function<void()>& writeAndVerify)
{
    AskPast(
        {AnsAck, AnsReadMemory},
        [&](const std::function<bool()>&) {
            writeAndVerify();
            return true;
        },
        [] {});
}

void TMemoryRoutines::VerifyByReading(uint32_t address, QByteArrayView data)
{
    QByteArray held(data.size(), '\0');
    ReadExact(address, int(data.size()), held);
    if (held != data) {
        OperationResult = ResCrcMismatch;
        throw TUserError(CrcMismatchText(int(data.size()), address, CrcOf(data), Crc16(held)));
    }
}

bool TMemoryRoutines::LateChecksumMayPass(uint16_t hoped)
{
    // An answer whose bytes nobody knows is waited for where it shows (ReadRangeCrc): no other
    // range would get past it.
    return Nolt.StaleMayCome(AnsRangeCrc) && !Nolt.UnknownStaleMayCome(AnsRangeCrc) &&
           Nolt.AnswerMayBeStale(AnsRangeCrc, RangeCrcAnswer(hoped));
}

qsizetype TMemoryRoutines::DistinctChecksumStart(QByteArrayView bytes)
{
    // The checksums of the starts that leave a read's worth or less, from the shortest on.
    const qsizetype shortest = qMax(qsizetype(1), bytes.size() - MaxMemoryChunk);
    if (shortest >= bytes.size())
        return 0;
    std::vector<uint16_t> crcs(size_t(bytes.size() - shortest));
    uint16_t crc = CrcOf(bytes.first(shortest));
    for (qsizetype n = shortest; n < bytes.size(); ++n) {
        crcs[size_t(n - shortest)] = crc;
        crc = Crc16(reinterpret_cast<const uint8_t*>(bytes.data() + n), 1, crc);
    }
    // The read of the rest takes a length that no late read answer has, or its blank bytes would
    // be in doubt in turn.
    for (qsizetype n = bytes.size() - 1; n >= shortest; --n)
        if (!Nolt.AnswerLengthMayBeStale(AnsReadMemory, int(bytes.size() - n)) &&
            !Nolt.AnswerMayBeStale(AnsRangeCrc, RangeCrcAnswer(crcs[size_t(n - shortest)])))
            return n;
    return 0;
}

bool TMemoryRoutines::BytesAgree(uint32_t address, QByteArrayView bytes, TCrcDifference* difference)
{
    QByteArray held(bytes.size(), '\0');
    if (ReadRaw(address, int(bytes.size()), held) == bytes.size() && held == bytes)
        return true;
    if (difference)
        *difference = {address, int(bytes.size()), CrcOf(held), CrcOf(bytes)};
    return false;
}

bool TMemoryRoutines::AgreesPastCopies(uint32_t address, QByteArrayView bytes,
                                       const std::function<bool(uint32_t, QByteArrayView)>& agrees,
                                       TCrcDifference* difference)
{
    // The checksum of a start that no late answer has, and the few bytes after it read: both
    // without doubt. Halving would meet blank halves' copies after losses of its own, so it is
    // left for a piece where no such start is.
    const qsizetype n = DistinctChecksumStart(bytes);
    if (n > 0 || bytes.size() <= MaxMemoryChunk)
        return (n == 0 || agrees(address, bytes.first(n))) &&
               BytesAgree(address + uint32_t(n), bytes.sliced(n), difference);
    const qsizetype half = bytes.size() / 2;
    return agrees(address, bytes.first(half)) && agrees(address + uint32_t(half), bytes.sliced(half));
}

bool TMemoryRoutines::CrcAgrees(uint32_t address, QByteArrayView bytes, TCrcDifference* difference)
{
    const uint16_t local = CrcOf(bytes);
    if (LateChecksumMayPass(local))
        return AgreesPastCopies(
            address, bytes,
            [this, difference](uint32_t a, QByteArrayView part) { return CrcAgrees(a, part, difference); },
            difference);
    const uint16_t device = ReadRangeCrc(address, int(bytes.size()));
    if (device == local)
        return true;
    if (difference)
        *difference = {address, int(bytes.size()), device, local};
    return false;
}

bool TMemoryRoutines::ControllerAgrees(uint32_t address, QByteArrayView bytes,
                                       std::optional<uint16_t>* deviceCrc)
{
    const uint16_t local = CrcOf(bytes);
    // Each part with its two checksums.
    if (LateChecksumMayPass(local))
        return AgreesPastCopies(
            address, bytes, [this](uint32_t a, QByteArrayView part) { return ControllerAgrees(a, part); },
            nullptr);
    const uint16_t whole = ReadRangeCrc(address, int(bytes.size()));
    if (deviceCrc)
        *deviceCrc = whole;
    if (whole != local) {
        ForeignPieces += Image.Holds(address, bytes) ? 1 : 0;
        return false;
    }
    // Two bytes or fewer: the CRC-16 is a one-to-one map of them.
    if (bytes.size() <= 2 || !SecondChecksum())
        return true;
    // A change that keeps the whole range's CRC-16 (two compensating bytes) changes the CRC-16 of
    // any part that it crosses.
    if (CrcAgrees(address, bytes.first(bytes.size() / 2)))
        return true;
    ForeignPieces += Image.Holds(address, bytes) ? 1 : 0;
    return false;
}

bool TMemoryRoutines::SecondChecksum() const
{
    switch (CheckHalves) {
    case THalves::Always:
        return true;
    case THalves::Never:
        return false;
    case THalves::WhenInDoubt:
        break;
    }
    return ForeignPieces >= 2;
}

bool TMemoryRoutines::ControllerHolds(uint32_t address, QByteArrayView bytes)
{
    return Image.Holds(address, bytes) && ControllerAgrees(address, bytes);
}
