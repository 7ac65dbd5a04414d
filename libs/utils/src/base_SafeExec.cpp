/*
 * Runs a routine and turns any exception into a logged error record and a false result, so no
 * exception leaves SafeExec.
 */
#include "base/SafeExec.h"

#include <exception>

#include "base/CWException.h"
#include "base/FmtTxt.h"
#include "utils/CWLogManager.h"

namespace base {
namespace {

// The context is a format whose %0% is filled with the message. Both loggers are noexcept, so a
// failure to build the record cannot escape from a catch handler.
void LogWide(const wchar_t* context, const wchar_t* text) noexcept
{
    try {
        CFmtTxt<wchar_t> record(context);
        record.Arg(text);
        utils::LogWriteW(utils::LogError, record.Str().data(), record.Str().size());
    } catch (...) {
        // Out of memory while building the record: the record is lost, the caller goes on.
    }
}

void LogNarrow(const char* context, const char* text) noexcept
{
    try {
        CFmtTxt<char> record(context);
        record.Arg(text);
        utils::LogWrite(utils::LogError, record.Str().data(), record.Str().size());
    } catch (...) {
        // As above.
    }
}

} // namespace

bool SafeExec(SafeExecRoutine routine, void* argument, const char* context, const wchar_t* wideContext) noexcept
{
    try {
        routine(argument);
        return true;
    } catch (const CWException& e) {
        LogWide(wideContext, WhatWOrEmpty(e));
    } catch (const std::exception& e) {
        LogNarrow(context, e.what());
    } catch (...) {
        LogNarrow(context, "unknown exception");
    }
    return false;
}

} // namespace base
