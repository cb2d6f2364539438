#pragma once

#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

struct zip;

// The largest part of an archive that is unpacked: a sheet of many thousand rows stays far below it,
// a zip bomb does not get through.
constexpr qint64 ZipMaxPartSize = 64 * 1024 * 1024;

// True when the bytes start as a zip archive does (.xlsx and .ods are ones).
bool LooksLikeZip(const QByteArray& bytes);

// A zip archive read from memory. Failures throw TUserError with the text that failText makes of the
// library's reason.
class TZipArchive
{
public:
    using TFailText = std::function<QString(const QString& reason)>;
    // bytes must outlive the archive.
    TZipArchive(const QByteArray& bytes, TFailText failText);
    ~TZipArchive();
    TZipArchive(const TZipArchive&) = delete;
    TZipArchive& operator=(const TZipArchive&) = delete;

    bool HasPart(const QString& name) const;
    // nullopt when the archive has no such part.
    std::optional<QByteArray> Part(const QString& name) const;

private:
    [[noreturn]] void Fail(const QString& reason) const;

    TFailText FailText;
    struct TCloser
    {
        void operator()(zip* archive) const;
    };
    std::unique_ptr<zip, TCloser> Archive;
};
