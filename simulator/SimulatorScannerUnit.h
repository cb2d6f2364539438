#pragma once

#include <QByteArray>
#include <cstdint>
#include <optional>

// The configurator's packets as the controller recognises them in what it receives: start
// 0xCE, L = command + data (1..69), header check, command, data, body check. Everything else
// is skipped byte by byte.
struct TRequestPacket
{
    uint8_t Command = 0;
    QByteArray Data;
};

class TRequestScanner
{
public:
    static constexpr int MaxLength = 69; // 68 data bytes and the command

    void Append(const QByteArray& bytes) { Buffer += bytes; }
    // The next complete packet, if one has arrived; skipped grows by the bytes given up as junk.
    std::optional<TRequestPacket> Next(int& skipped);
    // Bytes kept because they may begin a packet whose rest has not come yet.
    bool HasPartial() const { return !Buffer.isEmpty(); }
    // Gives up waiting for the rest of the partial packet: its start byte is junk after all.
    // Returns the bytes dropped; call Next again to look at what follows.
    int DropPartialStart();
    void Clear() { Buffer.clear(); }

private:
    QByteArray Buffer;
};

// The controller's answer packet: 0xCB, L, header check, command, data (at most 64 bytes).
QByteArray EncodeAnswerPacket(uint8_t command, const QByteArray& data);
