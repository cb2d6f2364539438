#pragma once

#include "link/DeviceCommands.h"
#include "link/MemoryMap.h"
#include "session/LateAnswersUnit.h"
#include "store/ControllerImageUnit.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <cstdint>
#include <exception>
#include <functional>
#include <optional>

class TNolt;

// Thrown through an operation's steps when the user ended it: Cancel in a confirmation, or
// CancelOperation. Not an error: Run catches it and returns false with OperationResult -3.
class TOperationAbandoned : public std::exception
{
public:
    const char* what() const noexcept override { return "device operation abandoned by the user"; }
};

// The controller's memory over one TNolt: exact reads, verified writes and the flash sector
// strategy, and whether the controller holds given bytes by its checksums, every one asked past
// the late answers (AskPastLateAnswers). Every request writes OperationResult; none is sent after
// a cancel. destination/data are bounds-checked against the range.
class TMemoryRoutines
{
public:
    explicit TMemoryRoutines(TNolt& nolt);
    virtual ~TMemoryRoutines();
    TMemoryRoutines(const TMemoryRoutines&) = delete;
    TMemoryRoutines& operator=(const TMemoryRoutines&) = delete;

    // Result code of the running or last operation; every request writes it.
    int32_t OperationResult = ResUnknown;
    // What this controller holds as far as it was seen: every read records its bytes, every write
    // forgets what it may change and records what it verified.
    TControllerImage Image;

    // The bytes the controller answers, at most count of them; short when an answer comes short.
    // progress: each answer's bytes count on the progress bar (ReadProgress).
    int ReadRaw(uint32_t address, int count, QByteArray& destination, int offset = 0, bool progress = false);
    // All count bytes, or TUserError with -4.
    void ReadExact(uint32_t address, int count, QByteArray& destination, int offset = 0);
    // The controller's CRC-16 of the range, 1..65535 bytes.
    uint16_t ReadRangeCrc(uint32_t address, int length);
    // TUserError with -5 unless the controller's checksum of every piece is that of data.
    void VerifyRange(uint32_t address, QByteArrayView data);
    void WriteMemory(uint32_t address, QByteArrayView data);
    void EraseSector(uint32_t address);
    // Writes bytes at device address start; the range lies inside one flash sector (or in the
    // EEPROM). Erases the sector only when a bit must go from 0 to 1 or more than half of the
    // sector is written, keeping what the rest of it holds; every flash write is verified against
    // the controller's checksum, every EEPROM write by reading it back.
    void WriteSectorPart(uint32_t start, QByteArrayView bytes);

    // True when the controller holds these bytes at address by its checksum: the CRC-16 of the
    // whole range, and, when SecondChecksum says so and the range is longer than 2 bytes (which one
    // CRC-16 tells apart exactly), the CRC-16 of its first half. The CRC-16 is linear and starts
    // from 0: a change within one half is seen alike by every range that holds it, so it is
    // checked by 16 bits whatever the ranges; only a change that crosses the middle must fool both
    // (32 bits). Every decision to skip a write or a read, or to call a piece the same, rests on
    // this. deviceCrc, when given, receives the controller's checksum of the whole range when it
    // was asked for, which verifies a read of it. When an earlier checksum answer with the value
    // hoped for may still come, it is asked for as LateChecksumMayPass says.
    bool ControllerAgrees(uint32_t address, QByteArrayView bytes,
                          std::optional<uint16_t>* deviceCrc = nullptr);
    // The range of a checksum that differs, with the controller's and the local value.
    struct TCrcDifference
    {
        uint32_t Address = 0;
        int Length = 0;
        uint16_t Device = 0;
        uint16_t Local = 0;
    };
    // True when the controller's CRC-16 of the range is that of bytes, asked so that no earlier
    // checksum answer that may still come can pass for it (LateChecksumMayPass); difference
    // receives the range that differs otherwise.
    bool CrcAgrees(uint32_t address, QByteArrayView bytes, TCrcDifference* difference = nullptr);
    // Whether an earlier checksum answer that may still come has the value hoped for of a range,
    // and so would pass for its answer (blank pieces share theirs). AgreesPastCopies then asks
    // instead.
    bool LateChecksumMayPass(uint16_t hoped);
    // Whether the controller holds bytes, asked past such copies: agrees (CrcAgrees or
    // ControllerAgrees) for the longest start whose checksum no copy has, and the rest (at most a
    // read's worth) read; for the halves where there is no such start.
    bool AgreesPastCopies(uint32_t address, QByteArrayView bytes,
                          const std::function<bool(uint32_t, QByteArrayView)>& agrees,
                          TCrcDifference* difference);
    // The longest start of bytes, leaving at most a read's worth of a length no late read answer
    // has, whose checksum no late answer has; 0 when there is none.
    qsizetype DistinctChecksumStart(QByteArrayView bytes);
    // Reads the range and compares it with bytes; difference as for CrcAgrees.
    bool BytesAgree(uint32_t address, QByteArrayView bytes, TCrcDifference* difference);
    // True when the piece need not be written: the image holds these bytes and ControllerAgrees.
    bool ControllerHolds(uint32_t address, QByteArrayView bytes);

    // Whether a skip rests on the second checksum too (ControllerAgrees). Changes that stay inside
    // half a piece (a user's record, a setting) gain nothing by it; a rewrite's changes cross the
    // middle, so once one shows itself (two pieces of the running operation found changed behind
    // the program's back) the pieces after it are asked for both. Always and Never only to
    // measure.
    enum class THalves { WhenInDoubt, Always, Never };
    bool SecondChecksum() const;
    // For checks outside an operation; Run takes it from its input.
    void SetCheckHalves(THalves halves) { CheckHalves = halves; }

protected:
    // Every request goes through here, so that nothing is sent after a cancel and a request
    // interrupted by it ends as a cancel, whatever it returned.
    bool Exchange(uint8_t command, const QByteArray& payload, QByteArray* answer, int capacity);
    void ThrowIfCancelled();
    [[noreturn]] void Abandon();
    // Runs ask past the late answers of settle, at most the link's attempts (or attempts) in all.
    void AskPast(const QList<uint8_t>& settle, const std::function<bool(const std::function<bool()>&)>& ask,
                 const std::function<void()>& exhausted, int attempts = 0);
    // Reads that a decision rests on: checked against the controller's checksum when an answer was
    // in doubt, or always with verify.
    void ReadSure(uint32_t address, int count, QByteArray& destination, int offset, bool verify);
    void VerifyByReading(uint32_t address, QByteArrayView data);
    // Runs a write and its verification, again when a late answer may have spoiled it.
    void WriteVerified(const std::function<void()>& writeAndVerify);
    // The bytes of a read that count on the progress bar.
    virtual void ReadProgress(qint64 bytes);

    // The messages of the memory routines, which the jobs give too.
    static QString ReadErrorText(uint32_t address, int32_t result);
    static QString CrcMismatchText(int length, uint32_t address, uint16_t expected, uint16_t got);
    // A programming error: stops a debug build; a release build refuses the call rather than touch
    // memory outside the buffers.
    static void Require(bool ok, const char* what);

    TNolt& Nolt;
    bool CancelRequested = false;
    // Set from the running operation's input.
    THalves CheckHalves = THalves::WhenInDoubt;
    // Pieces of the running operation whose controller's checksum differs from the image's bytes.
    int ForeignPieces = 0;
};

// The CRC-16 of bytes, as the controller computes a range's.
uint16_t CrcOf(QByteArrayView bytes);
// A read's verification piece: the controller's checksum of each such piece is asked for.
constexpr int VerifyPieceSize = int(FlashSectorSize);
