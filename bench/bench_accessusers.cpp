// Times the access users editor with a full list: project save and load of 2048 users, and one edit
// stored into all 2048 selected rows.
#include "BenchUsers.h"
#include "common/IniFile.h"
#include "editors/AccessUsersEditorUnit.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTemporaryDir>
#include <cstdio>

// Times each stage on its own. The exit status is 0 only when the last edit reached all the
// records.
int main(int argc, char** argv)
{
    // Has to come before QApplication, which chooses its platform when it is built; no screen is
    // needed then.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString General = QStringLiteral("General");

    const TAccessUserRecordDynArray records = BenchUserList(MaxAccessUsers);
    TAccessUsersEditorFrame frame;
    frame.SetRecords(records);

    QTemporaryDir dir;
    const QString fileName = dir.filePath(QStringLiteral("bench.nlt"));
    QElapsedTimer timer;

    timer.start();
    {
        // Storing the file is inside the timed block, and so is the end of the object's life.
        IniFile ini(fileName);
        frame.SaveToProject(ini, General);
        ini.UpdateFile();
    }
    const qint64 save = timer.nsecsElapsed();

    timer.start();
    {
        // A new object, so that the load starts from the file and not from what the first one
        // held.
        const IniFile ini(fileName);
        frame.LoadFromProject(ini, General);
    }
    const qint64 load = timer.nsecsElapsed();

    timer.start();
    frame.SelectRows(0, MaxAccessUsers - 1);
    const qint64 select = timer.nsecsElapsed();

    auto* department = frame.findChild<QLineEdit*>(QStringLiteral("edDepartment"));
    department->clear();
    // Typed by key events, as QLineEdit emits textEdited for these but not for setText(). The
    // typing is not part of any printed time.
    for (const QChar ch : QStringLiteral("Склад")) {
        QKeyEvent key(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
        QCoreApplication::sendEvent(department, &key);
    }
    // Started again after the typing, so that only leaving the field is timed.
    timer.start();
    // Sent by hand, because the frame is never shown and its field gets no focus to lose.
    QFocusEvent leave(QEvent::FocusOut, Qt::TabFocusReason);
    QCoreApplication::sendEvent(department, &leave);
    const qint64 store = timer.nsecsElapsed();

    int stored = 0;
    // Reads the records back, so the count tells what was really stored.
    for (const TAccessUserRecord& record : frame.Records())
        stored += RecordDepartment(record) == QStringLiteral("Склад");

    // Nanoseconds divided by 1e6 are milliseconds: 2500000 prints as 2.50.
    std::printf("save 2048 users to project:   %8.2f ms\n", save / 1e6);
    std::printf("load 2048 users from project: %8.2f ms\n", load / 1e6);
    std::printf("select all 2048 rows:         %8.2f ms\n", select / 1e6);
    std::printf("store one edit into 2048:     %8.2f ms (%d records changed)\n", store / 1e6, stored);
    return stored == MaxAccessUsers ? 0 : 1;
}
