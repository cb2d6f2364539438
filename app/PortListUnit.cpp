#include "app/PortListUnit.h"

#include <QSerialPortInfo>
#include <algorithm>

QString PortShownName(const QString& name)
{
    return name.startsWith(QLatin1String("/dev/")) ? name.mid(5) : name;
}

QString PortEntryText(const TPortEntry& port)
{
    const QString name = PortShownName(port.Name);
    return port.Description.isEmpty() ? name : QStringLiteral("%1 \u2014 %2").arg(name, port.Description);
}

QList<TPortEntry> PortList(const QList<TPortEntry>& system, const QStringList& extra)
{
    QList<TPortEntry> ports;
    auto listed = [&ports](const QString& name) {
        return std::any_of(ports.cbegin(), ports.cend(),
                           [&](const TPortEntry& p) { return PortShownName(p.Name) == PortShownName(name); });
    };
    for (const TPortEntry& p : system)
        if (!listed(p.Name))
            ports << p;
    for (const QString& name : extra)
        if (!listed(name))
            ports << TPortEntry{name, QString()};
    std::stable_sort(ports.begin(), ports.end(), [](const TPortEntry& a, const TPortEntry& b) {
        return PortShownName(a.Name) < PortShownName(b.Name);
    });
    return ports;
}

QList<TPortEntry> SystemSerialPorts()
{
    QList<TPortEntry> ports;
    for (const QSerialPortInfo& p : QSerialPortInfo::availablePorts())
        ports << TPortEntry{p.portName(), p.description()};
    return ports;
}

TPortComboBox::TPortComboBox(QWidget* parent) : QComboBox(parent)
{
    setToolTip(tr("Последовательный порт, к которому подключён контроллер (кабель или USB-адаптер). "
                  "Список обновляется при каждом открытии."));
}

void TPortComboBox::Refresh()
{
    const QString current = currentIndex() >= 0 ? currentData().toString() : QString();
    QList<TPortEntry> ports = PortList(SystemPorts ? SystemPorts() : QList<TPortEntry>(), ExtraPorts);
    if (!current.isEmpty()) {
        const bool present = std::any_of(ports.cbegin(), ports.cend(), [&](const TPortEntry& p) {
            return PortShownName(p.Name) == PortShownName(current);
        });
        if (!present)
            ports = PortList(ports, {current});
    }
    // The choice is the user's: rebuilding the items is no choice of a port.
    const QSignalBlocker quiet(this);
    clear();
    for (const TPortEntry& p : ports)
        addItem(PortEntryText(p), p.Name);
    if (current.isEmpty())
        setCurrentIndex(-1);
    else
        SelectPort(current);
}

bool TPortComboBox::SelectPort(const QString& name)
{
    for (int i = 0; i < count(); ++i)
        if (PortShownName(itemData(i).toString()) == PortShownName(name)) {
            setCurrentIndex(i);
            return true;
        }
    return false;
}

void TPortComboBox::showPopup()
{
    Refresh();
    QComboBox::showPopup();
}
