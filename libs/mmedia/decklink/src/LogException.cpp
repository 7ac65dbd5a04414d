/*
 * Logs the exception currently being handled at error level by rethrowing it and sorting it by
 * type. A base::CWException's text goes into a widened copy of `format`, a std::exception's text
 * goes into `format` as is, and anything else logs `unknownText`.
 */
#include "LogException.h"

#include <base/CWException.h>
#include <base/FmtTxt.h>
#include <utils/CWLogManager.h>

#include <exception>
#include <string>

namespace decklink {

void LogCurrentException(const char* format, const char* unknownText) noexcept
{
    // The outer try swallows anything that formatting or logging throws, which keeps the noexcept
    // promise. Calling this outside a catch block makes `throw;` call std::terminate.
    try {
        try {
            throw;
        } catch (const base::CWException& e) {
            const std::string narrow(format);
            // Each char is copied as one wchar_t, so only ASCII format text comes through
            // unchanged.
            const std::wstring wide(narrow.begin(), narrow.end());
            base::LogRecord(base::CFmtTxt<wchar_t>(wide.c_str()).Arg(base::WhatWOrEmpty(e)), utils::LogError);
        } catch (const std::exception& e) {
            base::LogRecord(base::CFmtTxt<char>(format).Arg(e.what()), utils::LogError);
        } catch (...) {
            utils::LogText(utils::LogError, unknownText);
        }
    } catch (...) {
    }
}

} // namespace decklink
