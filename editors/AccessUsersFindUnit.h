#pragma once

#include "editors/AccessUserRecordUnit.h"

#include <QString>

// Whether a user matches a find text: the name, department and ten-digit card code hold it, compared
// without regard to case, or a phone number holds it; a phone also matches the text's digits when the
// text is a number written with blanks, brackets or dashes.
bool AccessUserMatches(const TAccessUserRecord& record, const QString& text);

// The next matching row after from (or before it, backward), wrapping around and trying from itself
// last; -1 for an empty text or no match.
int FindAccessUser(const TAccessUserRecordDynArray& records, const QString& text, int from, bool backward);
