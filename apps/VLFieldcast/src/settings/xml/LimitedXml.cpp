/*
 * Reads XML from outside into a DOM in three steps: a size check, then a streaming pass that
 * counts element depth and catches malformed input, and only then the DOM parse. A refusal at any
 * step fills SXmlRefusal with a message and a position, so the caller learns why and where.
 */
#include "limited_xml/LimitedXml.h"

#include <QtCore/QXmlStreamReader>
#include <QtXml/QDomDocument>

namespace {

// The streaming pass: well-formed, and no element deeper than the limit.
bool CheckStructure(const QByteArray& bytes, int maxDepth, SXmlRefusal& refusal)
{
    QXmlStreamReader reader(bytes);
    reader.setNamespaceProcessing(false); // as the DOM reader is run
    int depth = 0;
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        // Depth counts open elements: with maxDepth 2, <a><b><c/></b></a> is refused at <c>, which
        // would make depth 3.
        if (token == QXmlStreamReader::StartElement && ++depth > maxDepth) {
            refusal = {QStringLiteral("elements nested deeper than %1").arg(maxDepth), reader.lineNumber(),
                       reader.columnNumber()};
            return false;
        }
        if (token == QXmlStreamReader::EndElement)
            --depth;
    }
    // An error ends the loop because atEnd() turns true once reading has been aborted.
    if (reader.hasError()) {
        refusal = {reader.errorString(), reader.lineNumber(), reader.columnNumber()};
        return false;
    }
    return true;
}

} // namespace

bool SetLimitedXmlContent(QDomDocument& document, const QByteArray& bytes, const SXmlLimits& limits,
                          SXmlRefusal& refusal)
{
    if (bytes.size() > limits.maxBytes) {
        refusal = {QStringLiteral("document larger than %1 bytes").arg(limits.maxBytes), 0, 0};
        return false;
    }
    if (!CheckStructure(bytes, limits.maxDepth, refusal))
        return false;
    QString message;
    int line = 0;
    int column = 0;
    if (!document.setContent(bytes, false, &message, &line, &column)) {
        refusal = {message, line, column};
        return false;
    }
    return true;
}
