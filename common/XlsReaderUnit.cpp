#include "common/XlsReaderUnit.h"

#include "common/TextFormat.h"
#include "common/UserError.h"
#include "common/XlsFormatsUnit.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryFile>
#include <freexl.h>

namespace {
const QByteArray CompoundSignature = QByteArrayLiteral("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1");

QString Tr(const char* text)
{
    return QCoreApplication::translate("XlsReader", text);
}

[[noreturn]] void Fail(const QString& fileName, const QString& reason)
{
    throw TUserError(FormatText(Tr("Файл %s не удалось прочитать как книгу Excel 97-2003 (.xls): %s."),
                                {fileName, reason}));
}

QString LibraryReason(int code)
{
    switch (code) {
    case FREEXL_INSUFFICIENT_MEMORY:
        return Tr("не хватает памяти");
    case FREEXL_UNSUPPORTED_CHARSET:
    case FREEXL_INVALID_CHARACTER:
        return Tr("текст в неизвестной кодировке");
    default:
        return FormatText(Tr("книга повреждена (код %d)"), {int64_t(code)});
    }
}

class THandle
{
public:
    ~THandle()
    {
        if (Handle)
            freexl_close(Handle);
    }
    const void* Handle = nullptr;
};
} // namespace

bool LooksLikeCompoundDocument(const QByteArray& bytes)
{
    return bytes.startsWith(CompoundSignature);
}

TTextTable ReadXlsFirstSheet(const QByteArray& bytes, const QString& fileName)
{
    // The library reads only from a file.
    QTemporaryFile copy;
    if (!copy.open() || copy.write(bytes) != bytes.size() || !copy.flush())
        Fail(fileName, copy.errorString());
    const QByteArray path = QFile::encodeName(copy.fileName());

    THandle book;
    const int opened = freexl_open(path.constData(), &book.Handle);
    if (opened == FREEXL_BIFF_WORKBOOK_NOT_FOUND || opened == FREEXL_CFBF_INVALID_SIGNATURE)
        throw TXlsNoWorkbook();
    if (opened != FREEXL_OK)
        Fail(fileName, LibraryReason(opened));
    unsigned int info = 0;
    if (freexl_get_info(book.Handle, FREEXL_BIFF_PASSWORD, &info) == FREEXL_OK &&
        info == FREEXL_BIFF_OBFUSCATED)
        Fail(fileName, Tr("книга защищена паролем"));
    unsigned int sheets = 0;
    if (freexl_get_info(book.Handle, FREEXL_BIFF_SHEET_COUNT, &sheets) != FREEXL_OK || sheets == 0)
        Fail(fileName, Tr("в книге нет листов"));
    if (const int selected = freexl_select_active_worksheet(book.Handle, 0); selected != FREEXL_OK)
        Fail(fileName, LibraryReason(selected));
    unsigned int rows = 0;
    unsigned short columns = 0;
    if (const int sized = freexl_worksheet_dimensions(book.Handle, &rows, &columns); sized != FREEXL_OK)
        Fail(fileName, LibraryReason(sized));

    const TXlsNumberFormats formats = ReadXlsNumberFormats(bytes);
    TTextTable table;
    for (unsigned int r = 0; r < rows; ++r) {
        TTextRow row;
        row.Number = int(r) + 1;
        for (unsigned short c = 0; c < columns; ++c) {
            FreeXL_CellValue cell;
            if (const int got = freexl_get_cell_value(book.Handle, r, c, &cell); got != FREEXL_OK)
                Fail(fileName, LibraryReason(got));
            switch (cell.type) {
            case FREEXL_CELL_INT:
                row.SetCell(c, NumberCellText(cell.value.int_value), formats.Kind(int(r), c));
                break;
            case FREEXL_CELL_DOUBLE:
                row.SetCell(c, NumberCellText(cell.value.double_value), formats.Kind(int(r), c));
                break;
            case FREEXL_CELL_TEXT:
            case FREEXL_CELL_SST_TEXT:
            case FREEXL_CELL_DATE:
            case FREEXL_CELL_DATETIME:
            case FREEXL_CELL_TIME:
                if (cell.value.text_value)
                    row.SetCell(c, QString::fromUtf8(cell.value.text_value));
                break;
            default:
                break;
            }
        }
        row.TrimEnd();
        if (!row.Cells.isEmpty())
            table.push_back(std::move(row));
    }
    return table;
}
