#include "session/BackupUnit.h"

#include "common/IniFile.h"
#include "common/TextFormat.h"
#include "common/UserError.h"
#include "session/DeviceOperationsUnit.h"
#include "session/ProjectControllerUnit.h"
#include "session/ProjectFileUnit.h"
#include "store/BackupStoreUnit.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QWidget>

TBackupProjects::TBackupProjects() : Holder(std::make_unique<QWidget>())
{
    Frames = CreateHiddenEditorFrames(Holder.get());
}

TBackupProjects::~TBackupProjects() = default;

QByteArray TBackupProjects::ProjectText(const TBlockSet& held, const TDevicePanel& panel)
{
    DecodeBlocks(Frames, held, panel.edKeyboardType == KeyboardTypeName(KeyboardSatel));
    IniFile ini{QString()};
    SaveProjectSections(Frames, ini);
    WriteProjectController(ini, {panel.edDeviceType, panel.edDeviceSerial});
    return ini.Text();
}

QString TBackupProjects::Keep(TBackupStore& store, const TBlockSet& held, const TDevicePanel& panel,
                              QStringList* warnings)
{
    return store.Add(panel.edDeviceType, panel.edDeviceSerial, ProjectText(held, panel),
                     QDateTime::currentDateTimeUtc(), warnings);
}

QList<TDifference> TBackupProjects::Compare(const TEditorFrames& project, const QString& backupFile)
{
    const IniFile backup(backupFile);
    if (backup.ReadState() != IniFile::TReadState::Read)
        throw TUserError(FormatText(
            QCoreApplication::translate("TBackupProjects", "Не удалось прочитать резервную копию %s."),
            {QDir::toNativeSeparators(backupFile)}));
    if (const QString refusal = NotAProjectText(backup); !refusal.isEmpty())
        throw TUserError(refusal);
    // Both sides as an upload would write them and a compare reads them, so that what the
    // controller cannot hold is no difference.
    TBlockSet projectBlocks, backupBlocks;
    for (int i = 1; i <= BlockCount; ++i) {
        projectBlocks[i] = QByteArray(BlockSize[i], '\0');
        backupBlocks[i] = QByteArray(BlockSize[i], '\0');
    }
    EncodeBlocks(project, projectBlocks);
    LoadProjectSections(Frames, backup);
    EncodeBlocks(Frames, backupBlocks);
    return TBlockComparer().Compare(projectBlocks, backupBlocks);
}
