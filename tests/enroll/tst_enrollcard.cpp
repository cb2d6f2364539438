#include "PtyPeer.h"

#include "session/DeviceOperationsUnit.h"
#include "link/DeviceCommands.h"
#include "link/Nolt.h"
#include "common/UserError.h"
#include "editors/EnrollCardUnit.h"
#include "simulator/ControllerSimulatorUnit.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <memory>

namespace {

// Short attempts keep the polls against a silent controller quick; a controller that answers gets
// attempts long enough that a loaded machine never makes them repeat.
constexpr int SilentAttemptMs = 100;
constexpr int AttemptMs = 3000;
// Sends per read before it gives up. A late answer can make a read send twice, so the request
// counts below are checked as ranges, from one per read up to Attempts per read.
constexpr int Attempts = 2;
const QByteArray CardCode6 = QByteArray::fromHex("0A1B2C3D4E5F");
// The same code as CardCode6 in the form the dialog's CardCode() returns, upper-case hex text;
// EnrollCard() returns the raw bytes instead.
const QString CardHex = QStringLiteral("0A1B2C3D4E5F");

// Agrees to each confirmation and drops all output, so that Ops can open the port without user
// interface.
class TNullHost : public IOperationHost
{
public:
    bool Confirm(const QString&) override { return true; }
    void Message(const QString&) override {}
    void Progress(qint64, qint64) override {}
    void PanelChanged(const TDevicePanel&) override {}
};

// Collects error texts in place of a message box, which would block the test. The function from
// Display() keeps a pointer to this recorder, so the recorder has to outlive the enrolment and
// dialog using it.
struct TErrorRecorder
{
    QStringList Messages;
    TErrorDisplay Display()
    {
        return [this](QWidget*, const QString& message) { Messages << message; };
    }
};

QByteArray CardAnswer(const QByteArray& data)
{
    return BuildPacket(PacketStartIn, AnsReadCard, data);
}

} // namespace

class TestEnrollCard : public QObject
{
    Q_OBJECT
private:
    // Ops is built on references to *Link and Host, so Link may be replaced or destroyed only
    // after Ops is gone. The declaration order gives that on destruction, and Connect() and
    // cleanup() do it explicitly.
    std::unique_ptr<TControllerSimulator> Sim;
    std::unique_ptr<TNolt> Link;
    TNullHost Host;
    std::unique_ptr<TDeviceOperations> Ops;

    // Polls made, and whether the port was ever found open between them.
    int Polls = 0;
    bool OpenBetweenPolls = false;

    void Connect(const QString& portName, int attemptMs = AttemptMs)
    {
        // Dropped first because it still refers to the old link, which the next line destroys.
        Ops.reset();
        Link = std::make_unique<TNolt>(nullptr, attemptMs, Attempts);
        Link->Port->setPortName(portName);
        Ops = std::make_unique<TDeviceOperations>(*Link, Host);
    }
    TCardRead Read()
    {
        // Opening is left to the callback, while closing is up to ReadCardCode(); the tests check
        // that the port is closed after success, silence and a failed opening alike.
        return ReadCardCode(*Link, [this] { Ops->OpenPort(); });
    }
    // What the main window's poll does: its own steps first, then the read.
    TCardEnrolment Enrolment(TErrorRecorder& errors)
    {
        TCardEnrolment e;
        // Captures this and not the link, so a poll uses whatever Link and Ops are current when it
        // runs. The enrolment must not be used after the fixture is torn down.
        e.Poll = [this] {
            ++Polls;
            // Looked at on both sides of the read: the first look catches a port opened since the
            // last poll, the second one left open by this read. The |= keeps an earlier hit.
            OpenBetweenPolls |= Link->Port->isOpen();
            const TCardRead read = Read();
            OpenBetweenPolls |= Link->Port->isOpen();
            return read;
        };
        e.CancelPoll = [this] { Link->Cancel(); };
        e.ShowError = errors.Display();
        return e;
    }
    static TfrmEnrollCard* ModalDialog()
    {
        // Null when no modal widget is active or when it is of another type. Only a dialog run
        // through EnrollCard() is looked up this way; the other tests hold theirs directly.
        return qobject_cast<TfrmEnrollCard*>(QApplication::activeModalWidget());
    }

private slots:
    // Qt Test runs this before each test function and again for each data row, so no counter, card
    // or forced status carries over from one row to the next.
    void init()
    {
        Sim = std::make_unique<TControllerSimulator>();
        Connect(Sim->SlavePath());
        Polls = 0;
        OpenBetweenPolls = false;
    }
    void cleanup()
    {
        Ops.reset();
        Link.reset();
        Sim.reset();
    }

    // --- One read ---

    void readCardCode_data()
    {
        QTest::addColumn<int>("answerCommand");
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<int>("result");
        QTest::addColumn<QByteArray>("code");

        const QByteArray none;
        // A card answer is a length byte followed by the code. Length 0 means that no card is at
        // the reader, which is a success without a code and not an error.
        QTest::newRow("no card") << int(AnsReadCard) << QByteArray(1, '\0') << 0 << none;
        QTest::newRow("card") << int(AnsReadCard) << QByteArray(1, 6) + CardCode6 << 0 << CardCode6;
        // Six code bytes do arrive, but the length byte says 5, so the answer is refused with -4.
        // The count of bytes alone is not enough.
        QTest::newRow("length byte not 6") << int(AnsReadCard) << QByteArray(1, 5) + CardCode6 << -4 << none;
        QTest::newRow("five bytes") << int(AnsReadCard) << QByteArray::fromHex("060A1B2C3D") << -4 << none;
        QTest::newRow("no data") << int(AnsReadCard) << QByteArray() << -4 << none;
        // One length byte, six code bytes and one extra make 8; the code is taken from bytes 1 to
        // 6 and the extra one is ignored.
        QTest::newRow("more than 7 bytes")
            << int(AnsReadCard) << QByteArray(1, 6) + CardCode6 + "\x77" << 0 << CardCode6;
        // A status answer passes its byte on as the result, here 27. Without that byte there is
        // nothing to pass on and the result is -1.
        QTest::newRow("status 27") << int(AnsStatus) << QByteArray(1, 27) << 27 << none;
        QTest::newRow("status without code") << int(AnsStatus) << QByteArray() << -1 << none;
    }
    void readCardCode()
    {
        QFETCH(int, answerCommand);
        QFETCH(QByteArray, data);
        QFETCH(int, result);
        QFETCH(QByteArray, code);
        TPtyPeer peer;
        peer.Responder = [&](const QByteArray&) {
            return BuildPacket(PacketStartIn, uint8_t(answerCommand), data);
        };
        Connect(peer.SlavePath());

        const TCardRead read = Read();
        QCOMPARE(read.ResultCode, result);
        // An empty expected code stands for no code at all, so the optional has to be unset and
        // not hold an empty array.
        QCOMPARE(read.Code.has_value(), !code.isEmpty());
        if (read.Code)
            QCOMPARE(*read.Code, code);
        // Exactly one request without data. A repeated send would break this comparison, which is
        // why this test uses the long attempt time.
        QCOMPARE(peer.Received, BuildPacket(PacketStartOut, CmdReadCard, QByteArray()));
        QVERIFY(!Link->Port->isOpen());
    }

    void readCardCodeWithoutAnswer()
    {
        TPtyPeer peer;
        Connect(peer.SlavePath(), SilentAttemptMs);
        const TCardRead read = Read();
        // Two attempts of 100 ms pass without an answer, then the read reports -2 as a result;
        // silence does not throw.
        QCOMPARE(read.ResultCode, -2);
        QVERIFY(!read.Code);
        QCOMPARE(peer.PacketsSeen, Attempts);
        QVERIFY(!Link->Port->isOpen());
    }

    void simulatorCardAfterPolls()
    {
        // The second argument is how many requests are answered with no card before the card
        // appears: here two, so the third read gets it.
        Sim->SetCard(CardCode6, 2);
        for (int i = 0; i < 2; ++i) {
            const TCardRead read = Read();
            QCOMPARE(read.ResultCode, 0);
            QVERIFY(!read.Code);
            QVERIFY(!Link->Port->isOpen());
        }
        const TCardRead read = Read();
        QCOMPARE(read.ResultCode, 0);
        QVERIFY(read.Code);
        QCOMPARE(*read.Code, CardCode6);
        QVERIFY(!Link->Port->isOpen());
        // Three reads of one or two sends each give 3 to 6 requests.
        QVERIFY2(Sim->CountRequests(CmdReadCard) >= 3 && Sim->CountRequests(CmdReadCard) <= 3 * Attempts,
                 qPrintable(QString::number(Sim->CountRequests(CmdReadCard))));
    }

    void portThatWillNotOpen()
    {
        Connect(QStringLiteral("/dev/qxr5148-no-such-port"));
        try {
            Read();
            QFAIL("no error for a missing port");
        } catch (const TUserError& e) {
            QVERIFY2(e.message().contains(Link->Port->portName()), qPrintable(e.message()));
        }
    }

    void portClosedWhenOpeningFailsHalfway()
    {
        bool thrown = false;
        try {
            // The callback opens the port and then fails, so ReadCardCode() has to close a port it
            // did not open itself, let the error through and send no request.
            ReadCardCode(*Link, [this] {
                Link->Open();
                throw TUserError(QStringLiteral("broken"));
            });
        } catch (const TUserError&) {
            thrown = true;
        }
        QVERIFY(thrown);
        QVERIFY(!Link->Port->isOpen());
        QCOMPARE(Sim->CountRequests(CmdReadCard), 0);
    }

    // --- The dialog ---

    void dialogFace()
    {
        TErrorRecorder errors;
        TfrmEnrollCard dialog(Enrolment(errors));
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Регистрация карты/брелока"));
        QCOMPARE(dialog.lblPrompt->text(), QStringLiteral("Поднесите карту или брелок к считывателю..."));
        QCOMPARE(dialog.btCancel->text(), QStringLiteral("Отмена"));
        QCOMPARE(dialog.tmrPoll->interval(), 300);
        // At least the design size, and wide enough for the whole prompt and title.
        QVERIFY(dialog.width() >= 290 && dialog.height() >= 113);
        QVERIFY(dialog.width() >= dialog.fontMetrics().horizontalAdvance(dialog.windowTitle()) + 100);
        QVERIFY(!(dialog.windowFlags() & Qt::WindowCloseButtonHint));
        QVERIFY(!dialog.tmrPoll->isActive()); // polls only once shown
        dialog.show();
        QVERIFY(dialog.tmrPoll->isActive());
        QVERIFY2(dialog.lblPrompt->contentsRect().width() >=
                     dialog.lblPrompt->fontMetrics().horizontalAdvance(dialog.lblPrompt->text()),
                 qPrintable(QString::number(dialog.lblPrompt->contentsRect().width())));
        QCOMPARE(dialog.lblPrompt->geometry().intersected(dialog.rect()), dialog.lblPrompt->geometry());
        QVERIFY(!dialog.close()); // the window system cannot close it
        QVERIFY(dialog.isVisible());
        dialog.btCancel->click();
        QVERIFY(!dialog.isVisible());
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
    }

    void enrolReturnsCardAfterPolls()
    {
        Sim->SetCard(CardCode6, 3);
        TErrorRecorder errors;
        QString statusWhileWaiting = QStringLiteral("<not seen>");
        TCardEnrolment e = Enrolment(errors);
        const TCardPoll read = e.Poll;
        e.Poll = [&] {
            if (Polls == 2)
                statusWhileWaiting = ModalDialog()->sbReader->currentMessage();
            return read();
        };
        const std::optional<QByteArray> card = EnrollCard(nullptr, e);
        QVERIFY(card);
        QCOMPARE(*card, CardCode6);
        // The card comes with the fourth read the controller sees; a read repeated on a loaded machine
        // counts as one of them.
        const int reads = Sim->CountRequests(CmdReadCard);
        QVERIFY2(Polls >= 4 / Attempts && Polls <= 4, qPrintable(QString::number(Polls)));
        QVERIFY2(reads >= 4 && reads <= Polls * Attempts, qPrintable(QString::number(reads)));
        QVERIFY(!OpenBetweenPolls);
        QVERIFY(!Link->Port->isOpen());
        QCOMPARE(statusWhileWaiting, QString()); // no card is no error
        QVERIFY(errors.Messages.isEmpty());
    }

    void statusTexts_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("status");
        QTest::newRow("7 bytes, length byte not 6")
            << CardAnswer(QByteArray(1, 7) + CardCode6) << QStringLiteral("Получен неполный пакет");
        QTest::newRow("5 bytes") << CardAnswer(QByteArray::fromHex("060A1B2C3D"))
                                 << QStringLiteral("Получен неполный пакет");
        QTest::newRow("status 27") << BuildPacket(PacketStartIn, AnsStatus, QByteArray(1, 27))
                                   << QStringLiteral("Неверный пароль инженера");
        QTest::newRow("silence") << QByteArray() << QStringLiteral("Устройство не ответило вовремя");
        QTest::newRow("no card") << CardAnswer(QByteArray(1, '\0')) << QString();
    }
    // A failed poll shows its text and polling goes on until a card comes.
    void statusTexts()
    {
        QFETCH(QByteArray, answer);
        QFETCH(QString, status);
        TPtyPeer peer;
        QByteArray reply = answer;
        peer.Responder = [&](const QByteArray&) { return reply; };
        Connect(peer.SlavePath(), answer.isEmpty() ? SilentAttemptMs : AttemptMs);
        TErrorRecorder errors;
        TfrmEnrollCard dialog(Enrolment(errors));
        QSignalSpy finished(&dialog, &QDialog::finished);
        dialog.show();
        QTRY_VERIFY_WITH_TIMEOUT(Polls >= 2 && !dialog.IsPolling(), 3000);
        QCOMPARE(dialog.sbReader->currentMessage(), status);
        QVERIFY(dialog.isVisible());
        QVERIFY(dialog.CardCode().isEmpty());
        QVERIFY(dialog.tmrPoll->isActive());

        reply = CardAnswer(QByteArray(1, 6) + CardCode6);
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 3000);
        QCOMPARE(finished.at(0).at(0).toInt(), int(QDialog::Accepted));
        QCOMPARE(dialog.CardCode(), CardHex);
        QVERIFY(errors.Messages.isEmpty());
        QVERIFY(!OpenBetweenPolls);
    }

    // The simulator refusing the read: the text shows, and goes once the reader answers again.
    void simulatorStatusThenNoCardThenCard()
    {
        Sim->Faults().ForcedStatus[CmdReadCard] = uint8_t(ErrUnknownCommand);
        TErrorRecorder errors;
        TfrmEnrollCard dialog(Enrolment(errors));
        QSignalSpy finished(&dialog, &QDialog::finished);
        dialog.show();
        QTRY_COMPARE_WITH_TIMEOUT(dialog.sbReader->currentMessage(), QStringLiteral("ERROR_CMD"), 2000);
        Sim->Faults().ForcedStatus.clear();
        const int polls = Polls;
        QTRY_VERIFY_WITH_TIMEOUT(Polls > polls + 1 && !dialog.IsPolling(), 2000);
        QCOMPARE(dialog.sbReader->currentMessage(), QString());
        QCOMPARE(finished.count(), 0);
        Sim->SetCard(CardCode6);
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 2000);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(dialog.CardCode(), CardHex);
        QVERIFY(Sim->CountRequests(CmdReadCard) >= Polls &&
                Sim->CountRequests(CmdReadCard) <= Polls * Attempts);
    }

    void cancel_data()
    {
        QTest::addColumn<bool>("escape");
        QTest::newRow("Esc") << true;
        QTest::newRow("button") << false;
    }
    void cancel()
    {
        QFETCH(bool, escape);
        TErrorRecorder errors;
        bool pressed = false;
        TCardEnrolment e = Enrolment(errors);
        const TCardPoll read = e.Poll;
        // Pressed between polls, from the dialog's own event loop.
        e.Poll = [&] {
            // Two polls are done and the third is about to run, so the press comes after it and
            // Polls ends at 3. The timer is needed because EnrollCard() blocks this function until
            // the dialog closes.
            if (Polls == 2) {
                QTimer::singleShot(50, [&] {
                    pressed = true;
                    TfrmEnrollCard* dialog = ModalDialog();
                    if (escape)
                        QTest::keyClick(dialog, Qt::Key_Escape);
                    else
                        QTest::mouseClick(dialog->btCancel, Qt::LeftButton);
                });
            }
            return read();
        };
        const std::optional<QByteArray> card = EnrollCard(nullptr, e);
        QVERIFY(pressed);
        QVERIFY(!card);
        QCOMPARE(Polls, 3);
        const int reads = Sim->CountRequests(CmdReadCard);
        QVERIFY(reads >= 3 && reads <= 3 * Attempts);
        // Long enough for further polls if the timer had survived the dialog.
        QTest::qWait(2 * EnrollPollMs);
        QCOMPARE(Polls, 3); // no poll after the dialog closed
        QCOMPARE(Sim->CountRequests(CmdReadCard), reads);
        QVERIFY(!Link->Port->isOpen());
    }

    void cancelDuringPoll_data()
    {
        QTest::addColumn<bool>("cardInThatPoll");
        QTest::newRow("no card") << false;
        QTest::newRow("card") << true;
    }
    // The press waits for the poll; a card read by that very poll still counts.
    void cancelDuringPoll()
    {
        QFETCH(bool, cardInThatPoll);
        TfrmEnrollCard* dialog = nullptr;
        int cancels = 0;
        int polls = 0;
        bool closedMidPoll = false;
        TCardEnrolment e;
        // Uses neither port nor simulator: the press happens inside the poll itself, so its timing
        // does not depend on the machine.
        e.Poll = [&] {
            ++polls;
            dialog->btCancel->click();
            closedMidPoll |= !dialog->isVisible();
            TCardRead read;
            if (cardInThatPoll)
                read.Code = CardCode6;
            return read;
        };
        e.CancelPoll = [&] { ++cancels; };
        TErrorRecorder errors;
        e.ShowError = errors.Display();
        TfrmEnrollCard d(e);
        // Has to be set before show(), since polling starts once the dialog is shown and the poll
        // uses this pointer.
        dialog = &d;
        QSignalSpy finished(&d, &QDialog::finished);
        d.show();
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 2000);
        QCOMPARE(polls, 1);
        QVERIFY(!closedMidPoll);
        // The press is passed on to the poll once, even when the poll then returns a card and the
        // dialog is accepted.
        QCOMPARE(cancels, 1);
        QCOMPARE(d.result(), int(cardInThatPoll ? QDialog::Accepted : QDialog::Rejected));
        QCOMPARE(d.CardCode(), cardInThatPoll ? CardHex : QString());
    }

    // A cancel during a poll of a silent controller ends its request at once.
    void cancelStopsSilentPoll()
    {
        // Long enough that an end before it can only be the cancel's, whatever the machine's load.
        constexpr int LongAttemptMs = 10000;
        TPtyPeer peer;
        Connect(peer.SlavePath(), LongAttemptMs);
        TErrorRecorder errors;
        TfrmEnrollCard dialog(Enrolment(errors));
        // The press arrives while the request waits for its answer.
        peer.Responder = [&](const QByteArray&) {
            // Queued and not called directly, so the click is delivered from the event loop after
            // this responder has returned. The empty answer keeps the peer silent.
            QTimer::singleShot(0, dialog.btCancel, &QPushButton::click);
            return QByteArray();
        };
        QSignalSpy finished(&dialog, &QDialog::finished);
        QElapsedTimer clock;
        clock.start();
        dialog.show();
        // A cancel without effect would let both attempts run out after 20 seconds. The 30 second
        // limit outlasts that, so the elapsed time checked next tells the two cases apart.
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 3 * LongAttemptMs);
        QVERIFY2(clock.elapsed() < LongAttemptMs, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        // One packet shows that the cancel also prevents the second attempt, not just the wait for
        // the first.
        QCOMPARE(peer.PacketsSeen, 1);
        QVERIFY(!Link->Port->isOpen());
    }

    // The port will not open: the error box once, then no polling until "Отмена".
    void portErrorEndsTheDialog()
    {
        Connect(QStringLiteral("/dev/qxr5148-no-such-port"));
        TErrorRecorder errors;
        TfrmEnrollCard dialog(Enrolment(errors));
        QSignalSpy finished(&dialog, &QDialog::finished);
        dialog.show();
        QTRY_COMPARE_WITH_TIMEOUT(errors.Messages.size(), 1, 2000);
        QVERIFY2(errors.Messages.first().contains(QStringLiteral("qxr5148-no-such-port")),
                 qPrintable(errors.Messages.first()));
        // The error ends the dialog: it would otherwise ask for a card that no poll reads.
        QCOMPARE(finished.count(), 1);
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QVERIFY(!dialog.isVisible());
        QTest::qWait(3 * EnrollPollMs);
        QCOMPARE(Polls, 1);
        QCOMPARE(errors.Messages.size(), 1);
        QVERIFY(!dialog.tmrPoll->isActive());
    }

    // A failed port choice check: the error, and no dialog and no poll.
    void prepareFailure()
    {
        TErrorRecorder errors;
        TCardEnrolment e = Enrolment(errors);
        // Prepare runs before the dialog is made; its TUserError is caught by EnrollCard(), shown
        // through ShowError and turned into an empty result.
        e.Prepare = [] { throw TUserError(QStringLiteral("Не выбран COM-порт")); };
        bool dialogSeen = false;
        QTimer watch;
        connect(&watch, &QTimer::timeout, this, [&] {
            // EnrollCard() would block in a dialog that did appear. Rejecting it from this timer
            // lets the test fail on dialogSeen instead of hanging.
            if (ModalDialog()) {
                dialogSeen = true;
                ModalDialog()->reject();
            }
        });
        watch.start(10);
        QVERIFY(!EnrollCard(nullptr, e));
        QCOMPARE(errors.Messages, QStringList{QStringLiteral("Не выбран COM-порт")});
        QVERIFY(!dialogSeen);
        QCOMPARE(Polls, 0);
    }
};

// The moc output is included below because a class with Q_OBJECT defined in a .cpp file needs its
// meta-object code in the same translation unit.
QTEST_MAIN(TestEnrollCard)
#include "tst_enrollcard.moc"
