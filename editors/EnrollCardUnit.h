#pragma once

#include <QByteArray>
#include <QDialog>
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>

class QCloseEvent;
class QLabel;
class QPushButton;
class QShowEvent;
class QStatusBar;
class QTimer;
class TNolt;

// The outcome of one card read from the controller's reader.
struct TCardRead
{
    // The request's result code; -4 when the answer was malformed.
    int32_t ResultCode = 0;
    // The 6 code bytes when a card was at the reader.
    std::optional<QByteArray> Code;
};

// One card read: openPort opens the link's port (the main window passes TDeviceOperations::OpenPort,
// which throws TUserError with an installer's message when the port will not open), then
// CmdReadCard is sent. The port is closed again on every path. A failed request or a malformed
// answer is not an error here: it comes back as ResultCode, so that polling can go on. Throws
// TUserError only when the port cannot be opened or written.
TCardRead ReadCardCode(TNolt& nolt, const std::function<void()>& openPort);

using TCardPoll = std::function<TCardRead()>;
using TErrorDisplay = std::function<void(QWidget* parent, const QString& message)>;

// What the enrolment needs of the main window.
struct TCardEnrolment
{
    // Runs once before the dialog opens (CheckPortSelection). A TUserError goes to ShowError and
    // no dialog opens.
    std::function<void()> Prepare;
    // One poll, called with the poll timer stopped. The main window gives the link its port
    // choice, runs SaveAppSettings and then ReadCardCode. A TUserError goes to ShowError and
    // ends the dialog without a card.
    TCardPoll Poll;
    // Optional: ends a running Poll early (TNolt::Cancel) when the user cancels during it, so
    // that a silent controller does not hold the dialog for all the request's attempts.
    std::function<void()> CancelPoll;
    // The application's error display (ShowErrorBox).
    TErrorDisplay ShowError;
};

constexpr int EnrollPollMs = 300;

// The modal dialog that polls the reader until a card arrives or the user cancels.
class TfrmEnrollCard : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmEnrollCard(TCardEnrolment enrolment, QWidget* parent = nullptr);

    // The code the last poll returned: 6 bytes, or nothing while no card has been read.
    std::optional<QByteArray> Card() const { return LastCard; }
    // The same as 12 upper-case hex digits; empty while no card has been read.
    QString CardCode() const;
    bool IsPolling() const { return Polling; }

    void tmrPollTimer();

    // Closes with Cancel; during a poll only once that poll has ended.
    void reject() override;
    void done(int result) override;

    QLabel* lblPrompt;
    QPushButton* btCancel;
    QStatusBar* sbReader;
    QTimer* tmrPoll;

protected:
    void showEvent(QShowEvent* event) override;
    // No closing from the title bar or the window system: only "Отмена" and Esc close it.
    void closeEvent(QCloseEvent* event) override;

private:
    void ShowError(const QString& message);

    TCardEnrolment Enrolment;
    std::optional<QByteArray> LastCard;
    bool Polling = false;
    bool CancelRequested = false;
    bool Started = false;
};

// Prepare, then the dialog modally: the 6-byte card code when it closed with a card, nothing on
// Cancel or when Prepare failed (its error has then been shown).
std::optional<QByteArray> EnrollCard(QWidget* parent, const TCardEnrolment& enrolment);
