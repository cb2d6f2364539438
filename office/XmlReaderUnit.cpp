#include "office/XmlReaderUnit.h"

#include "common/TextFormat.h"

#include <QCoreApplication>

namespace {
QString Tr(const char* text)
{
    return QCoreApplication::translate("XmlReader", text);
}
} // namespace

TXmlReader::TXmlReader(const QByteArray& data) : Data(data), Device(&Data)
{
    Device.open(QIODevice::ReadOnly);
    setDevice(&Device);
}

void TXmlReader::FindExternalReference()
{
    qsizetype first = -1;
    for (const QXmlStreamEntityDeclaration& entity : entityDeclarations()) {
        if (entity.systemId().isEmpty() && entity.publicId().isEmpty())
            continue;
        const qsizetype at = Data.indexOf('&' + entity.name().toUtf8() + ';', characterOffset());
        if (at >= 0 && (first < 0 || at < first)) {
            first = at;
            ExternalName = entity.name().toString();
        }
    }
    if (first >= 0)
        ExternalAt = QString::fromUtf8(Data.left(first)).size();
}

QXmlStreamReader::TokenType TXmlReader::ReadNext()
{
    const TokenType token = readNext();
    if (ExternalAt >= 0 && characterOffset() > ExternalAt) {
        ExternalAt = -1;
        raiseError(FormatText(Tr("ссылка на внешний объект «&%s;», текст которого в файле не записан"),
                              {ExternalName}));
        return Invalid;
    }
    switch (token) {
    case DTD:
        FindExternalReference();
        break;
    case StartElement:
        if (++Open > XmlMaxDepth)
            raiseError(FormatText(Tr("элементы вложены глубже %d уровней"), {int64_t(XmlMaxDepth)}));
        break;
    case EndElement:
        --Open;
        break;
    case EntityReference:
        raiseError(FormatText(Tr("ссылка на внешний объект «&%s;», текст которого в файле не записан"),
                              {name().toString()}));
        break;
    default:
        break;
    }
    return hasError() ? Invalid : token;
}

void TXmlReader::SkipElement()
{
    const int level = Open;
    while (!atEnd() && Open >= level)
        ReadNext();
}

QString TXmlReader::ElementText()
{
    QString result;
    const int level = Open;
    while (!atEnd()) {
        const TokenType token = ReadNext();
        if (token == Characters)
            result += text();
        else if (token == EndElement && Open < level)
            break;
        else if (token == StartElement)
            raiseError(Tr("в тексте элемента другой элемент"));
    }
    return result;
}
