#pragma once

#include <QObject>
#include <QString>
#include <QUrl>
#include <functional>

// What became of a file or folder given to the user's program.
enum class TOpenResult {
    Opened,
    NoOpener, // nothing on this computer opens it
    Failed    // the program that opens such files was started and gave up with an error
};
using TOpenDone = std::function<void(TOpenResult)>;

// Opens files and folders in the user's programs and tells how it went. On Linux the desktop's
// opener (xdg-open) is run and watched: it is the program that says when no program is assigned
// to the type, or when the one assigned failed, which the desktop services only start and forget.
// Elsewhere, and without xdg-open, the desktop services answer at once.
class TDesktopOpener : public QObject
{
    Q_OBJECT
public:
    explicit TDesktopOpener(QObject* parent = nullptr);
    ~TDesktopOpener() override;

    // done gets the outcome once: at once when nothing could be started, else from the event loop.
    void Open(const QUrl& url, TOpenDone done);

    // An opener still running after this long has opened the file (it waits for the program it
    // started): its end is no longer told.
    static constexpr int WatchMs = 15000;
    // The opener program; tests name their own.
    QString Program = QStringLiteral("xdg-open");
};
