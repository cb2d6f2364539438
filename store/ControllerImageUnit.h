#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

// What one controller holds, as far as this program has seen it: the bytes of every range it read
// there or wrote and verified, and the event log position it last read. An upload writes only
// what differs from it (and what the controller's own checksum says differs); the event log view
// reads only what came after the position.
struct TControllerImageData
{
    uint16_t DeviceType = 0;
    QByteArray Serial; // as the controller reports it, 1..5 printable characters
    std::optional<uint16_t> LogPosition;
    // What identification said of the text and sound areas (their checksums) when the program last
    // worked with the controller, and the event log position then: a later change of either tells
    // that the controller may have been changed since.
    struct TAreaChecksums
    {
        uint16_t Text = 0;
        uint16_t Sound = 0;
        bool operator==(const TAreaChecksums&) const = default;
    };
    std::optional<TAreaChecksums> AreaChecksums;
    std::optional<uint16_t> SeenLogPosition;
    // Known bytes by sector index (address / 4096): the bytes and, per byte, whether it is known.
    struct TSector
    {
        QByteArray Bytes;
        QByteArray Known; // 0 or 1 per byte
    };
    std::map<uint32_t, TSector> Sectors;

    bool operator==(const TControllerImageData& other) const;
};

// The image file: a header with the controller's identity, the log positions and the area checksums,
// the runs of known bytes, and a SHA-256 of all that. Decode refuses anything damaged or cut short;
// it reads the files of the first format too (without the positions seen and the checksums).
QByteArray EncodeControllerImage(const TControllerImageData& data);
std::optional<TControllerImageData> DecodeControllerImage(QByteArrayView file);

// True when the controller's serial number can name its image: 1..5 characters, printable,
// not only blanks. Blank memory (0xFF) or noise keeps no image.
bool IsUsableSerial(const QByteArray& serial);

// The image of the controller on the port, kept in a file of its own under the user's cache folder
// (one file per device type and serial number). Plain data and files; no device access.
class TControllerImage
{
public:
    // Forgets what it held and takes this controller's file when there is a sound one of it; a
    // missing, damaged or foreign file is ignored. A serial that IsUsableSerial refuses keeps no
    // image: nothing is recorded or saved until the next Attach.
    void Attach(uint16_t deviceType, const QByteArray& serial);
    void Detach();
    bool Attached() const { return IsAttached; }
    // Takes an image file of the attached controller from elsewhere (the company's server) in
    // place of what it held, to be saved with the next Save. False, and nothing changed, for a
    // damaged file or one of another controller.
    bool Adopt(QByteArrayView file);
    // Something changed since Attach or the last Save.
    bool Unsaved() const { return IsAttached && Changed; }

    // The controller holds these bytes (a read, or a verified write). The event log ring is left
    // out: the controller writes it itself.
    void Record(uint32_t address, QByteArrayView bytes);
    // What the range holds is no longer known (an erase or a write that may have failed).
    void Forget(uint32_t address, qsizetype count);
    // True when every byte of the range is known and equals bytes.
    bool Holds(uint32_t address, QByteArrayView bytes) const;
    // The range's bytes when every one of them is known (never of the event log ring).
    std::optional<QByteArray> Known(uint32_t address, qsizetype count) const;

    std::optional<uint16_t> LogPosition() const;
    void SetLogPosition(uint16_t position);
    // Every byte is no longer known; the rest stays.
    void ForgetBytes();
    std::optional<TControllerImageData::TAreaChecksums> AreaChecksums() const;
    void SetAreaChecksums(uint16_t text, uint16_t sound);
    std::optional<uint16_t> SeenLogPosition() const;
    void SetSeenLogPosition(uint16_t position);

    // Writes the file, atomically, when something changed since Attach or the last Save. False
    // with the reason in error when it cannot be written.
    bool Save(QString& error);

    // The folder of the image files; the user's cache folder unless set (tests set their own).
    QString Folder;
    QString FileName() const;

    const TControllerImageData& Data() const { return Image; }

private:
    QString FolderPath() const;

    TControllerImageData Image;
    bool IsAttached = false;
    bool Changed = false;
};
