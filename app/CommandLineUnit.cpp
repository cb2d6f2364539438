#include "app/CommandLineUnit.h"

#include "app/BackupCheckBoxUnit.h"
#include "app/FullUploadUnit.h"
#include "app/StartupUnit.h"
#include "common/IniFile.h"
#include "common/TextFormat.h"
#include "common/UserError.h"
#include "common/Utils.h"
#include "editors/AccessUsersEditorUnit.h"
#include "editors/AccessUsersExportUnit.h"
#include "editors/EnrollCardUnit.h"
#include "editors/TimeSettingsUnit.h"
#include "eventlog/EventLogExportUnit.h"
#include "eventlog/EventLogFrameUnit.h"
#include "link/DeviceCommands.h"
#include "link/MemoryMap.h"
#include "link/NetworkPortUnit.h"
#include "link/Nolt.h"
#include "office/SpreadsheetUnit.h"
#include "session/ArchivedControllerUnit.h"
#include "session/SessionUnit.h"
#include "store/ServerBackupsUnit.h"
#include "store/StoreDatabaseUnit.h"
#include "store/StoreSchemaUnit.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

namespace {

const char* const NewEventsArgument = "new"; // read-log: only what came since the last reading

QString Tr(const char* text)
{
    return QCoreApplication::translate("CommandLine", text);
}

// --- The terminal ---

// Why standard output lost what was written to it; empty while all went well.
QString OutputError;

// Writes UTF-8 and flushes at once, so progress shows while an operation runs. Only standard
// output's failures are remembered, and only the first reason, since later ones tend to be its
// consequences.
void Print(FILE* stream, const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    // Cleared so that an old error is not taken for this one; where the library sets none, EIO
    // stands in.
    errno = 0;
    const bool written =
        std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream) == size_t(bytes.size());
    if ((!written || std::fflush(stream) != 0) && stream == stdout && OutputError.isEmpty())
        OutputError = QString::fromLocal8Bit(std::strerror(errno ? errno : EIO));
}

// The results go to standard output: a script must learn when they did not arrive (a full disk, a
// closed pipe), so the final flush is checked too and a loss fails the command.
int CheckOutput(int status)
{
    errno = 0;
    // ferror() also catches a write that failed earlier, even if this flush has nothing left to
    // do.
    if ((std::fflush(stdout) != 0 || std::ferror(stdout)) && OutputError.isEmpty())
        OutputError = QString::fromLocal8Bit(std::strerror(errno ? errno : EIO));
    if (OutputError.isEmpty())
        return status;
    Print(stderr, FormatText(Tr("Не удалось записать результат в стандартный вывод: %s"), {OutputError}) +
                      QLatin1Char('\n'));
    // Lost output turns only a success into a failure. A status that already says more, such as an
    // unconfirmed question, is kept.
    return status == ExitOk ? ExitFailed : status;
}

// Questions, messages and progress on the terminal.
class TConsoleHost : public IOperationHost
{
public:
    explicit TConsoleHost(bool yes) : Yes(yes) {}
    bool Confirm(const QString& text) override
    {
        Print(stderr, text + QLatin1Char('\n'));
        if (!Yes) {
            Declined = true;
            Print(stderr, QStringLiteral("(not confirmed: give --yes to answer OK)\n"));
        }
        return Yes;
    }
    void Message(const QString& text) override { Print(stderr, text + QLatin1Char('\n')); }
    void Progress(qint64 position, qint64 maximum) override
    {
        const int percent = maximum > 0 ? int(position * 100 / maximum) : 0;
        if (percent != LastPercent && percent % 10 == 0)
            Print(stderr, QStringLiteral("%1%\n").arg(percent));
        LastPercent = percent;
    }
    // identify prints the panel it ends with; the other commands print none.
    void PanelChanged(const TDevicePanel&) override {}

    bool Declined = false;

private:
    bool Yes;
    // -1 is no percentage, so a first report of 0% is printed.
    int LastPercent = -1;
};

// --- The commands ---

// One command's run: the session over editors that nobody sees.
struct TRun
{
    const TCommandLine& Line;
    TSession& Session;
    TConsoleHost& Host;
    const IniFile* Settings = nullptr;

    // The window's "Полная запись" and "Резервная копия" hold for scripts too; --full and --no-backup
    // add to them for this run.
    bool Full() const
    {
        return Line.Full || (Settings && TFullUploadCheckBox::Setting(*Settings, QStringLiteral("General")));
    }
    bool Backup() const
    {
        return !Line.NoBackup && (!Settings || TBackupCheckBox::Setting(*Settings, QStringLiteral("General")));
    }
};

void PrintPanel(const TDevicePanel& p)
{
    // Captions are looked up in the main window's translation context, so its translations serve
    // here and a caption has to match the window's text exactly.
    auto line = [](const char* caption, const QString& value) {
        Print(stdout, QCoreApplication::translate("TfrmMain", caption) + QStringLiteral(": ") + value +
                          QLatin1Char('\n'));
    };
    line("Тип устройства", p.edDeviceType);
    line("Версия", p.edDeviceVersion);
    line("Тип клавиатуры", p.edKeyboardType);
    line("Серийный номер", p.edDeviceSerial);
    line("Дата выпуска", p.edDeviceIssueDate);
    line("CRC текстов", p.edTextCRC);
    line("CRC звука", p.edSoundCRC);
    line("Группа 1",
         p.edTimeGroup1 + QStringLiteral(", ") + p.edStateGroup1 + QStringLiteral(", ") + p.edSourceGroup1);
    line("Группа 2",
         p.edTimeGroup2 + QStringLiteral(", ") + p.edStateGroup2 + QStringLiteral(", ") + p.edSourceGroup2);
}

// How a device job ended: a question not confirmed, the operation's result code, done.
int JobStatus(TRun& run)
{
    if (run.Host.Declined)
        return ExitNotConfirmed;
    const int32_t result = run.Session.Operations().OperationResult;
    if (result != ResSuccess) {
        Print(stderr, ResultText(result) + QLatin1Char('\n'));
        return ExitFailed;
    }
    return ExitOk;
}

std::optional<QByteArray> WaitForCard(TSession& session)
{
    Print(stderr,
          QCoreApplication::translate("TfrmEnrollCard", "Поднесите карту или брелок к считывателю...") +
              QLatin1Char('\n'));
    for (;;) {
        const TCardRead read = session.ReadCard();
        if (read.Code)
            return read.Code;
        if (read.ResultCode != ResSuccess)
            Print(stderr, ResultText(read.ResultCode) + QLatin1Char('\n'));
        // The reader is asked again after the dialog's pause; the event loop sleeps meanwhile.
        QEventLoop pause;
        QTimer::singleShot(EnrollPollMs, &pause, &QEventLoop::quit);
        pause.exec();
    }
}

// .xlsx or .csv as the name says; the sheet is there unless a cancel stopped it.
int WriteSheetFile(const QString& file, const std::optional<TSheet>& sheet)
{
    if (!sheet)
        return ExitFailed;
    // "OUT.CSV" counts as csv too. Any other ending becomes a workbook; CheckSheetName() has
    // already refused endings that are neither.
    const bool csv = QFileInfo(file).suffix().compare(QLatin1String("csv"), Qt::CaseInsensitive) == 0;
    if (csv)
        WriteCsv(file, *sheet);
    else
        WriteXlsx(file, *sheet);
    // The path is printed after the file was written, so a script that gets a path knows the write
    // call has returned.
    Print(stdout, QFileInfo(file).absoluteFilePath() + QLatin1Char('\n'));
    return ExitOk;
}

int RunUpload(TRun& run)
{
    TUploadOptions options;
    options.Full = run.Full();
    options.Backup = run.Backup();
    run.Session.Upload(options);
    return JobStatus(run);
}

int RunDownload(TRun& run)
{
    TDownloadOptions options;
    options.Full = run.Full();
    run.Session.Download(options);
    const int status = JobStatus(run);
    if (status != ExitOk)
        return status;
    // A backup with blank pieces would be taken for the controller's configuration. In the window
    // the user reads the short read's box and decides; a script cannot. Other boxes (an image that
    // could not be kept) are warnings.
    if (run.Session.Operations().CameShort) {
        Print(stderr, Tr("Контроллер вернул не все данные; проект не сохранён.") + QLatin1Char('\n'));
        return ExitFailed;
    }
    const QString file = QFileInfo(run.Line.Arguments[0]).absoluteFilePath();
    run.Session.SaveProject(file);
    Print(stdout, file + QLatin1Char('\n'));
    return ExitOk;
}

// The events' texts made from their records with the project's names, newest first: tab-separated
// lines, or the sheet file when one is named.
int PrintEvents(TRun& run, const std::vector<QByteArray>& records, const QString& file,
                const QString& find = QString())
{
    const auto& describe = run.Session.Editors().EventLog->Describe;
    QList<QStringList> events;
    events.reserve(qsizetype(records.size()));
    for (const QByteArray& record : records) {
        const QStringList texts = describe(record);
        if (find.isEmpty() || std::any_of(texts.cbegin(), texts.cend(), [&](const QString& t) {
                return t.contains(find, Qt::CaseInsensitive);
            }))
            events << texts;
    }
    if (!file.isEmpty())
        return WriteSheetFile(file, BuildEventSheet(events));
    QString text;
    for (const QStringList& texts : events)
        text += texts.join(QLatin1Char('\t')) + QLatin1Char('\n');
    Print(stdout, text);
    return ExitOk;
}

int RunReadLog(TRun& run)
{
    TEventLogFrame* log = run.Session.Editors().EventLog;
    TLogReadOptions options;
    // "new": the records since this controller's log was last read here, the project's count at first.
    options.OnlyNew = run.Line.Arguments[0] == QLatin1String(NewEventsArgument);
    options.Records = options.OnlyNew ? log->EventCount() : run.Line.Arguments[0].toInt();
    log->PrepareRead(false);
    run.Session.ReadEventLog(options);
    int status = JobStatus(run);
    if (const QString& note = run.Session.Operations().ArchiveNote; !note.isEmpty())
        Print(stderr, note + QLatin1Char('\n'));
    if (status != ExitOk)
        return status;
    // What was read is given all the same; the status says that it is not all.
    const bool incomplete = run.Session.Operations().CameShort;
    status = PrintEvents(run, log->ShownRecords(), run.Line.Arguments.value(1));
    if (incomplete) {
        Print(stderr, Tr("Контроллер вернул не все записи журнала.") + QLatin1Char('\n'));
        return ExitFailed;
    }
    return status;
}

// The archived events of one controller, newest first, as read-log prints them.
int RunEvents(TRun& run)
{
    const TCommandLine& line = run.Line;
    TEventArchive local;
    local.FileName = run.Session.Operations().Archive.Path();
    TEventArchive server;
    // The company's archive, with what this computer kept for it; this computer's while the server
    // cannot be reached, which is said.
    TCompanyStore& company = run.Session.Company;
    bool onServer = false;
    if (company.Enabled()) {
        const TCompanyStore::TPushOutcome pushed = company.Push();
        if (!pushed.Note.isEmpty())
            Print(stderr, pushed.Note + QLatin1Char('\n'));
        server.Server = company.Url;
        onServer = pushed.Reached;
    }
    TEventArchive& archive = onServer ? server : local;
    const TArchivedController controller =
        ChooseArchivedController(archive.Controllers(), line.Serial.toLatin1(), line.Type, archive.Where());
    const std::optional<std::vector<TArchivedEvent>> events =
        archive.Query(controller.DeviceType, controller.Serial, line.From, line.To);
    if (!events)
        throw TUserError(
            FormatText(QCoreApplication::translate(
                           "EventsCommand", "В архиве нет событий контроллера с серийным номером %s (%s)."),
                       {line.Serial, archive.Where()}));
    std::vector<QByteArray> records;
    records.reserve(events->size());
    for (auto e = events->crbegin(); e != events->crend(); ++e)
        records.push_back(e->Bytes);
    return PrintEvents(run, records, line.Arguments.value(0), line.Find);
}

int RunExportUsers(TRun& run)
{
    return WriteSheetFile(run.Line.Arguments[1],
                          BuildUsersSheet(run.Session.Editors().AccessUsers->Records()));
}

// The project is loaded already; it is saved only when the whole file was taken.
int RunImportUsers(TRun& run)
{
    if (!run.Session.ImportUsers(run.Line.Arguments[1], run.Line.Append))
        return run.Host.Declined ? ExitNotConfirmed : ExitFailed;
    run.Session.SaveProject(run.Session.ProjectName());
    Print(stdout, QFileInfo(run.Line.Arguments[0]).absoluteFilePath() + QLatin1Char('\n'));
    return ExitOk;
}

// One line per difference: section, key, the project's value, the controller's; 0 when there is none.
int RunCompare(TRun& run)
{
    run.Session.Compare();
    const int status = JobStatus(run);
    if (status != ExitOk)
        return status;
    const QList<TDifference>& differences = run.Session.Differences();
    QString lines;
    for (const TDifference& d : differences)
        lines += QStringList{d.Section, d.Key, d.ProjectValue, d.ControllerValue}.join(QLatin1Char('\t')) +
                 QLatin1Char('\n');
    Print(stdout, lines);
    return differences.isEmpty() ? ExitOk : ExitDifferent;
}

// One line per backup, newest first: UTC time, device type, serial, file; from the company's server
// the file is the row's number, and who made it and on which computer follow.
int RunBackups(TRun& run)
{
    QString lines;
    const std::optional<QString> serial =
        run.Line.Serial.isEmpty() ? std::nullopt : std::optional<QString>(run.Line.Serial);
    TCompanyStore& company = run.Session.Company;
    if (company.Enabled()) {
        // What this computer kept for the server goes there first, so that the list holds it.
        const TCompanyStore::TPushOutcome pushed = company.Push();
        if (!pushed.Reached)
            throw TUserError(pushed.Error);
        TStoreDatabase server(*company.Url);
        server.Schema = &TStoreSchema::Server();
        for (const TServerBackup& b : TServerBackups(server).List(serial))
            lines += QStringList{b.Time.toUTC().toString(Qt::ISODate), b.DeviceType, b.Serial,
                                 QStringLiteral("#%1").arg(b.Id), b.MadeBy, b.Host}
                         .join(QLatin1Char('\t')) +
                     QLatin1Char('\n');
        Print(stdout, lines);
        return ExitOk;
    }
    QStringList skipped;
    for (const TBackupEntry& b : run.Session.Backups.List(serial, &skipped))
        lines += QStringList{b.Time.toUTC().toString(Qt::ISODate), b.DeviceType, b.Serial,
                             QDir::toNativeSeparators(b.Path)}
                     .join(QLatin1Char('\t')) +
                 QLatin1Char('\n');
    for (const QString& s : skipped)
        Print(stderr, s + QLatin1Char('\n'));
    Print(stdout, lines);
    return ExitOk;
}

// The server, whether it answers and as whom, its schema, and what waits here to be sent.
int RunStoreStatus(TRun& run)
{
    TCompanyStore& company = run.Session.Company;
    const auto line = [](const QString& caption, const QString& value) {
        Print(stdout, caption + QStringLiteral(": ") + value + QLatin1Char('\n'));
    };
    const auto tr = [](const char* text) { return QCoreApplication::translate("StoreCommand", text); };
    if (!company.Enabled()) {
        line(tr("Сервер"), tr("не задан (только папки этого компьютера)"));
        return ExitOk;
    }
    const TCompanyStore::TStatus status = company.Status();
    line(tr("Сервер"), company.Url->Text());
    if (status.Reached) {
        line(tr("Пользователь"), status.User);
        line(tr("Версия схемы"), QStringLiteral("%1 (%2)").arg(status.SchemaVersion).arg(TStoreSchema::Server().Version()));
    }
    const TOutboxCounts& w = status.Waiting;
    line(tr("Ждут отправки"),
         FormatText(tr("чтения журнала — %d, резервные копии — %d, образы — %d"),
                    {int64_t(w.Readings), int64_t(w.Backups), int64_t(w.Images)}));
    if (!status.Error.isEmpty()) {
        Print(stderr, status.Error + QLatin1Char('\n'));
        return ExitFailed;
    }
    return ExitOk;
}

// What waits here goes to the server, then this computer's backups and images are copied there.
int RunStorePush(TRun& run)
{
    TCompanyStore& company = run.Session.Company;
    if (!company.Enabled())
        throw TUserError(QCoreApplication::translate(
            "StoreCommand", "Сервер хранилища не задан: укажите --store postgresql://пользователь@сервер/база "
                            "или [Store] Url в файле настроек."));
    const TCompanyStore::TPushOutcome pushed = company.Push();
    if (!pushed.Reached)
        throw TUserError(pushed.Error);
    const TCompanyStore::TCopied copied =
        company.CopyLocal(run.Session.Backups, QFileInfo(run.Session.Operations().Image.FileName()).absolutePath(),
                          run.Session.Operations().Archive.Path());
    Print(stdout, FormatText(QCoreApplication::translate("StoreCommand",
                                                         "Отправлено: ждавшее отправки — %d, события архива — %d, "
                                                         "резервные копии — %d, образы — %d"),
                             {int64_t(pushed.Pushed), int64_t(copied.Events), int64_t(copied.Backups),
                              int64_t(copied.Images)}) +
                      QLatin1Char('\n'));
    return ExitOk;
}

int RunIdentify(TRun& run)
{
    PrintPanel(run.Session.Identify());
    return ExitOk;
}

int RunReadCard(TRun& run)
{
    const std::optional<QByteArray> card = WaitForCard(run.Session);
    Print(stdout, CardToHex(*card) + QLatin1Char('\n'));
    return ExitOk;
}

// Returns the reason for a refusal, or an empty string when the count is good. ParseCommandLine()
// has checked the number of arguments before, so arguments[0] exists.
QString CheckLogCount(const QStringList& arguments)
{
    if (arguments[0] == QLatin1String(NewEventsArgument))
        return QString();
    bool numeric = false;
    const int records = arguments[0].toInt(&numeric);
    // toInt() alone would also take a form such as "+5"; IsDigits() leaves only plain digits. 0
    // and anything above EventLogCapacity are refused, the capacity itself is allowed.
    if (numeric && IsDigits(arguments[0]) && records >= 1 && records <= EventLogCapacity)
        return QString();
    return QStringLiteral("read-log takes 1..%1 records or \"%2\"")
        .arg(EventLogCapacity)
        .arg(NewEventsArgument);
}

// The results go into an .xlsx or a .csv by the name's ending; any other name would get a workbook
// that its ending belies.
QString CheckSheetName(const QStringList& arguments, qsizetype index)
{
    // An OUT that was not given needs no check: the results then go to standard output.
    if (index >= arguments.size())
        return QString();
    const QString suffix = QFileInfo(arguments[index]).suffix();
    for (const char* kind : {"xlsx", "csv"})
        if (suffix.compare(QLatin1String(kind), Qt::CaseInsensitive) == 0)
            return QString();
    return QStringLiteral("%1: the results go into a file named .xlsx or .csv").arg(arguments[index]);
}

QString CheckReadLog(const QStringList& arguments)
{
    const QString reason = CheckLogCount(arguments);
    // A bad count is reported first; the file name is looked at only when the count is good.
    return reason.isEmpty() ? CheckSheetName(arguments, 1) : reason;
}

// A row ties a command's name and usage text to its checks, its needs and its handler. The Run
// pointer also identifies the command: ParseCommandLine() compares it to decide which options
// belong, so two rows with one handler would share their options.
struct TCommand
{
    const char* Name;
    const char* Synopsis; // its arguments as the usage names them
    int MinArguments;
    int MaxArguments;
    const char* Description; // lines of the usage, "\n" between them
    // The arguments' number, that it loads a project (its first argument) and that it talks to the
    // controller are checked by the table's users.
    bool LoadsProject;
    bool UsesPort;
    QString (*Check)(const QStringList& arguments); // null, or empty when the arguments are good
    int (*Run)(TRun& run);
};

// Every command, in the usage's order.
const TCommand Commands[] = {
    {"upload", "PROJECT.nlt", 1, 1, "load the project and write it into the controller", true, true, nullptr,
     RunUpload},
    {"download", "OUT.nlt", 1, 1, "read the controller and save its configuration as a project", false, true,
     nullptr, RunDownload},
    {"read-log", "N|new [OUT]", 1, 2,
     "read the N newest events (1..16384), newest first: time, event, user,\n"
     "zone and note as tab-separated lines, or into OUT.xlsx or OUT.csv;\n"
     "new: the events written since the archive's newest of this\n"
     "controller (the first time the project's event count), none when\n"
     "none; all the log holds when it does not go on from the archive",
     false, true, CheckReadLog, RunReadLog},
    {"events", "--serial SERIAL [--type TYPE] [OUT]", 0, 1,
     "the archived events of that controller, newest first, as read-log\n"
     "prints them or into OUT.xlsx or OUT.csv; --type chooses between units\n"
     "of two device types with that serial; --from and --to (YYYY-MM-DD)\n"
     "bound their days, --find keeps those with the text in any column",
     false, false, [](const QStringList& a) { return CheckSheetName(a, 0); }, RunEvents},
    {"export-users", "PROJECT.nlt OUT", 2, 2, "the project's access users into OUT.xlsx or OUT.csv", true,
     false, [](const QStringList& a) { return CheckSheetName(a, 1); }, RunExportUsers},
    {"import-users", "PROJECT.nlt FILE [--append]", 2, 2,
     "the access users of FILE (.xlsx, .xls, .ods, or .csv with \";\" or \",\")\n"
     "into the project, replacing its list or after it; a file with a value\n"
     "that cannot be stored changes nothing (the rows are printed, status 1)",
     true, false, nullptr, RunImportUsers},
    {"read-card", "", 0, 0, "wait for a card or keychain at the reader and print its 12 digits", false, true,
     nullptr, RunReadCard},
    {"identify", "", 0, 0, "print the controller's identity and group states", false, true, nullptr,
     RunIdentify},
    {"compare", "PROJECT.nlt", 1, 1,
     "read the controller and print what an upload of the project would\n"
     "change: section, key, project value, controller value, tab-separated",
     true, true, nullptr, RunCompare},
    {"backups", "[--serial SERIAL]", 0, 0,
     "list the backups made before uploads, newest first: UTC time,\n"
     "device type, serial, file, tab-separated; with a store server:\n"
     "UTC time, device type, serial, #row, database user, computer",
     false, false, nullptr, RunBackups},
    {"store-status", "", 0, 0,
     "the store server, whether it answers and as which user, its schema\n"
     "version (and this program's), and what waits here to be sent",
     false, false, nullptr, RunStoreStatus},
    {"store-push", "", 0, 0,
     "send what waits here to the store server, then copy this computer's\n"
     "backups and controller images there (each once, however often)",
     false, false, nullptr, RunStorePush},
};

// Names match exactly, including case. The pointer leads into the constant table and stays valid;
// it is null for an unknown name.
const TCommand* FindCommand(const QString& name)
{
    for (const TCommand& c : Commands)
        if (name == QLatin1String(c.Name))
            return &c;
    return nullptr;
}

// --- The options ---

const QCommandLineOption PortOption(
    QStringLiteral("port"),
    QStringLiteral("serial port, or a serial device server's socket://HOST:PORT or rfc2217://HOST:PORT "
                   "(default: the settings file's)"),
    QStringLiteral("PORT"));
const QCommandLineOption BaudOption(QStringLiteral("baud"),
                                    QStringLiteral("baud rate, one the settings file knows: 110 .. 256000"),
                                    QStringLiteral("RATE"));
const QCommandLineOption
    PasswordOption(QStringLiteral("password"),
                   QStringLiteral("engineer password to sign in with (default: the project's, else empty)"),
                   QStringLiteral("DIGITS"));
const QCommandLineOption ProjectOption(QStringLiteral("project"),
                                       QStringLiteral("project whose password and names are used"),
                                       QStringLiteral("PROJECT.nlt"));
const QCommandLineOption YesOption(QStringLiteral("yes"),
                                   QStringLiteral("answer OK to every question (without it a question stops "
                                                  "the command)"));
const QCommandLineOption
    AppendOption(QStringLiteral("append"),
                 QStringLiteral("import-users: after the project's access users instead of "
                                "in their place"));
const QCommandLineOption FullOption(QStringLiteral("full"),
                                    QStringLiteral("upload: write everything, also what the controller "
                                                   "holds already;\ndownload: read everything, also what "
                                                   "this program saw there"));
const QCommandLineOption NoBackupOption(QStringLiteral("no-backup"),
                                        QStringLiteral("upload: no backup of the controller's configuration "
                                                       "first"));
const QCommandLineOption SerialOption(QStringLiteral("serial"),
                                      QStringLiteral("events, backups: the controller's serial number"),
                                      QStringLiteral("SERIAL"));
const QCommandLineOption
    TypeOption(QStringLiteral("type"),
               QStringLiteral("events: the controller's device type (QXR5148-M95, or its 4 "
                              "hex digits),\nwhen units of two types share the serial"),
               QStringLiteral("TYPE"));
const QCommandLineOption FromOption(QStringLiteral("from"),
                                    QStringLiteral("events: from this day on (inclusive)"),
                                    QStringLiteral("YYYY-MM-DD"));
const QCommandLineOption ToOption(QStringLiteral("to"), QStringLiteral("events: up to this day (inclusive)"),
                                  QStringLiteral("YYYY-MM-DD"));
const QCommandLineOption FindOption(QStringLiteral("find"),
                                    QStringLiteral("events: only those with this text in a column"),
                                    QStringLiteral("TEXT"));
const QCommandLineOption StoreOption(QStringLiteral("store"),
                                     QStringLiteral("the store server, postgresql://USER@HOST:PORT/DATABASE "
                                                    "(password from ~/.pgpass or PGPASSWORD), or local "
                                                    "(default: the settings file's [Store] Url)"),
                                     QStringLiteral("URL"));
const QCommandLineOption HelpOption(QStringList{QStringLiteral("h"), QStringLiteral("help")},
                                    QStringLiteral("this text"));
const QCommandLineOption VersionOption(QStringLiteral("version"), QStringLiteral("the program's version"));

// Every option, in the usage's order.
const QList<QCommandLineOption>& Options()
{
    static const QList<QCommandLineOption> options = {
        PortOption,   BaudOption, PasswordOption, ProjectOption, YesOption,   AppendOption, FullOption,
        NoBackupOption, SerialOption, TypeOption, FromOption, ToOption, FindOption, StoreOption, HelpOption,
        VersionOption};
    return options;
}

// Two columns: the names, and the description from column 25 on.
QString UsageLines(const QString& names, const QString& description)
{
    constexpr int Column = 25;
    QString text = QStringLiteral("  ") + names;
    const QStringList lines = description.split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i) {
        // The first description line shares the row only if at least two blanks fit between.
        // "read-card" with its indent has 11 characters and gets 14 blanks; "events --serial
        // SERIAL [OUT]" has 30, so its description starts on the next row. Further lines start a
        // new row anyway.
        if (i > 0 || text.size() >= Column - 1)
            text += QLatin1Char('\n') + QString(Column, QLatin1Char(' '));
        else
            text += QString(Column - text.size(), QLatin1Char(' '));
        text += lines[i];
    }
    return text + QLatin1Char('\n');
}

// Prints the reason and the usage and returns a line that makes the program end with ExitUsage, so
// a check can end the parsing with a single return.
TCommandLine UsageError(const QString& reason)
{
    Print(stderr, QStringLiteral("qxr5148-config: %1\n\n").arg(reason) + CommandLineUsage());
    TCommandLine line;
    line.Mode = TCommandLine::TMode::Exit;
    line.ExitStatus = ExitUsage;
    return line;
}

// The settings file as it is, read once and never written: what the command line is given is for
// this run only. Said when it could not be read; the defaults stand in.
std::optional<IniFile> ReadSettings()
{
    if (!QFileInfo::exists(SettingsFileName()))
        return std::nullopt;
    std::optional<IniFile> settings(std::in_place, SettingsFileName());
    if (settings->ReadState() == IniFile::TReadState::Unreadable ||
        settings->ReadState() == IniFile::TReadState::TooLarge)
        Print(stderr, SettingsUnreadText(settings->FileName()) + QLatin1Char('\n'));
    return settings;
}

int RunCommand(const TCommandLine& line)
{
    const TCommand& command = *FindCommand(line.Command);
    const std::optional<IniFile> settings = ReadSettings();
    QWidget holder;
    TEditorFrames editors = CreateHiddenEditorFrames(&holder, true);
    TConsoleHost host(line.Yes);
    TSession session(editors, host, settings ? &*settings : nullptr);
    session.SetLogFolder(SettingsFolder());
    if (line.Store)
        session.Company.SetUrl(*line.Store); // checked with the arguments
    else if (!session.StoreWarning.isEmpty())
        Print(stderr, session.StoreWarning + QLatin1Char('\n'));
    try {
        if (command.UsesPort) {
            // Exactly the port asked for, else the settings file's: never another one in its place.
            const QString port = line.Port.value_or(session.Link().Port->portName());
            if (port.isEmpty())
                throw TUserError(QCoreApplication::translate("TfrmMain", "Не выбран COM-порт"));
            session.SetLine(port, line.BaudCode.value_or(session.Link().BaudCode()));
        }
        const QString project = command.LoadsProject ? line.Arguments[0] : line.Project;
        if (!project.isEmpty()) {
            if (!QFileInfo(project).isFile())
                throw TUserError(QStringLiteral("%1: no such project file").arg(project));
            session.LoadProject(QFileInfo(project).absoluteFilePath());
        }
        if (line.Password)
            session.SetSignInPassword(EncodePin(*line.Password));
        TRun run{line, session, host, settings ? &*settings : nullptr};
        return command.Run(run);
    } catch (const TUserError& e) {
        Print(stderr, e.message() + QLatin1Char('\n'));
        return ExitFailed;
    }
}

} // namespace

QString CommandLineUsage()
{
    QString text = QStringLiteral("Usage: qxr5148-config [OPTIONS] COMMAND [ARGUMENTS]\n"
                                  "Without a command the configurator's window opens.\n"
                                  "\n"
                                  "Commands:\n");
    // Commands and options are printed from the same tables the parser uses, so a new row shows up
    // in the usage by itself.
    for (const TCommand& c : Commands) {
        QString names = QLatin1String(c.Name);
        if (*c.Synopsis)
            names += QLatin1Char(' ') + QLatin1String(c.Synopsis);
        text += UsageLines(names, QLatin1String(c.Description));
    }
    text += QStringLiteral("\nOptions:\n");
    for (const QCommandLineOption& o : Options()) {
        QString names = QStringLiteral("--") + o.names().constLast();
        // A flag has no value name and is listed alone, as "--yes"; an option with a value is
        // listed as "--port PORT".
        if (!o.valueName().isEmpty())
            names += QLatin1Char(' ') + o.valueName();
        text += UsageLines(names, o.description());
    }
    return text + QStringLiteral(
                      "\n"
                      "Progress and questions go to standard error, results to standard output, as UTF-8.\n"
                      "Exit status: 0 done, 1 failed (the message is printed), 2 bad arguments, 3 a question "
                      "was not\nconfirmed, 4 compare found differences.\n");
}

namespace {

// --serial, --type, --from, --to and --find belong to events, which needs --serial; empty when they
// are good.
QString TakeEventsOptions(const QCommandLineParser& parser, const TCommand& command, TCommandLine& line)
{
    const bool events = command.Run == RunEvents;
    for (const QCommandLineOption* o : {&SerialOption, &TypeOption, &FromOption, &ToOption, &FindOption})
        if (parser.isSet(*o) && !events)
            return QStringLiteral("--%1 belongs to events").arg(o->names().constFirst());
    if (!events)
        return QString();
    line.Serial = parser.value(SerialOption);
    if (line.Serial.isEmpty())
        return QStringLiteral("events needs --serial SERIAL");
    for (const auto& [option, date] : {std::pair{&FromOption, &line.From}, std::pair{&ToOption, &line.To}}) {
        if (!parser.isSet(*option))
            continue;
        const QString text = parser.value(*option);
        const QDate day = QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
        if (!day.isValid() || text.size() != 10)
            return QStringLiteral("--%1 takes a date as YYYY-MM-DD, not %2")
                .arg(option->names().constFirst(), text);
        *date = day;
    }
    if (line.From && line.To && *line.From > *line.To)
        return QStringLiteral("--from is after --to");
    line.Find = parser.value(FindOption);
    line.Type = parser.value(TypeOption);
    return QString();
}

} // namespace

TCommandLine ParseCommandLine(const QStringList& arguments)
{
    QCommandLineParser parser;
    parser.addOptions(Options());
    if (!parser.parse(arguments))
        return UsageError(parser.errorText());
    TCommandLine line;
    if (parser.isSet(HelpOption)) {
        Print(stdout, CommandLineUsage());
        line.Mode = TCommandLine::TMode::Exit;
        line.ExitStatus = CheckOutput(ExitOk);
        return line;
    }
    if (parser.isSet(VersionOption)) {
        Print(stdout, QStringLiteral("qxr5148-config %1\n").arg(QStringLiteral(QXR_VERSION)));
        line.Mode = TCommandLine::TMode::Exit;
        line.ExitStatus = CheckOutput(ExitOk);
        return line;
    }
    line.Ports = parser.values(PortOption);
    if (parser.isSet(PortOption))
        line.Port = line.Ports.constLast();
    if (line.Port && line.Port->isEmpty())
        return UsageError(QStringLiteral("--port needs the name of a port"));
    if (parser.isSet(StoreOption)) {
        line.Store = parser.value(StoreOption);
        if (const QString reason = TCompanyStore().SetUrl(*line.Store); !reason.isEmpty())
            return UsageError(reason);
    }
    for (const QString& port : line.Ports)
        if (IsNetworkPortName(port) && !ParseNetworkPort(port))
            return UsageError(NetworkPortSyntaxError(port));
    const QStringList positional = parser.positionalArguments();
    if (positional.isEmpty()) {
        // The window; --project opens that project in it (a project file opened from the desktop).
        line.Project = parser.value(ProjectOption);
        return line;
    }
    const TCommand* command = FindCommand(positional.constFirst());
    if (!command)
        return UsageError(QStringLiteral("unknown command %1").arg(positional.constFirst()));
    line.Mode = TCommandLine::TMode::Command;
    line.Command = positional.constFirst();
    line.Arguments = positional.mid(1);
    if (line.Arguments.size() < command->MinArguments || line.Arguments.size() > command->MaxArguments)
        return UsageError(QStringLiteral("wrong arguments for %1").arg(line.Command));
    if (command->Check)
        if (const QString reason = command->Check(line.Arguments); !reason.isEmpty())
            return UsageError(reason);
    if (parser.isSet(BaudOption)) {
        const int code = BaudCodeFromText(parser.value(BaudOption));
        if (code <= BaudCodeCustom)
            return UsageError(QStringLiteral("unknown baud rate %1").arg(parser.value(BaudOption)));
        line.BaudCode = code;
    }
    if (parser.isSet(PasswordOption)) {
        line.Password = parser.value(PasswordOption);
        if (line.Password->size() > 6 || !IsDigits(*line.Password))
            return UsageError(QStringLiteral("--password takes up to 6 digits 0-9"));
    }
    line.Project = parser.value(ProjectOption);
    line.Yes = parser.isSet(YesOption);
    line.Append = parser.isSet(AppendOption);
    if (line.Append && command->Run != RunImportUsers)
        return UsageError(QStringLiteral("--append belongs to import-users"));
    line.Full = parser.isSet(FullOption);
    if (line.Full && command->Run != RunUpload && command->Run != RunDownload)
        return UsageError(QStringLiteral("--full belongs to upload and download"));
    line.NoBackup = parser.isSet(NoBackupOption);
    if (line.NoBackup && command->Run != RunUpload)
        return UsageError(QStringLiteral("--no-backup belongs to upload"));
    if (command->Run == RunBackups) {
        for (const QCommandLineOption* o : {&TypeOption, &FromOption, &ToOption, &FindOption})
            if (parser.isSet(*o))
                return UsageError(QStringLiteral("--%1 belongs to events").arg(o->names().constFirst()));
        line.Serial = parser.value(SerialOption);
    } else if (const QString reason = TakeEventsOptions(parser, *command, line); !reason.isEmpty()) {
        return UsageError(reason);
    }
    return line;
}

// Expects a line in command mode from ParseCommandLine(); its return value is the exit status for
// the process.
int RunCommandLine(const TCommandLine& line)
{
#ifdef SIGPIPE
    // A closed pipe is a failed write to be reported, not a silent death.
    std::signal(SIGPIPE, SIG_IGN);
#endif
    // RunCommand() has destroyed its window by the time the output is checked, so anything printed
    // while it closed is covered too.
    return CheckOutput(RunCommand(line));
}
