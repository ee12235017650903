// SPDX-License-Identifier: GPL-3.0-or-later
#include "job/writer_hold.h"

#include <QDir>

#include <windows.h>

WriterHold::WriterHold(qintptr held)
    : held(held)
{
}

WriterHold::~WriterHold()
{
    CloseHandle(reinterpret_cast<HANDLE>(held));
}

bool WriterHold::held_elsewhere(const QString&)
{
    return false;
}

std::unique_ptr<WriterHold> WriterHold::take(const QString& path)
{
    // Reading only, and sharing reading and writing with whoever has the
    // file open (QLockFile, the tool): only deletion is withheld. Not
    // inheritable until a tool is started with it (start_tool_process()).
    const HANDLE file = CreateFileW(reinterpret_cast<const wchar_t*>(QDir::toNativeSeparators(path).utf16()),
                                    GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return nullptr;
    return std::unique_ptr<WriterHold>(new WriterHold(reinterpret_cast<qintptr>(file)));
}
