#pragma once

#include "CQtInvalidFormat.h"
#include "CQtXmlNoAttribute.h"

#include <QtXml/QDomElement>

#include <string>

int ToInt(const QString& text);
bool ToBool(const QString& text);
double ToDouble(const QString& text);

inline void QtXmlConvert(std::string& out, const QString& text) { out = text.toLatin1().toStdString(); }
inline void QtXmlConvert(bool& out, const QString& text) { out = ToBool(text); }
inline void QtXmlConvert(int& out, const QString& text) { out = ToInt(text); }
inline void QtXmlConvert(double& out, const QString& text) { out = ToDouble(text); }

// Required attribute; throws CQtXmlNoAttribute when absent.
template <class T>
void QtXmlGetAttr(T& out, const QDomElement& element, const QString& name)
{
    if (!element.hasAttribute(name))
        throw CQtXmlNoAttribute(name);
    QtXmlConvert(out, element.attribute(name));
}

// Optional attribute; a malformed one still throws.
template <class T>
void QtXmlGetAttrWithDefault(T& out, const QDomElement& element, const QString& name, T default_value)
{
    try {
        QtXmlGetAttr(out, element, name);
    } catch (const CQtXmlNoAttribute&) {
        out = default_value;
    }
}

// The text without the characters that an XML document cannot carry (control characters other than
// tab, line feed and carriage return, unpaired surrogates, U+FFFE and U+FFFF).
QString XmlCharactersOnly(const QString& text);

inline void QtXmlSetAttr(QDomElement& element, const QString& name, int value)
{
    element.setAttribute(name, QString::number(value));
}
inline void QtXmlSetAttr(QDomElement& element, const QString& name, const std::string& value)
{
    element.setAttribute(name, XmlCharactersOnly(QString::fromLatin1(value.data(), static_cast<int>(value.size()))));
}
inline void QtXmlSetAttr(QDomElement& element, const QString& name, double value)
{
    element.setAttribute(name, QString::number(value, 'g', 6));
}
inline void QtXmlSetAttr(QDomElement& element, const QString& name, bool value)
{
    element.setAttribute(name, value ? QStringLiteral("1") : QStringLiteral("0"));
}
