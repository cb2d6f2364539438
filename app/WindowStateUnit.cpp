#include "app/WindowStateUnit.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QTextEdit>

TWindowState::TWindowState(QWidget* root) : QObject(root), Root(root) {}

TWindowState::~TWindowState()
{
    // The override cursor belongs to the whole application and would outlive a window destroyed
    // during a job.
    if (BusyCursor)
        QApplication::restoreOverrideCursor();
}

bool TWindowState::IsActiveControl(const QWidget* w)
{
    if (const auto* edit = qobject_cast<const QLineEdit*>(w))
        return !edit->isReadOnly();
    // The casts match derived classes too: check boxes are abstract buttons, tables are item
    // views.
    return qobject_cast<const QAbstractButton*>(w) || qobject_cast<const QComboBox*>(w) ||
           qobject_cast<const QAbstractSpinBox*>(w) || qobject_cast<const QAbstractItemView*>(w) ||
           qobject_cast<const QTextEdit*>(w) || qobject_cast<const QPlainTextEdit*>(w);
}

namespace {

bool HoldsActiveControl(const QWidget* w)
{
    const QList<QWidget*> below = w->findChildren<QWidget*>();
    return std::any_of(below.begin(), below.end(),
                       [](const QWidget* c) { return !c->isWindow() && TWindowState::IsActiveControl(c); });
}

} // namespace

bool TWindowState::Begin(TWindowJob job, QAbstractButton* cancel)
{
    // Idle is refused as a job: the window would be locked, and End() would return at once without
    // unlocking it.
    if (!IsIdle() || job == TWindowJob::Idle)
        return false;
    Current = job;
    // Set before Lock(), which has to know the button to leave it and its parents enabled.
    Cancel = cancel;
    Locking = true;
    Lock(Root);
    Locking = false;
    if (Cancel) {
        CancelCaption = Cancel->text();
        // The attribute tells a button disabled by itself from one that is only inside a disabled
        // parent; isEnabled() is false for both.
        CancelWasEnabled = !Cancel->testAttribute(Qt::WA_ForceDisabled);
        Cancel->setText(tr("Отмена"));
        Cancel->setEnabled(true);
    }
    // An enrolment waits for the user at the reader, not for the program.
    if (job != TWindowJob::Enrol) {
        QApplication::setOverrideCursor(Qt::BusyCursor);
        BusyCursor = true;
    }
    if (OnChange)
        OnChange();
    emit JobChanged(job);
    return true;
}

void TWindowState::End()
{
    if (IsIdle())
        return;
    if (Cancel) {
        Cancel->setText(CancelCaption);
        Cancel->setEnabled(CancelWasEnabled);
    }
    Locking = true;
    // A widget may be deleted during the job, and its QPointer is then null. The keys of Wanted
    // are plain pointers, looked up here only for widgets still alive.
    for (const QPointer<QWidget>& w : std::as_const(Locked))
        if (w) {
            w->removeEventFilter(this);
            w->setEnabled(Wanted.value(w, true));
        }
    Locking = false;
    Locked.clear();
    Wanted.clear();
    if (BusyCursor) {
        QApplication::restoreOverrideCursor();
        BusyCursor = false;
    }
    Current = TWindowJob::Idle;
    Cancel = nullptr;
    if (OnChange)
        OnChange();
    emit JobChanged(Current);
}

void TWindowState::Lock(QWidget* node)
{
    for (QObject* child : node->children()) {
        auto* w = qobject_cast<QWidget*>(child);
        if (!w || w->isWindow() || w == Cancel)
            continue;
        // Disabling a parent disables its children, the cancel button among them, so what lies
        // beside the button is locked piece by piece.
        if (Cancel && w->isAncestorOf(Cancel)) {
            Lock(w);
            continue;
        }
        // Looking at another tab or scrolling a page changes nothing.
        if (qobject_cast<QTabBar*>(w))
            continue;
        // Asked before the scroll areas below: item views and text edits are scroll areas too, but
        // are locked whole.
        if (IsActiveControl(w)) {
            LockOne(w);
            continue;
        }
        if (qobject_cast<QTabWidget*>(w) || qobject_cast<QStackedWidget*>(w) ||
            qobject_cast<QAbstractScrollArea*>(w)) {
            Lock(w);
            continue;
        }
        // Any other container is locked as one, its children following it; one without an active
        // control stays as it is.
        if (HoldsActiveControl(w))
            LockOne(w);
    }
}

void TWindowState::LockOne(QWidget* w)
{
    // Read before setEnabled(false), which sets this very attribute.
    Wanted.insert(w, !w->testAttribute(Qt::WA_ForceDisabled));
    Locked << w;
    w->installEventFilter(this);
    w->setEnabled(false);
}

bool TWindowState::eventFilter(QObject* watched, QEvent* event)
{
    // An owner that enables a locked control meanwhile (a download's results arriving) gets it enabled
    // once the job has ended, not before.
    if (event->type() == QEvent::EnabledChange && !Locking) {
        // LockOne puts the filter on widgets only, so the cast holds.
        auto* w = static_cast<QWidget*>(watched);
        if (Wanted.contains(w) && !w->testAttribute(Qt::WA_ForceDisabled)) {
            Wanted[w] = true;
            Locking = true;
            w->setEnabled(false);
            Locking = false;
        }
    }
    return QObject::eventFilter(watched, event);
}

TWindowJob WindowJobOf(TSessionJob job)
{
    switch (job) {
    case TSessionJob::Upload:
        return TWindowJob::Upload;
    case TSessionJob::Download:
        return TWindowJob::Download;
    case TSessionJob::ReadEventLog:
        return TWindowJob::ReadEventLog;
    case TSessionJob::Compare:
        return TWindowJob::Compare;
    case TSessionJob::LoadProject:
        return TWindowJob::LoadProject;
    case TSessionJob::SaveProject:
        return TWindowJob::SaveProject;
    case TSessionJob::ImportUsers:
        break;
    }
    return TWindowJob::ImportUsers;
}
