#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

#include "session/OperationHostUnit.h"

#include <QAbstractButton>
class QWidget;

// What the main window is busy with. One job at a time; every control that could start another job or
// change the project waits until it has ended.
enum class TWindowJob {
    Idle,
    Upload,
    Download,
    ReadEventLog,
    LoadProject,
    SaveProject,
    ExportEvents,
    ExportUsers,
    ImportUsers,
    Enrol,
    Compare,
};

// The window's job for a job of its session.
TWindowJob WindowJobOf(TSessionJob job);

// The window's one state, and the one place that sets the controls' enabled state from it. A job locks
// every control of the window by walking its widgets, so a new editor or button joins without code of
// its own; the job's own button stays enabled as its cancel. Tab bars, labels, progress bars and
// read-only fields stay as they are: they neither start I/O nor change the project.
class TWindowState : public QObject
{
    Q_OBJECT
public:
    explicit TWindowState(QWidget* root);
    ~TWindowState() override;

    TWindowJob Job() const { return Current; }
    bool IsIdle() const { return Current == TWindowJob::Idle; }
    // The running job's own button, captioned "Отмена"; null for a job without one (enrolment).
    QAbstractButton* CancelButton() const { return Cancel; }
    bool IsCancelOf(const QAbstractButton* button) const { return !IsIdle() && button && button == Cancel; }

    // Starts a job: locks the window, relabels the cancel button and shows the busy pointer (but for an
    // enrolment, which waits for the user). False, and nothing changes, while another job runs.
    bool Begin(TWindowJob job, QAbstractButton* cancel);
    // Back to idle: every locked control gets the enabled state its owner wants, the button its caption.
    void End();

    // Called after each change of the job, before JobChanged.
    void SetOnChange(std::function<void()> handler) { OnChange = std::move(handler); }

    // Whether a control of this kind starts I/O or changes the project, and so is locked.
    static bool IsActiveControl(const QWidget* w);

signals:
    // The window has just been locked for a job, or unlocked (Idle).
    void JobChanged(TWindowJob job);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Lock(QWidget* node);
    void LockOne(QWidget* w);

    QWidget* Root;
    TWindowJob Current = TWindowJob::Idle;
    QPointer<QAbstractButton> Cancel;
    QString CancelCaption;
    bool CancelWasEnabled = true;
    bool BusyCursor = false;
    // Locked widgets and the enabled state their owners want for them once the job ends.
    QHash<QWidget*, bool> Wanted;
    QList<QPointer<QWidget>> Locked;
    bool Locking = false;
    std::function<void()> OnChange;
};

// Ends the job when it goes out of scope, on every path.
class TJobScope
{
public:
    TJobScope(TWindowState& state, TWindowJob job, QAbstractButton* cancel)
        : State(state), Started(state.Begin(job, cancel))
    {
    }
    ~TJobScope() { EndNow(); }
    TJobScope(const TJobScope&) = delete;
    TJobScope& operator=(const TJobScope&) = delete;

    // False when another job was running: this one never began.
    bool IsStarted() const { return Started; }
    // Ends the job before the scope does, so that its result is delivered with the window idle.
    void EndNow()
    {
        if (Started)
            State.End();
        Started = false;
    }

private:
    TWindowState& State;
    bool Started;
};
