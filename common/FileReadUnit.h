#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// The whole content of file if it is a regular file itself (not a symbolic link, a FIFO, a device
// or a folder) of at most maxSize bytes; opening never waits and nothing past maxSize is read.
// nullopt with why in error otherwise.
std::optional<QByteArray> ReadRegularFile(const QString& file, qint64 maxSize, QString& error);
