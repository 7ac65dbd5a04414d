#pragma once

#include "base/CWException.h"

// A wide-text error whose message, possibly null, is given at construction.
class CTestWException : public base::CWException {
public:
    explicit CTestWException(const wchar_t* text) : m_Text(text) {}
    const wchar_t* WhatW() const noexcept override { return m_Text; }

private:
    const wchar_t* m_Text;
};
