#pragma once

#include <QDialog>
#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QSpinBox;

// Asks for the address of a port on a serial device server: the protocol, the host and the TCP
// port. The result is the port's name, "rfc2217://HOST:PORT" or "socket://HOST:PORT".
class TNetworkPortDialog : public QDialog
{
    Q_OBJECT
public:
    // Filled from a network port's name, when one is given.
    explicit TNetworkPortDialog(const QString& initial, QWidget* parent = nullptr);

    QString PortName() const;
    void accept() override;

    // nullopt when the user cancels.
    static std::optional<QString> Ask(QWidget* parent, const QString& initial);

    QComboBox* cbProtocol;
    QLineEdit* edHost;
    QSpinBox* sePort;
    QLabel* lblError;
};
