#include "app/BackupsDialogUnit.h"

#include "app/CompareDialogUnit.h"
#include "app/ErrorDisplayUnit.h"

#include <QDir>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
enum TColumn { ColumnTime, ColumnDeviceType, ColumnSerial, ColumnFile, ColumnMadeBy, ColumnCount };
}

TfrmBackups::TfrmBackups(const QList<TBackupEntry>& backups, const QString& controller, QWidget* parent)
    : QDialog(parent), Backups(backups)
{
    setObjectName(QStringLiteral("frmBackups"));
    setWindowTitle(AppTitle());
    resize(820, 420);

    lblController = new QLabel(this);
    lblController->setObjectName(QStringLiteral("lblController"));
    lblController->setWordWrap(true);
    lblController->setText(backups.isEmpty() ? tr("Резервных копий контроллера %1 нет.").arg(controller)
                                             : tr("Резервные копии контроллера %1, новые сверху. Копия "
                                                  "делается перед каждой отправкой в устройство.")
                                                   .arg(controller));

    lvBackups = new QTreeWidget(this);
    lvBackups->setObjectName(QStringLiteral("lvBackups"));
    lvBackups->setRootIsDecorated(false);
    lvBackups->setColumnCount(ColumnCount);
    lvBackups->setHeaderLabels(
        {tr("Время"), tr("Тип устройства"), tr("Серийный номер"), tr("Файл"), tr("Кто сделал")});
    for (const TBackupEntry& b : backups) {
        auto* item = new QTreeWidgetItem(lvBackups);
        item->setText(ColumnTime,
                      QLocale().toString(b.Time.toLocalTime(), QStringLiteral("dd.MM.yyyy HH:mm:ss")));
        item->setToolTip(ColumnTime, b.Time.toString(Qt::ISODate));
        item->setText(ColumnDeviceType, b.DeviceType);
        item->setText(ColumnSerial, b.Serial);
        // A backup of the company's server: its row there, and who made it on which computer.
        const QString file =
            b.ServerId ? tr("на сервере, № %1").arg(b.ServerId) : QDir::toNativeSeparators(b.Path);
        item->setText(ColumnFile, file);
        item->setToolTip(ColumnFile, file);
        if (b.ServerId)
            item->setText(ColumnMadeBy, tr("%1 на компьютере %2").arg(b.MadeBy, b.Host));
    }
    lvBackups->setColumnWidth(ColumnTime, 150);
    lvBackups->setColumnWidth(ColumnDeviceType, 110);
    lvBackups->setColumnWidth(ColumnSerial, 110);
    lvBackups->setColumnWidth(ColumnFile, 260);
    if (!backups.isEmpty())
        lvBackups->setCurrentItem(lvBackups->topLevelItem(0));

    btnOpen = new QPushButton(tr("Открыть как проект"), this);
    btnOpen->setObjectName(QStringLiteral("btnOpen"));
    btnOpen->setToolTip(tr("Загрузить копию в окно, как это делает \"Вычитать из устройства\""));
    btnCompare = new QPushButton(tr("Сравнить с проектом"), this);
    btnCompare->setObjectName(QStringLiteral("btnCompare"));
    btnClose = new QPushButton(tr("Закрыть"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    btnClose->setDefault(true);
    connect(btnOpen, &QPushButton::clicked, this, [this] { Guarded(this, [&] { OpenSelected(); }); });
    connect(btnCompare, &QPushButton::clicked, this, [this] { Guarded(this, [&] { CompareSelected(); }); });
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
    connect(lvBackups, &QTreeWidget::itemDoubleClicked, this,
            [this] { Guarded(this, [&] { OpenSelected(); }); });
    connect(lvBackups, &QTreeWidget::currentItemChanged, this, [this] { UpdateButtons(); });

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnOpen);
    buttons->addWidget(btnCompare);
    buttons->addStretch(1);
    buttons->addWidget(btnClose);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lblController);
    layout->addWidget(lvBackups, 1);
    layout->addLayout(buttons);
    UpdateButtons();
}

TfrmBackups::~TfrmBackups() = default;

QString TfrmBackups::SelectedFile() const
{
    const QTreeWidgetItem* item = lvBackups->currentItem();
    // indexOfTopLevelItem() takes a pointer to a non-const item although it changes nothing, hence
    // the cast. Without a current item the row is -1 and the result is an empty string.
    const int row = item ? lvBackups->indexOfTopLevelItem(const_cast<QTreeWidgetItem*>(item)) : -1;
    return row >= 0 && row < Backups.size() ? Backups[row].Path : QString();
}

void TfrmBackups::UpdateButtons()
{
    const bool chosen = !SelectedFile().isEmpty();
    btnOpen->setEnabled(chosen);
    btnCompare->setEnabled(chosen);
}

void TfrmBackups::OpenSelected()
{
    const QString file = SelectedFile();
    // A double click comes here without passing the button, so the selection is tested again.
    // Without an Open callback nothing happens and the dialog stays.
    if (file.isEmpty() || !Open)
        return;
    // An exception from Open skips accept(), which keeps the dialog up for another choice.
    Open(file);
    accept();
}

void TfrmBackups::CompareSelected()
{
    const QString file = SelectedFile();
    if (file.isEmpty() || !Compare)
        return;
    const QList<TDifference> differences = Compare(file);
    bool open = false;
    if (ShowDifferences) {
        open = ShowDifferences(differences);
    } else {
        TfrmCompare dialog(differences, false, this);
        dialog.setWindowTitle(AppTitle() + QStringLiteral(" \u2014 ") + QDir::toNativeSeparators(file));
        // The controller's column is the backup's; it can only be taken, not uploaded to.
        dialog.btnUpload->setVisible(false);
        dialog.SetControllerCaption(tr("В резервной копии"));
        dialog.btnTakeController->setText(tr("Открыть копию как проект"));
        dialog.btnTakeController->setToolTip(btnOpen->toolTip());
        dialog.exec();
        open = dialog.Choice() == TCompareChoice::TakeController;
    }
    // After a comparison that does not end in opening, this dialog stays, so the user can go on to
    // another backup.
    if (open && Open) {
        Open(file);
        accept();
    }
}
