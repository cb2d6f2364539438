#pragma once

#include <QComboBox>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

// One port of the list: the name it is opened by and what the system says it is.
struct TPortEntry
{
    QString Name;
    QString Description;
};

// The one spelling of a port in the list, the messages, the status line and the settings file, the
// serial port component's own: "ttyUSB0", "pts/3", "COM3" (a path below /dev loses that prefix).
QString PortShownName(const QString& name);

// The list's text of a port: "ttyUSB0 — FT232R USB UART", the name alone without a description.
QString PortEntryText(const TPortEntry& port);

// The system's ports and the extra ones (the simulator's pty named on the command line), each once,
// sorted by their shown names.
QList<TPortEntry> PortList(const QList<TPortEntry>& system, const QStringList& extra);

// The system's serial ports as they are now.
QList<TPortEntry> SystemSerialPorts();

// The port list, read again each time it is opened, so that an adapter plugged in after the start
// appears. Each item's data is the port's name as it is opened.
class TPortComboBox : public QComboBox
{
    Q_OBJECT
public:
    explicit TPortComboBox(QWidget* parent = nullptr);

    // Reads the ports again; the chosen port stays chosen, listed even when it has gone.
    void Refresh();
    // Selects the port of that name in any spelling; false when it is not listed.
    bool SelectPort(const QString& name);

    QStringList ExtraPorts;
    // The system's ports; tests give their own.
    std::function<QList<TPortEntry>()> SystemPorts = SystemSerialPorts;

    void showPopup() override;
};
