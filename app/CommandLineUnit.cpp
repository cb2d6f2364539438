#include "app/CommandLineUnit.h"

#include "app/DeviceOperationsUnit.h"
#include "app/MainUnit.h"
#include "common/DeviceCommands.h"
#include "common/MemoryMap.h"
#include "common/Nolt.h"
#include "common/SpreadsheetUnit.h"
#include "common/UserError.h"
#include "common/Utils.h"
#include "editors/AccessUsersEditorUnit.h"
#include "editors/AccessUsersExportUnit.h"
#include "editors/EnrollCardUnit.h"
#include "editors/TimeSettingsUnit.h"
#include "eventlog/EventLogExportUnit.h"
#include "eventlog/EventLogFrameUnit.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <cstdio>
#include <optional>

namespace {

const QStringList Commands = {QStringLiteral("upload"),      QStringLiteral("download"),
                              QStringLiteral("read-log"),    QStringLiteral("read-card"),
                              QStringLiteral("identify"),    QStringLiteral("export-users"),
                              QStringLiteral("import-users")};
const QString AppendOption = QStringLiteral("--append");

void Print(FILE* stream, const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fflush(stream);
}

struct TOptions
{
    QString Port;
    QString Baud;
    std::optional<QString> Password;
    QString Project;
    bool Yes = false;
    bool Help = false;
    QStringList Command; // the command and its arguments
};

// nullopt with a reason when the arguments do not parse.
std::optional<TOptions> Parse(const QStringList& arguments, QString& error)
{
    TOptions o;
    for (int i = 1; i < arguments.size(); ++i) {
        const QString& a = arguments[i];
        auto value = [&](QString& into) {
            if (i + 1 >= arguments.size()) {
                error = QStringLiteral("%1 needs a value").arg(a);
                return false;
            }
            into = arguments[++i];
            return true;
        };
        if (!o.Command.isEmpty()) {
            o.Command << a;
        } else if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            o.Help = true;
        } else if (a == QLatin1String("--yes")) {
            o.Yes = true;
        } else if (a == QLatin1String("--port")) {
            if (!value(o.Port))
                return std::nullopt;
        } else if (a == QLatin1String("--baud")) {
            if (!value(o.Baud))
                return std::nullopt;
        } else if (a == QLatin1String("--password")) {
            QString p;
            if (!value(p))
                return std::nullopt;
            o.Password = p;
        } else if (a == QLatin1String("--project")) {
            if (!value(o.Project))
                return std::nullopt;
        } else if (Commands.contains(a)) {
            o.Command << a;
        } else {
            error = QStringLiteral("unknown argument %1").arg(a);
            return std::nullopt;
        }
    }
    if (o.Help)
        return o;
    if (o.Command.isEmpty()) {
        error = QStringLiteral("no command given");
        return std::nullopt;
    }
    const QString& c = o.Command.constFirst();
    const qsizetype n = o.Command.size() - 1;
    const bool ok =
        (c == QLatin1String("upload") && n == 1) || (c == QLatin1String("download") && n == 1) ||
        (c == QLatin1String("read-log") && (n == 1 || n == 2)) ||
        (c == QLatin1String("read-card") && n == 0) || (c == QLatin1String("identify") && n == 0) ||
        (c == QLatin1String("export-users") && n == 2) ||
        (c == QLatin1String("import-users") && (n == 2 || (n == 3 && o.Command.count(AppendOption) == 1)));
    if (!ok) {
        error = QStringLiteral("wrong arguments for %1").arg(c);
        return std::nullopt;
    }
    if (o.Password && (o.Password->size() > 6 || !std::all_of(o.Password->cbegin(), o.Password->cend(),
                                                              [](QChar ch) { return ch.isDigit(); }))) {
        error = QStringLiteral("--password takes up to 6 digits");
        return std::nullopt;
    }
    return o;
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
    void PanelChanged(const TDevicePanel& panel) override { Panel = panel; }

    bool Declined = false;
    TDevicePanel Panel;

private:
    bool Yes;
    int LastPercent = -1;
};

void PrintPanel(const TDevicePanel& p)
{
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

// Runs one button's operation; the status the window would show tells how it ended.
int RunOperation(TfrmMain& w, QPushButton* button, const TConsoleHost& host)
{
    w.btnUploadClick(button);
    if (host.Declined)
        return ExitNotConfirmed;
    const int32_t result = w.Operations().OperationResult;
    if (result != ResSuccess) {
        Print(stderr, ResultText(result) + QLatin1Char('\n'));
        return ExitFailed;
    }
    return ExitOk;
}

std::optional<QByteArray> WaitForCard(TfrmMain& w)
{
    Print(stderr,
          QCoreApplication::translate("TfrmEnrollCard", "Поднесите карту или брелок к считывателю...") +
              QLatin1Char('\n'));
    for (;;) {
        const TCardRead read = ReadCardCode(*w.Nolt(), [&] { w.Operations().OpenPort(); });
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
    const bool csv = QFileInfo(file).suffix().compare(QLatin1String("csv"), Qt::CaseInsensitive) == 0;
    if (csv)
        WriteCsv(file, *sheet);
    else
        WriteXlsx(file, *sheet);
    Print(stdout, QFileInfo(file).absoluteFilePath() + QLatin1Char('\n'));
    return ExitOk;
}

// import-users PROJECT.nlt FILE [--append]: the project is loaded already; it is saved only when the
// whole file was taken.
int RunImportUsers(TfrmMain& w, const QStringList& arguments)
{
    QStringList files = arguments.mid(1);
    const bool append = files.removeAll(AppendOption) > 0;
    if (!w.ImportUsersFile(files[1], append))
        return ExitFailed;
    w.SaveProject(w.btnSaveProject);
    Print(stdout, QFileInfo(files[0]).absoluteFilePath() + QLatin1Char('\n'));
    return ExitOk;
}

} // namespace

QString CommandLineUsage()
{
    return QStringLiteral(
        "Usage: qxr5148-config [OPTIONS] COMMAND [ARGUMENTS]\n"
        "Without a command the configurator's window opens.\n"
        "\n"
        "Commands:\n"
        "  upload PROJECT.nlt     load the project and write it into the controller\n"
        "  download OUT.nlt       read the controller and save its configuration as a project\n"
        "  read-log N [OUT]       read the N newest events (1..16384), newest first: time, event, user,\n"
        "                         zone and note as tab-separated lines, or into OUT.xlsx or OUT.csv\n"
        "  export-users PROJECT.nlt OUT\n"
        "                         the project's access users into OUT.xlsx or OUT.csv\n"
        "  import-users PROJECT.nlt FILE [--append]\n"
        "                         the access users of FILE (.xlsx, or .csv with \";\" or \",\") into the\n"
        "                         project, replacing its list or after it; a file with a value that\n"
        "                         cannot be stored changes nothing (the rows are printed, status 1)\n"
        "  read-card              wait for a card or keychain at the reader and print its 12 digits\n"
        "  identify               print the controller's identity and group states\n"
        "\n"
        "Options:\n"
        "  --port PATH            serial port (default: the settings file's)\n"
        "  --baud RATE            baud rate, one of 1200 2400 4800 9600 14400 19200 38400 56000 57600 "
        "115200\n"
        "  --password DIGITS      engineer password to sign in with (default: the project's, else empty)\n"
        "  --project PROJECT.nlt  project whose password and names are used\n"
        "  --yes                  answer OK to every question (without it a question stops the command)\n"
        "  --help                 this text\n"
        "\n"
        "Progress and questions go to standard error, results to standard output, as UTF-8.\n"
        "Exit status: 0 done, 1 failed (the message is printed), 2 bad arguments, 3 a question was not\n"
        "confirmed.\n");
}

bool IsCommandLine(const QStringList& arguments)
{
    for (int i = 1; i < arguments.size(); ++i) {
        const QString& a = arguments[i];
        if (a == QLatin1String("--port") || a == QLatin1String("--baud") ||
            a == QLatin1String("--password") || a == QLatin1String("--project")) {
            ++i;
            continue;
        }
        if (a == QLatin1String("--yes"))
            continue;
        return true; // a command, --help, or something that needs the usage
    }
    return false;
}

int RunCommandLine(const QStringList& arguments)
{
    QString error;
    const std::optional<TOptions> parsed = Parse(arguments, error);
    if (!parsed) {
        Print(stderr, QStringLiteral("qxr5148-config: %1\n\n").arg(error) + CommandLineUsage());
        return ExitUsage;
    }
    const TOptions& o = *parsed;
    if (o.Help) {
        Print(stdout, CommandLineUsage());
        return ExitOk;
    }
    TfrmMain w(o.Port.isEmpty() ? QStringList() : QStringList{o.Port});
    TConsoleHost host(o.Yes);
    w.SetExternalHost(&host);
    try {
        if (!o.Port.isEmpty())
            w.cbPort->setCurrentIndex(w.cbPort->findData(o.Port));
        if (!o.Baud.isEmpty()) {
            const int index = w.cbBaudrate->findText(o.Baud);
            if (index < 0) {
                Print(stderr, QStringLiteral("qxr5148-config: unknown baud rate %1\n\n").arg(o.Baud) +
                                  CommandLineUsage());
                return ExitUsage;
            }
            w.cbBaudrate->setCurrentIndex(index);
        }
        const QString& command = o.Command.constFirst();
        QString project = o.Project;
        if (command == QLatin1String("upload") || command == QLatin1String("export-users") ||
            command == QLatin1String("import-users"))
            project = o.Command[1] == AppendOption ? o.Command[2] : o.Command[1];
        if (!project.isEmpty()) {
            if (!QFileInfo(project).isFile())
                throw TUserError(QStringLiteral("%1: no such project file").arg(project));
            w.SetProjectName(QFileInfo(project).absoluteFilePath());
            w.LoadProject(w.btnLoadProject);
        }
        if (o.Password)
            w.SetSignInPassword(EncodePin(*o.Password));

        if (command == QLatin1String("upload"))
            return RunOperation(w, w.btnUpload, host);
        if (command == QLatin1String("import-users"))
            return RunImportUsers(w, o.Command);
        if (command == QLatin1String("export-users"))
            return WriteSheetFile(o.Command[2], BuildUsersSheet(w.AccessUsers()->Records()));
        if (command == QLatin1String("download")) {
            const int status = RunOperation(w, w.btnDownload, host);
            if (status != ExitOk)
                return status;
            w.SetProjectName(QFileInfo(o.Command[1]).absoluteFilePath());
            w.SaveProject(w.btnSaveProject);
            Print(stdout, QFileInfo(o.Command[1]).absoluteFilePath() + QLatin1Char('\n'));
            return ExitOk;
        }
        if (command == QLatin1String("identify")) {
            w.CheckPortSelection();
            TDeviceOperations& ops = w.Operations();
            w.Nolt()->Port->setPortName(w.cbPort->currentData().toString());
            w.Nolt()->SetBaudCode(w.cbBaudrate->currentData().toInt());
            ops.OperationResult = ResUnknown;
            ops.OpenPort();
            struct TClose
            {
                TNolt* Link;
                ~TClose() { Link->Close(); }
            } close{w.Nolt()};
            ops.IdentifyDevice(o.Password ? EncodePin(*o.Password) : w.TimeSettings()->GetEngineerPassword());
            PrintPanel(host.Panel);
            return ExitOk;
        }
        if (command == QLatin1String("read-card")) {
            w.CheckPortSelection();
            w.Nolt()->Port->setPortName(w.cbPort->currentData().toString());
            w.Nolt()->SetBaudCode(w.cbBaudrate->currentData().toInt());
            const std::optional<QByteArray> card = WaitForCard(w);
            Print(stdout, CardToHex(*card) + QLatin1Char('\n'));
            return ExitOk;
        }
        // read-log N [OUT.csv]
        bool numeric = false;
        const int records = o.Command[1].toInt(&numeric);
        if (!numeric || records < 1 || records > EventLogCapacity) {
            Print(stderr,
                  QStringLiteral("qxr5148-config: read-log takes 1..%1 records\n\n").arg(EventLogCapacity) +
                      CommandLineUsage());
            return ExitUsage;
        }
        TEventLogFrame* log = w.EventLog();
        log->SetEventCount(records);
        log->PrepareRead(false);
        const int status = RunOperation(w, w.btnRead, host);
        if (status != ExitOk)
            return status;
        QStringList lines;
        for (int row = 1; row <= log->EventRowCount(); ++row) {
            QStringList cells;
            for (int column = 1; column < TEventLogFrame::ColumnCount; ++column)
                cells << log->GridCell(column, row);
            lines << cells.join(QLatin1Char('\t'));
        }
        if (o.Command.size() == 2) {
            Print(stdout, lines.isEmpty() ? QString() : lines.join(QLatin1Char('\n')) + QLatin1Char('\n'));
            return ExitOk;
        }
        return WriteSheetFile(o.Command[2], BuildEventSheet(*log));
    } catch (const TUserError& e) {
        Print(stderr, e.message() + QLatin1Char('\n'));
        return ExitFailed;
    }
}
