/*
 * Exception for attribute text that does not have the expected form; the message is stored in
 * Latin-1.
 */
#include "CQtInvalidFormat.h"

CQtInvalidFormat::CQtInvalidFormat(const QString& message) : std::runtime_error(message.toLatin1().toStdString()) {}

CQtInvalidFormat::~CQtInvalidFormat() = default;
