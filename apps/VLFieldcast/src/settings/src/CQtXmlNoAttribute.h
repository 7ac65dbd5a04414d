#pragma once

#include <QtCore/QString>

#include <stdexcept>

// A required XML attribute is missing.
class CQtXmlNoAttribute : public std::runtime_error {
public:
    explicit CQtXmlNoAttribute(const QString& name);
    ~CQtXmlNoAttribute() override;
};
