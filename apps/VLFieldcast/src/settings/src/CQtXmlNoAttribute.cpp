/*
 * Exception for a required XML attribute that is missing; its message names the attribute.
 */
#include "CQtXmlNoAttribute.h"

CQtXmlNoAttribute::CQtXmlNoAttribute(const QString& name)
    : std::runtime_error(QStringLiteral("no such XML attribute %1").arg(name).toLatin1().toStdString())
{
}

CQtXmlNoAttribute::~CQtXmlNoAttribute() = default;
