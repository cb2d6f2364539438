#include "app/BackupUnit.h"

#include "app/DeviceOperationsUnit.h"
#include "app/ProjectControllerUnit.h"
#include "app/ProjectFileUnit.h"
#include "common/IniFile.h"
#include "common/TextFormat.h"
#include "common/UserError.h"
#include "store/BackupStoreUnit.h"

#include <QCoreApplication>
#include <QDir>
#include <QWidget>

TBackupProjects::TBackupProjects() : Holder(std::make_unique<QWidget>())
{
    Frames = CreateHiddenEditorFrames(Holder.get());
}

// Defined here because deleting Holder needs the complete QWidget, which the header only declares.
TBackupProjects::~TBackupProjects() = default;

QByteArray TBackupProjects::ProjectText(const TBlockSet& held, const TDevicePanel& panel)
{
    DecodeBlocks(Frames, held, panel.edKeyboardType == KeyboardTypeName(KeyboardSatel));
    IniFile ini{QString()};
    SaveProjectSections(Frames, ini);
    WriteProjectController(ini, {panel.edDeviceType, panel.edDeviceSerial});
    return ini.Text();
}

QString TBackupProjects::Keep(TBackupStore& store, const TBlockSet& held, const TDevicePanel& panel)
{
    return store.Add(panel.edDeviceType, panel.edDeviceSerial, ProjectText(held, panel));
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
    // Both sides as the editors write them, so that a value spelled another way is no difference.
    LoadProjectSections(Frames, backup);
    IniFile backupSections{QString()};
    SaveProjectSections(Frames, backupSections);
    TEditorFrames withoutLog = project;
    withoutLog.EventLog = nullptr;
    IniFile projectSections{QString()};
    SaveProjectSections(withoutLog, projectSections);
    return CompareProjects(projectSections, backupSections);
}
