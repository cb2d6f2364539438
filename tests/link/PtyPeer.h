#pragma once

#include <QByteArray>
#include <QObject>
#include <QSocketNotifier>
#include <QString>
#include <functional>

// A scripted far end of a pseudo-terminal: the test writes exactly the bytes a
// controller would, and sees every byte the configurator sent.
class TPtyPeer : public QObject
{
public:
    TPtyPeer();
    ~TPtyPeer() override;

    QString SlavePath() const { return Path; }
    void Write(const QByteArray& bytes);
    // Called for every complete packet from the configurator; its result is written back.
    std::function<QByteArray(const QByteArray& packet)> Responder;

    QByteArray Received; // everything read so far
    int PacketsSeen = 0;

private:
    void OnReadable();

    int Master = -1;
    int Slave = -1;
    QString Path;
    QSocketNotifier* Notifier = nullptr;
    QByteArray Pending;
};
