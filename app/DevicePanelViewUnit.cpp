#include "app/DevicePanelViewUnit.h"

#include <QCoreApplication>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {

// The texts have always been the main window's.
QString Tr(const char* text)
{
    return QCoreApplication::translate("TfrmMain", text);
}

QLineEdit* ReadOnlyEdit(const char* name)
{
    auto* e = new QLineEdit;
    e->setObjectName(QLatin1String(name));
    e->setReadOnly(true);
    e->setFocusPolicy(Qt::ClickFocus);
    // Read-only fields take the face colour, as the buttons do.
    e->setStyleSheet(QStringLiteral("QLineEdit { background: palette(button); }"));
    return e;
}

} // namespace

QFrame* Separator()
{
    auto* f = new QFrame;
    f->setFrameShape(QFrame::HLine);
    f->setFrameShadow(QFrame::Sunken);
    return f;
}

TDevicePanelView::TDevicePanelView(QVBoxLayout* column)
{
    auto* panel = new QGridLayout;
    // Its fields close together: the column's height must fit 768 lines with every button.
    panel->setVerticalSpacing(2);
    int row = 0;
    auto field = [&](const char* caption, QLineEdit* edit) {
        auto* l = new QLabel(Tr(caption));
        l->setBuddy(edit);
        panel->addWidget(l, row, 0);
        // Wide enough for the longest variant name.
        edit->setMinimumWidth(edit->fontMetrics().horizontalAdvance(QStringLiteral("QXR5148-M95")) + 16);
        panel->addWidget(edit, row, 1);
        ++row;
    };
    edDeviceType = ReadOnlyEdit("edDeviceType");
    edDeviceVersion = ReadOnlyEdit("edDeviceVersion");
    edKeyboardType = ReadOnlyEdit("edKeyboardType");
    edDeviceSerial = ReadOnlyEdit("edDeviceSerial");
    edDeviceIssueDate = ReadOnlyEdit("edDeviceIssueDate");
    edTextCRC = ReadOnlyEdit("edTextCRC");
    edSoundCRC = ReadOnlyEdit("edSoundCRC");
    field(QT_TRANSLATE_NOOP("TfrmMain", "Тип устройства"), edDeviceType);
    field(QT_TRANSLATE_NOOP("TfrmMain", "Версия"), edDeviceVersion);
    field(QT_TRANSLATE_NOOP("TfrmMain", "Тип клавиатуры"), edKeyboardType);
    field(QT_TRANSLATE_NOOP("TfrmMain", "Серийный номер"), edDeviceSerial);
    field(QT_TRANSLATE_NOOP("TfrmMain", "Дата выпуска"), edDeviceIssueDate);
    panel->setRowMinimumHeight(row++, 6);
    field(QT_TRANSLATE_NOOP("TfrmMain", "CRC текстов"), edTextCRC);
    field(QT_TRANSLATE_NOOP("TfrmMain", "CRC звука"), edSoundCRC);
    // The panel is filled by every device operation; what each field means is not obvious.
    edDeviceType->setToolTip(Tr("Вариант контроллера, как его назвал сам контроллер"));
    edDeviceVersion->setToolTip(Tr("Версия встроенной программы контроллера"));
    edKeyboardType->setToolTip(Tr("Клавиатура, подключённая к контроллеру. С клавиатурой SATEL зоны, "
                                  "техзоны и раздел «Разное» показывают её раскладку"));
    edDeviceSerial->setToolTip(Tr("Серийный номер контроллера; после вычитывания он входит в имя проекта"));
    edDeviceIssueDate->setToolTip(Tr("Дата выпуска контроллера"));
    edTextCRC->setToolTip(Tr("Контрольная сумма голосовых текстов, записанных в контроллер"));
    edSoundCRC->setToolTip(Tr("Контрольная сумма звуков, записанных в контроллер"));
    panel->setColumnStretch(1, 1);
    column->addLayout(panel);
    column->addWidget(Separator());

    auto group = [&](const char* caption, QLineEdit* a, QLineEdit* b, QLineEdit* c) {
        column->addWidget(new QLabel(Tr(caption)));
        column->addWidget(a);
        column->addWidget(b);
        column->addWidget(c);
    };
    edTimeGroup1 = ReadOnlyEdit("edTimeGroup1");
    edStateGroup1 = ReadOnlyEdit("edStateGroup1");
    edSourceGroup1 = ReadOnlyEdit("edSourceGroup1");
    edTimeGroup2 = ReadOnlyEdit("edTimeGroup2");
    edStateGroup2 = ReadOnlyEdit("edStateGroup2");
    edSourceGroup2 = ReadOnlyEdit("edSourceGroup2");
    group(QT_TRANSLATE_NOOP("TfrmMain", "Группа 1"), edTimeGroup1, edStateGroup1, edSourceGroup1);
    column->addSpacing(8);
    group(QT_TRANSLATE_NOOP("TfrmMain", "Группа 2"), edTimeGroup2, edStateGroup2, edSourceGroup2);
    for (QLineEdit* time : {edTimeGroup1, edTimeGroup2})
        time->setToolTip(Tr("Время последней смены состояния группы"));
    for (QLineEdit* state : {edStateGroup1, edStateGroup2})
        state->setToolTip(Tr("Состояние группы после этой смены"));
    for (QLineEdit* source : {edSourceGroup1, edSourceGroup2})
        source->setToolTip(Tr("Кто или что сменило состояние группы"));
}

void TDevicePanelView::Show(const TDevicePanel& p)
{
    edDeviceType->setText(p.edDeviceType);
    edDeviceVersion->setText(p.edDeviceVersion);
    edKeyboardType->setText(p.edKeyboardType);
    edDeviceSerial->setText(p.edDeviceSerial);
    edDeviceIssueDate->setText(p.edDeviceIssueDate);
    edTextCRC->setText(p.edTextCRC);
    edSoundCRC->setText(p.edSoundCRC);
    edTimeGroup1->setText(p.edTimeGroup1);
    edStateGroup1->setText(p.edStateGroup1);
    edSourceGroup1->setText(p.edSourceGroup1);
    edTimeGroup2->setText(p.edTimeGroup2);
    edStateGroup2->setText(p.edStateGroup2);
    edSourceGroup2->setText(p.edSourceGroup2);
}
