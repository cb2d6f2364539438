// The backup before an upload and the download of a known controller, against the simulator pacing
// its line at 38400 baud with 2048 access users: a full download that teaches the program the
// controller; a download of it after one access user changed at the controller; two uploads that
// change one access user each, the first without a backup, the second with one made from the image;
// and the backup of a controller whose image is gone, which reads everything. Every result is
// checked against the controller's memory. Lines starting with "@bench" are for bench/run.
#include "BenchHost.h"
#include "BenchUsers.h"
#include "session/BackupUnit.h"
#include "session/DeviceOperationsUnit.h"
#include "link/MemoryMap.h"
#include "link/Nolt.h"
#include "common/UserError.h"
#include "editors/AccessUserRecordUnit.h"
#include "simulator/ControllerSimulatorUnit.h"
#include "store/BackupStoreUnit.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr int LineBaud = 38400;

} // namespace

int main(int argc, char* argv[])
{
    // The backups are written through editors nobody sees; no screen is needed for them.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // bench_backup [USERS] [BAUD]: the number of access users (default 2048) and the line's pace
    // (0: not paced).
    const int userCount = argc > 1 ? qBound(0, atoi(argv[1]), MaxAccessUsers) : MaxAccessUsers;
    const int pace = argc > 2 ? qMax(0, atoi(argv[2])) : LineBaud;

    QThread simThread;
    QObject simContext; // invocations on it run in the simulator's thread
    simContext.moveToThread(&simThread);
    simThread.start();
    TControllerSimulator* sim = nullptr;
    QString path;
    const auto inSim = [&](const std::function<void()>& work) {
        QMetaObject::invokeMethod(&simContext, work, Qt::BlockingQueuedConnection);
    };
    inSim([&] {
        sim = new TControllerSimulator;
        sim->Faults().BaudRate = pace;
        const TAccessUserRecordDynArray users = BenchUserList(userCount);
        sim->Memory().Store(BlockAddress[AccessUserCountBlock], EncodeAccessUserCount(users));
        sim->Memory().Store(BlockAddress[AccessUserRecordsBlock], EncodeAccessUserRecords(users));
        path = sim->SlavePath();
    });
    // What the controller holds, as a download must read it.
    const auto held = [&] {
        std::array<QByteArray, BlockCount + 1> blocks;
        inSim([&] {
            for (int b = 1; b <= BlockCount; ++b)
                blocks[b] = sim->Memory().Read(BlockAddress[b], int(BlockSize[b]));
            blocks[AccessUserRecordsBlock] = sim->Memory().Read(
                BlockAddress[AccessUserRecordsBlock],
                AccessUserRecordsToRead(DecodeAccessUserCount(blocks[AccessUserCountBlock])) *
                    AccessUserRecordSize);
        });
        return blocks;
    };
    const auto flipUserByte = [&](int user) {
        inSim([&] {
            const uint32_t a = AccessUserAreaStart + uint32_t(user) * AccessUserRecordSize + RecPhone1 + 2;
            sim->Memory().Store(a, QByteArray(1, char(sim->Memory().ReadByte(a) ^ 0x01)));
        });
    };

    TNolt link;
    link.Port->setPortName(path);
    link.SetBaudCode(BaudCodeDefault);
    TQuietHost host;
    TDeviceOperations ops(link, host);
    QTemporaryDir folder;
    ops.Image.Folder = folder.filePath(QStringLiteral("images"));
    TBackupStore store;
    store.Folder = folder.filePath(QStringLiteral("backups"));
    TBackupProjects projects;

    bool good = true;
    double backupRead = 0; // seconds from the start of the upload to the backup's blocks
    QElapsedTimer wall;
    const auto run = [&](const char* key, TOperationKind kind, bool full, bool backup,
                         const std::optional<TBlockSet>& blocks = std::nullopt) {
        TOperationInput input;
        input.Blocks = blocks;
        input.FullUpload = full;
        input.EngineerPassword = QByteArray(3, '\xFF');
        if (backup)
            input.KeepBackup = [&](const std::array<QByteArray, BlockCount + 1>& blocks,
                                   const TDevicePanel& panel) {
                backupRead = double(wall.nsecsElapsed()) / 1e9;
                if (blocks != held())
                    throw TUserError(QStringLiteral("the backup's blocks are not the controller's"));
                projects.Keep(store, blocks, panel);
            };
        qsizetype from = 0;
        inSim([&] { from = sim->Journal().size(); });
        wall.start();
        try {
            ops.Run(kind, input);
        } catch (const TUserError& e) {
            std::fprintf(stderr, "%s failed: %s\n", key, e.what());
            std::exit(1);
        }
        const double seconds = double(wall.nsecsElapsed()) / 1e9;
        qsizetype requests = 0;
        inSim([&] { requests = sim->Journal().size() - from; });
        std::printf("%-16s wall %7.2f s  %6lld requests\n", key, seconds, static_cast<long long>(requests));
        std::printf("@bench %s.wall %.2f\n@bench %s.requests %lld\n", key, seconds, key,
                    static_cast<long long>(requests));
        std::fflush(stdout);
        return seconds;
    };

    run("download_full", TOperationKind::Download, true, false);
    good = good && ops.Blocks() == held();

    flipUserByte(userCount / 3);
    const double known = run("download_known", TOperationKind::Download, false, false);
    if (ops.Blocks() != held()) {
        std::fprintf(stderr, "the download from the image is not what the controller holds\n");
        return 1;
    }

    // Two uploads that change one access user each: without a backup, and with one.
    std::array<QByteArray, BlockCount + 1> project = ops.Blocks();
    const auto uploadChanged = [&](const char* key, int user, bool backup) {
        project[AccessUserRecordsBlock][qsizetype(user) * AccessUserRecordSize + RecPhone1 + 3] ^= 0x01;
        const double seconds = run(key, TOperationKind::Upload, false, backup, project);
        good = good && held() == project;
        return seconds;
    };
    const double without = uploadChanged("upload_nobackup", userCount / 2, false);
    const double with = uploadChanged("upload_backup", userCount / 2 + 1, true);
    std::printf("@bench upload_backup.read %.2f\n", backupRead);

    // The image gone: the backup reads the whole configuration before the upload.
    for (const QString& name : QDir(ops.Image.Folder).entryList(QDir::Files))
        QFile::remove(QDir(ops.Image.Folder).filePath(name));
    uploadChanged("upload_cold", userCount / 2 + 2, true);
    std::printf("@bench backup_cold.wall %.2f\n", backupRead);
    good = good && store.List().size() == 2;

    inSim([&] { delete sim; });
    simThread.quit();
    simThread.wait();
    std::printf("backup of a known controller costs %.2f s; a known controller downloads in %.2f s\n",
                with - without, known);
    std::printf("goal (known download < 3 s, results equal the controller's): %s\n",
                good && known < 3 ? "met" : "NOT met");
    return good ? 0 : 1;
}
