#pragma once

#include "link/DeviceCommands.h"
#include "link/MemoryMap.h"
#include "store/ControllerImageUnit.h"
#include "store/EventArchiveUnit.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDate>
#include <QSerialPort>
#include <QSet>
#include <QString>
#include <array>
#include <cstdint>
#include <exception>
#include <functional>
#include <optional>

class TNolt;

// The texts of the main window's device panel, one member per read-only edit. Identification fills
// them field by field; nothing clears them, so a failed identification leaves the fields it had
// already filled with their new texts and the others with the previous controller's.
struct TDevicePanel
{
    QString edDeviceType;
    QString edDeviceVersion;
    QString edKeyboardType;
    QString edDeviceSerial;
    QString edDeviceIssueDate;
    QString edTextCRC;
    QString edSoundCRC;
    QString edTimeGroup1;
    QString edStateGroup1;
    QString edSourceGroup1;
    QString edTimeGroup2;
    QString edStateGroup2;
    QString edSourceGroup2;
};

// What a device operation needs of the user interface. The main window shows boxes, the progress
// bar and the device panel; the command-line mode answers on the terminal. Calls come on the
// thread that runs the operation, in the middle of it.
class IOperationHost
{
public:
    virtual ~IOperationHost() = default;
    // A warning box with OK and Cancel titled "Конфигуратор QXR5148"; true for OK.
    virtual bool Confirm(const QString& text) = 0;
    // A plain box with an OK button; the operation goes on afterwards.
    virtual void Message(const QString& text) = 0;
    // Bytes transferred so far of maximum; the maximum may change during a download.
    virtual void Progress(qint64 position, qint64 maximum) = 0;
    // At least one text of the device panel changed.
    virtual void PanelChanged(const TDevicePanel& panel) = 0;
};

// Compare reads the configuration as a download does, but a block that comes short fails it, and a
// piece whose controller's checksum equals the controller's image is taken from the image.
enum class TOperationKind { Upload, Download, ReadEventLog, Compare };

struct TOperationInput
{
    // Sign-in: the engineer password of the project in its block 18 form (3 bytes).
    QByteArray EngineerPassword;
    // Event log reading: how many of the newest records to read, 1..EventLogCapacity.
    int LogRecords = 0;
    // Upload: blocks (1..27) that are not written, so that the controller keeps its own values
    // where the configurator has nothing to say. Blocks 22 and 24 (the access user count and the
    // records) go together: leaving out either leaves out both and the access user area is then
    // left as the controller keeps it.
    QSet<int> LeftOutBlocks;
    // Upload: write everything, erasing the access user area up front, instead of only the pieces
    // that the controller's image and checksum say differ. Download: read everything, instead of
    // taking from the image the pieces whose controller's checksum agrees with it.
    bool FullUpload = false;
    // Upload: the controller the project was read from or last written to (its device panel texts);
    // when another one is connected, the upload asks before anything is written. Empty: no question.
    QString ProjectDeviceType;
    QString ProjectSerial;
    // Upload: keeps what the controller holds, read as a compare reads it, before anything is
    // written; throws TUserError when it cannot, and the upload then writes nothing. Null: no copy.
    std::function<void(const std::array<QByteArray, BlockCount + 1>& held, const TDevicePanel& panel)>
        KeepBackup;
    // Event log reading: only the records written since this controller's log was last read here
    // (LogRecords of them when it never was).
    bool OnlyNewEvents = false;
};

// Thrown through an operation's steps when the user ended it: Cancel in a confirmation, or
// CancelOperation. Not an error: Run catches it and returns false with OperationResult -3.
class TOperationAbandoned : public std::exception
{
public:
    const char* what() const noexcept override { return "device operation abandoned by the user"; }
};

// The names the device panel shows; empty for a device type that is not supported.
QString DeviceTypeName(uint16_t deviceType);
constexpr uint8_t KeyboardSatel = 2; // the keypad type that switches the editors to Satel mode
QString KeyboardTypeName(uint8_t keyboardType);

// The message for a port that would not open, in words an installer can act on: held by another
// program, no permission (on Linux: membership of the dialout group), missing (adapter unplugged),
// otherwise the system's own text. mayAccessDevice tells whether the user's rights would allow
// opening the device file, which separates "held by another program" from "no permission".
QString PortOpenErrorText(const QString& portName, QSerialPort::SerialPortError error,
                          const QString& systemText, bool mayAccessDevice);

// The provisional project name after a download: "yyyy-mm-dd-<serial>.nlt". Characters that no
// file name may hold are replaced with "_".
QString ProvisionalProjectName(const QDate& date, const QString& serial);

// What a download's access user count (block 22) means beyond its number: blank memory, or more
// records than the area holds (the first MaxAccessUsers are read). Empty for an ordinary count.
QString AccessUserCountNote(int storedCount);

// The device operations of the configurator without widgets: identification and sign-in, the
// memory routines, upload, download and event log reading over one TNolt, driven through an
// IOperationHost. Everything runs on the caller's thread; the only waiting is inside the link's
// requests, which process events (and so the cancel click) meanwhile.
class TDeviceOperations
{
public:
    TDeviceOperations(TNolt& nolt, IOperationHost& host);

    // One whole device operation: OperationResult -1, sizes the blocks, progress 0, opens the port,
    // IdentifyDevice, the operation's steps; the port is closed on every exit path. For an upload
    // the blocks must have been collected first (block 24 sized by the access user count).
    // True: completed. False: abandoned by the user (OperationResult -3). Failures throw
    // TUserError with the complete message and leave their code in OperationResult.
    bool Run(TOperationKind kind, const TOperationInput& input);
    // The second click on the running operation's button: OperationResult -3, the port closed.
    // The running request stops at once; nothing is sent after it and Run returns false.
    void CancelOperation();
    bool IsRunning() const { return Running; }

    // Sizes blocks 1..27 for the operation, keeping their bytes up to the new size and filling added
    // bytes with zero. Upload: the fixed sizes, block 24 as collected, left-out blocks 0.
    // Download: the fixed sizes, block 24 empty. Event log reading: block 1 LogRecords x 16, the
    // others empty.
    void SizeBlocks(TOperationKind kind, const TOperationInput& input);

    // Opens the link's port; TUserError with PortOpenErrorText when it will not open.
    void OpenPort();

    // The steps on the open port. They throw TUserError on failure and TOperationAbandoned when the
    // user ends the operation.
    void IdentifyDevice(const QByteArray& password3);
    void SignIn(const QByteArray& password3);
    // After identification: the question when the project names another controller than the
    // connected one; Cancel abandons the operation.
    void ConfirmController(const QString& deviceType, const QString& serial);
    // Reads the configuration as a compare does (a short block fails) into a block set of its own and
    // hands it to keep; the blocks to write stay as they were. TUserError, saying that nothing was
    // written, when the read or keep fails.
    void BackUp(const decltype(TOperationInput::KeepBackup)& keep);
    // Clock, the block 6/7 check, every block in pieces that never cross a sector boundary, restart.
    // A piece is skipped when the controller's image holds its bytes and the controller's checksum
    // of the range agrees; the access user area is handled sector by sector to its end, so that the
    // sectors beyond the records end blank. Full: the whole access user area is erased up front
    // (unless block 22 or 24 is left out) and every piece is written.
    void Upload(const QSet<int>& leftOutBlocks = {}, bool full = false);
    // Every block in 64-byte requests; block 24 follows the count in block 22 (at most
    // MaxAccessUsers records are read). A block that comes short is said and the rest still read, or
    // with shortReadFails ends the operation with the read error (-4). fromImage: a piece whose
    // controller's checksum equals the image's bytes is taken from the image instead of read.
    void Download(bool shortReadFails = false, bool fromImage = false);
    // The newest records of the event log ring into block 1 (older) and block 2 (newer), with their
    // device addresses in StartAddresses. onlyNew: the records since the position of the last
    // reading of this controller instead (none when there are none); records when it never was.
    void ReadEventLog(int records, bool onlyNew = false);

    // The memory routines. destination/data are bounds-checked against the range.
    // progress: each answer's bytes count on the progress bar.
    int ReadRaw(uint32_t address, int count, QByteArray& destination, int offset = 0, bool progress = false);
    void ReadExact(uint32_t address, int count, QByteArray& destination, int offset = 0);
    uint16_t ReadRangeCrc(uint32_t address, int length);
    void VerifyRange(uint32_t address, QByteArrayView data);
    void WriteMemory(uint32_t address, QByteArrayView data);
    void EraseSector(uint32_t address);
    // Writes count bytes of CurrentBlockData, the image of the device range from
    // CurrentBlockAddress, from device address start on; the range lies inside one flash sector
    // (or in the EEPROM). Erases the sector only when a bit must go from 0 to 1 or more than half
    // of the sector is written; every flash write is verified against the controller's checksum,
    // every EEPROM write by reading it back.
    void WriteSectorPart(uint32_t start, int count);
    // True when the controller holds these bytes at address by two of its checksums: the CRC-16
    // of the whole range, then (when that agrees and the range is longer than 2 bytes, which one
    // CRC-16 tells apart exactly) the CRC-16 of its first half. A change that crosses the middle
    // must fool both (32 bits); one within a half is seen alike by every range that holds it, so
    // there a range checksum gives 16 bits whatever the ranges. Every decision to skip a write or
    // a read, or to call a piece the same, rests on this. deviceCrc, when given, receives the
    // controller's checksum of the whole range when it was asked for, which verifies a read of it.
    // When an earlier checksum answer with the value hoped for may still come, it is asked for as
    // LateChecksumMayPass says.
    bool ControllerAgrees(uint32_t address, QByteArrayView bytes, std::optional<uint16_t>* deviceCrc = nullptr);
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

    // Whether a skip rests on the second checksum too (ControllerAgrees); off only to measure what
    // it costs.
    bool CheckHalves = true;

    // Result code of the running or last operation; every request writes it.
    int32_t OperationResult = ResUnknown;
    // The blocks of the running operation, index 1..BlockCount (index 0 unused).
    std::array<QByteArray, BlockCount + 1> Blocks;
    // Device addresses of the blocks of an event log reading (blocks 1 and 2).
    std::array<uint32_t, BlockCount + 1> StartAddresses{};
    QByteArray CurrentBlockData;
    uint32_t CurrentBlockAddress = 0;
    qint64 ProgressPosition = 0;
    qint64 ProgressMaximum = 0;
    TDevicePanel Panel;
    // Block 22 as the last download read it, before AccessUserRecordsToRead.
    int StoredAccessUserCount = 0;
    // After a compare: the ranges of the access-user area beyond both sides' records that the
    // controller holds non-blank, as [from, to) offsets in the area; an upload erases them.
    QList<QPair<qsizetype, qsizetype>> AccessUserLeftovers;
    // Download and event log reading check every piece they read against the controller's
    // checksum. Off only to measure what that costs.
    bool VerifyReads = true;
    // What this controller holds as far as it was seen; attached at identification, saved when the
    // operation ends.
    TControllerImage Image;
    // Every event log reading's verified records, whether it completed or not.
    TEventArchive Archive;
    // What archiving the last reading has to say (a database that could not be written, a controller
    // without a serial number); empty when all went well. The reading itself stands.
    QString ArchiveNote;
    // A block of the running or last operation came short (the box that lets it go on was shown).
    bool CameShort = false;
    // The controller the last operation identified; no serial when identification did not get so far.
    uint16_t ReadDeviceType = 0;
    std::optional<QByteArray> ReadSerial;

private:
    bool Exchange(uint8_t command, const QByteArray& payload, QByteArray* answer, int capacity);
    void ThrowIfCancelled();
    void Abandon();
    void AddProgress(qint64 bytes);
    void CheckBlockBeforeUpload(int block);
    void EraseAccessUserArea();
    void WriteBlock(int block, bool skipHeld);
    void WriteAccessUserArea();
    void FindAccessUserLeftovers(qsizetype projectRecords);
    void VerifyByReading(uint32_t address, QByteArrayView data);
    void ReadSure(uint32_t address, int count, QByteArray& destination, int offset, bool verify);
    void WriteVerified(const std::function<void()>& writeAndVerify);
    void SaveImage(bool report);
    void ArchiveReading();
    int ReadBlock(int block, uint32_t address, bool reportShort = true, bool logRing = false,
                  bool fromImage = false);
    int ReadVerified(uint32_t address, int count, QByteArray& data, int offset, bool logRing,
                     std::optional<uint16_t> deviceCrc = std::nullopt);
    bool LogChangedOver(uint32_t address, int count);
    uint16_t AskLogPosition();
    bool LogRestarted(uint16_t lastPosition);

    TNolt& Nolt;
    IOperationHost& Host;
    bool Running = false;
    bool CancelRequested = false;
    int LogPosition = 0;                   // as the controller last reported it during an event log reading
    std::array<int, 3> LogBytesVerified{}; // of blocks 1 and 2 of an event log reading
};
