#pragma once

#include <QByteArray>
#include <deque>
#include <optional>

// One direction of a simulated serial line: bytes go in as runs, and come out only once they
// would have crossed a line of the given speed. A run may ask for a pause after the run before
// it has left. Times are milliseconds on any monotonic clock; no event loop needed.
class TPacedLine
{
public:
    // Milliseconds one byte occupies the line; 0 lets every byte through at once.
    void SetByteTime(double ms) { ByteMs = ms; }
    double ByteTime() const { return ByteMs; }
    static double ByteTimeAt(int baudRate); // 10 bits a byte; 0 for 0

    void Push(const QByteArray& bytes, double now, double pauseMs = 0);
    // The bytes that have arrived by now, in order.
    QByteArray Take(double now);
    // When Take will give more; nullopt when nothing waits.
    std::optional<double> NextDue();
    bool Empty() const { return Runs.empty(); }
    void Clear();

private:
    struct TRun
    {
        QByteArray Bytes;
        double PushedAt = 0;
        double PauseMs = 0;
        bool Started = false;
        double StartAt = 0; // when its first byte goes onto the line
        int Sent = 0;
    };
    void StartFront();

    std::deque<TRun> Runs;
    double ByteMs = 0;
    double FreeAt = 0; // when the last run's last byte has left
};
