// The users import on arbitrary file contents: whichever reader the content calls for (.xlsx, .ods,
// .xls or delimited text), then the check of every row.
//
// Input: the bytes of the file.
#include "FuzzSupport.h"

#include "office/SheetFileReaderUnit.h"
#include "common/UserError.h"
#include "editors/AccessUsersImportUnit.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = InputBytes(data, size);
    TTextTable table;
    try {
        table = ReadSheetBytes(bytes, QStringLiteral("fuzz.xlsx"));
    } catch (const TUserError& e) {
        Require(e.message().contains(QStringLiteral("fuzz.xlsx")), "a refusal names the file");
        return 0;
    }
    for (size_t i = 1; i < table.size(); ++i)
        Require(table[i].Number > table[i - 1].Number, "rows keep their order");

    const TUsersImport replaced = ImportUsersTable(table, {}, false);
    Require(!replaced.Refused() || replaced.Records.empty(), "a refusal takes nothing");
    for (const QString& line : replaced.Errors + replaced.Warnings + QStringList{replaced.Question})
        Require(line.size() < 1000, "a message quotes no long value whole");
    Require(int(replaced.Records.size()) <= MaxAccessUsers, "never more than the controller holds");
    if (!replaced.Refused()) {
        TAccessUserRecordDynArray existing(3);
        const TUsersImport appended = ImportUsersTable(table, existing, true);
        Require(appended.Refused() || appended.ImportedCount() == replaced.ImportedCount(),
                "appending imports the same rows");
        for (const TAccessUserRecord& record : replaced.Records)
            Require(std::all_of(record.Bytes.begin() + RecReserved, record.Bytes.end(),
                                [](uint8_t b) { return b == 0; }),
                    "the reserved bytes stay zero");
    }
    return 0;
}
