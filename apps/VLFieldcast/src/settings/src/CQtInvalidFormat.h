#pragma once

#include <QtCore/QString>

#include <stdexcept>

// An attribute's text is not of the expected form.
class CQtInvalidFormat : public std::runtime_error {
public:
    explicit CQtInvalidFormat(const QString& message);
    ~CQtInvalidFormat() override;
};
