#include "session/DeviceOperationsUnit.h"

#include "common/TextFormat.h"
#include "common/UserError.h"
#include "common/Utils.h"
#include "common/Win1251.h"
#include "eventlog/EventTextsUnit.h"
#include "link/Nolt.h"
#include "store/StoreWorkerUnit.h"
#include "session/ChangeSignalUnit.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace {

const char* const Context = "TDeviceOperations";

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
const char* const MsgLogDiscontinued = QT_TRANSLATE_NOOP(
    "TDeviceOperations",
    "Журнал событий контроллера не продолжает события, сохранённые в архиве при прошлом чтении: с тех "
    "пор журнал начат заново, заполнен заново или прошёл полный круг, либо это другой контроллер с тем "
    "же серийным номером. Вычитанные события сохраняются в архиве после прежних.");
const char* const MsgAllRecordsNew =
    QT_TRANSLATE_NOOP("TDeviceOperations", "Новыми считаются все записи журнала: %d.");
const char* const MsgNewUnknown = QT_TRANSLATE_NOOP(
    "TDeviceOperations", "Архив событий не сказал, какие записи журнала новые, поэтому вычитаны последние "
                         "%d.\r\n%s");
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
constexpr int LogBoundsAnswerSize = 4;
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

void SizeBlocks(TBlockSet& blocks, TOperationKind kind, const TOperationInput& input)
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
                size = i == AccessUserRecordsBlock ? blocks[i].size() : BlockSize[i];
            break;
        case TOperationKind::Download:
        case TOperationKind::Compare:
            size = BlockSize[i];
            break;
        case TOperationKind::ReadEventLog:
            size = i == 1 ? qsizetype(qBound(0, input.LogRecords, EventLogCapacity)) * EventRecordSize : 0;
            break;
        }
        blocks[i].resize(size, '\0');
    }
}

TDeviceOperations::TDeviceOperations(TNolt& nolt, IOperationHost& host) : TMemoryRoutines(nolt), Host(host) {}

// --- Operation frame ---

bool TDeviceOperations::Run(TOperationKind kind, const TOperationInput& input)
{
    Require(!Running, "device operation started while another runs");
    OperationResult = ResUnknown;
    // Until identification says which controller this is, nothing it holds is known.
    Image.Detach();
    ReadSerial.reset();
    ArchiveNote.clear();
    LogPlan = TReadingPlan();
    CameShort = false;
    ForeignPieces = 0;
    LogBytesVerified.fill(0);
    if (kind == TOperationKind::ReadEventLog && (input.LogRecords < 1 || input.LogRecords > EventLogCapacity))
        throw TUserError(
            FormatText(Tr(MsgLogRecordCount), {int64_t(EventLogCapacity), int64_t(input.LogRecords)}));

    if (input.Blocks)
        OperationBlocks = *input.Blocks;
    VerifyReads = input.VerifyReads;
    CheckHalves = input.CheckHalves;
    const qsizetype projectRecords = OperationBlocks[AccessUserRecordsBlock].size();
    AccessUserLeftovers.clear();
    SizeBlocks(OperationBlocks, kind, input);
    BlockStarts.fill(0);
    ProgressPosition = 0;
    ProgressMaximum = 0;
    for (int i = 1; i <= BlockCount; ++i)
        ProgressMaximum += OperationBlocks[i].size();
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
        if (kind != TOperationKind::ReadEventLog)
            WeighChangeSignals(input.FullUpload && kind != TOperationKind::Compare);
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
    const bool changed = Image.Unsaved();
    if (!Image.Save(error)) {
        if (report)
            Host.Message(FormatText(Tr(MsgImageSaveError), {Image.FileName(), error}));
        return;
    }
    // What this computer learnt of the controller, for the company's too.
    if (changed && Company && Company->Enabled()) {
        const QByteArray file = EncodeControllerImage(Image.Data());
        QString note;
        RunAside([&] { note = Company->KeepImage(file); });
        AddStoreNote(note);
    }
}

void TDeviceOperations::AddStoreNote(const QString& note)
{
    if (!note.isEmpty() && !StoreNote.contains(note))
        StoreNote += (StoreNote.isEmpty() ? QString() : QStringLiteral("\r\n\r\n")) + note;
}

void TDeviceOperations::TakeServerImage()
{
    if (!Company || !Company->Enabled() || !Image.Attached())
        return;
    const QFileInfo local(Image.FileName());
    const QDateTime than = local.exists() ? local.lastModified().toUTC() : QDateTime();
    std::optional<QByteArray> file;
    QString note;
    const uint16_t deviceType = Image.Data().DeviceType;
    const QByteArray serial = Image.Data().Serial;
    RunAside([&] { file = Company->NewerImage(deviceType, serial, than, note); });
    AddStoreNote(note);
    if (file)
        Image.Adopt(*file);
}

namespace {

// Another program may hold the archive for a while: the work waits in a thread of its own, with a
// connection of its own, and the window goes on meanwhile.
void RunBesideWindow(const std::function<void()>& work)
{
    std::unique_ptr<QThread> worker(QThread::create(work));
    QEventLoop wait;
    QObject::connect(worker.get(), &QThread::finished, &wait, &QEventLoop::quit);
    worker->start();
    if (!worker->isFinished())
        wait.exec();
    worker->wait();
}

} // namespace

// The archive's newest event of the identified controller; nullopt when it has none or cannot say
// (why, in error).
std::optional<TLogMark> TDeviceOperations::ArchivedMark(QString& error)
{
    if (!ReadSerial || !IsUsableSerial(*ReadSerial))
        return std::nullopt;
    std::optional<TLogMark> mark;
    const QString path = Archive.Path();
    const int timeout = Archive.BusyTimeoutMs;
    const uint16_t deviceType = ReadDeviceType;
    const QByteArray serial = *ReadSerial;
    // With the company's server, what is new is what the company has not archived yet.
    PlannedOnServer = false;
    if (Company && Company->Enabled()) {
        QString note;
        bool reached = false;
        RunBesideWindow([&] { mark = Company->ServerMark(deviceType, serial, reached, note); });
        AddStoreNote(note);
        if (reached) {
            PlannedOnServer = true;
            return mark;
        }
    }
    RunBesideWindow([&] {
        TEventArchive connection;
        connection.FileName = path;
        connection.BusyTimeoutMs = timeout;
        try {
            mark = connection.Mark(deviceType, serial);
        } catch (const TUserError& e) {
            error = e.message();
        }
    });
    return mark;
}

// The records of blocks 1 and 2 that were read and verified, with their ring slots.
void TDeviceOperations::ArchiveReading()
{
    if (!ReadSerial)
        return;
    std::vector<TRingRecord> records;
    for (int i = 1; i <= 2; ++i) {
        const int bytes = qMin(LogBytesVerified[size_t(i)], int(OperationBlocks[i].size()));
        const int first = int((BlockStarts[i] - EventLogStart) / EventRecordSize);
        for (int k = 0; k + EventRecordSize <= bytes; k += EventRecordSize)
            records.push_back({(first + k / EventRecordSize) % EventLogCapacity,
                               OperationBlocks[i].mid(k, EventRecordSize)});
    }
    if (records.empty())
        return;
    if (!IsUsableSerial(*ReadSerial)) {
        ArchiveNote = QCoreApplication::translate("EventArchiveReading", MsgNoSerialArchive);
        return;
    }
    QString error;
    const QString path = Archive.Path();
    const int timeout = Archive.BusyTimeoutMs;
    const uint16_t deviceType = ReadDeviceType;
    const QByteArray serial = *ReadSerial;
    // A plan made on the server's archive says nothing of this computer's: there the reading is
    // placed by what it holds.
    const TReadingPlan plan = PlannedOnServer ? TReadingPlan{LogPlan.Records, std::nullopt, false} : LogPlan;
    RunBesideWindow([&] {
        TEventArchive connection;
        connection.FileName = path;
        connection.BusyTimeoutMs = timeout;
        try {
            connection.Add(deviceType, serial, records, plan);
        } catch (const TUserError& e) {
            error = e.message();
        }
    });
    if (Company && Company->Enabled()) {
        TReadingItem reading{deviceType, serial, records, LogPlan.Anchor, LogPlan.Breaks};
        QString note;
        RunBesideWindow([&] { note = Company->KeepReading(reading); });
        AddStoreNote(note);
    }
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

void TDeviceOperations::ReadProgress(qint64 bytes)
{
    AddProgress(bytes);
}

void TDeviceOperations::AddProgress(qint64 bytes)
{
    ProgressPosition += bytes;
    Host.Progress(ProgressPosition, ProgressMaximum);
}

// --- Changes at the controller ---

void TDeviceOperations::WeighChangeSignals(bool full)
{
    if (!Image.Attached())
        return;
    // Other texts or sounds: a service tool has been at the controller, and nothing it held is sure.
    const std::optional<TControllerImageData::TAreaChecksums> areas = Image.AreaChecksums();
    if (areas && (areas->Text != TextCrc || areas->Sound != SoundCrc))
        Image.ForgetBytes();
    Image.SetAreaChecksums(TextCrc, SoundCrc);

    // A controller that does not tell its log position only goes without the signal.
    std::optional<uint16_t> position;
    try {
        position = AskLogPosition();
    } catch (const TUserError&) {
        ThrowIfCancelled();
    }
    if (!position || *position >= EventLogCapacity)
        return;
    const std::optional<uint16_t> seen = Image.SeenLogPosition();
    const int count = seen ? (*position - *seen + EventLogCapacity) % EventLogCapacity : 0;
    if (!full && count > 0 && count <= ChangeSignalRecordLimit) {
        // The pieces the events may have changed are read (or written), not skipped on a checksum.
        const TLogRanges ranges = LogRanges(*position, count);
        QByteArray records(qsizetype(count) * EventRecordSize, '\0');
        ReadSure(ranges.Older.Address, ranges.Older.Bytes, records, 0, false);
        if (ranges.Newer.Bytes > 0)
            ReadSure(ranges.Newer.Address, ranges.Newer.Bytes, records, ranges.Older.Bytes, false);
        for (const int block : BlocksChangedByEvents(records))
            if (block == AccessUserRecordsBlock)
                Image.Forget(AccessUserAreaStart, AccessUserAreaSize);
            else
                Image.Forget(BlockAddress[block], BlockSize[block]);
    }
    Image.SetSeenLogPosition(*position);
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
    TakeServerImage();
    ReadDeviceType = id->DeviceType;
    ReadSerial = serial->Serial;
    Panel.edDeviceSerial = PanelText(serial->Serial);
    const QString date = PanelText(serial->IssueDate);
    Panel.edDeviceIssueDate =
        FormatText(QStringLiteral("%s%s.%s%s.%s%s"), {date.mid(0, 1), date.mid(1, 1), date.mid(2, 1),
                                                      date.mid(3, 1), date.mid(4, 1), date.mid(5, 1)});
    Host.PanelChanged(Panel);

    TextCrc = ReadRangeCrc(TextAreaAddress, TextCrcLength);
    Panel.edTextCRC = FormatText(QStringLiteral("%.4X"), {int64_t(TextCrc)});
    Host.PanelChanged(Panel);
    SoundCrc = ReadRangeCrc(SoundAreaAddress, SoundCrcLength);
    Panel.edSoundCRC = FormatText(QStringLiteral("%.4X"), {int64_t(SoundCrc)});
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
    const TBlockSet toWrite = OperationBlocks;
    const qint64 uploadMaximum = ProgressMaximum;
    struct TRestore
    {
        TDeviceOperations& Ops;
        const TBlockSet& Blocks;
        ~TRestore() { Ops.OperationBlocks = Blocks; }
    } restore{*this, toWrite};

    SizeBlocks(OperationBlocks, TOperationKind::Download, TOperationInput());
    ProgressPosition = 0;
    ProgressMaximum = 0;
    for (int i = 1; i <= BlockCount; ++i)
        ProgressMaximum += OperationBlocks[i].size();
    Host.Progress(ProgressPosition, ProgressMaximum);
    try {
        Download(true, true);
        keep(OperationBlocks, Panel);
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
    const qsizetype records = OperationBlocks[AccessUserRecordsBlock].size();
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
    const QByteArray& wanted = OperationBlocks[block];
    if (wanted.isEmpty())
        return;
    QByteArray held(wanted.size(), '\0');
    int got = 0;
    // An earlier read's answer would show a value the controller does not hold: read once more, and
    // that reading stands.
    AskPast(
        {AnsReadMemory},
        [&](const std::function<bool()>& inDoubt) {
            got = ReadRaw(BlockAddress[block], int(wanted.size()), held);
            return !inDoubt();
        },
        [] {}, 2);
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
    const QByteArray& data = OperationBlocks[block];
    const uint32_t start = BlockAddress[block];
    uint32_t a = start;
    qsizetype remaining = data.size();
    while (remaining > 0) {
        const int piece = int(qMin(qsizetype(FlashSectorSize - a % FlashSectorSize), remaining));
        const QByteArrayView bytes(data.constData() + (a - start), piece);
        if (!skipHeld || !ControllerHolds(a, bytes))
            WriteSectorPart(a, bytes);
        a += uint32_t(piece);
        remaining -= piece;
        AddProgress(piece);
    }
}

// The records, then blank to the end of the area, one sector at a time: a sector the controller
// holds already is left alone. The blank after the records is asked of the controller's checksum
// where the image does not know it (the tail of a sector that a download or a full upload left
// partly known, a sector beyond the records); no records of the project depend on it.
void TDeviceOperations::WriteAccessUserArea()
{
    const qsizetype records = OperationBlocks[AccessUserRecordsBlock].size();
    QByteArray area = OperationBlocks[AccessUserRecordsBlock];
    area.resize(AccessUserAreaSize, BlankByte);
    for (qsizetype done = 0; done < AccessUserAreaSize; done += FlashSectorSize) {
        const uint32_t a = AccessUserAreaStart + uint32_t(done);
        const qsizetype inRecords = qBound(qsizetype(0), records - done, qsizetype(FlashSectorSize));
        const QByteArrayView sector(area.constData() + done, FlashSectorSize);
        const QByteArrayView blank = sector.sliced(inRecords);
        const std::optional<QByteArray> knownBlank = Image.Known(a + uint32_t(inRecords), blank.size());
        const bool held = (inRecords == 0 || Image.Holds(a, sector.first(inRecords))) &&
                          (!knownBlank || *knownBlank == blank) && ControllerAgrees(a, sector);
        if (!held)
            WriteSectorPart(a, sector);
        AddProgress(inRecords);
    }
}

// What an upload of projectRecords bytes of records would erase beyond the records either side
// has: as the upload asks, by the controller's checksum of the blank bytes, a sector at a time.
void TDeviceOperations::FindAccessUserLeftovers(qsizetype projectRecords)
{
    static const QByteArray BlankSector(int(FlashSectorSize), BlankByte);
    qsizetype from = qMax(projectRecords, OperationBlocks[AccessUserRecordsBlock].size());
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
        if (shortReadFails && got < OperationBlocks[i].size()) {
            // What was not read is not known: compared, it would pass for whatever the block held.
            OperationResult = ResIncomplete;
            throw TUserError(ReadErrorText(BlockAddress[i] + uint32_t(got), ResIncomplete));
        }
        if (i == AccessUserCountBlock) {
            StoredAccessUserCount = int(Le16(OperationBlocks[i]));
            const int count = AccessUserRecordsToRead(StoredAccessUserCount);
            QByteArray& records = OperationBlocks[AccessUserRecordsBlock];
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
    AskPast(
        {AnsReadLogBounds},
        [&](const std::function<bool()>& inDoubt) {
            if (!Exchange(CmdReadLogBounds, QByteArray(), &answer, LogBoundsAnswerSize))
                throw TUserError(FormatText(Tr(MsgLogBoundsError), {ResultText(OperationResult)}));
            return !inDoubt();
        },
        [&] {
            OperationResult = ResNoAnswer;
            throw TUserError(FormatText(Tr(MsgLogBoundsError), {ResultText(ResNoAnswer)}));
        });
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

    // Whether the log goes on from what the archive holds of this controller tells which records
    // are new, and where the archive puts them.
    QString markError;
    const std::optional<TLogMark> mark = ArchivedMark(markError);
    const qint64 progress = ProgressPosition;
    try {
        LogPlan =
            PlanReading(mark, position, records, onlyNew, [this](int slot) { return ReadLogSlot(slot); });
    } catch (const TUserError&) {
        // Which records are new cannot be told without the check; the newest ones asked for can
        // still be read, and the archive places them by what it holds.
        if (onlyNew || CancelRequested)
            throw;
        LogPlan = TReadingPlan{records, std::nullopt, false};
    }
    // The check is no part of the records read.
    ProgressPosition = progress;
    if (LogPlan.Breaks) {
        Host.Message(onlyNew ? Tr(MsgLogDiscontinued) + QStringLiteral("\r\n") +
                                   FormatText(Tr(MsgAllRecordsNew), {int64_t(LogPlan.Records)})
                             : Tr(MsgLogDiscontinued));
        ThrowIfCancelled();
    } else if (onlyNew && !markError.isEmpty()) {
        Host.Message(FormatText(Tr(MsgNewUnknown), {int64_t(records), markError}));
        ThrowIfCancelled();
    }
    if (onlyNew) {
        records = LogPlan.Records;
        ProgressMaximum = qint64(records) * EventRecordSize;
        Host.Progress(ProgressPosition, ProgressMaximum);
        if (records == 0) {
            OperationBlocks[1].clear();
            OperationBlocks[2].clear();
            return;
        }
    }

    const TLogRanges ranges = LogRanges(position, records);
    OperationBlocks[1].resize(ranges.Older.Bytes, '\0');
    BlockStarts[1] = ranges.Older.Address;
    OperationBlocks[2].resize(ranges.Newer.Bytes, '\0');
    BlockStarts[2] = ranges.Newer.Address;
    for (int i = 1; i <= 2; ++i) {
        const qsizetype size = OperationBlocks[i].size();
        const int got = ReadBlock(i, BlockStarts[i], true, true);
        // Bytes left from an earlier reading are no records of this one.
        if (got < size)
            OperationBlocks[i].truncate(got - got % EventRecordSize);
    }
    // Slots the controller never wrote (a log that has not gone round since it was cleared) read
    // blank: they are no events.
    for (int i = 1; i <= 2; ++i) {
        qsizetype blank = 0;
        while (blank + EventRecordSize <= OperationBlocks[i].size() &&
               QByteArrayView(OperationBlocks[i]).sliced(blank, EventRecordSize).count(BlankByte) ==
                   EventRecordSize)
            blank += EventRecordSize;
        OperationBlocks[i].remove(0, blank);
        BlockStarts[i] += uint32_t(blank);
    }
}

// One record of the ring, checked against the controller's checksum; a new event written there
// meanwhile is read again.
QByteArray TDeviceOperations::ReadLogSlot(int slot)
{
    const uint32_t address = EventSlotAddress(slot % EventLogCapacity);
    QByteArray records(EventRecordSize, '\0');
    if (ReadVerified(address, int(records.size()), records, 0, true) < records.size()) {
        OperationResult = ResIncomplete;
        throw TUserError(ReadErrorText(address, ResIncomplete));
    }
    return records;
}

// Reads a block in 64-byte requests, each 4096-byte piece checked against the controller's
// checksum. A short answer ends it, with a message when told; the unread bytes keep their earlier
// content. fromImage: a piece the image knows is only read when the controller's checksum says
// it holds something else; that checksum then verifies the read. Returns the bytes read.
int TDeviceOperations::ReadBlock(int block, uint32_t address, bool reportShort, bool logRing, bool fromImage)
{
    QByteArray& data = OperationBlocks[block];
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
            throw TUserError(CrcMismatchText(d.Length, d.Address, d.Device, d.Local));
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
