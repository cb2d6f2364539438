#pragma once

// Reads back the first worksheet of an .xlsx through the unzip command, for the export tests; on
// Windows, which has none, through libzip.

#include "ChildProcess.h"
#include <QFile>
#include <QMap>
#ifdef Q_OS_WIN
#include "office/ZipArchiveUnit.h"
#endif

#include <QProcess>
#include <QString>
#include <QXmlStreamReader>
#include <QtTest>

struct TProbeCell
{
    QString Type;          // "n" number, "s" shared text, "str", "" when blank
    QString Value;         // the number as stored, or the text
    bool Bordered = false; // thin border on all four sides
    QString NumFmt;        // format code, "General" when none
};

class TXlsxProbe
{
public:
    explicit TXlsxProbe(const QString& file)
    {
        const QStringList strings = SharedStrings(Part(file, "xl/sharedStrings.xml", true));
        ReadStyles(Part(file, "xl/styles.xml"));
        QXmlStreamReader xml(Part(file, "xl/worksheets/sheet1.xml"));
        QString ref;
        TProbeCell cell;
        while (!xml.atEnd()) {
            xml.readNext();
            if (xml.isStartElement() && xml.name() == u"c") {
                ref = xml.attributes().value("r").toString();
                cell = TProbeCell();
                cell.Type = xml.attributes().value("t").toString();
                const int style = xml.attributes().value("s").toInt();
                cell.Bordered = XfBordered.value(style);
                cell.NumFmt = XfFormat.value(style, QStringLiteral("General"));
                if (!xml.attributes().hasAttribute("t") && !ref.isEmpty())
                    cell.Type = QString();
                Cells[ref] = cell;
            } else if (xml.isStartElement() && xml.name() == u"v") {
                const QString v = xml.readElementText();
                Cells[ref].Type = Cells[ref].Type.isEmpty() ? QStringLiteral("n") : Cells[ref].Type;
                Cells[ref].Value = Cells[ref].Type == u"s" ? strings.value(v.toInt()) : v;
            } else if (xml.isStartElement() && xml.name() == u"col")
                Widths[xml.attributes().value("min").toInt()] = xml.attributes().value("width").toDouble();
            else if (xml.isStartElement() && xml.name() == u"selection")
                Selection = xml.attributes().value("activeCell").toString();
        }
    }

    QMap<QString, TProbeCell> Cells;          // by reference "A1"
    QMap<int, double> Widths;                 // by 1-based column
    QString Selection = QStringLiteral("A1"); // no selection element means A1

private:
    static QByteArray Part(const QString& file, const char* part, bool optional = false)
    {
#ifdef Q_OS_WIN
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly))
            qFatal("cannot read %s", qPrintable(file));
        const QByteArray bytes = f.readAll();
        const TZipArchive zip(bytes, [](const QString& reason) { return reason; });
        const std::optional<QByteArray> out = zip.Part(QString::fromLatin1(part));
        if (!optional && (!out || out->isEmpty()))
            qFatal("could not read %s of %s", part, qPrintable(file));
        return out.value_or(QByteArray());
#else
        TChildProcess unzip;
        unzip.start(QStringLiteral("unzip"), {QStringLiteral("-p"), file, QString::fromLatin1(part)});
        if (!unzip.waitForFinished(10000))
            qFatal("unzip did not finish");
        const QByteArray out = unzip.readAllStandardOutput();
        if (!optional && (unzip.exitCode() != 0 || out.isEmpty()))
            qFatal("unzip could not read %s of %s", part, qPrintable(file));
        return out;
#endif
    }

    static QStringList SharedStrings(const QByteArray& bytes)
    {
        QStringList strings;
        QXmlStreamReader xml(bytes);
        while (!xml.atEnd()) {
            xml.readNext();
            if (xml.isStartElement() && xml.name() == u"si")
                strings << QString();
            else if (xml.isStartElement() && xml.name() == u"t")
                strings.last() += xml.readElementText();
        }
        return strings;
    }

    void ReadStyles(const QByteArray& bytes)
    {
        QMap<int, QString> formats{{0, QStringLiteral("General")}, {49, QStringLiteral("@")}};
        QList<bool> borders;
        int sides = 0;
        bool inXfs = false;
        int xf = 0;
        QXmlStreamReader xml(bytes);
        while (!xml.atEnd()) {
            xml.readNext();
            const auto name = xml.name();
            if (xml.isStartElement() && name == u"numFmt")
                formats[xml.attributes().value("numFmtId").toInt()] =
                    xml.attributes().value("formatCode").toString();
            else if (xml.isStartElement() && name == u"border")
                sides = 0;
            else if (xml.isStartElement() &&
                     (name == u"left" || name == u"right" || name == u"top" || name == u"bottom") &&
                     xml.attributes().value("style") == u"thin")
                ++sides;
            else if (xml.isEndElement() && name == u"border")
                borders << (sides == 4);
            else if (name == u"cellXfs")
                inXfs = xml.isStartElement();
            else if (inXfs && xml.isStartElement() && name == u"xf") {
                XfFormat[xf] = formats.value(xml.attributes().value("numFmtId").toInt(), QStringLiteral("?"));
                XfBordered[xf] = borders.value(xml.attributes().value("borderId").toInt());
                ++xf;
            }
        }
    }

    QMap<int, QString> XfFormat;
    QMap<int, bool> XfBordered;
};
