#pragma once

#include "store/EventArchiveUnit.h"

#include <QByteArray>
#include <QString>
#include <vector>

// A device type as the archive's lists name it: its name, or 0x and four hex digits for one this
// program does not know.
QString ArchivedTypeName(uint16_t deviceType);

// The archived controller that a serial number and, when given, a device type (its name or four
// hex digits, case aside) name. One serial number may belong to units of two device types: then
// the type must be given. TUserError naming the types the archive holds under the serial when
// none or more than one fits; archivePath goes into the message.
TArchivedController ChooseArchivedController(const std::vector<TArchivedController>& archived,
                                             const QByteArray& serial, const QString& type,
                                             const QString& archivePath);
