#include "office/SheetFileReaderUnit.h"

#include "common/TextFormat.h"
#include "common/UserError.h"
#include "office/CsvReaderUnit.h"
#include "office/OdsReaderUnit.h"
#include "office/XlsReaderUnit.h"
#include "office/XlsxReaderUnit.h"

#include <QCoreApplication>

namespace {
constexpr qsizetype TextProbeSize = 64 * 1024;
const QString XlsxWorkbookPart = QStringLiteral("xl/workbook.xml");
const QString XlsxFirstSheetPart = QStringLiteral("xl/worksheets/sheet1.xml");
const QByteArray PdfSignature = "%PDF-";

QString Tr(const char* text)
{
    return QCoreApplication::translate("SheetFileReader", text);
}

// Delimited text holds no control characters but tabs and line ends; a picture, a PDF or any other
// binary file does.
bool LooksLikeText(const QByteArray& bytes)
{
    if (bytes.startsWith(PdfSignature))
        return false;
    const QString text = DecodeCsvBytes(bytes.left(TextProbeSize));
    for (const QChar ch : text) {
        const char16_t c = ch.unicode();
        if ((c < 0x20 && c != u'\t' && c != u'\n' && c != u'\r') || c == 0x7F)
            return false;
    }
    return true;
}
} // namespace

QString UnsupportedSheetText(const QString& fileName)
{
    return FormatText(Tr("Файл %s не прочитан: формат не поддерживается. Читаются книги .xlsx, .ods и .xls "
                         "(их первый лист) и текст с разделителями .csv."),
                      {fileName});
}

TTextTable ReadSheetBytes(const QByteArray& bytes, const QString& fileName)
{
    if (LooksLikeZip(bytes)) {
        bool xlsx = false;
        bool ods = false;
        {
            // A damaged archive is refused by the reader of what its name says, or as a workbook.
            const bool odsName = fileName.endsWith(QLatin1String(".ods"), Qt::CaseInsensitive);
            try {
                const TZipArchive archive(bytes, [](const QString& reason) { return reason; });
                xlsx = archive.HasPart(XlsxWorkbookPart) || archive.HasPart(XlsxFirstSheetPart);
                ods = !xlsx && IsOdsArchive(archive);
            } catch (const TUserError&) {
                if (odsName)
                    return ReadOdsFirstSheet(bytes, fileName);
                return ReadXlsxFirstSheet(bytes, fileName);
            }
        }
        if (xlsx)
            return ReadXlsxFirstSheet(bytes, fileName);
        if (ods)
            return ReadOdsFirstSheet(bytes, fileName);
        throw TUserError(UnsupportedSheetText(fileName));
    }
    if (LooksLikeCompoundDocument(bytes)) {
        try {
            return ReadXlsFirstSheet(bytes, fileName);
        } catch (const TXlsNoWorkbook&) {
            // A workbook (.xlsx or .ods) saved with a password is kept in a compound document.
            TCompoundFile compound(bytes);
            if (compound.Stream(QStringLiteral("EncryptedPackage")))
                throw TUserError(FormatText(
                    Tr("Файл %s не прочитан: он защищён паролем. Сохраните его без пароля («Сохранить как») "
                       "и импортируйте снова."),
                    {fileName}));
            throw TUserError(UnsupportedSheetText(fileName));
        }
    }
    if (!LooksLikeText(bytes))
        throw TUserError(UnsupportedSheetText(fileName));
    const QString text = DecodeCsvBytes(bytes);
    return ParseCsv(text, DetectCsvSeparator(text), fileName);
}
