#pragma once

#include <QAbstractButton>
#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QAction>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QList>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QSpinBox>
#include <QStatusBar>
#include <QString>
#include <QTabBar>
#include <QTabWidget>
#include <QTextEdit>
#include <QWidget>

// The texts a widget tree shows, for the walks that look for words of the other language.
namespace ShownTextsWalk {

// One text a widget shows, and where it was found.
struct TShownText
{
    QString Where;
    QString Text;
};

// Tests for the block U+0400 to U+04FF, so one letter such as "П" (U+041F) is enough, while a dash
// (U+2014) or an empty string gives false.
inline bool HasCyrillic(const QString& text)
{
    for (const QChar c : text)
        if (c.unicode() >= 0x0400 && c.unicode() <= 0x04FF)
            return true;
    return false;
}

// The named ancestors and the widget itself: "frmMain/tabEditors/TGprsSettingsFrame/QLabel(lblLogin)".
inline QString WidgetPath(const QWidget* w)
{
    QStringList parts;
    for (const QObject* o = w->parent(); o; o = o->parent()) {
        // Walks from the parent up to the top, prepending, so the outermost ancestor ends up
        // first. An unnamed ancestor, or one with a "qt_" name, is kept by its class name unless
        // that starts with Q; plain Qt containers therefore drop out of the path.
        const QString name = o->objectName();
        const QString className = QString::fromLatin1(o->metaObject()->className());
        if (!name.isEmpty() && !name.startsWith(QLatin1String("qt_")))
            parts.prepend(name);
        else if (!className.startsWith(QLatin1Char('Q')))
            parts.prepend(className);
    }
    // The widget itself is listed even when it has no name, as in "QLabel()".
    parts << QStringLiteral("%1(%2)").arg(QString::fromLatin1(w->metaObject()->className()), w->objectName());
    return parts.join(QLatin1Char('/'));
}

// Reads the top level of the model only: the counts and indexes are taken without a parent, so
// child rows of a tree are not visited. A view without a model adds nothing.
inline void AddModelTexts(QList<TShownText>& out, const QString& where, const QAbstractItemModel* model)
{
    if (!model)
        return;
    const int roles[] = {Qt::DisplayRole, Qt::ToolTipRole};
    // Display text and tooltip of a cell or header are entered under the same place name. A role
    // the model has no data for turns into an empty string.
    for (const int role : roles) {
        for (int c = 0; c < model->columnCount(); ++c)
            out.append({where + QStringLiteral(" column header %1").arg(c),
                        model->headerData(c, Qt::Horizontal, role).toString()});
        for (int r = 0; r < model->rowCount(); ++r)
            out.append({where + QStringLiteral(" row header %1").arg(r),
                        model->headerData(r, Qt::Vertical, role).toString()});
        // The fixed rows and columns of the grids are cells; a fresh window holds no user data.
        for (int r = 0; r < model->rowCount(); ++r)
            for (int c = 0; c < model->columnCount(); ++c)
                out.append({where + QStringLiteral(" cell %1,%2").arg(r).arg(c),
                            model->data(model->index(r, c), role).toString()});
    }
}

inline void AddTabTexts(QList<TShownText>& out, const QString& where, const QTabBar* bar)
{
    for (int i = 0; i < bar->count(); ++i) {
        out.append({where + QStringLiteral(" tab %1").arg(i), bar->tabText(i)});
        out.append({where + QStringLiteral(" tab %1 tooltip").arg(i), bar->tabToolTip(i)});
    }
}

// The class checks are separate ifs because one widget can pass several: a QSpinBox gives its
// special value as a QAbstractSpinBox and then its prefix and suffix.
inline void AddWidgetTexts(QList<TShownText>& out, QWidget* w)
{
    const QString where = WidgetPath(w);
    out.append({where + QStringLiteral(" window title"), w->windowTitle()});
    out.append({where + QStringLiteral(" tooltip"), w->toolTip()});
    out.append({where + QStringLiteral(" status tip"), w->statusTip()});
    out.append({where + QStringLiteral(" what's this"), w->whatsThis()});
    out.append({where + QStringLiteral(" accessible name"), w->accessibleName()});
    // An action without a tooltip of its own returns one made from its text, so the same words can
    // be listed twice.
    for (const QAction* a : w->actions()) {
        out.append({where + QStringLiteral(" action"), a->text()});
        out.append({where + QStringLiteral(" action tooltip"), a->toolTip()});
    }
    if (auto* label = qobject_cast<QLabel*>(w))
        out.append({where + QStringLiteral(" text"), label->text()});
    if (auto* button = qobject_cast<QAbstractButton*>(w))
        out.append({where + QStringLiteral(" text"), button->text()});
    if (auto* group = qobject_cast<QGroupBox*>(w))
        out.append({where + QStringLiteral(" title"), group->title()});
    if (auto* combo = qobject_cast<QComboBox*>(w)) {
        out.append({where + QStringLiteral(" placeholder"), combo->placeholderText()});
        for (int i = 0; i < combo->count(); ++i)
            out.append({where + QStringLiteral(" item %1").arg(i), combo->itemText(i)});
    }
    if (auto* edit = qobject_cast<QLineEdit*>(w)) {
        out.append({where + QStringLiteral(" placeholder"), edit->placeholderText()});
        out.append({where + QStringLiteral(" text"), edit->text()});
    }
    if (auto* edit = qobject_cast<QTextEdit*>(w)) {
        out.append({where + QStringLiteral(" placeholder"), edit->placeholderText()});
        out.append({where + QStringLiteral(" text"), edit->toPlainText()});
    }
    if (auto* edit = qobject_cast<QPlainTextEdit*>(w)) {
        out.append({where + QStringLiteral(" placeholder"), edit->placeholderText()});
        out.append({where + QStringLiteral(" text"), edit->toPlainText()});
    }
    if (auto* spin = qobject_cast<QAbstractSpinBox*>(w))
        out.append({where + QStringLiteral(" special value"), spin->specialValueText()});
    if (auto* spin = qobject_cast<QSpinBox*>(w)) {
        out.append({where + QStringLiteral(" prefix"), spin->prefix()});
        out.append({where + QStringLiteral(" suffix"), spin->suffix()});
    }
    if (auto* spin = qobject_cast<QDoubleSpinBox*>(w)) {
        out.append({where + QStringLiteral(" prefix"), spin->prefix()});
        out.append({where + QStringLiteral(" suffix"), spin->suffix()});
    }
    if (auto* bar = qobject_cast<QProgressBar*>(w))
        out.append({where + QStringLiteral(" format"), bar->format()});
    if (auto* bar = qobject_cast<QStatusBar*>(w))
        out.append({where + QStringLiteral(" message"), bar->currentMessage()});
    // The bar inside a QTabWidget is also a child widget and gets its own visit. Its tabs are
    // listed under the QTabWidget, and the second branch takes only bars whose parent is not one,
    // so no tab is entered twice.
    if (auto* tabs = qobject_cast<QTabWidget*>(w))
        AddTabTexts(out, where, tabs->tabBar());
    else if (auto* bar = qobject_cast<QTabBar*>(w); bar && !qobject_cast<QTabWidget*>(w->parentWidget()))
        AddTabTexts(out, where, bar);
    // A header view shows its table's model, which the table itself is walked for.
    if (auto* view = qobject_cast<QAbstractItemView*>(w); view && !qobject_cast<QHeaderView*>(w))
        AddModelTexts(out, where, view->model());
}

// Every text the window and all its children show, hidden tabs included.
inline QList<TShownText> ShownTexts(QWidget* root)
{
    QList<TShownText> texts;
    AddWidgetTexts(texts, root);
    // findChildren searches the whole depth but leaves out the root, which is why the root is
    // added first. Visibility is not asked, so a widget need not be shown to be read; root must
    // not be null.
    for (QWidget* w : root->findChildren<QWidget*>())
        AddWidgetTexts(texts, w);
    return texts;
}

} // namespace ShownTextsWalk
