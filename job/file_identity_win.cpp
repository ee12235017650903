// SPDX-License-Identifier: GPL-3.0-or-later
#include "job/tool_answers.h"

#include <QDir>

#include <windows.h>

std::optional<FileIdentity> file_identity(const QString& path)
{
    // The volume and the file's index stand for the device and the inode,
    // and the write time is kept to its 100 ns: MinGW's std::filesystem
    // knows it to the second only, and a file replaced within the same
    // second by one of the same size would pass for the one asked.
    const QString native = QDir::toNativeSeparators(path);
    const HANDLE file = CreateFileW(reinterpret_cast<const wchar_t*>(native.utf16()), 0,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return std::nullopt;
    BY_HANDLE_FILE_INFORMATION info{};
    const bool read = GetFileInformationByHandle(file, &info);
    CloseHandle(file);
    if (!read || (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return std::nullopt;
    const auto joined = [](DWORD high, DWORD low) { return qint64((quint64(high) << 32) | low); };
    // 100 ns since 1601, made nanoseconds since 1970 so that they fit.
    constexpr qint64 from_1601_to_1970 = 116444736000000000;
    const qint64 written_ns
        = (joined(info.ftLastWriteTime.dwHighDateTime, info.ftLastWriteTime.dwLowDateTime) - from_1601_to_1970) * 100;
    return FileIdentity{qint64(info.dwVolumeSerialNumber), joined(info.nFileIndexHigh, info.nFileIndexLow),
                        joined(info.nFileSizeHigh, info.nFileSizeLow), written_ns, written_ns};
}
