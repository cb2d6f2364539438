#pragma once

#include "link/DeviceCommands.h"
#include "link/MemoryMap.h"
#include "session/BlockSetUnit.h"
#include "session/MemoryRoutinesUnit.h"
#include "session/OperationHostUnit.h"
#include "store/CompanyStoreUnit.h"
#include "store/EventArchiveUnit.h"

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QPair>
#include <QSerialPort>
#include <QSet>
#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>

class TNolt;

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
    std::function<void(const TBlockSet& held, const TDevicePanel& panel)> KeepBackup;
    // Event log reading: only the records written since the archive's newest event of this
    // controller (LogRecords of them when it has none); all the log's records when the log does not
    // go on from it.
    bool OnlyNewEvents = false;
    // Upload: the blocks to write (block 24 the records); compare: the project's, whose record count
    // bounds the leftovers. Without them an operation starts from the last one's blocks, whose bytes
    // a short read leaves where it did not get.
    std::optional<TBlockSet> Blocks;
    // Download and event log reading check every piece they read against the controller's
    // checksum; off only to measure what that costs.
    bool VerifyReads = true;
    // When a skip rests on the second checksum too (TMemoryRoutines::SecondChecksum).
    TMemoryRoutines::THalves CheckHalves = TMemoryRoutines::THalves::WhenInDoubt;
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

// Sizes blocks 1..27 for an operation, keeping their bytes up to the new size and filling added bytes
// with zero. Upload: the fixed sizes, block 24 as collected, left-out blocks 0. Download and compare:
// the fixed sizes. Event log reading: block 1 LogRecords x 16, the others empty.
void SizeBlocks(TBlockSet& blocks, TOperationKind kind, const TOperationInput& input);

// The jobs of the configurator on the controller, without widgets: identification and sign-in,
// upload, download, compare and event log reading over the memory routines of one TNolt, driven
// through an IOperationHost. Everything runs on the caller's thread; the only waiting is inside the
// link's requests, which process events (and so the cancel click) meanwhile.
class TDeviceOperations : public TMemoryRoutines
{
public:
    TDeviceOperations(TNolt& nolt, IOperationHost& host);

    // One whole device operation: OperationResult -1, sizes the blocks, progress 0, opens the port,
    // IdentifyDevice, the operation's steps; the port is closed on every exit path. For an upload
    // the input brings the blocks (block 24 sized by the access user count).
    // True: completed. False: abandoned by the user (OperationResult -3). Failures throw
    // TUserError with the complete message and leave their code in OperationResult.
    bool Run(TOperationKind kind, const TOperationInput& input);
    // The second click on the running operation's button: OperationResult -3, the port closed.
    // The running request stops at once; nothing is sent after it and Run returns false.
    void CancelOperation();
    bool IsRunning() const { return Running; }

    // The blocks of the running or last operation: what it wrote, or read.
    const TBlockSet& Blocks() const { return OperationBlocks; }
    // Device addresses of the blocks of an event log reading (blocks 1 and 2).
    const std::array<uint32_t, BlockCount + 1>& StartAddresses() const { return BlockStarts; }

    // Opens the link's port; TUserError with PortOpenErrorText when it will not open.
    void OpenPort();

    // The steps on the open port. They throw TUserError on failure and TOperationAbandoned when the
    // user ends the operation.
    void IdentifyDevice(const QByteArray& password3);
    void SignIn(const QByteArray& password3);

    TDevicePanel Panel;
    // Block 22 as the last download read it, before AccessUserRecordsToRead.
    int StoredAccessUserCount = 0;
    // After a compare: the ranges of the access-user area beyond both sides' records that the
    // controller holds non-blank, as [from, to) offsets in the area; an upload erases them.
    QList<QPair<qsizetype, qsizetype>> AccessUserLeftovers;
    // Every event log reading's verified records, whether it completed or not.
    TEventArchive Archive;
    // What archiving the last reading has to say (a database that could not be written, a controller
    // without a serial number); empty when all went well. The reading itself stands.
    QString ArchiveNote;
    // The company's server beside the archive and the image (the session's); none: the user's folders.
    TCompanyStore* Company = nullptr;
    // What the company's store had to say during the operation (working offline); the session shows
    // it once the operation has ended, and clears it.
    QString StoreNote;
    // A block of the running or last operation came short (the box that lets it go on was shown).
    bool CameShort = false;
    // The controller the last operation identified; no serial when identification did not get so far.
    uint16_t ReadDeviceType = 0;
    // The text and sound area checksums the last identification read.
    uint16_t TextCrc = 0;
    uint16_t SoundCrc = 0;
    std::optional<QByteArray> ReadSerial;

private:
    // After identification: what the controller says of changes behind the program's back since it
    // last worked with it. Text or sound checksums other than then: the image forgets every byte.
    // New events (up to ChangeSignalRecordLimit of them) of programming at the controller: the
    // image forgets the blocks they may have changed (BlocksChangedByEvents), which are then read
    // or written instead of skipped. full: no events are read. The position and the checksums are
    // kept in the image for the next time.
    void WeighChangeSignals(bool full);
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
    void Upload(const QSet<int>& leftOutBlocks, bool full);
    // Every block in 64-byte requests; block 24 follows the count in block 22 (at most
    // MaxAccessUsers records are read). A block that comes short is said and the rest still read, or
    // with shortReadFails ends the operation with the read error (-4). fromImage: a piece whose
    // controller's checksum equals the image's bytes is taken from the image instead of read.
    void Download(bool shortReadFails, bool fromImage);
    // The newest records of the event log ring into block 1 (older) and block 2 (newer), with their
    // device addresses in StartAddresses. onlyNew: the records since the position of the last
    // reading of this controller instead (none when there are none); records when it never was.
    void ReadEventLog(int records, bool onlyNew);

    void ReadProgress(qint64 bytes) override;
    void AddProgress(qint64 bytes);
    void CheckBlockBeforeUpload(int block);
    void EraseAccessUserArea();
    void WriteBlock(int block, bool skipHeld);
    void WriteAccessUserArea();
    void FindAccessUserLeftovers(qsizetype projectRecords);
    void SaveImage(bool report);
    void ArchiveReading();
    int ReadBlock(int block, uint32_t address, bool reportShort = true, bool logRing = false,
                  bool fromImage = false);
    int ReadVerified(uint32_t address, int count, QByteArray& data, int offset, bool logRing,
                     std::optional<uint16_t> deviceCrc = std::nullopt);
    bool LogChangedOver(uint32_t address, int count);
    uint16_t AskLogPosition();
    std::optional<TLogMark> ArchivedMark(QString& error);
    QByteArray ReadLogSlot(int slot);

    IOperationHost& Host;
    TBlockSet OperationBlocks;
    std::array<uint32_t, BlockCount + 1> BlockStarts{};
    qint64 ProgressPosition = 0;
    qint64 ProgressMaximum = 0;
    bool VerifyReads = true;
    bool Running = false;
    int LogPosition = 0;                   // as the controller last reported it during an event log reading
    std::array<int, 3> LogBytesVerified{}; // of blocks 1 and 2 of an event log reading
    // How the event log reading stands to the archive; PlannedOnServer: to the server's.
    TReadingPlan LogPlan;
    bool PlannedOnServer = false;
    void AddStoreNote(const QString& note);
    // The server's image of the identified controller, when newer than this computer's.
    void TakeServerImage();
};
