// SPDX-License-Identifier: GPL-3.0-or-later
// A stand-in for a tool the program only asks a question (yt-dlp's
// --version, a JavaScript runtime's --version or --help), for the Windows
// build, where the tests cannot write a shell script and have it run. The
// tests copy it under the name of the tool (deno.exe, yt-dlp.exe) and put
// beside the copy a recipe of the same name with ".recipe" for ".exe"
// (deno.recipe), which says what it does, one step a line, in order:
//
//   expect ARGUMENT   end with status 2 unless the first argument is ARGUMENT
//   mark WORD FILE    add the line WORD to FILE
//   mark-call WORD FILE  add the line "WORD FIRST-ARGUMENT" to FILE
//   say TEXT          print the line TEXT
//   say-file FILE     print FILE as it is (nothing when it is missing)
//   wait-for FILE     wait until FILE exists
//   flood BYTES       print that many zero bytes
//   sleep SECONDS
//   hang FOLDER       write its process id to FOLDER/shell.pid, start a copy
//                     of itself that sleeps 300 s (sharing its output, as a
//                     shell's "sleep 300 &" does), write that one's id to
//                     FOLDER/sleeper.pid, and wait for it
//   exit STATUS
//   exec PROGRAM      run PROGRAM with its own arguments, sharing its output,
//                     and end with its status
//
// A FILE or FOLDER not absolute is in the stand-in's own folder. Without a
// recipe it ends with status 3. Lines end in "\n" alone, as on Linux.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include <fcntl.h>
#include <io.h>
#include <windows.h>

namespace {

const char* sleeper_argument = "--stand-in-sleeper";

std::filesystem::path own_path()
{
    std::wstring buffer(32768, L'\0');
    buffer.resize(GetModuleFileNameW(nullptr, buffer.data(), DWORD(buffer.size())));
    return std::filesystem::path(buffer);
}

std::filesystem::path beside_us(const std::string& name)
{
    const std::filesystem::path path = std::filesystem::u8path(name);
    return path.is_absolute() ? path : own_path().parent_path() / path;
}

void print(const std::string& bytes)
{
    std::fwrite(bytes.data(), 1, bytes.size(), stdout);
    std::fflush(stdout);
}

void write_text(const std::filesystem::path& path, const std::string& text, std::ios::openmode mode)
{
    std::ofstream(path, std::ios::binary | mode) << text << '\n';
}

STARTUPINFOW sharing_our_output()
{
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    return startup;
}

// Our command line after our own name, as it was given.
std::wstring own_arguments()
{
    const wchar_t* line = GetCommandLineW();
    const bool quoted = *line == L'"';
    for (line += quoted; *line && (quoted ? *line != L'"' : *line != L' ' && *line != L'\t'); ++line) {
    }
    return line + (quoted && *line);
}

int run(const std::filesystem::path& program)
{
    std::wstring command = L"\"" + program.wstring() + L"\"" + own_arguments();
    STARTUPINFOW startup = sharing_our_output();
    PROCESS_INFORMATION child{};
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &child))
        return 4;
    WaitForSingleObject(child.hProcess, INFINITE);
    DWORD status = 4;
    GetExitCodeProcess(child.hProcess, &status);
    return int(status);
}

int hang(const std::filesystem::path& folder)
{
    write_text(folder / "shell.pid", std::to_string(GetCurrentProcessId()), std::ios::trunc);
    std::wstring command = L"\"" + own_path().wstring() + L"\" " + std::wstring(sleeper_argument,
                                                                                sleeper_argument + std::strlen(sleeper_argument));
    STARTUPINFOW startup = sharing_our_output();
    PROCESS_INFORMATION child{};
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &child))
        return 4;
    write_text(folder / "sleeper.pid", std::to_string(child.dwProcessId), std::ios::trunc);
    WaitForSingleObject(child.hProcess, INFINITE);
    return 0;
}

} // namespace

int main(int argc, char* argv[])
{
    _setmode(_fileno(stdout), _O_BINARY);
    if (argc > 1 && std::strcmp(argv[1], sleeper_argument) == 0) {
        Sleep(300 * 1000);
        return 0;
    }
    std::filesystem::path recipe_path = own_path();
    recipe_path.replace_extension(".recipe");
    std::ifstream recipe(recipe_path, std::ios::binary);
    if (!recipe)
        return 3;
    const std::string first_argument = argc > 1 ? argv[1] : "";
    std::string line;
    while (std::getline(recipe, line)) {
        const std::string step = line.substr(0, line.find(' '));
        const std::string rest = line.find(' ') == std::string::npos ? std::string() : line.substr(line.find(' ') + 1);
        if (step == "expect") {
            if (first_argument != rest)
                return 2;
        } else if (step == "mark") {
            write_text(beside_us(rest.substr(rest.find(' ') + 1)), rest.substr(0, rest.find(' ')), std::ios::app);
        } else if (step == "mark-call") {
            write_text(beside_us(rest.substr(rest.find(' ') + 1)), rest.substr(0, rest.find(' ')) + ' ' + first_argument,
                       std::ios::app);
        } else if (step == "exec") {
            return run(beside_us(rest));
        } else if (step == "say") {
            print(rest + '\n');
        } else if (step == "say-file") {
            std::ifstream file(beside_us(rest), std::ios::binary);
            print(std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()));
        } else if (step == "wait-for") {
            while (!std::filesystem::exists(beside_us(rest)))
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
        } else if (step == "flood") {
            const std::string zeros(1 << 16, '\0');
            for (long long left = std::stoll(rest); left > 0; left -= zeros.size())
                print(zeros.substr(0, std::min<long long>(left, zeros.size())));
        } else if (step == "sleep") {
            std::this_thread::sleep_for(std::chrono::duration<double>(std::stod(rest)));
        } else if (step == "hang") {
            return hang(beside_us(rest));
        } else if (step == "exit") {
            return std::stoi(rest);
        }
    }
    return 0;
}
