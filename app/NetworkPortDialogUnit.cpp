#include "app/NetworkPortDialogUnit.h"

#include "link/NetworkPortUnit.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

// ser2net's examples number their ports from here.
constexpr int DefaultTcpPort = 2001;

} // namespace

TNetworkPortDialog::TNetworkPortDialog(const QString& initial, QWidget* parent)
    : QDialog(parent), cbProtocol(new QComboBox), edHost(new QLineEdit), sePort(new QSpinBox),
      lblError(new QLabel)
{
    setWindowTitle(tr("Сетевой порт"));
    cbProtocol->setObjectName(QStringLiteral("cbProtocol"));
    edHost->setObjectName(QStringLiteral("edHost"));
    sePort->setObjectName(QStringLiteral("sePort"));
    lblError->setObjectName(QStringLiteral("lblError"));
    // The item data is the scheme PortName puts before "://". The order counts too: the
    // constructor selects by index, 0 for rfc2217 and 1 for socket.
    cbProtocol->addItem(tr("Telnet с управлением портом (rfc2217://)"), QStringLiteral("rfc2217"));
    cbProtocol->addItem(tr("TCP без протокола (socket://)"), QStringLiteral("socket"));
    edHost->setPlaceholderText(tr("имя или IP-адрес сервера"));
    sePort->setRange(1, 65535);
    sePort->setValue(DefaultTcpPort);
    lblError->setWordWrap(true);
    lblError->setVisible(false);
    // A name that does not parse leaves the values set above: the first protocol, no host, port
    // 2001.
    if (const std::optional<TNetworkAddress> a = ParseNetworkPort(initial)) {
        cbProtocol->setCurrentIndex(a->Protocol == TNetworkProtocol::Rfc2217 ? 0 : 1);
        edHost->setText(a->Host);
        sePort->setValue(a->Port);
    }

    auto* form = new QFormLayout;
    form->addRow(tr("Протокол"), cbProtocol);
    form->addRow(tr("Адрес"), edHost);
    form->addRow(tr("Порт TCP"), sePort);
    auto* note = new QLabel(tr("Связь не шифруется. Через чужую сеть подключайтесь через SSH-туннель."));
    note->setWordWrap(true);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &TNetworkPortDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &TNetworkPortDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(note);
    layout->addWidget(lblError);
    layout->addWidget(buttons);
}

QString TNetworkPortDialog::PortName() const
{
    QString host = edHost->text().trimmed();
    if (host.contains(u':') && !host.startsWith(u'['))
        host = u'[' + host + u']';
    return cbProtocol->currentData().toString() + QStringLiteral("://") + host + u':' +
           QString::number(sePort->value());
}

void TNetworkPortDialog::accept()
{
    // An empty host gets a message of its own; other input is judged on the whole name, as Ask
    // will parse it.
    if (edHost->text().trimmed().isEmpty() || !ParseNetworkPort(PortName())) {
        lblError->setText(edHost->text().trimmed().isEmpty() ? tr("Укажите адрес сервера.")
                                                             : NetworkPortSyntaxError(PortName()));
        lblError->setVisible(true);
        edHost->setFocus();
        return;
    }
    QDialog::accept();
}

std::optional<QString> TNetworkPortDialog::Ask(QWidget* parent, const QString& initial)
{
    TNetworkPortDialog dialog(initial, parent);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    // Dereferenced without a test: Accepted comes from accept, which has already parsed the same
    // fields.
    return ParseNetworkPort(dialog.PortName())->Url();
}
