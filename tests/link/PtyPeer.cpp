/*
 * Plays the far end of a serial line on a pseudo-terminal. Incoming bytes are kept in full and cut
 * into packets by their length byte; a packet goes to the responder, and a non-empty reply returns
 * through Write. Reading hangs on a notifier, so the owning thread must run an event loop.
 */
#include "PtyPeer.h"

#include <QtGlobal>
#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

TPtyPeer::TPtyPeer()
{
    char name[256] = {};
    if (openpty(&Master, &Slave, name, nullptr, nullptr) != 0)
        qFatal("openpty failed");
    termios t{};
    tcgetattr(Slave, &t);
    cfmakeraw(&t);
    tcsetattr(Slave, TCSANOW, &t);
    // Non-blocking, so that the read loop in OnReadable ends at an empty queue instead of hanging
    // the event loop.
    fcntl(Master, F_SETFL, fcntl(Master, F_GETFL) | O_NONBLOCK);
    Path = QString::fromLocal8Bit(name);
    Notifier = new QSocketNotifier(Master, QSocketNotifier::Read, this);
    connect(Notifier, &QSocketNotifier::activated, this, &TPtyPeer::OnReadable);
}

TPtyPeer::~TPtyPeer()
{
    delete Notifier;
    ::close(Master);
    ::close(Slave);
}

void TPtyPeer::Write(const QByteArray& bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(Master, bytes.constData() + done, size_t(bytes.size() - done));
        if (n <= 0)
            qFatal("pty write failed");
        done += n;
    }
}

void TPtyPeer::OnReadable()
{
    char buf[512];
    ssize_t n;
    while ((n = ::read(Master, buf, sizeof buf)) > 0) {
        Received.append(buf, n);
        Pending.append(buf, n);
    }
    // Requests are well-formed packets: start, L, header check, command, data, body check.
    while (Pending.size() >= 2 && Pending.size() >= uchar(Pending[1]) + 4) {
        // L counts command and data; start, L and the two checks add four, so L = 1 makes 5 bytes.
        const int len = uchar(Pending[1]) + 4;
        const QByteArray packet = Pending.left(len);
        Pending.remove(0, len);
        ++PacketsSeen;
        if (Responder) {
            const QByteArray reply = Responder(packet);
            if (!reply.isEmpty())
                Write(reply);
        }
    }
}
