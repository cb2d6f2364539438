#pragma once

#include <QByteArray>
#include <QString>

class TSimulatorMemory;
struct TSimulatorIdentity;

// The image file that keeps a simulated controller across runs: its identity, the log position
// and every sector that holds data, guarded by a hash so that a damaged file is recognised.
QByteArray EncodeImage(const TSimulatorMemory& memory, const TSimulatorIdentity& identity);
// Replaces memory and identity with the image's; TUserError naming fileName when the bytes are
// not a whole image (then nothing is changed).
void DecodeImage(const QByteArray& bytes, const QString& fileName, TSimulatorMemory& memory,
                 TSimulatorIdentity& identity);

// False when the file does not exist; TUserError when it cannot be read or is damaged.
bool LoadImageFile(const QString& fileName, TSimulatorMemory& memory, TSimulatorIdentity& identity);
// Writes beside the file and renames it over the old one, so a failed save leaves the old image.
void SaveImageFile(const QString& fileName, const TSimulatorMemory& memory,
                   const TSimulatorIdentity& identity);
