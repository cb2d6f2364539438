#include "editors/EnrollCardUnit.h"

#include "common/UserError.h"
#include "common/Utils.h"
#include "link/DeviceCommands.h"
#include "link/Nolt.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QShowEvent>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>
#include <exception>

namespace {

constexpr int CardAnswerCapacity = 7; // the code's length byte and the 6 code bytes
constexpr int ClientWidth = 290;
constexpr int ClientHeight = 113;
constexpr int LabelMargin = 12;
// A title bar's icon and buttons beside the title.
constexpr int TitleBarRoom = 120;

// Closes the port however the read ends.
class TPortCloser
{
public:
    explicit TPortCloser(TNolt& nolt) : Nolt(nolt) {}
    ~TPortCloser() { Nolt.Close(); }
    // A copy would close the same port a second time.
    TPortCloser(const TPortCloser&) = delete;
    TPortCloser& operator=(const TPortCloser&) = delete;

private:
    TNolt& Nolt;
};

} // namespace

TCardRead ReadCardCode(TNolt& nolt, const std::function<void()>& openPort)
{
    Q_ASSERT_X(openPort, "editors/EnrollCardUnit", "no port opener");
    TCardRead read;
    read.ResultCode = ResUnknown;
    // Created before the port is opened, so the port is also closed when openPort throws.
    const TPortCloser closer(nolt);
    openPort();
    QByteArray answer;
    // On failure the caller gets no code, only the result code as the request left it.
    if (!nolt.Request(CmdReadCard, AnsReadCard, QByteArray(), answer, CardAnswerCapacity, read.ResultCode))
        return read;
    const TCardAnswer card = ParseReadCard(answer);
    switch (card.State) {
    case TCardState::NoCard:
        // An empty reader is not an error: the code stays unset, the request's result code is kept
        // and the dialog polls on.
        break;
    case TCardState::Card:
        read.Code = card.Code;
        break;
    case TCardState::Incomplete:
        // The request itself succeeded, so its result is replaced; otherwise the status line would
        // be cleared instead of reporting the partial answer.
        read.ResultCode = ResIncomplete;
        break;
    }
    return read;
}

TfrmEnrollCard::TfrmEnrollCard(TCardEnrolment enrolment, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      lblPrompt(new QLabel(tr("Поднесите карту или брелок к считывателю..."), this)),
      btCancel(new QPushButton(tr("Отмена"), this)), sbReader(new QStatusBar(this)),
      tmrPoll(new QTimer(this)), Enrolment(std::move(enrolment))
{
    setWindowTitle(tr("Регистрация карты/брелока"));

    lblPrompt->setAlignment(Qt::AlignCenter);
    sbReader->setSizeGripEnabled(false);
    btCancel->setAutoDefault(false);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btCancel);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 8, 0, 0);
    lblPrompt->setContentsMargins(LabelMargin, 0, LabelMargin, 0);
    // The prompt and its button in the middle of the room above the status line, not on top of
    // an empty half.
    layout->addStretch();
    layout->addWidget(lblPrompt);
    layout->addLayout(buttons);
    layout->addStretch();
    layout->addWidget(sbReader);

    // The design size, grown to the prompt and to the title with the title bar's own room, in
    // whatever font and language: neither is ever cut.
    const int titleWidth =
        QFontMetrics(QApplication::font("QMdiSubWindowTitleBar")).horizontalAdvance(windowTitle()) +
        TitleBarRoom;
    const QSize hint = layout->sizeHint();
    setFixedSize(qMax(qMax(ClientWidth, hint.width()), titleWidth), qMax(ClientHeight, hint.height()));

    tmrPoll->setInterval(EnrollPollMs);
    connect(tmrPoll, &QTimer::timeout, this, &TfrmEnrollCard::tmrPollTimer);
    connect(btCancel, &QPushButton::clicked, this, &TfrmEnrollCard::reject);
}

QString TfrmEnrollCard::CardCode() const
{
    return LastCard ? CardToHex(*LastCard) : QString();
}

void TfrmEnrollCard::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!Started) {
        Started = true;
        tmrPoll->start();
    }
}

void TfrmEnrollCard::closeEvent(QCloseEvent* event)
{
    // The window system's close request is refused; leaving goes through reject(), which knows
    // about a running poll.
    event->ignore();
}

void TfrmEnrollCard::reject()
{
    if (Polling) {
        // The poll is still on the stack below us; the dialog closes when it returns.
        CancelRequested = true;
        if (Enrolment.CancelPoll)
            Enrolment.CancelPoll();
        return;
    }
    QDialog::reject();
}

void TfrmEnrollCard::done(int result)
{
    tmrPoll->stop();
    QDialog::done(result);
}

void TfrmEnrollCard::ShowError(const QString& message)
{
    if (Enrolment.ShowError)
        Enrolment.ShowError(this, message);
    else
        QMessageBox::critical(this, windowTitle(), message);
}

void TfrmEnrollCard::tmrPollTimer()
{
    if (Polling)
        return;
    tmrPoll->stop();
    Polling = true;
    TCardRead read;
    std::optional<QString> error;
    try {
        read = Enrolment.Poll();
    } catch (const TUserError& e) {
        error = e.message();
    } catch (const std::exception& e) {
        error = QString::fromUtf8(e.what());
    }
    Polling = false;

    if (error) {
        // A port that failed will not read a card: the dialog would wait for ever.
        ShowError(*error);
        QDialog::reject();
        return;
    }
    LastCard = read.Code;
    if (LastCard) {
        accept();
        return;
    }
    if (CancelRequested) {
        QDialog::reject();
        return;
    }
    if (read.ResultCode != ResSuccess)
        sbReader->showMessage(ResultText(read.ResultCode));
    else
        sbReader->clearMessage();
    tmrPoll->start();
}

std::optional<QByteArray> EnrollCard(QWidget* parent, const TCardEnrolment& enrolment)
{
    // Used before the dialog exists, so messages belong to the caller's window.
    const auto showError = [&](const QString& message) {
        if (enrolment.ShowError)
            enrolment.ShowError(parent, message);
        else
            QMessageBox::critical(parent, QString(), message);
    };
    try {
        // Prepare is optional. If it fails with a user error, the dialog never appears and the
        // result is the same as for a cancel.
        if (enrolment.Prepare)
            enrolment.Prepare();
    } catch (const TUserError& e) {
        showError(e.message());
        return std::nullopt;
    }
    TfrmEnrollCard dialog(enrolment, parent);
    if (dialog.exec() == QDialog::Accepted)
        return dialog.Card();
    return std::nullopt;
}
