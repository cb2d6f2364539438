#include "app/EditorChecksUnit.h"

#include "app/ErrorDisplayUnit.h"
#include "common/UserError.h"
#include "editors/AccessUsersEditorUnit.h"
#include "editors/AllAccessPointsEditorUnit.h"
#include "editors/AllKeychainsEditorUnit.h"
#include "editors/KeychainEditorUnit.h"
#include "editors/TimeSettingsUnit.h"
#include "editors/UserEditorUnit.h"
#include "session/CardHoldersUnit.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QTimer>
#include <optional>

namespace {

// The values empty password and card boxes are filled up to: they never conflict.
const char* const NeutralPassword = "0000";
const char* const NeutralCard = "000000000000";

} // namespace

TEditorChecks::TEditorChecks(const TEditorFrames& editors, QWidget* window)
    : QObject(window), Editors(editors), Window(window)
{
    for (TUserEditorFrame* frame : Editors.Users)
        connect(frame, &TUserEditorFrame::OnChange, this, [this, frame](QWidget* control) {
            CheckEditorChange(control, [frame] { frame->MarkRejected(); });
        });
    connect(Editors.Misc, &TTimeSettingsFrame::OnPasswordChanged, this, [this](QLineEdit* edit) {
        CheckEditorChange(edit, [this] { Editors.Misc->MarkPasswordRejected(); });
    });
    connect(Editors.AccessUsers, &TAccessUsersEditorFrame::OnCardChanged, this, [this](int row) {
        CheckCardHolder(int(TCardHolderKind::AccessUser), row,
                        Editors.AccessUsers->findChild<QWidget*>("edCard"));
    });
    connect(Editors.Keychains, &TAllKeychainsEditorFrame::OnCardChanged, this, [this](int index) {
        CheckCardHolder(int(TCardHolderKind::Keychain), index,
                        Editors.Keychains->KeychainEditor(index)->findChild<QWidget*>("edCard"));
    });
    // The access point names become the access users' door captions.
    connect(Editors.AccessPoints, &TAllAccessPointsEditorFrame::OnChange, this, [this] {
        Editors.AccessUsers->SetDoorCaptions(AccessPointCaptions(Editors.AccessPoints->GetNames()));
    });
}

void TEditorChecks::CheckEditorChange(QWidget* control, const std::function<void()>& rejected)
{
    // The error box takes the focus, which clears the box's own mark: the editor is told instead.
    if (Guarded(Window, [&] { EditorChanged(control); }))
        return;
    rejected();
    // Back into the refused box once the move that left it has ended; a focus set from inside that
    // move would be overtaken by it.
    QTimer::singleShot(0, control, [control] { control->setFocus(Qt::OtherFocusReason); });
}

void TEditorChecks::EditorChanged(QWidget* control)
{
    if (!control)
        return;
    QWidget* own = control->parentWidget();
    const QString text =
        qobject_cast<QLineEdit*>(control) ? static_cast<QLineEdit*>(control)->text() : QString();
    const bool password = control->objectName() == QLatin1String("edPassword");
    const bool card = control->objectName() == QLatin1String("edCard");
    QList<QWidget*> participants;
    for (TUserEditorFrame* f : Editors.Users)
        participants << f;
    participants << Editors.Misc;
    for (int i = 0; i < participants.size(); ++i) {
        QWidget* p = participants[i];
        if (p != own) {
            const bool isUser = i < Editors.Users.size();
            // No password at all (a blank controller's) is no one's password.
            if (password && !text.isEmpty() && text != QLatin1String(NeutralPassword)) {
                auto* other =
                    p->findChild<QLineEdit*>(QStringLiteral("edPassword"), Qt::FindDirectChildrenOnly);
                if (other && other->text() == text) {
                    control->setFocus();
                    throw TUserError(QCoreApplication::translate(
                        "TfrmMain", "Введенный пароль совпадает с паролем другого пользователя или инженера. "
                                    "Пожалуйста, введите другой пароль"));
                }
            } else if (card && isUser && text != QLatin1String(NeutralCard)) {
                auto* other = p->findChild<QLineEdit*>(QStringLiteral("edCard"), Qt::FindDirectChildrenOnly);
                if (other && other->text() == text) {
                    control->setFocus();
                    throw TUserError(QCoreApplication::translate(
                        "TfrmMain", "Введенный код совпадает с кодом другого пользователя. Пожалуйста, "
                                    "введите другой код"));
                }
            }
        } else if (i < Editors.Users.size()) {
            Editors.Keychains->SetUserName(i, Editors.Users[i]->UserName());
        }
    }
    // The phone users among themselves compare texts, above; a keychain or an access user by the code.
    if (const int index = int(Editors.Users.indexOf(own)); card && index >= 0)
        if (const std::optional<TCardHolder> other = OtherCardHolder(
                CollectCardHolders(Editors.Users, *Editors.Keychains, Editors.AccessUsers->Records()),
                TCardHolderKind::PhoneUser, index);
            other && other->Kind != TCardHolderKind::PhoneUser) {
            control->setFocus();
            throw TUserError(CardInUseText(*other));
        }
}

void TEditorChecks::CheckCardHolder(int kind, int index, QWidget* box)
{
    // Once the move that left the box has ended: the box would otherwise lose the focus to it again.
    QTimer::singleShot(0, box, [this, kind, index, box] {
        const std::optional<TCardHolder> other = OtherCardHolder(
            CollectCardHolders(Editors.Users, *Editors.Keychains, Editors.AccessUsers->Records()),
            TCardHolderKind(kind), index);
        if (!other)
            return;
        ShowErrorBox(Window, CardInUseText(*other));
        if (kind != int(TCardHolderKind::AccessUser) || Editors.AccessUsers->CurrentUser() == index)
            box->setFocus(Qt::OtherFocusReason);
    });
}
