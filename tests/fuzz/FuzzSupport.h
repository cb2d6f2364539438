#pragma once

#include <QByteArray>
#include <QDir>
#include <QString>
#include <QTemporaryDir>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

// A broken invariant ends the run like a crash, so that libFuzzer keeps the input.
inline void Require(bool condition, const char* what)
{
    if (condition)
        return;
    std::fprintf(stderr, "fuzz invariant broken: %s\n", what);
    std::fflush(stderr);
    std::abort();
}

// One scratch folder for the whole run, removed at exit.
inline QString ScratchPath(const QString& fileName)
{
    static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/qxr5148-fuzz-XXXXXX"));
    Require(dir.isValid(), "scratch folder");
    return dir.filePath(fileName);
}

inline QByteArray InputBytes(const uint8_t* data, size_t size)
{
    return QByteArray(reinterpret_cast<const char*>(data), qsizetype(size));
}

// Takes bytes off the front of the input as the choices of one run.
class TInputReader
{
public:
    TInputReader(const uint8_t* data, size_t size) : Data(data), Size(size) {}
    bool AtEnd() const { return Pos >= Size; }
    uint8_t Byte() { return Pos < Size ? Data[Pos++] : 0; }
    QByteArray Bytes(size_t count)
    {
        const size_t n = count < Size - Pos ? count : Size - Pos;
        const QByteArray b(reinterpret_cast<const char*>(Data + Pos), qsizetype(n));
        Pos += n;
        return b;
    }
    QByteArray Rest() { return Bytes(Size - Pos); }

private:
    const uint8_t* Data;
    size_t Size;
    size_t Pos = 0;
};
