/*
 * Shows errors in a modal critical message box and supplies the title it carries.
 */
#include "app/ErrorDisplayUnit.h"

#include <QCoreApplication>
#include <QMessageBox>

QString AppTitle()
{
    return QCoreApplication::translate("TfrmMain", "Конфигуратор QXR5148");
}

void ShowErrorBox(QWidget* parent, const QString& message)
{
    QMessageBox::critical(parent, AppTitle(), message);
}
