// The project load of every section on arbitrary project files, through the session's project
// routine over editors that nobody sees (the window's set, its event log among them).
//
// Input: the project file. It is loaded; a load may refuse the file with a message, never fail
// otherwise. Whatever the editors then hold is saved, and that save loaded and saved again must give
// the same file: a project written by the program reads back as it was.
#include "FuzzSupport.h"

#include "common/UserError.h"
#include "link/Nolt.h"
#include "session/SessionUnit.h"

#include <QApplication>
#include <QFile>
#include <QWidget>
#include <cstdlib>

namespace {

// Messages go nowhere instead of into boxes; questions are answered Cancel. Counts the jobs that run.
class TSilentHost : public IOperationHost
{
public:
    bool Confirm(const QString&) override { return false; }
    void Message(const QString& text) override { Require(!text.isEmpty(), "a message has a text"); }
    void Progress(qint64, qint64) override {}
    void PanelChanged(const TDevicePanel&) override {}
    bool JobStarted(TSessionJob) override
    {
        Require(Running == 0, "one job at a time");
        ++Running;
        return true;
    }
    void JobEnded(TSessionJob) override { --Running; }

    int Running = 0;
};

TSilentHost* Host = nullptr;
QWidget* Holder = nullptr;
TSession* Session = nullptr;

QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    Require(f.open(QIODevice::ReadOnly), "a saved project can be read");
    return f.readAll();
}

void Save(const QString& path)
{
    QFile::remove(path);
    try {
        Session->SaveProject(path);
    } catch (const TUserError& e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.message()));
        Require(false, "a project saves into the scratch folder");
    }
}

bool Load(const QString& path)
{
    try {
        Session->LoadProject(path);
    } catch (const TUserError& e) {
        Require(!e.message().isEmpty(), "a refused project says why");
        return false;
    }
    return true;
}

void RequireIdle()
{
    Require(Host->Running == 0, "a project load or save ends its job on every path");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication* app = new QApplication(*argc, *argv);
    Host = new TSilentHost;
    Holder = new QWidget;
    Session = new TSession(CreateHiddenEditorFrames(Holder, true), *Host);
    // Not into the working folder, where libFuzzer keeps its files.
    Session->Link().LogFileName = ScratchPath(QStringLiteral("ConfigQXR5148.log"));
    // A refused input leaves the editors as they were: as a loaded project, not as fresh editors,
    // whose empty password and card boxes a load would fill with zeros.
    const QString fresh = ScratchPath(QStringLiteral("fresh.nlt"));
    Save(fresh);
    Require(Load(fresh), "fresh editors' project loads");
    // The editors and the application go before the statics that Qt made while they were built (the
    // font cache among them), which would otherwise be gone when the application cleans up.
    std::atexit([] {
        delete Session;
        Session = nullptr;
        delete Holder;
        delete Host;
        delete app;
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString input = ScratchPath(QStringLiteral("input.nlt"));
    const QString first = ScratchPath(QStringLiteral("first.nlt"));
    const QString second = ScratchPath(QStringLiteral("second.nlt"));
    {
        QFile f(input);
        Require(f.open(QIODevice::WriteOnly | QIODevice::Truncate), "scratch file");
        Require(f.write(reinterpret_cast<const char*>(data), qint64(size)) == qint64(size), "scratch file");
    }
    Load(input);
    RequireIdle();
    Save(first);
    RequireIdle();
    Require(Load(first), "a project the program saved loads");
    Save(second);
    const QByteArray a = ReadAll(first), b = ReadAll(second);
    if (a != b) {
        std::fprintf(stderr, "--- first save\n%s\n--- second save\n%s\n", a.constData(), b.constData());
        Require(false, "a saved project loads and saves as it was");
    }
    return 0;
}
