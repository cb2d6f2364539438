#pragma once

#include "session/CompareUnit.h"
#include "session/EditorBlocksUnit.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>

class IniFile;
class QWidget;
class TBackupStore;
struct TDevicePanel;

// The backups as project files: what a controller held, written through one set of editors that
// nobody sees, as a download followed by a save would write it.
class TBackupProjects
{
public:
    TBackupProjects();
    ~TBackupProjects();
    TBackupProjects(const TBackupProjects&) = delete;
    TBackupProjects& operator=(const TBackupProjects&) = delete;

    // The project file text of the blocks that the controller on the panel held.
    QByteArray ProjectText(const TBlockSet& held, const TDevicePanel& panel);
    // Keeps the blocks as the controller's newest backup; the file that holds them. TUserError when
    // it cannot be written. What the store skipped goes into warnings.
    QString Keep(TBackupStore& store, const TBlockSet& held, const TDevicePanel& panel,
                 QStringList* warnings = nullptr);
    // What an upload of the project in these editors would change in a controller that holds the
    // backup, in the project file's terms. TUserError when the backup cannot be read.
    QList<TDifference> Compare(const TEditorFrames& project, const QString& backupFile);

private:
    std::unique_ptr<QWidget> Holder;
    TEditorFrames Frames;
};
