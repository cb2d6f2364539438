#pragma once

#include <QComboBox>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class IniFile;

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
// Whether the device of a port that the system does not list is there (a pseudo-terminal).
bool SerialDeviceExists(const QString& name);

// How many network ports and typed port names the list remembers, each the last used first.
constexpr int RecentNetworkPortCount = 5;
constexpr int RecentTypedPortCount = 5;

// The port list, read again each time it is opened, so that an adapter plugged in after the start
// appears. Each item's data is the port's name as it is opened. Besides the system's ports it
// offers the network ports and the typed port names used last, a port the system does not list
// (marked absent when its device is not there), and two entries that ask for another port's name or
// a network address.
class TPortComboBox : public QComboBox
{
    Q_OBJECT
public:
    explicit TPortComboBox(QWidget* parent = nullptr);

    // Reads the ports again; the chosen port stays chosen, listed even when it has gone.
    void Refresh();
    // Selects the port of that name in any spelling; false when it is not listed.
    bool SelectPort(const QString& name);
    // Adds a port the system does not list (a typed name, a network port) and selects it.
    void AddPort(const QString& name);
    // The start's choice: the saved port, kept and marked when it is missing; without one, the
    // first extra port or else the first port. Returns what to say when the saved port is missing.
    QString SelectStartPort(const QString& saved);
    // Whether the port is listed but not there now.
    bool IsAbsent(const QString& name) const;

    // The network ports and the typed port names used last, in the settings file.
    void LoadRecentPorts(const IniFile& ini);
    void StoreRecentPorts(IniFile& ini) const;
    QStringList NetworkPorts;
    QStringList RecentTypedPorts;

    QStringList ExtraPorts;
    // The system's ports and whether an unlisted device is there; tests give their own.
    std::function<QList<TPortEntry>()> SystemPorts = SystemSerialPorts;
    std::function<bool(const QString&)> DeviceExists = SerialDeviceExists;
    // The questions of the two entries; nullopt when the user cancels.
    std::function<std::optional<QString>(QWidget*)> AskPortName;
    std::function<std::optional<QString>(QWidget*)> AskNetworkPort;

    void showPopup() override;

signals:
    // The user chose this port, from the list or through one of the two entries.
    void PortChosen(const QString& name);
    // The remembered network ports or typed port names changed.
    void RecentPortsChanged();

private:
    void OnActivated(int index);
    void UseNetworkPort(const QString& url);
    void UseTypedPort(const QString& name);
    QList<TPortEntry> Listed() const;

    QStringList TypedPorts; // names added this run that are not remembered (the settings' port)
    QString Chosen;         // the port chosen before an entry asked for another
};
