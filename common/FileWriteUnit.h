#pragma once

#include <QByteArray>
#include <QString>

// Writes data as the whole content of file. A regular file (also the target of a symbolic link, or a
// new file) is replaced by a complete new one renamed over it, so a failure never leaves it
// half-written; it keeps the old file's permissions, and a new file gets those the umask leaves. A
// device or FIFO cannot be replaced: it is written directly. Returns why it failed, empty on success.
QString WriteWholeFile(const QString& file, const QByteArray& data);

// Appends data to file, created when missing, if it is a regular file (also through a symbolic
// link). Anything else, a FIFO or a device, is refused without waiting for a reader: the traffic log
// is a diagnostic aid that must never hold up the work. Returns why it failed, empty on success.
QString AppendToRegularFile(const QString& file, const QByteArray& data);
