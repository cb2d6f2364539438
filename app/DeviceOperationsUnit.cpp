#include "app/DeviceOperationsUnit.h"

#include "link/Checksums.h"
#include "link/Nolt.h"
#include "common/TextFormat.h"
#include "common/UserError.h"
#include "common/Utils.h"
#include "common/Win1251.h"
#include "eventlog/EventTextsUnit.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QEventLoop>
#include <QFile>
#include <QThread>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace {

uint16_t CrcOf(QByteArrayView b)
{
    return Crc16(reinterpret_cast<const uint8_t*>(b.data()), size_t(b.size()));
}

// The data of the controller's answer to a checksum request that finds this value.
QByteArray RangeCrcAnswer(uint16_t crc)
{
    const char bytes[2] = {char(crc & 0xFF), char(crc >> 8)};
    return QByteArray(bytes, 2);
}

const char* const Context = "TDeviceOperations";

// Memory routines.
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

// Identification and sign-in.
const char* const MsgIdentifyError =
    QT_TRANSLATE_NOOP("TDeviceOperations", "Ошибка при определении типа устройства: \r\n%s");
const char* const MsgKeyboardError =
    QT_TRANSLATE_NOOP("TDeviceOperations", "Ошибка при определении типа клавиатуры: \r\n%s");
const char* const MsgUnsupportedDevice =
    QT_TRANSLATE_NOOP("TDeviceOperations", "Устройство типа 0x%.4X не поддерживается.");
const char* const MsgSerialError =
    QT_TRANSLATE_NOOP("TDeviceOperations", "Ошибка при чтении серийного номера: \r\n%s");
const char* const MsgSignInError = QT_TRANSLATE_NOOP("TDeviceOperations", "Ошибка аутентификации: \r\n%s");
const char* const KeyboardUnknown = QT_TRANSLATE_NOOP("TDeviceOperations", "Неизвестный");

// Transfer engine.
const char* const MsgBlockChange =
    QT_TRANSLATE_NOOP("TDeviceOperations", "Будет изменен %s.\r\nСтарое значение: %s\r\nНовое  значение: %s");
const char* const MsgBlockCheckError = QT_TRANSLATE_NOOP(
    "TDeviceOperations", "Ошибка проверки %s.\r\nЗапрошено байт: 0x%x\r\nПрочитано байт: 0x%x");
const char* const MsgShortRead =
    QT_TRANSLATE_NOOP("TDeviceOperations", "Запрошено байт: 0x%x\r\nПрочитано байт: 0x%x");
const char* const MsgClockError =
    QT_TRANSLATE_NOOP("TDeviceOperations", "Ошибка при установке текущей даты и времени: \r\n%s");
const char* const MsgRestartError =
    QT_TRANSLATE_NOOP("TDeviceOperations", "Ошибка при перезапуске устройства: \r\n%s");
const char* const MsgLogBoundsError =
    QT_TRANSLATE_NOOP("TDeviceOperations", "Ошибка при чтении границ журнала: \r\n%s");
const char* const MsgSmsCentreChange = QT_TRANSLATE_NOOP("TDeviceOperations", "номер СМС-центра");
const char* const MsgUssdChange = QT_TRANSLATE_NOOP("TDeviceOperations", "USSD запрос баланса");
const char* const MsgSmsCentreCheck = QT_TRANSLATE_NOOP("TDeviceOperations", "номера СМС-центра");
const char* const MsgUssdCheck = QT_TRANSLATE_NOOP("TDeviceOperations", "USSD запроса баланса");
const char* const MsgLogRestarted =
    QT_TRANSLATE_NOOP("TDeviceOperations",
                      "Журнал событий контроллера начат заново: его позиция %d меньше прочитанной ранее %d. "
                      "Прочитаны записи с его начала.");
const char* const MsgLogRecordCount =
    QT_TRANSLATE_NOOP("TDeviceOperations", "Число записей журнала должно быть от 1 до %d, задано %d.");

// Before an upload.
const char* const MsgOtherController = QT_TRANSLATE_NOOP(
    "TDeviceOperations", "Проект контроллера %s, подключён контроллер %s. Всё равно отправить?");
const char* const MsgBackupFailed = QT_TRANSLATE_NOOP(
    "TDeviceOperations", "Резервная копия конфигурации контроллера не сделана, поэтому в контроллер ничего "
                         "не записано.\r\n%s");

// Opening the port.
const char* const MsgPortBusy = QT_TRANSLATE_NOOP(
    "TDeviceOperations", "Порт %s занят другой программой. Закройте программу, которая его использует "
                         "(терминал, другой конфигуратор), и повторите операцию.");
const char* const MsgPortNoPermissionLinux = QT_TRANSLATE_NOOP(
    "TDeviceOperations", "Нет прав на открытие порта %s. Добавьте пользователя в группу dialout "
                         "(sudo usermod -aG dialout $USER), войдите в систему заново и повторите операцию.");
#ifndef Q_OS_LINUX
const char* const MsgPortNoPermission =
    QT_TRANSLATE_NOOP("TDeviceOperations", "Нет прав на открытие порта %s: %s");
#endif
const char* const MsgPortNotFound = QT_TRANSLATE_NOOP(
    "TDeviceOperations", "Порт %s не найден. Проверьте, что кабель или USB-адаптер контроллера подключён, "
                         "и выберите порт заново.");
const char* const MsgPortOpenError = QT_TRANSLATE_NOOP("TDeviceOperations", "Не удалось открыть порт %s: %s");

// The controller's image.
const char* const MsgImageSaveError = QT_TRANSLATE_NOOP(
    "TDeviceOperations", "Не удалось сохранить снимок памяти контроллера в файл %s: %s\r\n"
                         "Операция выполнена; следующая запись в контроллер может занять больше времени.");

// The event archive.
const char* const MsgArchiveWarning =
    QT_TRANSLATE_NOOP("EventArchiveReading", "События этого чтения не сохранены в архив.\r\n%s\r\n"
                                             "Журнал вычитан; сохранённые ранее события не затронуты.");
const char* const MsgNoSerialArchive = QT_TRANSLATE_NOOP(
    "EventArchiveReading", "Контроллер не сообщил пригодный серийный номер: события не сохранены в архив.");

constexpr int IdentifyAnswerSize = 5;
constexpr int SerialAnswerSize = 11;
constexpr int RangeCrcAnswerSize = 2;
constexpr int LogBoundsAnswerSize = 4;
constexpr int MaxRangeCrcLength = 0xFFFF;
constexpr int VerifyPieceSize = int(FlashSectorSize);
constexpr int CompareLimit = int(FlashSectorSize / 2); // longer pieces always erase their sector
// A log piece is read again for new events at most this often; a log that changes faster is
// reported as a checksum difference.
constexpr int MaxLogPieceChanges = 8;
constexpr qsizetype AccessUserAreaSize = qsizetype(AccessUserAreaRegions) * FlashRegionSize;
constexpr char BlankByte = char(0xFF);

constexpr int SmsCentreBlock = 6;
constexpr int UssdBlock = 7;

// Group status record.
constexpr int StateGroup1 = 0;
constexpr int StateGroup2 = 1;
constexpr int StampGroup1 = 4;
constexpr int StampGroup2 = 10;
constexpr int StampSize = 6;

struct TNamedType
{
    uint16_t Type;
    const char* Name;
};
constexpr TNamedType DeviceTypes[] = {
    {0x5155, "QXR5148-1"},
    {0x554D, "QXR5148-M95"},
    {0x5345, "QXR5148-M66"},
};
const char* const KeyboardNames[] = {nullptr, "PARADOX", "SATEL", "DSC", "IBUTTON", "ACCESS"};

QString Tr(const char* text)
{
    return QCoreApplication::translate(Context, text);
}

// A programming error: stops a debug build; a release build refuses the call rather than touch
// memory outside the buffers.
void Require(bool ok, const char* what)
{
    Q_ASSERT_X(ok, "main", what);
    if (!ok)
        throw TUserError(QStringLiteral("%1 (main)").arg(QString::fromLatin1(what)));
}

int64_t Hex(uint32_t value)
{
    return int64_t(value);
}

// The controller's byte strings as the panel shows them: control characters would vanish or
// garble an edit, so they show as "?".
QString PanelText(const QByteArray& bytes)
{
    QString text = FromWin1251(bytes);
    for (QChar& c : text)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            c = u'?';
    return text;
}

uint16_t Le16(const QByteArray& bytes)
{
    const uint8_t lo = bytes.size() > 0 ? uint8_t(bytes[0]) : 0;
    const uint8_t hi = bytes.size() > 1 ? uint8_t(bytes[1]) : 0;
    return uint16_t(lo | hi << 8);
}

} // namespace

QString DeviceTypeName(uint16_t deviceType)
{
    for (const TNamedType& t : DeviceTypes)
        if (t.Type == deviceType)
            return QString::fromLatin1(t.Name);
    return QString();
}

QString KeyboardTypeName(uint8_t keyboardType)
{
    if (keyboardType == 0)
        return Tr(KeyboardUnknown);
    if (keyboardType < std::size(KeyboardNames))
        return QString::fromLatin1(KeyboardNames[keyboardType]);
    return FormatText(QStringLiteral("0x%.2X"), {int64_t(keyboardType)});
}

QString PortOpenErrorText(const QString& portName, QSerialPort::SerialPortError error,
                          const QString& systemText, bool mayAccessDevice)
{
    switch (error) {
    case QSerialPort::DeviceNotFoundError:
        return FormatText(Tr(MsgPortNotFound), {portName});
    case QSerialPort::PermissionError:
        // The system says "permission" both for a port that another program holds (lock file,
        // exclusive open, Windows' access denied) and for missing rights; the device file's
        // rights tell them apart.
        if (mayAccessDevice)
            return FormatText(Tr(MsgPortBusy), {portName});
#ifdef Q_OS_LINUX
        return FormatText(Tr(MsgPortNoPermissionLinux), {portName});
#else
        return FormatText(Tr(MsgPortNoPermission), {portName, systemText});
#endif
    default:
        return FormatText(Tr(MsgPortOpenError), {portName, systemText});
    }
}

QString AccessUserCountNote(int storedCount)
{
    if (storedCount == BlankAccessUserCount)
        return QCoreApplication::translate("TDeviceOperations",
                                           "Память контроллера пуста: пользователей доступа нет.");
    if (storedCount > MaxAccessUsers)
        return FormatText(QCoreApplication::translate("TDeviceOperations",
                                                      "Число пользователей доступа в контроллере %d больше "
                                                      "%d; прочитаны первые %d."),
                          {int64_t(storedCount), int64_t(MaxAccessUsers), int64_t(MaxAccessUsers)});
    return QString();
}

QString ProvisionalProjectName(const QDate& date, const QString& serial)
{
    QString safe = serial;
    for (QChar& c : safe)
        if (c.unicode() < 0x20 || QStringLiteral("\\/:*?\"<>|").contains(c))
            c = u'_';
    return date.toString(QStringLiteral("yyyy-MM-dd")) + u'-' + safe + QStringLiteral(".nlt");
}

TDeviceOperations::TDeviceOperations(TNolt& nolt, IOperationHost& host) : Nolt(nolt), Host(host) {}

// --- Operation frame ---

bool TDeviceOperations::Run(TOperationKind kind, const TOperationInput& input)
{
    Require(!Running, "device operation started while another runs");
    OperationResult = ResUnknown;
    // Until identification says which controller this is, nothing it holds is known.
    Image.Detach();
    ReadSerial.reset();
    ArchiveNote.clear();
    CameShort = false;
    LogBytesVerified.fill(0);
    if (kind == TOperationKind::ReadEventLog && (input.LogRecords < 1 || input.LogRecords > EventLogCapacity))
        throw TUserError(
            FormatText(Tr(MsgLogRecordCount), {int64_t(EventLogCapacity), int64_t(input.LogRecords)}));

    const qsizetype projectRecords = Blocks[AccessUserRecordsBlock].size();
    AccessUserLeftovers.clear();
    SizeBlocks(kind, input);
    StartAddresses.fill(0);
    ProgressPosition = 0;
    ProgressMaximum = 0;
    for (int i = 1; i <= BlockCount; ++i)
        ProgressMaximum += Blocks[i].size();
    Host.Progress(ProgressPosition, ProgressMaximum);

    Running = true;
    CancelRequested = false;
    struct TFinally
    {
        TDeviceOperations& Ops;
        ~TFinally()
        {
            Ops.Running = false;
            Ops.Nolt.Close();
        }
    } finally{*this};

    try {
        OpenPort();
        IdentifyDevice(input.EngineerPassword);
        switch (kind) {
        case TOperationKind::Upload:
            ConfirmController(input.ProjectDeviceType, input.ProjectSerial);
            if (input.KeepBackup)
                BackUp(input.KeepBackup);
            Upload(input.LeftOutBlocks, input.FullUpload);
            break;
        case TOperationKind::Download:
            Download(false, !input.FullUpload);
            break;
        case TOperationKind::Compare:
            Download(true, true);
            FindAccessUserLeftovers(projectRecords);
            break;
        case TOperationKind::ReadEventLog:
            ReadEventLog(input.LogRecords, input.OnlyNewEvents);
            break;
        }
    } catch (const TOperationAbandoned&) {
        OperationResult = ResCancelled;
        SaveImage(true);
        if (kind == TOperationKind::ReadEventLog)
            ArchiveReading();
        return false;
    } catch (const TUserError&) {
        // What was verified before the failure is still so; the error box says what failed.
        SaveImage(false);
        if (kind == TOperationKind::ReadEventLog)
            ArchiveReading();
        // After a cancel the closed port is no failure of its own.
        if (CancelRequested) {
            OperationResult = ResCancelled;
            return false;
        }
        // A port that failed under a request leaves the code of the last request that succeeded.
        if (OperationResult == 0)
            OperationResult = ResUnknown;
        throw;
    }
    SaveImage(true);
    if (kind == TOperationKind::ReadEventLog)
        ArchiveReading();
    if (CancelRequested) {
        OperationResult = ResCancelled;
        return false;
    }
    return true;
}

void TDeviceOperations::SaveImage(bool report)
{
    QString error;
    if (!Image.Save(error) && report)
        Host.Message(FormatText(Tr(MsgImageSaveError), {Image.FileName(), error}));
}

// The records of blocks 1 and 2 that were read and verified, with their ring slots.
void TDeviceOperations::ArchiveReading()
{
    if (!ReadSerial)
        return;
    std::vector<TRingRecord> records;
    for (int i = 1; i <= 2; ++i) {
        const int bytes = qMin(LogBytesVerified[size_t(i)], int(Blocks[i].size()));
        const int first = int((StartAddresses[i] - EventLogStart) / EventRecordSize);
        for (int k = 0; k + EventRecordSize <= bytes; k += EventRecordSize)
            records.push_back(
                {(first + k / EventRecordSize) % EventLogCapacity, Blocks[i].mid(k, EventRecordSize)});
    }
    if (records.empty())
        return;
    if (!IsUsableSerial(*ReadSerial)) {
        ArchiveNote = QCoreApplication::translate("EventArchiveReading", MsgNoSerialArchive);
        return;
    }
    // Another program may hold the database for a while: the write waits in a thread of its own,
    // with a connection of its own, and the window goes on meanwhile.
    QString error;
    TEventArchive& archive = Archive;
    const uint16_t deviceType = ReadDeviceType;
    const QByteArray serial = *ReadSerial;
    std::unique_ptr<QThread> writer(QThread::create([&] {
        TEventArchive connection;
        connection.FileName = archive.Path();
        connection.BusyTimeoutMs = archive.BusyTimeoutMs;
        try {
            connection.Add(deviceType, serial, records);
        } catch (const TUserError& e) {
            error = e.message();
        }
    }));
    QEventLoop wait;
    QObject::connect(writer.get(), &QThread::finished, &wait, &QEventLoop::quit);
    writer->start();
    if (!writer->isFinished())
        wait.exec();
    writer->wait();
    if (!error.isEmpty())
        ArchiveNote =
            FormatText(QCoreApplication::translate("EventArchiveReading", MsgArchiveWarning), {error});
}

void TDeviceOperations::CancelOperation()
{
    if (!Running)
        return;
    CancelRequested = true;
    OperationResult = ResCancelled;
    Nolt.Cancel();
    Nolt.Close();
}

void TDeviceOperations::SizeBlocks(TOperationKind kind, const TOperationInput& input)
{
    const bool accessUsersLeftOut = input.LeftOutBlocks.contains(AccessUserCountBlock) ||
                                    input.LeftOutBlocks.contains(AccessUserRecordsBlock);
    for (int i = 1; i <= BlockCount; ++i) {
        qsizetype size = 0;
        switch (kind) {
        case TOperationKind::Upload:
            if (input.LeftOutBlocks.contains(i) ||
                (accessUsersLeftOut && (i == AccessUserCountBlock || i == AccessUserRecordsBlock)))
                size = 0;
            else
                size = i == AccessUserRecordsBlock ? Blocks[i].size() : BlockSize[i];
            break;
        case TOperationKind::Download:
        case TOperationKind::Compare:
            size = BlockSize[i];
            break;
        case TOperationKind::ReadEventLog:
            size = i == 1 ? qsizetype(qBound(0, input.LogRecords, EventLogCapacity)) * EventRecordSize : 0;
            break;
        }
        Blocks[i].resize(size, '\0');
    }
}

void TDeviceOperations::OpenPort()
{
    if (Nolt.Open())
        return;
    if (!Nolt.OpenFailure().isEmpty())
        throw TUserError(Nolt.OpenFailure());
    const QString name = Nolt.Port->portName();
    QSerialPort::SerialPortError error = Nolt.Port->error();
    bool mayAccess = true;
#ifdef Q_OS_UNIX
    // The port component names a device by its path below /dev. Its lock file comes before the
    // device, so a missing device can look like a locked one.
    const QString location = name.startsWith(u'/') ? name : QStringLiteral("/dev/") + name;
    if (!QFile::exists(location))
        error = QSerialPort::DeviceNotFoundError;
    mayAccess = ::access(QFile::encodeName(location).constData(), R_OK | W_OK) == 0;
#endif
    throw TUserError(PortOpenErrorText(name, error, Nolt.Port->errorString(), mayAccess));
}

// --- Requests ---

void TDeviceOperations::Abandon()
{
    OperationResult = ResCancelled;
    throw TOperationAbandoned();
}

void TDeviceOperations::ThrowIfCancelled()
{
    if (CancelRequested)
        Abandon();
}

// Every request of an operation goes through here, so that nothing is sent after a cancel and
// a request interrupted by it ends as a cancel, whatever it returned.
bool TDeviceOperations::Exchange(uint8_t command, const QByteArray& payload, QByteArray* answer, int capacity)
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

void TDeviceOperations::AddProgress(qint64 bytes)
{
    ProgressPosition += bytes;
    Host.Progress(ProgressPosition, ProgressMaximum);
}

// --- Memory routines ---

int TDeviceOperations::ReadRaw(uint32_t address, int count, QByteArray& destination, int offset, bool progress)
{
    Require(count >= 0 && offset >= 0 && offset + qsizetype(count) <= destination.size(),
            "read range outside its buffer");
    int total = 0;
    QByteArray answer;
    int doubts = 0;
    while (count > 0) {
        int chunk = qMin(MaxMemoryChunk, count);
        // An earlier read's answer of this length may still come and would pass for this one's if
        // the bytes are the same (blank memory): a length that none of them has is never in doubt.
        for (int n = chunk; n >= 1; --n)
            if (!Nolt.AnswerLengthMayBeStale(AnsReadMemory, n)) {
                chunk = n;
                break;
            }
        const quint64 before = Nolt.UncertainAnswers();
        if (!Exchange(CmdReadMemory, PayloadReadMemory(address, chunk), &answer, chunk))
            throw TUserError(FormatText(Tr(MsgReadError), {Hex(address), ResultText(OperationResult)}));
        if (Nolt.UncertainAnswers() != before) {
            // An answer in doubt may be an earlier read's; taken, every read after it would be
            // shifted by one.
            if (++doubts >= Nolt.Attempts()) {
                OperationResult = ResNoAnswer;
                throw TUserError(FormatText(Tr(MsgReadError), {Hex(address), ResultText(ResNoAnswer)}));
            }
            Nolt.SettleStale(AnsReadMemory);
            continue;
        }
        doubts = 0;
        const int got = int(qMin(answer.size(), qsizetype(chunk)));
        memcpy(destination.data() + offset + total, answer.constData(), size_t(got));
        Image.Record(address, QByteArrayView(answer.constData(), got));
        if (progress)
            AddProgress(got);
        total += got;
        address += uint32_t(got);
        count -= got;
        if (got < chunk)
            break;
    }
    return total;
}

void TDeviceOperations::ReadExact(uint32_t address, int count, QByteArray& destination, int offset)
{
    if (ReadRaw(address, count, destination, offset) < count) {
        OperationResult = ResIncomplete;
        throw TUserError(FormatText(Tr(MsgReadError), {Hex(address), ResultText(ResIncomplete)}));
    }
}

uint16_t TDeviceOperations::ReadRangeCrc(uint32_t address, int length)
{
    Require(length >= 1 && length <= MaxRangeCrcLength, "checksum range of 1..65535 bytes");
    QByteArray answer;
    // Every decision and every verification rests on these answers: an answer in doubt may be an
    // earlier request's, so it is asked again once those are settled.
    for (int tries = 1;; ++tries) {
        const quint64 before = Nolt.UncertainAnswers();
        if (!Exchange(CmdRangeCrc, PayloadRangeCrc(address, length), &answer, RangeCrcAnswerSize))
            throw TUserError(FormatText(Tr(MsgCrcError), {Hex(address), ResultText(OperationResult)}));
        if (Nolt.UncertainAnswers() == before)
            break;
        if (tries >= Nolt.Attempts()) {
            OperationResult = ResNoAnswer;
            throw TUserError(FormatText(Tr(MsgCrcError), {Hex(address), ResultText(ResNoAnswer)}));
        }
        Nolt.SettleStale(AnsRangeCrc);
    }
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
void TDeviceOperations::ReadSure(uint32_t address, int count, QByteArray& destination, int offset,
                                 bool verify)
{
    for (int tries = 0;; ++tries) {
        const quint64 before = Nolt.UncertainAnswers();
        ReadExact(address, count, destination, offset);
        if (!verify && Nolt.UncertainAnswers() == before)
            return;
        try {
            VerifyRange(address, QByteArrayView(destination.constData() + offset, count));
            return;
        } catch (const TUserError&) {
            if (OperationResult != ResCrcMismatch || Nolt.UncertainAnswers() == before ||
                tries + 1 >= Nolt.Attempts())
                throw;
        }
        Nolt.SettleStale(AnsReadMemory);
    }
}

void TDeviceOperations::VerifyRange(uint32_t address, QByteArrayView data)
{
    qsizetype done = 0;
    while (done < data.size()) {
        const int n = int(qMin(data.size() - done, qsizetype(VerifyPieceSize)));
        TCrcDifference d;
        if (!CrcAgrees(address, data.sliced(done, n), &d)) {
            OperationResult = ResCrcMismatch;
            throw TUserError(FormatText(Tr(MsgCrcMismatch), {int64_t(d.Length), Hex(d.Address),
                                                             int64_t(d.Local), int64_t(d.Device)}));
        }
        address += uint32_t(n);
        done += n;
    }
}

void TDeviceOperations::WriteMemory(uint32_t address, QByteArrayView data)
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

void TDeviceOperations::EraseSector(uint32_t address)
{
    Image.Forget(address, FlashSectorSize);
    if (!Exchange(CmdEraseSector, EncodeAddress(address), nullptr, 0))
        throw TUserError(FormatText(Tr(MsgEraseError), {Hex(address), ResultText(OperationResult)}));
}

void TDeviceOperations::WriteSectorPart(uint32_t start, int count)
{
    if (count <= 0)
        return;
    Require(start % FlashSectorSize + uint32_t(count) <= FlashSectorSize,
            "write range across a 4096-byte boundary");
    Require(start >= CurrentBlockAddress &&
                start - CurrentBlockAddress + qsizetype(count) <= CurrentBlockData.size(),
            "write range outside the current block");
    const QByteArrayView image(CurrentBlockData.constData() + (start - CurrentBlockAddress), count);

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
void TDeviceOperations::WriteVerified(const std::function<void()>& writeAndVerify)
{
    for (int tries = 0;; ++tries) {
        const quint64 before = Nolt.UncertainAnswers();
        try {
            writeAndVerify();
            return;
        } catch (const TUserError&) {
            if (OperationResult != ResCrcMismatch || Nolt.UncertainAnswers() == before ||
                tries + 1 >= Nolt.Attempts())
                throw;
        }
        Nolt.SettleStale(AnsAck);
        Nolt.SettleStale(AnsReadMemory);
    }
}

void TDeviceOperations::VerifyByReading(uint32_t address, QByteArrayView data)
{
    QByteArray held(data.size(), '\0');
    ReadExact(address, int(data.size()), held);
    if (held != data) {
        OperationResult = ResCrcMismatch;
        const uint16_t expected = Crc16(reinterpret_cast<const uint8_t*>(data.data()), size_t(data.size()));
        throw TUserError(FormatText(Tr(MsgCrcMismatch), {int64_t(data.size()), Hex(address),
                                                         int64_t(expected), int64_t(Crc16(held))}));
    }
}

bool TDeviceOperations::LateChecksumMayPass(uint16_t hoped)
{
    // An answer whose bytes nobody knows is waited for where it shows (ReadRangeCrc): no other
    // range would get past it.
    return Nolt.StaleMayCome(AnsRangeCrc) && !Nolt.UnknownStaleMayCome(AnsRangeCrc) &&
           Nolt.AnswerMayBeStale(AnsRangeCrc, RangeCrcAnswer(hoped));
}

qsizetype TDeviceOperations::DistinctChecksumStart(QByteArrayView bytes)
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

bool TDeviceOperations::BytesAgree(uint32_t address, QByteArrayView bytes, TCrcDifference* difference)
{
    QByteArray held(bytes.size(), '\0');
    if (ReadRaw(address, int(bytes.size()), held) == bytes.size() && held == bytes)
        return true;
    if (difference)
        *difference = {address, int(bytes.size()), CrcOf(held), CrcOf(bytes)};
    return false;
}

bool TDeviceOperations::AgreesPastCopies(uint32_t address, QByteArrayView bytes,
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

bool TDeviceOperations::CrcAgrees(uint32_t address, QByteArrayView bytes, TCrcDifference* difference)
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

bool TDeviceOperations::ControllerAgrees(uint32_t address, QByteArrayView bytes,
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
    if (whole != local)
        return false;
    // Two bytes or fewer: the CRC-16 is a one-to-one map of them.
    if (bytes.size() <= 2 || !CheckHalves)
        return true;
    // A change that keeps the whole range's CRC-16 (two compensating bytes) changes the CRC-16 of
    // any part that it crosses.
    return CrcAgrees(address, bytes.first(bytes.size() / 2));
}

bool TDeviceOperations::ControllerHolds(uint32_t address, QByteArrayView bytes)
{
    return Image.Holds(address, bytes) && ControllerAgrees(address, bytes);
}

// --- Identification ---

void TDeviceOperations::IdentifyDevice(const QByteArray& password3)
{
    QByteArray answer;
    if (!Exchange(CmdIdentify, QByteArray(), &answer, IdentifyAnswerSize))
        throw TUserError(FormatText(Tr(MsgIdentifyError), {ResultText(OperationResult)}));
    const auto id = ParseIdentify(answer);
    if (!id) {
        OperationResult = ResIncomplete;
        throw TUserError(FormatText(Tr(MsgKeyboardError), {ResultText(ResIncomplete)}));
    }
    const QString typeName = DeviceTypeName(id->DeviceType);
    if (typeName.isEmpty()) {
        // The request itself succeeded; without a code of its own the status line would read
        // "success".
        OperationResult = ErrDeviceType;
        throw TUserError(FormatText(Tr(MsgUnsupportedDevice), {int64_t(id->DeviceType)}));
    }
    Panel.edDeviceType = typeName;
    Panel.edDeviceVersion =
        FormatText(QStringLiteral("%d.%d"), {int64_t(id->VersionMajor), int64_t(id->VersionMinor)});
    Panel.edKeyboardType = KeyboardTypeName(id->KeyboardType);
    Host.PanelChanged(Panel);

    if (!Exchange(CmdReadSerial, QByteArray(), &answer, SerialAnswerSize))
        throw TUserError(FormatText(Tr(MsgSerialError), {ResultText(OperationResult)}));
    const auto serial = ParseSerial(answer);
    if (!serial) {
        OperationResult = ResIncomplete;
        throw TUserError(FormatText(Tr(MsgSerialError), {ResultText(ResIncomplete)}));
    }
    Image.Attach(id->DeviceType, serial->Serial);
    ReadDeviceType = id->DeviceType;
    ReadSerial = serial->Serial;
    Panel.edDeviceSerial = PanelText(serial->Serial);
    const QString date = PanelText(serial->IssueDate);
    Panel.edDeviceIssueDate =
        FormatText(QStringLiteral("%s%s.%s%s.%s%s"), {date.mid(0, 1), date.mid(1, 1), date.mid(2, 1),
                                                      date.mid(3, 1), date.mid(4, 1), date.mid(5, 1)});
    Host.PanelChanged(Panel);

    Panel.edTextCRC =
        FormatText(QStringLiteral("%.4X"), {int64_t(ReadRangeCrc(TextAreaAddress, TextCrcLength))});
    Host.PanelChanged(Panel);
    Panel.edSoundCRC =
        FormatText(QStringLiteral("%.4X"), {int64_t(ReadRangeCrc(SoundAreaAddress, SoundCrcLength))});
    Host.PanelChanged(Panel);

    SignIn(password3);

    QByteArray status(GroupStatusSize, '\0');
    ReadSure(GroupStatusAddress, GroupStatusSize, status, 0, false);
    Panel.edTimeGroup1 = StatusTimeText(status.mid(StampGroup1, StampSize));
    Panel.edStateGroup1 = GroupStateText(uint8_t(status[StateGroup1]));
    Panel.edSourceGroup1 = GroupSourceText(uint8_t(status[StateGroup1]));
    Panel.edTimeGroup2 = StatusTimeText(status.mid(StampGroup2, StampSize));
    Panel.edStateGroup2 = GroupStateText(uint8_t(status[StateGroup2]));
    Panel.edSourceGroup2 = GroupSourceText(uint8_t(status[StateGroup2]));
    Host.PanelChanged(Panel);
}

void TDeviceOperations::SignIn(const QByteArray& password3)
{
    Require(password3.size() == EngineerPasswordSize, "engineer password of 3 bytes");
    if (!Exchange(CmdSignIn, PayloadSignIn(password3), nullptr, 0))
        throw TUserError(FormatText(Tr(MsgSignInError), {ResultText(OperationResult)}));
}

// --- Before an upload ---

void TDeviceOperations::ConfirmController(const QString& deviceType, const QString& serial)
{
    if (serial.isEmpty() && deviceType.isEmpty())
        return;
    const bool sameType = deviceType.isEmpty() || deviceType == Panel.edDeviceType;
    if (serial == Panel.edDeviceSerial && sameType)
        return;
    // One serial number under two device types: the types tell them apart.
    const bool byType = serial == Panel.edDeviceSerial;
    const QString project = byType ? deviceType + u' ' + serial : serial;
    const QString connected =
        byType ? Panel.edDeviceType + u' ' + Panel.edDeviceSerial : Panel.edDeviceSerial;
    if (!Host.Confirm(FormatText(Tr(MsgOtherController), {project, connected})))
        Abandon();
    ThrowIfCancelled();
}

void TDeviceOperations::BackUp(const decltype(TOperationInput::KeepBackup)& keep)
{
    const std::array<QByteArray, BlockCount + 1> toWrite = Blocks;
    const qint64 uploadMaximum = ProgressMaximum;
    struct TRestore
    {
        TDeviceOperations& Ops;
        const std::array<QByteArray, BlockCount + 1>& Blocks;
        ~TRestore() { Ops.Blocks = Blocks; }
    } restore{*this, toWrite};

    SizeBlocks(TOperationKind::Download, TOperationInput());
    ProgressPosition = 0;
    ProgressMaximum = 0;
    for (int i = 1; i <= BlockCount; ++i)
        ProgressMaximum += Blocks[i].size();
    Host.Progress(ProgressPosition, ProgressMaximum);
    try {
        Download(true, true);
        keep(Blocks, Panel);
    } catch (const TUserError& e) {
        throw TUserError(FormatText(Tr(MsgBackupFailed), {e.message()}));
    }
    ProgressPosition = 0;
    ProgressMaximum = uploadMaximum;
    Host.Progress(ProgressPosition, ProgressMaximum);
}

// --- Upload ---

void TDeviceOperations::Upload(const QSet<int>& leftOutBlocks, bool full)
{
    const qsizetype records = Blocks[AccessUserRecordsBlock].size();
    Require(records % AccessUserRecordSize == 0 &&
                records <= qsizetype(MaxAccessUsers) * AccessUserRecordSize,
            "access user records beyond the access user area");

    if (!Exchange(CmdSetClock, PayloadSetClock(QDateTime::currentDateTime()), nullptr, 0))
        throw TUserError(FormatText(Tr(MsgClockError), {ResultText(OperationResult)}));

    CheckBlockBeforeUpload(SmsCentreBlock);
    CheckBlockBeforeUpload(UssdBlock);

    // Without the records the area is left as the controller keeps it.
    const bool accessUsers =
        !leftOutBlocks.contains(AccessUserRecordsBlock) && !leftOutBlocks.contains(AccessUserCountBlock);
    if (full && accessUsers)
        EraseAccessUserArea();

    for (int i = 1; i <= BlockCount; ++i) {
        if (!full && accessUsers && i == AccessUserRecordsBlock)
            WriteAccessUserArea();
        else
            WriteBlock(i, !full);
    }

    // A repeat that finds the controller signed out was answered after the first send restarted it.
    if (!Exchange(CmdRestart, QByteArray(), nullptr, 0) &&
        !(OperationResult == ErrWrongPassword && Nolt.LastSends() > 1))
        throw TUserError(FormatText(Tr(MsgRestartError), {ResultText(OperationResult)}));
    OperationResult = ResSuccess;
}

void TDeviceOperations::CheckBlockBeforeUpload(int block)
{
    const QByteArray& wanted = Blocks[block];
    if (wanted.isEmpty())
        return;
    QByteArray held(wanted.size(), '\0');
    const quint64 before = Nolt.UncertainAnswers();
    int got = ReadRaw(BlockAddress[block], int(wanted.size()), held);
    if (Nolt.UncertainAnswers() != before) {
        // An earlier read's answer would show a value the controller does not hold.
        Nolt.SettleStale(AnsReadMemory);
        got = ReadRaw(BlockAddress[block], int(wanted.size()), held);
    }
    const bool sms = block == SmsCentreBlock;
    if (got == wanted.size()) {
        if (held == wanted)
            return;
        const QString oldText = sms ? DecodeSmsCentre(held) : DecodeUssd(held);
        const QString newText = sms ? DecodeSmsCentre(wanted) : DecodeUssd(wanted);
        // Other bytes, the same text (a blank field against an empty one): nothing to ask about.
        if (oldText == newText)
            return;
        if (!Host.Confirm(FormatText(Tr(MsgBlockChange),
                                     {Tr(sms ? MsgSmsCentreChange : MsgUssdChange), oldText, newText})))
            Abandon();
    } else {
        if (!Host.Confirm(FormatText(Tr(MsgBlockCheckError), {Tr(sms ? MsgSmsCentreCheck : MsgUssdCheck),
                                                              int64_t(wanted.size()), int64_t(got)})))
            Abandon();
    }
    ThrowIfCancelled();
}

void TDeviceOperations::EraseAccessUserArea()
{
    // Results are not checked: a region that is not erased costs a sector erase per written
    // sector later, since every piece is compared before it is written.
    Image.Forget(AccessUserAreaStart, AccessUserAreaSize);
    for (int region = 0; region < AccessUserAreaRegions; ++region)
        Exchange(CmdEraseRegion, EncodeAddress(AccessUserAreaStart + uint32_t(region) * FlashRegionSize),
                 nullptr, 0);
}

void TDeviceOperations::WriteBlock(int block, bool skipHeld)
{
    CurrentBlockData = Blocks[block];
    CurrentBlockAddress = BlockAddress[block];
    uint32_t a = CurrentBlockAddress;
    qsizetype remaining = CurrentBlockData.size();
    while (remaining > 0) {
        const int piece = int(qMin(qsizetype(FlashSectorSize - a % FlashSectorSize), remaining));
        const QByteArrayView bytes(CurrentBlockData.constData() + (a - CurrentBlockAddress), piece);
        if (!skipHeld || !ControllerHolds(a, bytes))
            WriteSectorPart(a, piece);
        a += uint32_t(piece);
        remaining -= piece;
        AddProgress(piece);
    }
}

// The records, then blank to the end of the area, one sector at a time: a sector the controller
// holds already is left alone. A sector beyond the records is erased only when the controller's
// checksum says it is not blank; no records of the project depend on it.
void TDeviceOperations::WriteAccessUserArea()
{
    static const QByteArray BlankSector(int(FlashSectorSize), BlankByte);
    const qsizetype records = Blocks[AccessUserRecordsBlock].size();
    CurrentBlockData = Blocks[AccessUserRecordsBlock];
    CurrentBlockData.resize(AccessUserAreaSize, BlankByte);
    CurrentBlockAddress = AccessUserAreaStart;
    for (qsizetype done = 0; done < AccessUserAreaSize; done += FlashSectorSize) {
        const uint32_t a = AccessUserAreaStart + uint32_t(done);
        const bool held =
            done >= records
                ? ControllerAgrees(a, BlankSector)
                : ControllerHolds(a, QByteArrayView(CurrentBlockData.constData() + done, FlashSectorSize));
        if (!held)
            WriteSectorPart(a, int(FlashSectorSize));
        AddProgress(qBound(qsizetype(0), records - done, qsizetype(FlashSectorSize)));
    }
}

// What an upload of projectRecords bytes of records would erase beyond the records either side
// has: as the upload asks, by the controller's checksum of the blank bytes, a sector at a time.
void TDeviceOperations::FindAccessUserLeftovers(qsizetype projectRecords)
{
    static const QByteArray BlankSector(int(FlashSectorSize), BlankByte);
    qsizetype from = qMax(projectRecords, Blocks[AccessUserRecordsBlock].size());
    while (from < AccessUserAreaSize) {
        const qsizetype to = (from / FlashSectorSize + 1) * FlashSectorSize;
        const uint32_t a = AccessUserAreaStart + uint32_t(from);
        if (!ControllerAgrees(a, QByteArrayView(BlankSector).first(to - from))) {
            if (!AccessUserLeftovers.isEmpty() && AccessUserLeftovers.last().second == from)
                AccessUserLeftovers.last().second = to;
            else
                AccessUserLeftovers.append({from, to});
        }
        from = to;
    }
}

// --- Download and event log ---

void TDeviceOperations::Download(bool shortReadFails, bool fromImage)
{
    StoredAccessUserCount = 0;
    for (int i = 1; i <= BlockCount; ++i) {
        const int got = ReadBlock(i, BlockAddress[i], !shortReadFails, false, fromImage);
        if (shortReadFails && got < Blocks[i].size()) {
            // What was not read is not known: compared, it would pass for whatever the block held.
            OperationResult = ResIncomplete;
            throw TUserError(FormatText(Tr(MsgReadError),
                                        {Hex(BlockAddress[i] + uint32_t(got)), ResultText(ResIncomplete)}));
        }
        if (i == AccessUserCountBlock) {
            StoredAccessUserCount = int(Le16(Blocks[i]));
            const int count = AccessUserRecordsToRead(StoredAccessUserCount);
            QByteArray& records = Blocks[AccessUserRecordsBlock];
            const qsizetype size = qsizetype(count) * AccessUserRecordSize;
            ProgressMaximum = qMax(qint64(0), ProgressMaximum - records.size() + size);
            records.resize(size, '\0');
            Host.Progress(ProgressPosition, ProgressMaximum);
        }
    }
}

// The controller's log position (CmdReadLogBounds); TUserError when it does not say.
uint16_t TDeviceOperations::AskLogPosition()
{
    QByteArray answer;
    for (int tries = 1;; ++tries) {
        const quint64 before = Nolt.UncertainAnswers();
        if (!Exchange(CmdReadLogBounds, QByteArray(), &answer, LogBoundsAnswerSize))
            throw TUserError(FormatText(Tr(MsgLogBoundsError), {ResultText(OperationResult)}));
        if (Nolt.UncertainAnswers() == before)
            break;
        if (tries >= Nolt.Attempts()) {
            OperationResult = ResNoAnswer;
            throw TUserError(FormatText(Tr(MsgLogBoundsError), {ResultText(ResNoAnswer)}));
        }
        Nolt.SettleStale(AnsReadLogBounds);
    }
    const std::optional<uint16_t> position = ParseLogBounds(answer);
    if (!position) {
        OperationResult = ResIncomplete;
        throw TUserError(FormatText(Tr(MsgLogBoundsError), {ResultText(ResIncomplete)}));
    }
    return *position;
}

void TDeviceOperations::ReadEventLog(int records, bool onlyNew)
{
    Require(records >= 1 && records <= EventLogCapacity, "event log record count of 1..16384");
    const uint16_t position = AskLogPosition();
    if (position >= EventLogCapacity) {
        OperationResult = ResBadLogBound;
        throw TUserError(
            FormatText(QStringLiteral("%s: %d"), {ResultText(ResBadLogBound), int64_t(position)}));
    }

    LogPosition = position;

    if (onlyNew && Image.LogPosition() && position < *Image.LogPosition() &&
        LogRestarted(*Image.LogPosition())) {
        // Cleared, or another unit with this serial number: its records since its start are new.
        Host.Message(FormatText(Tr(MsgLogRestarted), {int64_t(position), int64_t(*Image.LogPosition())}));
        ThrowIfCancelled();
        records = qMin(records, int(position));
        ProgressMaximum = qint64(records) * EventRecordSize;
        Host.Progress(ProgressPosition, ProgressMaximum);
        if (records == 0) {
            Blocks[1].clear();
            Blocks[2].clear();
            Image.SetLogPosition(position);
            return;
        }
    } else if (onlyNew && Image.LogPosition()) {
        records = (position - *Image.LogPosition() + EventLogCapacity) % EventLogCapacity;
        ProgressMaximum = qint64(records) * EventRecordSize;
        Host.Progress(ProgressPosition, ProgressMaximum);
        if (records == 0) {
            Blocks[1].clear();
            Blocks[2].clear();
            return;
        }
    }

    const TLogRanges ranges = LogRanges(position, records);
    Blocks[1].resize(ranges.Older.Bytes, '\0');
    StartAddresses[1] = ranges.Older.Address;
    Blocks[2].resize(ranges.Newer.Bytes, '\0');
    StartAddresses[2] = ranges.Newer.Address;
    bool whole = true;
    for (int i = 1; i <= 2; ++i) {
        const qsizetype size = Blocks[i].size();
        const int got = ReadBlock(i, StartAddresses[i], true, true);
        // Bytes left from an earlier reading are no records of this one.
        if (got < size) {
            Blocks[i].truncate(got - got % EventRecordSize);
            whole = false;
        }
    }
    // Slots the controller never wrote (a log that has not gone round since it was cleared) read
    // blank: they are no events.
    for (int i = 1; i <= 2; ++i) {
        qsizetype blank = 0;
        while (blank + EventRecordSize <= Blocks[i].size() &&
               QByteArrayView(Blocks[i]).sliced(blank, EventRecordSize).count(BlankByte) == EventRecordSize)
            blank += EventRecordSize;
        Blocks[i].remove(0, blank);
        StartAddresses[i] += uint32_t(blank);
    }
    // Records that did not come over are not read yet: the next reading of the new ones gets them.
    if (whole)
        Image.SetLogPosition(uint16_t(position));
}

// Whether the log started again below the position last read: the slot after that position is
// blank then, while a log that went round the ring since has written it.
bool TDeviceOperations::LogRestarted(uint16_t lastPosition)
{
    QByteArray slot(EventRecordSize, '\0');
    ReadSure(EventSlotAddress(lastPosition % EventLogCapacity), EventRecordSize, slot, 0, true);
    return slot.count(BlankByte) == EventRecordSize;
}

// Reads a block in 64-byte requests, each 4096-byte piece checked against the controller's
// checksum. A short answer ends it, with a message when told; the unread bytes keep their earlier
// content. fromImage: a piece the image knows is only read when the controller's checksum says
// it holds something else; that checksum then verifies the read. Returns the bytes read.
int TDeviceOperations::ReadBlock(int block, uint32_t address, bool reportShort, bool logRing, bool fromImage)
{
    QByteArray& data = Blocks[block];
    CurrentBlockAddress = address;
    const int size = int(data.size());
    int sum = 0;
    if (logRing)
        LogBytesVerified[size_t(block)] = 0;
    while (sum < size) {
        const int piece = qMin(size - sum, VerifyPieceSize);
        const uint32_t a = address + uint32_t(sum);
        std::optional<uint16_t> device;
        if (fromImage) {
            if (const std::optional<QByteArray> known = Image.Known(a, piece)) {
                if (ControllerAgrees(a, *known, &device)) {
                    memcpy(data.data() + sum, known->constData(), size_t(piece));
                    sum += piece;
                    AddProgress(piece);
                    continue;
                }
            }
        }
        const int got = ReadVerified(a, piece, data, sum, logRing, device);
        sum += got;
        if (logRing)
            LogBytesVerified[size_t(block)] = sum;
        if (got < piece) {
            if (reportShort) {
                CameShort = true;
                Host.Message(FormatText(Tr(MsgShortRead), {int64_t(size), int64_t(sum)}));
                ThrowIfCancelled();
            }
            break;
        }
    }
    CurrentBlockData = data;
    return sum;
}

// Reads count bytes (at most a piece) into data from offset and checks them against the
// controller's checksum. A difference reads them once more; a second one fails with -5. In the
// event log ring a difference that new events explain reads them again without counting. deviceCrc:
// the controller's checksum of the whole range, when it was just asked for.
int TDeviceOperations::ReadVerified(uint32_t address, int count, QByteArray& data, int offset, bool logRing,
                                    std::optional<uint16_t> deviceCrc)
{
    quint64 uncertainBefore = Nolt.UncertainAnswers();
    int total = ReadRaw(address, count, data, offset, true);
    int faults = 0;
    int changes = 0;
    int unsure = 0;
    if (total < count)
        deviceCrc.reset();
    while (VerifyReads && total > 0) {
        const QByteArrayView got(data.constData() + offset, total);
        TCrcDifference d;
        if (deviceCrc) {
            d = {address, total, *std::exchange(deviceCrc, std::nullopt), CrcOf(got)};
            if (d.Device == d.Local)
                break;
        } else if (CrcAgrees(address, got, &d)) {
            break;
        }
        // A read answer that may have been an earlier request's explains the difference.
        const bool uncertain = Nolt.UncertainAnswers() != uncertainBefore && unsure < Nolt.Attempts();
        if (uncertain) {
            ++unsure;
            Nolt.SettleStale(AnsReadMemory);
        }
        const bool changed =
            !uncertain && logRing && changes < MaxLogPieceChanges && LogChangedOver(address, total);
        changes += changed ? 1 : 0;
        if (!uncertain && !changed && ++faults > 1) {
            OperationResult = ResCrcMismatch;
            // What the controller holds is expected; what came over the line is received.
            throw TUserError(FormatText(Tr(MsgCrcMismatch), {int64_t(d.Length), Hex(d.Address),
                                                             int64_t(d.Device), int64_t(d.Local)}));
        }
        uncertainBefore = Nolt.UncertainAnswers();
        total = ReadRaw(address, total, data, offset);
    }
    return total;
}

// Whether events written since the log position was last asked for lie in the range.
bool TDeviceOperations::LogChangedOver(uint32_t address, int count)
{
    const uint16_t position = AskLogPosition();
    const int moved = (int(position) - LogPosition + EventLogCapacity) % EventLogCapacity;
    const int from = LogPosition;
    LogPosition = int(position) % EventLogCapacity;
    for (int i = 0; i < moved; ++i) {
        const uint32_t slot = EventSlotAddress((from + i) % EventLogCapacity);
        if (slot < address + uint32_t(count) && slot + EventRecordSize > address)
            return true;
    }
    return false;
}
