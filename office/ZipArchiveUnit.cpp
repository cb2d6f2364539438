#include "office/ZipArchiveUnit.h"

#include "common/TextFormat.h"
#include "common/UserError.h"

#include <QCoreApplication>
#include <zip.h>

namespace {
QString Tr(const char* text)
{
    return QCoreApplication::translate("XlsxReader", text);
}
} // namespace

bool LooksLikeZip(const QByteArray& bytes)
{
    return bytes.startsWith(QByteArrayLiteral("PK\x03\x04"));
}

void TZipArchive::TCloser::operator()(zip* archive) const
{
    zip_discard(archive);
}

TZipArchive::TZipArchive(const QByteArray& bytes, TFailText failText) : FailText(std::move(failText))
{
    zip_error_t error;
    zip_error_init(&error);
    // The source only borrows the bytes; it is freed with the archive, or here when opening fails.
    zip_source_t* source = zip_source_buffer_create(bytes.constData(), zip_uint64_t(bytes.size()), 0, &error);
    if (!source)
        Fail(QString::fromUtf8(zip_error_strerror(&error)));
    Archive.reset(zip_open_from_source(source, ZIP_RDONLY, &error));
    if (!Archive) {
        zip_source_free(source);
        const QString reason = QString::fromUtf8(zip_error_strerror(&error));
        zip_error_fini(&error);
        Fail(reason);
    }
    zip_error_fini(&error);
}

TZipArchive::~TZipArchive() = default;

void TZipArchive::Fail(const QString& reason) const
{
    throw TUserError(FailText(reason));
}

bool TZipArchive::HasPart(const QString& name) const
{
    return zip_name_locate(Archive.get(), name.toUtf8().constData(), 0) >= 0;
}

std::optional<QByteArray> TZipArchive::Part(const QString& name) const
{
    const QByteArray path = name.toUtf8();
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat(Archive.get(), path.constData(), 0, &stat) != 0)
        return std::nullopt;
    const QString tooBig = FormatText(Tr("часть %s больше %d байт"), {name, int64_t(ZipMaxPartSize)});
    if ((stat.valid & ZIP_STAT_SIZE) && stat.size > zip_uint64_t(ZipMaxPartSize))
        Fail(tooBig);
    zip_file_t* file = zip_fopen(Archive.get(), path.constData(), 0);
    if (!file)
        Fail(QString::fromUtf8(zip_strerror(Archive.get())));
    QByteArray data;
    // Room for what the archive says at once, so that growing does not hold the part twice.
    if (stat.valid & ZIP_STAT_SIZE)
        data.reserve(qsizetype(stat.size));
    char buffer[65536];
    for (;;) {
        const zip_int64_t n = zip_fread(file, buffer, sizeof buffer);
        if (n < 0) {
            const QString reason = QString::fromUtf8(zip_file_strerror(file));
            zip_fclose(file);
            Fail(reason);
        }
        if (n == 0)
            break;
        // The stored size may lie: what is unpacked is counted.
        if (data.size() + n > ZipMaxPartSize) {
            zip_fclose(file);
            Fail(tooBig);
        }
        data.append(buffer, qsizetype(n));
    }
    zip_fclose(file);
    return data;
}
