#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

// True when the bytes start as a compound document does (an .xls is one, and so is a .doc).
bool LooksLikeCompoundDocument(const QByteArray& bytes);

// The streams of a compound document held in memory, read from its sector chains with every index
// checked: damaged or crafted bytes give no stream, never a read outside them.
class TCompoundFile
{
public:
    explicit TCompoundFile(const QByteArray& bytes);
    // False when the header or the sector tables cannot be read.
    bool IsValid() const { return Valid; }
    // The stream of that name (or of the alternative name), without regard to case; nullopt when
    // there is none or it cannot be read whole.
    std::optional<QByteArray> Stream(const QString& wanted, const QString& alternative = QString());
    // True once the directory or a stream asked for could not be read whole.
    bool IsDamaged() const { return Damaged; }

private:
    qsizetype SectorOffset(quint32 sector) const;
    bool ReadFat();
    bool ReadMiniFat();
    std::optional<QByteArray> Chain(quint32 start, qint64 size) const;
    std::optional<QByteArray> MiniChain(const QByteArray& ministream, quint32 start, qint64 size) const;

    const QByteArray& Bytes;
    bool Valid = false;
    bool Damaged = false;
    int SectorSize = 512;
    QList<quint32> Fat;
    QList<quint32> MiniFat;
};
