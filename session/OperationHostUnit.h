#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>

class QWidget;
struct TDifference;

// The texts of the main window's device panel, one member per read-only edit. Identification fills
// them field by field; nothing clears them, so a failed identification leaves the fields it had
// already filled with their new texts and the others with the previous controller's.
struct TDevicePanel
{
    QString edDeviceType;
    QString edDeviceVersion;
    QString edKeyboardType;
    QString edDeviceSerial;
    QString edDeviceIssueDate;
    QString edTextCRC;
    QString edSoundCRC;
    QString edTimeGroup1;
    QString edStateGroup1;
    QString edSourceGroup1;
    QString edTimeGroup2;
    QString edStateGroup2;
    QString edSourceGroup2;
};

// The jobs of a session as its front end sees them begin and end. An upload that shows the changes
// first is a compare, then (after the installer's choice) an upload.
enum class TSessionJob { Upload, Download, ReadEventLog, Compare, LoadProject, SaveProject, ImportUsers };

// What the installer chose after seeing the differences.
enum class TCompareChoice { Close, Upload, TakeController };

// What a session and its device operations need of their front end, the one way questions,
// progress and messages leave them: the main window answers with boxes, the progress bar and the
// device panel, the command line with --yes and standard error. Calls come on the thread that runs
// the job, in the middle of it. The device operations use the first four.
class IOperationHost
{
public:
    virtual ~IOperationHost() = default;
    // A warning box with OK and Cancel titled "Конфигуратор QXR5148"; true for OK.
    virtual bool Confirm(const QString& text) = 0;
    // A plain box with an OK button; the operation goes on afterwards.
    virtual void Message(const QString& text) = 0;
    // Bytes transferred so far of maximum; the maximum may change during a download.
    virtual void Progress(qint64 position, qint64 maximum) = 0;
    // At least one text of the device panel changed.
    virtual void PanelChanged(const TDevicePanel& panel) = 0;

    // A warning box: what a job refused or could not do while the rest stands.
    virtual void Warning(const QString& text) { Message(text); }
    // One line on how the last job ended or what it found (the window's status line).
    virtual void Status(const QString& text) { Q_UNUSED(text); }
    // A job begins; false when the front end cannot take one now, and the job then does nothing.
    // Every job that began ends, on every path, before its results are delivered.
    virtual bool JobStarted(TSessionJob job)
    {
        Q_UNUSED(job);
        return true;
    }
    virtual void JobEnded(TSessionJob job) { Q_UNUSED(job); }
    // The differences a compare found; beforeUpload: the upload waits for the choice.
    virtual TCompareChoice ChooseAfterCompare(const QList<TDifference>& differences, bool beforeUpload)
    {
        Q_UNUSED(differences);
        Q_UNUSED(beforeUpload);
        return TCompareChoice::Close;
    }
    // The project's name, or whether it is provisional, changed.
    virtual void ProjectNameChanged() {}
    // The editors now hold what the project's file or the controller holds: nothing is unsaved.
    virtual void ProjectUnchanged() {}
    // The session changed the project itself (the controller it names).
    virtual void ProjectChanged() {}
    // Brings an editor into view before a question about it.
    virtual void Reveal(QWidget* editor) { Q_UNUSED(editor); }
};
