// Linked into every test program: its cache (the controllers' images) and its data live in a folder
// of its own that goes with it, so that no run sees what another left and none touches the user's.
// The folder is made when first used, by whoever the program runs as by then.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QtGlobal>

namespace {

struct TTestCacheFolder
{
    QString Path;
    TTestCacheFolder()
    {
        Path =
            QDir::temp().filePath(QStringLiteral("qxr5148-test-cache-%1-%2")
                                      .arg(QCoreApplication::applicationPid())
                                      .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0')));
        qputenv("XDG_CACHE_HOME", QFile::encodeName(Path));
        // What the program keeps in its data location (archives, backups) too: test programs that run
        // side by side, also two runs of one suite, never share a store.
        qputenv("XDG_DATA_HOME", QFile::encodeName(Path + QStringLiteral("/data")));
    }
    ~TTestCacheFolder() { QDir(Path).removeRecursively(); }
};

const TTestCacheFolder Folder;

} // namespace
