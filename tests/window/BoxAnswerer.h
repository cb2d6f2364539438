#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QObject>
#include <QStringList>
#include <QTimer>

// Answers every message box that opens with one button, remembering its text; in a file dialog it
// types FileToChoose and accepts it.
class TBoxAnswerer : public QObject
{
public:
    explicit TBoxAnswerer(QMessageBox::StandardButton answer = QMessageBox::Ok) : Answer(answer)
    {
        connect(&Timer, &QTimer::timeout, this, [this] {
            QWidget* modal = QApplication::activeModalWidget();
            if (auto* box = qobject_cast<QMessageBox*>(modal)) {
                const bool unsaved = box->objectName() == QLatin1String("dlgUnsavedChanges");
                const bool apart = unsaved && UnsavedAnswer != QMessageBox::NoButton;
                (apart ? UnsavedQuestions : Texts) << box->text();
                QAbstractButton* b = box->button(apart ? UnsavedAnswer : Answer);
                // Its first button saves, which opens a file dialog that nobody answers.
                if (!b && unsaved)
                    qFatal("an unexpected question about unsaved changes: %s", qPrintable(box->text()));
                (b ? b : box->buttons().value(0))->click();
            } else if (auto* dialog = qobject_cast<QFileDialog*>(modal); dialog && !FileToChoose.isEmpty()) {
                // Typed in, as a user would. The dialog's list reads the folder in the background
                // and then selects the file it was opened on, which replaces the typed name: accept
                // only once the dialog has taken ours.
                auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
                if (!edit)
                    qFatal("the file dialog has no file name box");
                edit->setText(FileToChoose);
                if (dialog->selectedFiles().value(0) == FileToChoose)
                    QMetaObject::invokeMethod(dialog, "accept");
            }
        });
        Timer.start(20);
    }
    QString FileToChoose;
    // The answer to the question about unsaved changes, where it differs from the others'; those
    // questions are then kept apart from Texts.
    QMessageBox::StandardButton UnsavedAnswer = QMessageBox::NoButton;
    QStringList UnsavedQuestions;
    QStringList Texts;

private:
    QMessageBox::StandardButton Answer;
    QTimer Timer;
};
