#pragma once

#include "session/CompareUnit.h"
#include "store/BackupStoreUnit.h"

#include <QDialog>
#include <QList>
#include <functional>

class QLabel;
class QPushButton;
class QTreeWidget;

// "Резервные копии...": the backups of one controller, newest first. One of them opens as the
// project, as a download would bring it, or is compared with the project in the window.
class TfrmBackups : public QDialog
{
    Q_OBJECT
public:
    // controller: the words that say whose backups are listed.
    TfrmBackups(const QList<TBackupEntry>& backups, const QString& controller, QWidget* parent = nullptr);
    ~TfrmBackups() override;

    // What the window does with the chosen file. Open ends the dialog; a TUserError of either is
    // shown in an error box and the dialog stays.
    std::function<void(const QString& file)> Open;
    std::function<QList<TDifference>(const QString& file)> Compare;
    // Shows the differences; true when the backup is then to be opened. A dialog unless a test
    // answers itself.
    std::function<bool(const QList<TDifference>&)> ShowDifferences;

    QString SelectedFile() const;

    QLabel* lblController;
    QTreeWidget* lvBackups;
    QPushButton* btnOpen;
    QPushButton* btnCompare;
    QPushButton* btnClose;

private:
    void OpenSelected();
    void CompareSelected();
    void UpdateButtons();

    QList<TBackupEntry> Backups;
};
