#include "office/SpreadsheetUnit.h"

#include "common/FileWriteUnit.h"
#include "common/TextFormat.h"
#include "common/UserError.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryFile>
#include <algorithm>
#include <cmath>

#include <xlsxwriter.h>

const QString SheetDateTimeFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");

namespace {
const char* const XlsxDateTimeFormat = "yyyy-mm-dd hh:mm:ss";
const char* const XlsxTextFormat = "@";
const QDate SerialDateBase(1899, 12, 30);
const QDate FirstSerialDate(1900, 1, 1);
const QDate FirstTrueSerialDate(1900, 3, 1); // the serials before it count a 29 February 1900
constexpr double MinColumnWidth = 8.43;      // the default width
constexpr double MaxColumnWidth = 255;
constexpr int MaxCellTextLength = 32767;
const QChar CsvDelimiter = u';';
const QChar CsvQualifier = u'"';

QString Tr(const char* text)
{
    return QCoreApplication::translate("SpreadsheetUnit", text);
}

QString WriteFailedText(const QString& file, const QString& reason)
{
    return FormatText(Tr(QT_TRANSLATE_NOOP("SpreadsheetUnit", "Не удалось записать файл %s:\r\n%s")),
                      {QDir::toNativeSeparators(file), reason});
}

bool ReportProgress(const TExportProgress& progress, int done, int total)
{
    bool cancel = false;
    if (progress)
        progress(done, total, cancel);
    return !cancel;
}

double ExcelSerial(const QDateTime& value)
{
    qint64 days = SerialDateBase.daysTo(value.date());
    if (value.date() < FirstTrueSerialDate)
        --days;
    return double(days) + double(value.time().msecsSinceStartOfDay()) / (24.0 * 3600 * 1000);
}

// Widths in characters, as autofit would choose them for the shown texts.
std::vector<double> ColumnWidths(const TSheet& sheet)
{
    std::vector<double> widths(size_t(sheet.UsedColumns()), MinColumnWidth);
    for (const auto& row : sheet.Rows)
        for (size_t c = 0; c < row.size(); ++c) {
            int longest = 0;
            for (const QString& part : CellText(row[c]).split(u'\n'))
                longest = std::max(longest, int(part.size()));
            widths[c] = std::clamp(longest * 1.1 + 1.0, widths[c], MaxColumnWidth);
        }
    return widths;
}

// The workbook, freed on every path; Close hands it over to the library's own clean-up.
class TWorkbook
{
public:
    explicit TWorkbook(const QByteArray& name) : Book(workbook_new(name.constData())) {}
    ~TWorkbook()
    {
        if (Book)
            lxw_workbook_free(Book);
    }
    TWorkbook(const TWorkbook&) = delete;
    TWorkbook& operator=(const TWorkbook&) = delete;
    lxw_workbook* Get() const { return Book; }
    lxw_error Close()
    {
        lxw_workbook* book = Book;
        Book = nullptr;
        return workbook_close(book);
    }

private:
    lxw_workbook* Book;
};

enum TCellKind { KindGeneral, KindText, KindDateTime, KindCount };

QString LibraryError(lxw_error error)
{
    return QString::fromUtf8(lxw_strerror(error));
}

QByteArray LibraryFileName(const QString& file)
{
#ifdef Q_OS_WIN
    return file.toUtf8(); // the library converts UTF-8 names for _wfopen
#else
    return QFile::encodeName(file);
#endif
}
} // namespace

bool TSheet::IsTextColumn(int column) const
{
    return column >= 0 && size_t(column) < TextColumns.size() && TextColumns[size_t(column)];
}

int TSheet::UsedColumns() const
{
    size_t used = size_t(std::max(TableColumns, 0));
    for (const auto& row : Rows)
        used = std::max(used, row.size());
    return int(used);
}

TCellValue ConvertGeneral(const QString& text)
{
    if (text.isEmpty())
        return std::monostate();
    static const QRegularExpression numberPattern(QStringLiteral("^-?[0-9]+(\\.[0-9]+)?$"));
    if (numberPattern.match(text).hasMatch()) {
        bool ok = false;
        const double value = text.toDouble(&ok);
        // Only a number that shows as the same text: "007", "1.50" or 20 digits would change.
        if (ok && std::isfinite(value) && QString::number(value, 'g', 15) == text)
            return value;
        return text;
    }
    const QDateTime dateTime = QDateTime::fromString(text, SheetDateTimeFormat);
    // Dates before 1900 have no serial number: they stay as typed.
    if (dateTime.isValid() && dateTime.date() >= FirstSerialDate)
        return QDateTime(dateTime.date(), dateTime.time(), Qt::UTC);
    return text;
}

QString CellText(const TCellValue& value)
{
    if (const double* number = std::get_if<double>(&value))
        return QString::number(*number, 'g', 15);
    if (const QDateTime* dateTime = std::get_if<QDateTime>(&value))
        return dateTime->toString(SheetDateTimeFormat);
    if (const QString* text = std::get_if<QString>(&value))
        return *text;
    return QString();
}

bool WriteXlsx(const QString& file, const TSheet& sheet, const TExportProgress& progress)
{
    // The library writes only into a file of its own naming: the book is made in a private temporary
    // file and then written as a whole, as the .csv is.
    QTemporaryFile temporary;
    if (!temporary.open())
        throw TUserError(WriteFailedText(file, temporary.errorString()));
    temporary.close();

    TWorkbook book(LibraryFileName(temporary.fileName()));
    lxw_worksheet* worksheet = book.Get() ? workbook_add_worksheet(book.Get(), nullptr) : nullptr;
    if (!worksheet)
        throw TUserError(WriteFailedText(file, LibraryError(LXW_ERROR_MEMORY_MALLOC_FAILED)));

    // Formats by kind, inside the bordered table and outside it.
    lxw_format* formats[2][KindCount] = {};
    for (int bordered = 0; bordered < 2; ++bordered)
        for (int kind = 0; kind < KindCount; ++kind) {
            lxw_format* format = workbook_add_format(book.Get());
            if (bordered)
                format_set_border(format, LXW_BORDER_THIN);
            if (kind == KindText)
                format_set_num_format(format, XlsxTextFormat);
            else if (kind == KindDateTime)
                format_set_num_format(format, XlsxDateTimeFormat);
            formats[bordered][kind] = format;
        }

    const std::vector<double> widths = ColumnWidths(sheet);
    for (size_t c = 0; c < widths.size(); ++c) {
        lxw_format* columnFormat = sheet.IsTextColumn(int(c)) ? formats[0][KindText] : nullptr;
        worksheet_set_column(worksheet, lxw_col_t(c), lxw_col_t(c), widths[c], columnFormat);
    }

    const int total = int(sheet.Rows.size());
    for (int r = 0; r < total; ++r) {
        const auto& row = sheet.Rows[size_t(r)];
        const int columns = std::max(int(row.size()), sheet.TableColumns);
        for (int c = 0; c < columns; ++c) {
            const bool bordered = c < sheet.TableColumns;
            const int textKind = sheet.IsTextColumn(c) ? KindText : KindGeneral;
            const TCellValue empty;
            const TCellValue& value = size_t(c) < row.size() ? row[size_t(c)] : empty;
            const lxw_row_t rr = lxw_row_t(r);
            const lxw_col_t cc = lxw_col_t(c);
            lxw_error error = LXW_NO_ERROR;
            if (const double* number = std::get_if<double>(&value))
                error = worksheet_write_number(worksheet, rr, cc, *number, formats[bordered][textKind]);
            else if (const QDateTime* dateTime = std::get_if<QDateTime>(&value))
                error = worksheet_write_number(worksheet, rr, cc, ExcelSerial(*dateTime),
                                               formats[bordered][KindDateTime]);
            else if (const QString* text = std::get_if<QString>(&value))
                error = worksheet_write_string(worksheet, rr, cc,
                                               text->left(MaxCellTextLength).toUtf8().constData(),
                                               formats[bordered][textKind]);
            else if (bordered)
                error = worksheet_write_blank(worksheet, rr, cc, formats[1][textKind]);
            if (error != LXW_NO_ERROR)
                throw TUserError(WriteFailedText(file, LibraryError(error)));
        }
        if (!ReportProgress(progress, r + 1, total))
            return false;
    }
    worksheet_set_selection(worksheet, 0, 0, 0, 0);

    const lxw_error error = book.Close();
    if (error != LXW_NO_ERROR)
        throw TUserError(WriteFailedText(file, LibraryError(error)));
    QFile made(temporary.fileName());
    if (!made.open(QIODevice::ReadOnly))
        throw TUserError(WriteFailedText(file, made.errorString()));
    const QByteArray bytes = made.readAll();
    if (made.error() != QFileDevice::NoError)
        throw TUserError(WriteFailedText(file, made.errorString()));
    if (const QString reason = WriteWholeFile(file, bytes); !reason.isEmpty())
        throw TUserError(WriteFailedText(file, reason));
    return true;
}

bool WriteCsv(const QString& file, const TSheet& sheet, const TExportProgress& progress)
{
    // The byte order mark lets spreadsheet programs read the text as UTF-8.
    QByteArray bytes = QByteArrayLiteral("\xEF\xBB\xBF");
    const int total = int(sheet.Rows.size());
    for (int r = 0; r < total; ++r) {
        QStringList fields;
        const auto& row = sheet.Rows[size_t(r)];
        for (size_t c = 0; c < row.size(); ++c) {
            const TCellValue& value = row[c];
            QString text = CellText(value);
            if (std::holds_alternative<QString>(value)) {
                text.replace(CsvQualifier, QString(2, CsvQualifier));
                text = CsvQualifier + text + CsvQualifier;
            }
            fields << text;
        }
        bytes += fields.join(CsvDelimiter).toUtf8();
        bytes += "\r\n";
        if (!ReportProgress(progress, r + 1, total))
            return false;
    }
    if (const QString reason = WriteWholeFile(file, bytes); !reason.isEmpty())
        throw TUserError(WriteFailedText(file, reason));
    return true;
}
