#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QString>
#include <functional>
#include <optional>

// Asks the installer to hold a card or keychain to the controller's reader and
// gives its 6-byte code, or nothing when the installer cancelled. The main
// window supplies it; editors with an enrol button only call it.
using TCardEnroller = std::function<std::optional<QByteArray>()>;

// The tooltip of every enrol button ("..." beside a card box).
inline QString EnrolButtonToolTip()
{
    return QCoreApplication::translate(
        "TCardEnroller", "Считать код с карты или брелока, поднесённого к считывателю контроллера");
}
