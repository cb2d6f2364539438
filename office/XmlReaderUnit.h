#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QString>
#include <QXmlStreamReader>

// Deeper nesting than any spreadsheet part has; each level costs the XML reader memory, so a few
// kilobytes of packed nesting could take gigabytes.
constexpr int XmlMaxDepth = 256;

// The XML reader of the office files: QXmlStreamReader with a bound on nesting and without
// entities it cannot resolve. Either stops the reading with an error, as damaged XML does: an
// external entity would otherwise read as empty text. Only these reading functions are offered, so
// that no loop reads past the bound.
class TXmlReader : private QXmlStreamReader
{
public:
    explicit TXmlReader(const QByteArray& data);
    TXmlReader(const TXmlReader&) = delete;
    TXmlReader& operator=(const TXmlReader&) = delete;

    TokenType ReadNext();
    // Reads up to the end element of the current start element.
    void SkipElement();
    // The text of the current start element up to its end element; an element inside is an error.
    QString ElementText();
    // Start elements open, the current one included.
    int Depth() const { return Open; }

    using QXmlStreamReader::atEnd;
    using QXmlStreamReader::attributes;
    using QXmlStreamReader::errorString;
    using QXmlStreamReader::hasError;
    using QXmlStreamReader::isCharacters;
    using QXmlStreamReader::isEndElement;
    using QXmlStreamReader::isStartElement;
    using QXmlStreamReader::lineNumber;
    using QXmlStreamReader::name;
    using QXmlStreamReader::namespaceUri;
    using QXmlStreamReader::prefix;
    using QXmlStreamReader::text;

private:
    // The reader drops a reference to an entity the document declares outside itself without a word;
    // where the first such reference stands, so that reading it is an error there.
    void FindExternalReference();

    QByteArray Data;
    QBuffer Device; // read a piece at a time: the whole part as text would take twice its bytes again
    int Open = 0;
    qint64 ExternalAt = -1; // character offset of that reference
    QString ExternalName;
};
