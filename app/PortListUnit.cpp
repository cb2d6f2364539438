#include "app/PortListUnit.h"

#include "app/ErrorDisplayUnit.h"
#include "app/NetworkPortDialogUnit.h"
#include "common/IniFile.h"
#include "link/NetworkPortUnit.h"

#include <QFile>
#include <QInputDialog>
#include <QMessageBox>
#include <QSerialPortInfo>
#include <algorithm>

namespace {

// What an item is: a port, or one of the two entries that ask for one.
constexpr int KindRole = Qt::UserRole + 1;
// PortItem must stay 0: port items are added without a KindRole value, and a missing value reads
// as 0.
enum TItemKind { PortItem = 0, OtherPortItem = 1, NetworkPortItem = 2 };

const char* const NetworkSection = "NetworkPorts";

// Compares without regard to the /dev/ prefix, so "/dev/ttyUSB0" and "ttyUSB0" are one port.
bool SameName(const QString& a, const QString& b)
{
    return PortShownName(a) == PortShownName(b);
}

} // namespace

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
    // Searches the result built so far, so repeats within one source are dropped as well. The
    // system's ports go in first, so their entry with its description wins over an extra one of
    // the same name.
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
    // The order is by characters, not by number: COM10 comes before COM3.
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

bool SerialDeviceExists(const QString& name)
{
#ifdef Q_OS_UNIX
    return QFile::exists(name.startsWith(u'/') ? name : QStringLiteral("/dev/") + name);
#else
    Q_UNUSED(name);
    // Elsewhere an unlisted port counts as not there, unless it is one of ExtraPorts.
    return false;
#endif
}

TPortComboBox::TPortComboBox(QWidget* parent) : QComboBox(parent)
{
    setToolTip(tr("Последовательный порт, к которому подключён контроллер (кабель или USB-адаптер), или "
                  "сетевой порт сервера последовательных портов. Список обновляется при каждом открытии."));
    AskPortName = [](QWidget* parent) -> std::optional<QString> {
        bool ok = false;
        const QString name = QInputDialog::getText(
            parent, tr("Другой порт"),
            tr("Имя порта, например /dev/ttyUSB0, /dev/pts/7 или COM7,\nили адрес сетевого порта:"),
            QLineEdit::Normal, QString(), &ok);
        return ok ? std::optional<QString>(name) : std::nullopt;
    };
    // NetworkPorts is read when the question is asked, so the dialog opens with the address used
    // last at that moment.
    AskNetworkPort = [this](QWidget* parent) {
        return TNetworkPortDialog::Ask(parent,
                                       NetworkPorts.isEmpty() ? QString() : NetworkPorts.constFirst());
    };
    // activated comes from the user's action and not from setCurrentIndex, so selecting a port in
    // code does not reach OnActivated.
    connect(this, &QComboBox::activated, this, &TPortComboBox::OnActivated);
}

// Network ports are included, since they carry the same kind as serial ones; the two asking
// entries are left out.
QList<TPortEntry> TPortComboBox::Listed() const
{
    QList<TPortEntry> ports;
    for (int i = 0; i < count(); ++i)
        if (itemData(i, KindRole).toInt() == PortItem)
            ports << TPortEntry{itemData(i).toString(), QString()};
    return ports;
}

void TPortComboBox::Refresh()
{
    // While a question is open, its entry is the current item and names no port; Chosen then
    // stands in for it.
    const QString current =
        currentIndex() >= 0 && currentData(KindRole).toInt() == PortItem ? currentData().toString() : Chosen;
    QStringList unlisted = ExtraPorts + TypedPorts;
    if (!current.isEmpty() && !IsNetworkPortName(current))
        unlisted << current;
    // Read once, so that the list and the absent marks below come from the same state of the
    // system.
    const QList<TPortEntry> system = SystemPorts ? SystemPorts() : QList<TPortEntry>();
    const QList<TPortEntry> serial = PortList(system, unlisted);
    QStringList network = NetworkPorts;
    if (!current.isEmpty() && IsNetworkPortName(current) && !network.contains(current))
        network << current;
    // The choice is the user's: rebuilding the items is no choice of a port.
    const QSignalBlocker quiet(this);
    clear();
    for (const TPortEntry& p : serial) {
        const bool listed = std::any_of(system.cbegin(), system.cend(),
                                        [&](const TPortEntry& s) { return SameName(s.Name, p.Name); });
        // A pseudo-terminal is missing from the system's list though its device exists, so the
        // device is looked for before the port is marked. The mark is in the text alone; the data
        // keeps the plain name.
        const bool absent =
            !listed && !ExtraPorts.contains(p.Name) && !(DeviceExists && DeviceExists(p.Name));
        addItem(absent ? tr("%1 (нет в системе)").arg(PortShownName(p.Name)) : PortEntryText(p), p.Name);
    }
    for (const QString& url : network)
        addItem(url, url);
    addItem(tr("Другой порт..."), QString());
    setItemData(count() - 1, OtherPortItem, KindRole);
    addItem(tr("Сетевой порт..."), QString());
    setItemData(count() - 1, NetworkPortItem, KindRole);
    // Adding the first item to an empty box makes it current, so having no choice must be set
    // explicitly.
    if (current.isEmpty())
        setCurrentIndex(-1);
    else
        SelectPort(current);
}

bool TPortComboBox::SelectPort(const QString& name)
{
    for (int i = 0; i < count(); ++i)
        if (itemData(i, KindRole).toInt() == PortItem && SameName(itemData(i).toString(), name)) {
            setCurrentIndex(i);
            return true;
        }
    return false;
}

// Emits nothing; telling others is left to the caller. A new network port goes to the end here,
// whereas UseNetworkPort puts it in front.
void TPortComboBox::AddPort(const QString& name)
{
    if (IsNetworkPortName(name)) {
        if (!NetworkPorts.contains(name))
            NetworkPorts.append(name);
    } else if (!std::any_of(TypedPorts.cbegin(), TypedPorts.cend(),
                            [&](const QString& t) { return SameName(t, name); })) {
        TypedPorts << name;
    }
    Chosen = name;
    Refresh();
    // Refresh selects the item that was current before, which takes precedence over Chosen, so the
    // new port has to be selected afterwards.
    SelectPort(name);
}

// Works on the items already in the box, so Refresh must have run before. The result is a message
// for the user, empty when there is nothing to tell.
QString TPortComboBox::SelectStartPort(const QString& saved)
{
    // A port named on the command line is the user's own choice for this run, over the settings'
    // one, which stays offered.
    if (!ExtraPorts.isEmpty() && !saved.isEmpty() && !SameName(saved, ExtraPorts.constFirst()) &&
        !IsAbsent(saved)) {
        // The saved port is put in the list first and the command line's port selected last. With
        // pts/3 on the command line and ttyUSB0 saved and present, both are listed and pts/3 is
        // chosen.
        if (!SelectPort(saved))
            AddPort(saved);
        if (!SelectPort(ExtraPorts.constFirst()))
            AddPort(ExtraPorts.constFirst());
        Chosen = ExtraPorts.constFirst();
        return tr("Выбран порт %1 из командной строки; порт %2 из настроек остался в списке.")
            .arg(PortShownName(Chosen), PortShownName(saved));
    }
    if (!saved.isEmpty()) {
        if (!SelectPort(saved))
            AddPort(saved);
        Chosen = saved;
        if (!IsAbsent(saved))
            return QString();
        // A port named on the command line is the user's own choice for this run.
        if (!ExtraPorts.isEmpty() && SelectPort(ExtraPorts.constFirst())) {
            Chosen = ExtraPorts.constFirst();
            return tr("Порт %1 из настроек сейчас не найден; выбран порт %2 из командной строки.")
                .arg(PortShownName(saved), PortShownName(Chosen));
        }
        return tr("Порт %1 из настроек сейчас не найден; он оставлен выбранным. Подключите "
                  "устройство или выберите в списке другой порт.")
            .arg(PortShownName(saved));
    }
    // A port named on the command line (the simulator's) is what the user came for.
    const QList<TPortEntry> ports = Listed();
    // With no saved port, the fallback is the top of the list: serial ports in sorted order, then
    // network ones.
    if (ExtraPorts.isEmpty() || !SelectPort(ExtraPorts.constFirst())) {
        if (!ports.isEmpty())
            SelectPort(ports.constFirst().Name);
    }
    Chosen = currentIndex() >= 0 ? currentData().toString() : QString();
    return QString();
}

// Asks the system afresh instead of reading the items. A network port is never reported absent, as
// no connection is tried here.
bool TPortComboBox::IsAbsent(const QString& name) const
{
    if (IsNetworkPortName(name) || ExtraPorts.contains(name))
        return false;
    const QList<TPortEntry> system = SystemPorts ? SystemPorts() : QList<TPortEntry>();
    if (std::any_of(system.cbegin(), system.cend(),
                    [&](const TPortEntry& s) { return SameName(s.Name, name); }))
        return false;
    return !(DeviceExists && DeviceExists(name));
}

void TPortComboBox::LoadNetworkPorts(const IniFile& ini)
{
    // Port1 is the address used last. Entries are kept in the form Url() gives, so two spellings
    // that yield the same URL become one.
    NetworkPorts.clear();
    for (int i = 1; i <= RecentNetworkPortCount; ++i) {
        const std::optional<TNetworkAddress> a = ParseNetworkPort(
            ini.ReadString(QLatin1String(NetworkSection), QStringLiteral("Port%1").arg(i), {}));
        // A damaged entry is dropped rather than offered.
        if (a && !NetworkPorts.contains(a->Url()))
            NetworkPorts << a->Url();
    }
    Refresh();
}

void TPortComboBox::StoreNetworkPorts(IniFile& ini) const
{
    for (int i = 1; i <= RecentNetworkPortCount; ++i) {
        const QString key = QStringLiteral("Port%1").arg(i);
        // Keys past the end of the list are deleted, or old addresses would return at the next
        // load: with two ports, Port3 to Port5 go.
        if (i <= NetworkPorts.size())
            ini.WriteString(QLatin1String(NetworkSection), key, NetworkPorts[i - 1]);
        else
            ini.DeleteKey(QLatin1String(NetworkSection), key);
    }
}

void TPortComboBox::UseNetworkPort(const QString& url)
{
    // Removing before prepending moves a known address to the front without a duplicate: A, B, C
    // becomes C, A, B when C is used. A new address in a full list of five pushes out the last.
    NetworkPorts.removeAll(url);
    NetworkPorts.prepend(url);
    while (NetworkPorts.size() > RecentNetworkPortCount)
        NetworkPorts.removeLast();
    Chosen = url;
    Refresh();
    SelectPort(url);
}

void TPortComboBox::OnActivated(int index)
{
    const int kind = itemData(index, KindRole).toInt();
    if (kind == PortItem) {
        // Copied before UseNetworkPort rebuilds the items, after which index may point to another
        // port.
        const QString name = itemData(index).toString();
        Chosen = name;
        if (IsNetworkPortName(name) && NetworkPorts.value(0) != name) {
            UseNetworkPort(name);
            emit NetworkPortsChanged();
        }
        emit PortChosen(name);
        return;
    }
    const auto& ask = kind == OtherPortItem ? AskPortName : AskNetworkPort;
    const std::optional<QString> answer = ask ? ask(this) : std::nullopt;
    const QString name = answer ? answer->trimmed() : QString();
    if (name.isEmpty()) {
        // Nothing chosen: the port before stays.
        if (Chosen.isEmpty() || !SelectPort(Chosen))
            setCurrentIndex(-1);
        return;
    }
    // An address typed into the question for a serial name is treated like one from the network
    // dialog.
    if (IsNetworkPortName(name)) {
        const std::optional<TNetworkAddress> a = ParseNetworkPort(name);
        if (!a) {
            QMessageBox::warning(this, AppTitle(), NetworkPortSyntaxError(name));
            if (Chosen.isEmpty() || !SelectPort(Chosen))
                setCurrentIndex(-1);
            return;
        }
        // The URL from the parser is stored and announced, not the typed text, so later
        // comparisons find it again.
        UseNetworkPort(a->Url());
        emit NetworkPortsChanged();
        emit PortChosen(a->Url());
        return;
    }
    AddPort(name);
    emit PortChosen(name);
}

void TPortComboBox::showPopup()
{
    // Must come before the base call, so that the popup opens with the new items.
    Refresh();
    QComboBox::showPopup();
}
