#pragma once

#include <QByteArray>
#include <QFile>
#include <QLineEdit>
#include <QSpinBox>
#include <QStringList>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

inline QByteArray Hex(const char* text)
{
    return QByteArray::fromHex(text);
}

// An editor frame in a shown, active window, with somewhere else to put the
// focus: "leaving" a box is a real focus change.
template <class TFrame> struct TFrameWindow
{
    QWidget Window;
    TFrame* Frame;
    QLineEdit* Elsewhere;

    TFrameWindow()
    {
        auto* layout = new QVBoxLayout(&Window);
        Frame = new TFrame(&Window);
        Elsewhere = new QLineEdit(&Window);
        layout->addWidget(Frame);
        layout->addWidget(Elsewhere);
        Window.show();
        Window.activateWindow();
    }
    template <class T> T* Child(const char* name) const
    {
        T* child = Frame->template findChild<T*>(QString::fromLatin1(name));
        if (!child)
            qFatal("no control %s", name);
        return child;
    }
    QLineEdit* Edit(const char* name) const { return Child<QLineEdit>(name); }
    QSpinBox* Spin(const char* name) const { return Child<QSpinBox>(name); }
    void Type(QLineEdit* edit, const QString& text)
    {
        edit->setFocus();
        QTest::keyClicks(edit, text);
    }
    // Types into an edit that has the focus, then leaves it.
    void TypeAndLeave(QLineEdit* edit, const QString& text)
    {
        Type(edit, text);
        Elsewhere->setFocus();
    }
};

// Keys of a section in file order.
inline QStringList SectionKeys(const QString& fileName, const QString& section)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList keys;
    bool inSection = false;
    for (const QByteArray& raw : file.readAll().split('\n')) {
        const QString line = QString::fromLatin1(raw).trimmed();
        if (line.startsWith(u'['))
            inSection = line == u'[' + section + u']';
        else if (inSection && line.contains(u'='))
            keys << line.section(u'=', 0, 0);
    }
    return keys;
}
