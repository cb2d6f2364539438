#include "app/ProjectChangesUnit.h"

#include "app/ErrorDisplayUnit.h"
#include "common/TextFormat.h"

#include <QApplication>
#include <QEvent>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QWidget>

namespace {
// Long enough that typing does not take the text at every key; short enough for the title to follow.
constexpr int CheckDelayMs = 400;
} // namespace

TUnsavedAnswer AskToSaveChanges(QWidget* parent, const QString& projectName)
{
    const QString name = projectName.isEmpty() ? QCoreApplication::translate("TfrmMain", "без имени")
                                               : QFileInfo(projectName).fileName();
    QMessageBox box(
        QMessageBox::Warning, AppTitle(),
        FormatText(QCoreApplication::translate("TfrmMain", "Проект %s изменён. Сохранить изменения?"),
                   {name}),
        QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, parent);
    box.setObjectName(QStringLiteral("dlgUnsavedChanges"));
    box.setDefaultButton(QMessageBox::Save);
    // Qt's Russian word for it is "Отклонить".
    box.button(QMessageBox::Discard)->setText(QCoreApplication::translate("TfrmMain", "Не сохранять"));
    switch (box.exec()) {
    case QMessageBox::Save:
        return TUnsavedAnswer::Save;
    case QMessageBox::Discard:
        return TUnsavedAnswer::Discard;
    default:
        return TUnsavedAnswer::Cancel;
    }
}

TProjectChanges::TProjectChanges(QWidget* window, std::function<QByteArray()> snapshot)
    : QObject(window), Window(window), Snapshot(std::move(snapshot))
{
    Pause.setSingleShot(true);
    Pause.setInterval(CheckDelayMs);
    connect(&Pause, &QTimer::timeout, this, [this] { Check(); });
    // Input goes to the child controls, so a filter on the window alone would miss it.
    qApp->installEventFilter(this);
}

void TProjectChanges::MarkUnchanged()
{
    Pause.stop();
    Baseline = Snapshot();
    InNoFile = false;
    SetModified(false);
}

void TProjectChanges::MarkUnsaved()
{
    Pause.stop();
    Baseline.clear();
    InNoFile = true;
    SetModified(true);
}

bool TProjectChanges::Check()
{
    Pause.stop();
    if (!Paused)
        SetModified(InNoFile || Snapshot() != Baseline);
    return Modified;
}

void TProjectChanges::CheckSoon()
{
    // Restarts a running wait: keys released at 0, 300 and 500 ms lead to one check at 900 ms.
    Pause.start();
}

void TProjectChanges::SetModified(bool modified)
{
    if (modified == Modified)
        return;
    Modified = modified;
    emit ModifiedChanged(modified);
}

bool TProjectChanges::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::KeyRelease:
    case QEvent::MouseButtonRelease:
    case QEvent::Wheel:
    case QEvent::FocusOut:
        // Dialogs are windows of their own, so input in them starts no check. The event is passed
        // on in either case.
        if (auto* w = qobject_cast<QWidget*>(watched); w && w->window() == Window)
            CheckSoon();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}
