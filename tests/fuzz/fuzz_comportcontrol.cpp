// The Telnet layer of rfc2217:// on arbitrary bytes from a server, delivered in pieces the input
// chooses: the first byte is the piece size (0: all at once), the rest what the server sends.
#include "FuzzSupport.h"

#include "link/ComPortControlUnit.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const int piece = data[0];
    const QByteArray bytes = InputBytes(data + 1, size - 1);

    TComPortControl control;
    control.Start(TComPortLine{});
    control.TakeOutgoing();
    QByteArray received;
    for (qsizetype at = 0; at<bytes.size(); at += piece> 0 ? piece : bytes.size())
        control.Receive(bytes.mid(at, piece > 0 ? piece : -1), received);
    Require(received.size() <= bytes.size(), "no more data than bytes came");
    if (!bytes.contains('\xFF'))
        Require(received == bytes, "without IAC every byte is data");
    control.LineSettled();
    control.NotTaken();

    // What one side escapes, the other takes back exactly.
    TComPortControl from, to;
    from.Send(bytes);
    QByteArray back;
    to.Receive(from.TakeOutgoing(), back);
    Require(back == bytes, "escaped data comes back as it was");
    return 0;
}
