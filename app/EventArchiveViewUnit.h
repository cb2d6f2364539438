#pragma once

#include "store/EventArchiveUnit.h"

#include <QObject>
#include <QString>
#include <functional>
#include <vector>

class TCompanyStore;
class TEventLogFrame;

// The event log tab's archives: the archived controllers offered in its list (the one read last
// first), and the records of the one picked handed to the tab; with the company's server, the
// company's archive, asked beside the window (this computer's while the server cannot be reached,
// which is said once). An archive that cannot be shown (the database damaged, locked or gone, the
// controller no longer in it) is said through warn, and the tab shows the last reading.
class TEventArchiveView : public QObject
{
    Q_OBJECT
public:
    TEventArchiveView(TEventLogFrame& frame, TEventArchive& archive, std::function<void(const QString&)> warn,
                      QObject* parent = nullptr);

    // Reads the list of archived controllers again, quietly.
    void Refresh();
    // Shows source (an index into Sources()) in the tab.
    void Show(int source);
    const std::vector<TArchivedController>& Sources() const { return List; }
    static QString Caption(const TArchivedController& controller);

    // The session's, when the company's archive is to be shown.
    TCompanyStore* Company = nullptr;

private:
    void SetCaptions();
    // Runs work on the company's archive when a server is set and answers, else on this computer's.
    void Ask(const std::function<void(TEventArchive&)>& work);
    QString Where() const;

    TEventLogFrame& Frame;
    TEventArchive& Archive;
    std::function<void(const QString&)> Warn;
    std::vector<TArchivedController> List;
    bool FromServer = false; // where List came from
};
