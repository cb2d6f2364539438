#pragma once

#include <QString>
#include <exception>

// An error whose text is the complete message the user reads. Thrown by the
// device and file code, caught by the one handler that shows the error box.
class TUserError : public std::exception
{
public:
    explicit TUserError(QString message) : Message(std::move(message)), Utf8(Message.toUtf8()) {}
    const QString& message() const noexcept { return Message; }
    const char* what() const noexcept override { return Utf8.constData(); }

private:
    QString Message;
    QByteArray Utf8;
};
