#pragma once

#include "simulator/SimulatorFaultsUnit.h"

#include <QByteArray>
#include <QHostAddress>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

class TControllerSimulator;

// The command line of qxr5148-sim. Identity values are optional: what is not given keeps the
// value from the image (or the default).
struct TSimulatorOptions
{
    bool Help = false;
    QString HelpText;
    bool Version = false; // print the program's version and end
    bool Verbose = false;
    QString Link;
    // --listen: the line on this TCP address instead of a pseudo-terminal.
    std::optional<QHostAddress> ListenHost;
    quint16 ListenPort = 0;
    // A program started with --port, the simulator's port and RunArguments; its end ends the
    // simulator, with its exit code.
    QString Run;
    QStringList RunArguments;
    QString Journal;
    QString Image;           // with --user-image, the file in the user's data folder
    bool ResetImage = false; // start blank when the image is damaged, and overwrite it

    std::optional<uint16_t> DeviceType;
    std::optional<uint8_t> VersionMajor;
    std::optional<uint8_t> VersionMinor;
    std::optional<uint8_t> KeyboardType;
    std::optional<QByteArray> Serial;
    std::optional<QByteArray> IssueDate;
    std::optional<QString> Password;
    std::optional<QByteArray> Card;
    int CardAfterPolls = 0;
    std::optional<uint8_t> GroupState[2]; // groups 1 and 2; their change time becomes now
    bool RestartLog = false;              // before the log position and the events below
    std::optional<uint16_t> LogPosition;
    std::optional<int> FillLog;
    std::optional<int> LogEvents;
    std::optional<uint32_t> EventNumber;

    TSimulatorFaults Faults;
};

// The image --user-image names: simulator.img in the user's data folder, as ./run keeps it.
QString UserImagePath();

// arguments: as QCoreApplication::arguments(), the program first. TUserError with the complete
// message for an unknown option or a value that does not fit.
TSimulatorOptions ParseSimulatorOptions(const QStringList& arguments);

// Sets what the options ask for on a simulator whose image (if any) has been loaded: identity,
// password, card, group states, the log's restart, position, filling and new events, faults. TUserError as
// the setters give.
void ApplySimulatorOptions(const TSimulatorOptions& options, TControllerSimulator& simulator);
