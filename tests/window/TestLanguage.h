#pragma once

#include <QCoreApplication>
#include <QTest>
#include <QTranslator>
#include <memory>

// The window's language for a test: English installed from the program's own translation, or
// Russian, its source language.
class TTestLanguage
{
public:
    void Set(bool english)
    {
        if (english && !English) {
            English = std::make_unique<QTranslator>();
            QVERIFY(English->load(QStringLiteral(":/i18n/qxr5148_en.qm")));
            QCoreApplication::installTranslator(English.get());
        } else if (!english && English) {
            QCoreApplication::removeTranslator(English.get());
            English.reset();
        }
    }

private:
    std::unique_ptr<QTranslator> English;
};
