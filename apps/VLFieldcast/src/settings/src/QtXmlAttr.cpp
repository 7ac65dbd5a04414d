#include "QtXmlAttr.h"

int ToInt(const QString& text)
{
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    if (!ok)
        throw CQtInvalidFormat(QStringLiteral("%1 is not a valid decimal integer").arg(text));
    return value;
}

bool ToBool(const QString& text)
{
    bool ok = false;
    const uint value = text.toUInt(&ok, 10);
    if (!ok)
        throw CQtInvalidFormat(QStringLiteral("%1 is not a valid boolean").arg(text));
    return value != 0;
}

double ToDouble(const QString& text)
{
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (!ok)
        throw CQtInvalidFormat(QStringLiteral("%1 is not a valid floating point number").arg(text));
    return value;
}
