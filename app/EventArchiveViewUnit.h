#pragma once

#include "store/EventArchiveUnit.h"

#include <QObject>
#include <QString>
#include <functional>
#include <vector>

class TEventLogFrame;

// The event log tab's archives: the archived controllers offered in its list (the one read last
// first), and the records of the one picked handed to the tab. An archive that cannot be shown (the
// database damaged, locked or gone, the controller no longer in it) is said through warn, and the
// tab shows the last reading.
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

private:
    void SetCaptions();

    TEventLogFrame& Frame;
    TEventArchive& Archive;
    std::function<void(const QString&)> Warn;
    std::vector<TArchivedController> List;
};
