#include "app/DesktopOpenerUnit.h"

#include <QDesktopServices>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>
#include <memory>

namespace {
// xdg-open's status when a tool it needs (a program for the type) is missing.
constexpr int OpenerToolMissing = 3;
} // namespace

TDesktopOpener::TDesktopOpener(QObject* parent) : QObject(parent) {}

TDesktopOpener::~TDesktopOpener()
{
    // The openers still watched are ended with this object; their end is told to nobody, as
    // whoever asked may be going too.
    for (QProcess* process : findChildren<QProcess*>())
        process->disconnect(this);
}

void TDesktopOpener::Open(const QUrl& url, TOpenDone done)
{
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    const QString program = QStandardPaths::findExecutable(Program);
#else
    const QString program;
#endif
    if (program.isEmpty()) {
        done(QDesktopServices::openUrl(url) ? TOpenResult::Opened : TOpenResult::NoOpener);
        return;
    }
    auto* process = new QProcess(this);
    // The program it starts may outlive this one: it must not write into a pipe nobody reads.
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    process->setStandardInputFile(QProcess::nullDevice());
    auto told = std::make_shared<bool>(false);
    const auto tell = [done, told](TOpenResult result) {
        if (*told)
            return;
        *told = true;
        done(result);
    };
    connect(process, &QProcess::errorOccurred, this, [process, tell](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart) {
            tell(TOpenResult::NoOpener);
            process->deleteLater();
        }
    });
    connect(process, &QProcess::finished, this, [process, tell](int code, QProcess::ExitStatus status) {
        tell(status == QProcess::NormalExit && code == 0                   ? TOpenResult::Opened
             : status == QProcess::NormalExit && code == OpenerToolMissing ? TOpenResult::NoOpener
                                                                           : TOpenResult::Failed);
        process->deleteLater();
    });
    QTimer::singleShot(WatchMs, process, [tell] { tell(TOpenResult::Opened); });
    process->start(program, {url.isLocalFile() ? url.toLocalFile() : url.toString(QUrl::FullyEncoded)});
}
