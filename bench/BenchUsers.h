/*
 * Builds access users for the benchmarks from the index alone, so that each run works on the same
 * data.
 */
#pragma once

#include "common/Utils.h"
#include "editors/AccessUserRecordUnit.h"

#include <QString>

// Access users as an installer would have them: every record filled in.
inline TAccessUserRecordDynArray BenchUserList(int count)
{
    TAccessUserRecordDynArray records;
    for (int i = 0; i < count; ++i) {
        TAccessUserRecord record;
        record.Bytes.fill(0);
        // The low byte of i, so the values repeat after 256 records, the departments after 20.
        record.Bytes[RecDoors] = uint8_t(i & 0xFF);
        SetRecordName(record, QStringLiteral("Пользователь %1").arg(i + 1));
        SetRecordDepartment(record, QStringLiteral("Отдел %1").arg(i % 20));
        SetRecordCard(record, DisplayTextToCode(QString::number(1000000000 + i)));
        // Padded to seven digits: i = 42 ends in 0000042.
        SetRecordPhone(record, RecPhone1, QStringLiteral("+7912%1").arg(i, 7, 10, QLatin1Char('0')));
        SetRecordPhone(record, RecPhone2, QString());
        records.push_back(record);
    }
    return records;
}
