#pragma once

#include <QByteArray>
#include <QObject>
#include <QTimer>

#include <functional>

class QString;
class QWidget;

enum class TUnsavedAnswer { Save, Discard, Cancel };
// The question before changes would be lost: save, discard or cancel (the default is save).
TUnsavedAnswer AskToSaveChanges(QWidget* parent, const QString& projectName);

// Whether the project in the editors differs from what was last loaded or saved. The
// editors keep their values in their controls, so the project is compared as its project file text:
// an edit that is undone is no change, and a new editor is covered without code of its own. The text
// is taken again a moment after the user's last key or click in the window.
class TProjectChanges : public QObject
{
    Q_OBJECT
public:
    // snapshot: the project as the text of its file.
    TProjectChanges(QWidget* window, std::function<QByteArray()> snapshot);

    // The editors now hold what the project file holds.
    void MarkUnchanged();
    // The editors now hold what is in no file (a download, a backup opened): changed until saved or
    // loaded, whatever is edited meanwhile.
    void MarkUnsaved();
    // Compares now; true when the project has changes.
    bool Check();
    bool IsModified() const { return Modified; }
    // A later check, after the next pause in the user's input.
    void CheckSoon();
    // While a job runs, the editors are half-way: nothing is compared.
    void SetPaused(bool paused) { Paused = paused; }

signals:
    void ModifiedChanged(bool modified);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void SetModified(bool modified);

    QWidget* Window;
    std::function<QByteArray()> Snapshot;
    QByteArray Baseline;
    bool InNoFile = false;
    bool Modified = false;
    bool Paused = false;
    QTimer Pause;
};
