#pragma once

#include <QDialog>

class QLabel;
class QPushButton;
class TBackupStore;
class TCompanyStore;

// "Хранилище...": the company's server as the settings name it, whether it can be reached, its
// schema, what waits to be sent; "Отправить на сервер" sends what waits and copies this computer's
// archive, backups and images there (each once, however often it is pressed). The server's work
// runs beside the window.
class TfrmStore : public QDialog
{
    Q_OBJECT
public:
    TfrmStore(TCompanyStore& company, const TBackupStore& backups, const QString& imageFolder,
              const QString& archiveFile, QWidget* parent = nullptr);

    // Asks the server and fills the labels; the owner calls it before showing the dialog.
    void Refresh();
    // What "Отправить на сервер" does; its outcome is in lblResult.
    void Push();

    QLabel* lblServer;
    QLabel* lblState;
    QLabel* lblWaiting;
    QLabel* lblResult;
    QPushButton* btnPush;
    QPushButton* btnClose;

private:
    TCompanyStore& Company;
    const TBackupStore& Backups;
    QString ImageFolder;
    QString ArchiveFile;
};
