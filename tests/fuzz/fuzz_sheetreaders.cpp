// The .ods and .xls readers on arbitrary file contents, and the whole choice of reader by content: a
// refusal names the file, rows keep their order, a cell's kind stands beside a cell. Inputs that do
// not start as a compound document are given its signature too, so that the sector tables and
// records behind it are tried as well.
//
// Input: the bytes of the file.
#include "FuzzSupport.h"

#include "office/OdsReaderUnit.h"
#include "office/SheetFileReaderUnit.h"
#include "common/UserError.h"
#include "office/XlsReaderUnit.h"

namespace {
void CheckTable(const TTextTable& table)
{
    for (size_t i = 0; i < table.size(); ++i) {
        Require(table[i].Number >= 1, "rows are numbered from 1");
        Require(i == 0 || table[i].Number > table[i - 1].Number, "rows keep their order");
        Require(table[i].Kinds.size() <= table[i].Cells.size(), "a kind belongs to a cell");
    }
}

void Read(const QByteArray& bytes, const QString& name,
          TTextTable (*reader)(const QByteArray&, const QString&))
{
    try {
        CheckTable(reader(bytes, name));
    } catch (const TUserError& e) {
        Require(e.message().contains(name), "a refusal names the file");
    } catch (const TXlsNoWorkbook&) {
        Require(LooksLikeCompoundDocument(bytes), "only a compound document holds no workbook");
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = InputBytes(data, size);
    if (LooksLikeZip(bytes))
        Read(bytes, QStringLiteral("fuzz.ods"), ReadOdsFirstSheet);
    else if (LooksLikeCompoundDocument(bytes))
        Read(bytes, QStringLiteral("fuzz.xls"), ReadXlsFirstSheet);
    else
        Read(QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + bytes, QStringLiteral("fuzz.xls"),
             ReadXlsFirstSheet);
    Read(bytes, QStringLiteral("fuzz.dat"), ReadSheetBytes);
    return 0;
}
