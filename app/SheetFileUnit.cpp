#include "app/SheetFileUnit.h"

#include "app/ErrorDisplayUnit.h"
#include "common/TextFormat.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QUrl>

namespace {
QString Tr(const char* text)
{
    return QCoreApplication::translate("TfrmMain", text);
}
} // namespace

QString ChooseSheetFile(QWidget* parent, const QString& proposedBase)
{
    const QString xlsx = Tr("Книга Excel (*.xlsx)");
    const QString csv = Tr("Текст с разделителями (*.csv)");
    QString filter = xlsx;
    // The date is joined to proposedBase as it stands, so a separator between them has to be part
    // of the base.
    const QString proposed = QDir::current().filePath(
        proposedBase + QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(".xlsx"));
    // The dialog writes the type the user picked back into filter, which decides the suffix when
    // the name has none.
    QString file = QFileDialog::getSaveFileName(parent, AppTitle(), proposed,
                                                xlsx + QStringLiteral(";;") + csv, &filter);
    if (file.isEmpty())
        return file;
    // With the CSV type chosen "list" becomes "list.csv"; a name that has a suffix stays as typed,
    // whatever the chosen type.
    if (QFileInfo(file).suffix().isEmpty())
        file += filter == csv ? QStringLiteral(".csv") : QStringLiteral(".xlsx");
    return file;
}

QString ChooseSheetToImport(QWidget* parent)
{
    return QFileDialog::getOpenFileName(
        parent, AppTitle(), QDir::currentPath(),
        Tr("Списки пользователей (*.xlsx *.ods *.xls *.csv);;Книги Excel (*.xlsx *.xls);;"
           "Таблицы OpenDocument (*.ods);;Текст с разделителями (*.csv);;"
           "Все файлы (*)"));
}

bool WriteSheetFile(const QString& file, const TSheet& sheet, const TExportProgress& progress)
{
    // Case does not matter, so "list.CSV" is text too; any other suffix goes to the XLSX writer.
    const bool csv = QFileInfo(file).suffix().compare(QLatin1String("csv"), Qt::CaseInsensitive) == 0;
    return csv ? WriteCsv(file, sheet, progress) : WriteXlsx(file, sheet, progress);
}

QString SheetNotOpenedText(const QString& file, TOpenResult result)
{
    return FormatText(result == TOpenResult::Failed
                          ? Tr("Файл сохранён: %s\n\nОткрыть его не удалось: программа, которая открывает "
                               "такие файлы, завершилась с ошибкой.")
                          : Tr("Файл сохранён: %s\n\nНи одна программа не открыла его: на этом компьютере не "
                               "назначена программа для таких файлов."),
                      {QDir::toNativeSeparators(QFileInfo(file).absoluteFilePath())});
}

void ShowSheetNotOpened(QWidget* parent, const QString& file, TOpenResult result, const TUrlOpener& openUrl)
{
    QMessageBox box(QMessageBox::Warning, AppTitle(), SheetNotOpenedText(file, result), QMessageBox::Close,
                    parent);
    box.setObjectName(QStringLiteral("dlgExportNotOpened"));
    QPushButton* folder = box.addButton(Tr("Открыть папку"), QMessageBox::ActionRole);
    box.exec();
    if (box.clickedButton() != folder)
        return;
    const QString path = QFileInfo(file).absolutePath();
    openUrl(QUrl::fromLocalFile(path), [window = QPointer<QWidget>(parent), path](TOpenResult opened) {
        if (opened != TOpenResult::Opened && window)
            QMessageBox::warning(window, AppTitle(), FolderNotOpenedText(path, opened));
    });
}

QString FolderNotOpenedText(const QString& folder, TOpenResult result)
{
    return FormatText(result == TOpenResult::Failed
                          ? Tr("Папку %s открыть не удалось: программа, которая открывает папки, "
                               "завершилась с ошибкой.")
                          : Tr("Папку %s открыть не удалось: на этом компьютере нет программы, которая "
                               "открывает папки."),
                      {QDir::toNativeSeparators(folder)});
}
