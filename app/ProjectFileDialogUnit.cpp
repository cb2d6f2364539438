#include "app/ProjectFileDialogUnit.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

namespace {

// The texts have always been the main window's.
QString Tr(const char* text)
{
    return QCoreApplication::translate("TfrmMain", text);
}

} // namespace

QString ChooseProjectFile(QWidget* parent, const QString& projectName, bool save)
{
    QFileDialog dialog(parent);
    dialog.setObjectName(save ? QStringLiteral("dlgSaveProject") : QStringLiteral("dlgOpenProject"));
    dialog.setDefaultSuffix(QStringLiteral("nlt"));
    dialog.setNameFilters({Tr("Файлы проектов NOLT (*.nlt)"), Tr("Все файлы (*.*)")});
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    if (save) {
        // An existing project is updated in place, so choosing it needs no question.
        dialog.setOption(QFileDialog::DontConfirmOverwrite);
    } else {
        dialog.setFileMode(QFileDialog::ExistingFile);
        dialog.setOption(QFileDialog::ReadOnly, false);
    }
    const QFileInfo current(projectName);
    dialog.setDirectory(projectName.isEmpty() || current.dir().path() == QLatin1String(".")
                            ? QDir::current()
                            : current.absoluteDir());
    if (!projectName.isEmpty())
        dialog.selectFile(current.fileName());
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().constFirst();
}
