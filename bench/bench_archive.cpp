// The event archive with 100000 events of one controller: archiving a 16384-event reading into
// it, opening it in the main window's event log view, a filter over it there, and the events
// command printing all of it; in the user's SQLite file, and again on a PostgreSQL server of the
// run's own. Each figure is the slowest of a few runs. Lines starting with "@bench" are for
// bench/run.
//
// bench_archive CONFIG: CONFIG is the configurator program, run for the events command.
#include "BenchUsers.h"
#include "PostgresGuard.h"
#include "app/MainUnit.h"
#include "app/StartupUnit.h"
#include "common/UserError.h"
#include "editors/AccessUsersEditorUnit.h"
#include "eventlog/EventLogFrameUnit.h"
#include "link/MemoryMap.h"
#include "simulator/SimulatorEventsUnit.h"
#include "store/EventArchiveUnit.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

namespace {

constexpr int Runs = 3;
constexpr int ArchivedEvents = 100000;
const QByteArray Serial = "BENCH";
constexpr uint16_t DeviceType = 0x5155;

// The ring of a busy controller: one event every 50 seconds, of every code in turn, as readings
// of the whole ring would get them.
class TBusyRing
{
public:
    std::vector<TRingRecord> Log(int count)
    {
        std::vector<TRingRecord> records;
        for (int i = 0; i < count; ++i, ++Next)
            records.push_back(
                {int(Next % EventLogCapacity),
                 MakeEventRecord(uint8_t(1 + Next % 60),
                                 QDateTime(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC).addSecs(50 * Next),
                                 uint32_t(Next))});
        return records;
    }

private:
    qint64 Next = 0;
};

double Ms(qint64 nanoseconds)
{
    return double(nanoseconds) / 1e6;
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_archive CONFIG\n");
        return 2;
    }
    const QString config = QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteFilePath();
    QTemporaryDir dir;
    // The archive where the program keeps it, in a data folder of the run's own.
    qputenv("XDG_DATA_HOME", QFile::encodeName(dir.filePath(QStringLiteral("data"))));
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("qxr5148-config"));
    QDir::setCurrent(dir.path());
    FixSettingsFileName(dir.filePath(QStringLiteral("qxr5148-config")));

    TBusyRing ring;
    TEventArchive archive;
    double addMs = 0;
    try {
        for (int done = 0; done < ArchivedEvents; done += EventLogCapacity)
            archive.Add(DeviceType, Serial, ring.Log(std::min(EventLogCapacity, ArchivedEvents - done)));
        archive.Close();
        // A whole new ring on top of the 100000 events, each run into a copy of them.
        const std::vector<TRingRecord> reading = ring.Log(EventLogCapacity);
        for (int run = 0; run < Runs; ++run) {
            TEventArchive copy;
            copy.FileName = dir.filePath(QStringLiteral("copy-%1.sqlite").arg(run));
            QFile::copy(archive.Path(), copy.FileName);
            copy.Query(DeviceType, Serial); // opened, as the window has it open
            QElapsedTimer t;
            t.start();
            if (copy.Add(DeviceType, Serial, reading) != EventLogCapacity)
                throw TUserError(QStringLiteral("the reading was not archived whole"));
            addMs = std::max(addMs, Ms(t.nsecsElapsed()));
        }
    } catch (const TUserError& e) {
        std::fprintf(stderr, "bench_archive: %s\n", qPrintable(e.message()));
        return 1;
    }
    std::printf("archive: 16384-event reading into %d events: %.1f ms (slowest of %d)\n", ArchivedEvents,
                addMs, Runs);

    const qint64 total = qint64(archive.Query(DeviceType, Serial)->size());
    archive.Close();
    // The archive opened in the window's event log view and a filter over it; on the company's
    // server when store is given.
    const auto viewFigures = [&](const QString& store, double& openMs, double& filterMs) {
        TfrmMain w;
        if (!store.isEmpty())
            w.Session().Company.SetUrl(store);
        w.AccessUsers()->SetRecords(BenchUserList(MaxAccessUsers)); // names for the access events
        w.show();
        TEventLogFrame* log = w.EventLog();
        for (int run = 0; run < Runs; ++run) {
            log->ShowLastReading();
            QElapsedTimer t;
            t.start();
            emit log->OnArchiveWanted(0);
            QCoreApplication::processEvents();
            openMs = std::max(openMs, Ms(t.nsecsElapsed()));
            if (log->TotalEventCount() != total) {
                std::fprintf(stderr, "bench_archive: the view shows %d of %lld events\n",
                             log->TotalEventCount(), total);
                return false;
            }
        }
        // A text, a pick and a date range, each applied and taken back.
        const auto timed = [&](const std::function<void()>& apply) {
            QElapsedTimer t;
            t.start();
            apply();
            QCoreApplication::processEvents();
            filterMs = std::max(filterMs, Ms(t.nsecsElapsed()));
        };
        for (int run = 0; run < Runs; ++run) {
            timed([&] { log->edFind->setText(QStringLiteral("пользователь 20")); });
            timed([&] { log->edFind->clear(); });
            timed([&] { log->cbEventFilter->setCurrentIndex(3); });
            timed([&] { log->cbEventFilter->setCurrentIndex(0); });
            timed([&] { log->deFrom->setDate(QDate(2026, 2, 1)); });
            timed([&] { log->deFrom->setDate(log->deFrom->minimumDate()); });
        }
        return true;
    };
    // The real program's events printing all of it.
    const auto eventsFigure = [&](const QStringList& options, double& eventsMs) {
        for (int run = 0; run < Runs; ++run) {
            QProcess p;
            p.setStandardOutputFile(QStringLiteral("/dev/null"));
            QElapsedTimer t;
            t.start();
            p.start(config, options + QStringList{QStringLiteral("events"), QStringLiteral("--serial"),
                                                  QString::fromLatin1(Serial)});
            if (!p.waitForFinished(60000) || p.exitCode() != 0) {
                std::fprintf(stderr, "bench_archive: events failed (status %d): %s\n", p.exitCode(),
                             p.readAllStandardError().constData());
                return false;
            }
            eventsMs = std::max(eventsMs, Ms(t.nsecsElapsed()));
        }
        return true;
    };

    double openMs = 0, filterMs = 0, eventsMs = 0;
    if (!viewFigures(QString(), openMs, filterMs) || !eventsFigure({}, eventsMs))
        return 1;
    std::printf("archive: %lld events opened in the view: %.1f ms; a filter over them: %.1f ms\n", total,
                openMs, filterMs);
    std::printf("archive: events command, %lld rows: %.1f ms\n", total, eventsMs);
    std::printf("@bench archive.add_ms %.1f\n@bench archive.open_ms %.1f\n@bench archive.filter_ms %.1f\n"
                "@bench archive.events_ms %.1f\n@bench archive.events %lld\n",
                addMs, openMs, filterMs, eventsMs, total);

    // The same on a PostgreSQL server of the run's own on this computer (the company's store): the
    // 100000 events made once, each run's reading into a copy of that database.
    if (!TPostgresGuard::Available()) {
        std::printf("archive: PostgreSQL or Qt's driver for it is not installed; its figures are not run\n");
        return 0;
    }
    TPostgresGuard server;
    if (!server.Failure.isEmpty()) {
        std::fprintf(stderr, "bench_archive: %s\n", qPrintable(server.Failure));
        return 1;
    }
    qputenv("PGPASSWORD", TPostgresGuard::OwnerPassword);
    const QString base = server.NewDatabase();
    double pgAddMs = 0;
    try {
        TBusyRing pgRing;
        {
            TEventArchive company;
            company.Server = TStoreUrl::Parse(base);
            for (int done = 0; done < ArchivedEvents; done += EventLogCapacity)
                company.Add(DeviceType, Serial,
                            pgRing.Log(std::min(EventLogCapacity, ArchivedEvents - done)));
        }
        const std::vector<TRingRecord> reading = pgRing.Log(EventLogCapacity);
        for (int run = 0; run < Runs; ++run) {
            const QString copy = QStringLiteral("qxr_bench_copy_%1").arg(run);
            if (!server.Exec(QStringLiteral("CREATE DATABASE %1 TEMPLATE %2 OWNER %3")
                                 .arg(copy, base.section(u'/', -1), QLatin1String(TPostgresGuard::Owner)),
                             QStringLiteral("postgres")))
                throw TUserError(server.Failure);
            TEventArchive company;
            company.Server = TStoreUrl::Parse(server.Url(QLatin1String(TPostgresGuard::Owner), copy));
            company.Query(DeviceType, Serial); // connected, as a program that archives is
            QElapsedTimer t;
            t.start();
            if (company.Add(DeviceType, Serial, reading) != EventLogCapacity)
                throw TUserError(QStringLiteral("the reading was not archived whole on the server"));
            pgAddMs = std::max(pgAddMs, Ms(t.nsecsElapsed()));
        }
    } catch (const TUserError& e) {
        std::fprintf(stderr, "bench_archive: %s\n", qPrintable(e.message()));
        return 1;
    }
    double pgOpenMs = 0, pgFilterMs = 0, pgEventsMs = 0;
    if (!viewFigures(base, pgOpenMs, pgFilterMs) ||
        !eventsFigure({QStringLiteral("--store"), base}, pgEventsMs))
        return 1;
    std::printf(
        "archive on PostgreSQL: 16384-event reading into %d events: %.1f ms; opened in the view: %.1f ms; "
        "a filter: %.1f ms; events: %.1f ms\n",
        ArchivedEvents, pgAddMs, pgOpenMs, pgFilterMs, pgEventsMs);
    std::printf(
        "@bench archive_pg.add_ms %.1f\n@bench archive_pg.open_ms %.1f\n@bench archive_pg.filter_ms %.1f\n"
        "@bench archive_pg.events_ms %.1f\n",
        pgAddMs, pgOpenMs, pgFilterMs, pgEventsMs);
    return 0;
}
