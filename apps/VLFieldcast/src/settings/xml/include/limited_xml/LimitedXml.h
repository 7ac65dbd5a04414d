#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QString>

class QDomDocument;

// The bounds within which a document from outside is read.
struct SXmlLimits {
    int maxBytes;
    int maxDepth; // elements nested in one another, the root element counting as one
};

// Why a document was not read, and where; line and column are 0 when it was refused whole.
struct SXmlRefusal {
    QString message;
    qint64 line = 0;
    qint64 column = 0;
};

// Builds the document only after a streaming pass found the bytes well-formed and within the
// limits, so that no large or deeply nested document reaches the recursive DOM reader. False, with
// the refusal filled in, otherwise.
bool SetLimitedXmlContent(QDomDocument& document, const QByteArray& bytes, const SXmlLimits& limits,
                          SXmlRefusal& refusal);
