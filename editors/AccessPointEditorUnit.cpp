#include "editors/AccessPointEditorUnit.h"

#include "common/Utils.h"

#include <QEvent>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {
// The number and its heading both take this width, so the columns line up.
constexpr int NumberWidth = 50;
constexpr int NameWidth = 200;

// A window switch or a context menu takes the focus without the user leaving the edit.
bool IsLeaving(const QEvent* event)
{
    if (event->type() != QEvent::FocusOut)
        return false;
    // The cast relies on the check above: Qt delivers FocusOut as a QFocusEvent.
    const Qt::FocusReason reason = static_cast<const QFocusEvent*>(event)->reason();
    return reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason;
}
} // namespace

TAccessPointEditorFrame::TAccessPointEditorFrame(QWidget* parent)
    : QWidget(parent), pnlHeader(new QWidget(this)), pnlData(new QWidget(this)),
      lblAccessPointNumber(new QLabel(pnlData)), edName(new QLineEdit(pnlData))
{
    pnlHeader->setObjectName(QStringLiteral("pnlHeader"));
    pnlData->setObjectName(QStringLiteral("pnlData"));
    lblAccessPointNumber->setObjectName(QStringLiteral("lblAccessPointNumber"));
    edName->setObjectName(QStringLiteral("edName"));

    auto* numberHeading = new QLabel(tr("Номер"), pnlHeader);
    auto* nameHeading = new QLabel(tr("Точки прохода"), pnlHeader);
    numberHeading->setFixedWidth(NumberWidth);
    auto* header = new QHBoxLayout(pnlHeader);
    header->setContentsMargins(0, 0, 0, 0);
    header->addWidget(numberHeading);
    header->addWidget(nameHeading);
    header->addStretch(1);

    lblAccessPointNumber->setFixedWidth(NumberWidth);
    edName->setMaxLength(NameCapacity);
    edName->setFixedWidth(NameWidth);
    edName->installEventFilter(this);
    auto* data = new QHBoxLayout(pnlData);
    data->setContentsMargins(0, 0, 0, 0);
    data->addWidget(lblAccessPointNumber);
    data->addWidget(edName);
    data->addStretch(1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(pnlHeader);
    layout->addWidget(pnlData);
    pnlHeader->hide();

    SetNumber(0);
    // Every change marks the box, also one made by a load: only leaving it reports.
    connect(edName, &QLineEdit::textChanged, this, [this] { NameEdited = true; });
}

void TAccessPointEditorFrame::SetNumber(int number)
{
    PointNumber = number;
    // Numbered from 1, as the access users' sheets number the doors.
    lblAccessPointNumber->setText(QString::number(number + 1));
}

void TAccessPointEditorFrame::SetHeaderVisible(bool visible)
{
    pnlHeader->setVisible(visible);
}

QString TAccessPointEditorFrame::Name() const
{
    return edName->text();
}

void TAccessPointEditorFrame::SetName(const QString& name)
{
    // Cut to the length the box accepts. A text that differs from the current one sets NameEdited,
    // so the next exit emits OnChange even if nothing was typed.
    edName->setText(name.left(NameCapacity));
}

void TAccessPointEditorFrame::edNameExit()
{
    if (!NameEdited)
        return;
    // Cleared before the signal, so a handler that leads back here does not report twice, and a
    // change it makes to the name stays marked.
    NameEdited = false;
    emit OnChange(this);
}

bool TAccessPointEditorFrame::eventFilter(QObject* watched, QEvent* event)
{
    // Typing four letters, switching to another window and back, then pressing Tab gives one
    // OnChange, at the Tab.
    if (watched == edName && IsLeaving(event))
        edNameExit();
    // The event is not consumed, so the edit box still handles its own loss of focus.
    return QWidget::eventFilter(watched, event);
}
