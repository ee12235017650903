// SPDX-License-Identifier: GPL-3.0-or-later
// Reads a Windows shortcut (.lnk) through the shell's own IShellLinkW, for
// the installer's test under Wine:
//
//     read_shortcut.exe SHORTCUT.lnk REPORT.txt
//
// writes to REPORT.txt, in UTF-8, one "name=value" line each:
//   target     the program it starts (GetPath, as stored)
//   start_in   the folder it starts it in (GetWorkingDirectory)
//   arguments  what it passes (GetArguments)
//   icon       the icon's file and index, "FILE,INDEX" (GetIconLocation)
// or "error=..." and exits 1. The report goes to a file because a Windows
// program's console output does not reliably reach a Linux shell.
#include <windows.h>
#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <cstdio>
#include <string>

namespace {

std::string utf8(const wchar_t* text)
{
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (size <= 1)
        return {};
    std::string bytes(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, bytes.data(), size, nullptr, nullptr);
    bytes.resize(static_cast<size_t>(size) - 1);
    return bytes;
}

std::string hresult_text(const char* what, HRESULT result)
{
    char text[96];
    std::snprintf(text, sizeof text, "%s failed: 0x%08lx", what, static_cast<unsigned long>(result));
    return text;
}

// The shortcut's fields as report lines, or an "error=" line.
std::string read(const wchar_t* path, bool& ok)
{
    ok = false;
    IShellLinkW* link = nullptr;
    HRESULT result = CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                      reinterpret_cast<void**>(&link));
    if (FAILED(result))
        return "error=" + hresult_text("CoCreateInstance(ShellLink)", result) + "\n";
    IPersistFile* file = nullptr;
    result = link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file));
    if (SUCCEEDED(result)) {
        result = file->Load(path, STGM_READ);
        file->Release();
    }
    std::string report;
    if (FAILED(result)) {
        report = "error=" + hresult_text("IPersistFile::Load", result) + "\n";
    } else {
        wchar_t text[MAX_PATH * 4] = {};
        const int size = static_cast<int>(sizeof text / sizeof text[0]);
        int icon_index = 0;
        if (FAILED(result = link->GetPath(text, size, nullptr, SLGP_RAWPATH))) {
            report = "error=" + hresult_text("GetPath", result) + "\n";
        } else {
            report += "target=" + utf8(text) + "\n";
            text[0] = L'\0';
            link->GetWorkingDirectory(text, size);
            report += "start_in=" + utf8(text) + "\n";
            text[0] = L'\0';
            link->GetArguments(text, size);
            report += "arguments=" + utf8(text) + "\n";
            text[0] = L'\0';
            link->GetIconLocation(text, size, &icon_index);
            report += "icon=" + utf8(text) + "," + std::to_string(icon_index) + "\n";
            ok = true;
        }
    }
    link->Release();
    return report;
}

} // namespace

int main()
{
    int count = 0;
    wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!arguments || count != 3)
        return 2;
    bool ok = false;
    std::string report;
    const HRESULT started = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    if (FAILED(started)) {
        report = "error=" + hresult_text("CoInitializeEx", started) + "\n";
    } else {
        report = read(arguments[1], ok);
        CoUninitialize();
    }
    FILE* out = _wfopen(arguments[2], L"wb");
    if (!out)
        return 2;
    std::fwrite(report.data(), 1, report.size(), out);
    std::fclose(out);
    LocalFree(arguments);
    return ok ? 0 : 1;
}
