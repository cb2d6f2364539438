#include "app/StoreDialogUnit.h"

#include "common/TextFormat.h"
#include "common/UserError.h"
#include "store/CompanyStoreUnit.h"
#include "store/StoreWorkerUnit.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TfrmStore::TfrmStore(TCompanyStore& company, const TBackupStore& backups, const QString& imageFolder,
                     const QString& archiveFile, QWidget* parent)
    : QDialog(parent), lblServer(new QLabel), lblState(new QLabel), lblWaiting(new QLabel),
      lblResult(new QLabel), btnPush(new QPushButton(tr("Отправить на сервер"))),
      btnClose(new QPushButton(tr("Закрыть"))), Company(company), Backups(backups), ImageFolder(imageFolder),
      ArchiveFile(archiveFile)
{
    setObjectName(QStringLiteral("frmStore"));
    setWindowTitle(tr("Хранилище"));
    lblServer->setObjectName(QStringLiteral("lblServer"));
    lblState->setObjectName(QStringLiteral("lblState"));
    lblWaiting->setObjectName(QStringLiteral("lblWaiting"));
    lblResult->setObjectName(QStringLiteral("lblResult"));
    btnPush->setObjectName(QStringLiteral("btnPush"));
    btnClose->setObjectName(QStringLiteral("btnClose"));
    for (QLabel* label : {lblServer, lblState, lblWaiting, lblResult}) {
        label->setWordWrap(true);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    }
    btnPush->setToolTip(
        tr("Отправляет на сервер то, что ждёт отправки, и копирует туда резервные копии и "
           "образы контроллеров с этого компьютера. Что уже есть на сервере, не повторяется."));
    auto* buttons = new QDialogButtonBox;
    buttons->addButton(btnPush, QDialogButtonBox::ActionRole);
    buttons->addButton(btnClose, QDialogButtonBox::RejectRole);
    connect(btnPush, &QPushButton::clicked, this, &TfrmStore::Push);
    connect(btnClose, &QPushButton::clicked, this, &TfrmStore::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lblServer);
    layout->addWidget(lblState);
    layout->addWidget(lblWaiting);
    layout->addWidget(lblResult);
    layout->addStretch();
    layout->addWidget(buttons);
    resize(560, 240);
    btnPush->setEnabled(Company.Enabled());
    if (Company.Enabled())
        lblServer->setText(FormatText(tr("Сервер: %s"), {Company.Url->Text()}));
    else
        lblServer->setText(
            tr("Сервер хранилища не задан: архив событий, резервные копии и образы контроллеров "
               "хранятся только на этом компьютере. Сервер задаётся в файле настроек: "
               "[Store] Url=postgresql://пользователь@сервер:5432/база"));
}

void TfrmStore::Refresh()
{
    if (!Company.Enabled())
        return;
    TCompanyStore::TStatus status;
    QApplication::setOverrideCursor(Qt::BusyCursor);
    RunAside([&] { status = Company.Status(); });
    QApplication::restoreOverrideCursor();
    if (status.Reached && status.Error.isEmpty())
        lblState->setText(FormatText(tr("Сервер доступен; пользователь %s, версия схемы %d."),
                                     {status.User, int64_t(status.SchemaVersion)}));
    else
        lblState->setText(status.Error);
    const QString waiting = Company.WaitingText();
    lblWaiting->setText(waiting.isEmpty() ? tr("Всё сделанное на этом компьютере есть на сервере.")
                                          : waiting);
}

void TfrmStore::Push()
{
    if (!Company.Enabled())
        return;
    btnPush->setEnabled(false);
    QApplication::setOverrideCursor(Qt::BusyCursor);
    TCompanyStore::TPushOutcome outcome;
    TCompanyStore::TCopied copied;
    QString error;
    RunAside([&] {
        outcome = Company.Push();
        if (!outcome.Reached)
            return;
        try {
            copied = Company.CopyLocal(Backups, ImageFolder, ArchiveFile);
        } catch (const TUserError& e) {
            error = e.message();
        }
    });
    QApplication::restoreOverrideCursor();
    if (!outcome.Reached)
        error = outcome.Error;
    lblResult->setText(
        error.isEmpty()
            ? FormatText(tr("Отправлено: ждавшее отправки — %d, события архива — %d, резервные копии — %d, "
                            "образы — %d."),
                         {int64_t(outcome.Pushed), int64_t(copied.Events), int64_t(copied.Backups),
                          int64_t(copied.Images)})
            : error);
    Refresh();
}
