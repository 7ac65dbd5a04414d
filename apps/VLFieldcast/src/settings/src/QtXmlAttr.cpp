/*
 * Strict text-to-value conversions that throw CQtInvalidFormat with the offending text, plus a
 * filter that drops characters an XML document cannot carry.
 */
#include "QtXmlAttr.h"

int ToInt(const QString& text)
{
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    if (!ok)
        throw CQtInvalidFormat(QStringLiteral("%1 is not a valid decimal integer").arg(text));
    return value;
}

// Parsed as unsigned, so "-1" and "true" both throw, while any other decimal such as "2" gives
// true.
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

QString XmlCharactersOnly(const QString& text)
{
    QString kept;
    kept.reserve(text.size());
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // A valid pair is copied whole before the per-unit checks, which would otherwise drop each
        // half as a surrogate. For example, an emoji outside the BMP survives.
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            kept += c;
            kept += text[++i];
            continue;
        }
        const ushort u = c.unicode();
        const bool control = u < 0x20 && u != 0x09 && u != 0x0A && u != 0x0D;
        if (!control && !c.isSurrogate() && u != 0xFFFE && u != 0xFFFF)
            kept += c;
    }
    return kept;
}
