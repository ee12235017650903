// SPDX-License-Identifier: GPL-3.0-or-later
#include "job/private_files.h"

#include "job/private_files_p.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <string>
#include <vector>

#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

bool process_is_running(qint64 pid)
{
    if (pid <= 0)
        return false;
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
    if (!process)
        return GetLastError() == ERROR_ACCESS_DENIED;
    DWORD exit_code = 0;
    const bool running = GetExitCodeProcess(process, &exit_code) && exit_code == STILL_ACTIVE;
    CloseHandle(process);
    return running;
}

QString system_runtime_root()
{
    // Windows has no runtime folder: Qt names the profile folder itself
    // (C:/Users/NAME), where a folder of ours would sit beside the user's
    // Documents. The user's temporary folder is theirs, and meant for files
    // that only matter while the program runs.
    const QString temporary = QStandardPaths::writableLocation(QStandardPaths::TempLocation);
    return temporary.isEmpty() ? QString() : temporary + QStringLiteral("/quarn-downloader");
}

namespace {

using Sid = std::vector<BYTE>;

Sid copy_sid(PSID sid)
{
    const auto* bytes = static_cast<const BYTE*>(sid);
    return Sid(bytes, bytes + GetLengthSid(sid));
}

Sid well_known_sid(WELL_KNOWN_SID_TYPE type)
{
    DWORD size = SECURITY_MAX_SID_SIZE;
    Sid sid(size);
    if (!CreateWellKnownSid(type, nullptr, sid.data(), &size))
        return {};
    sid.resize(size);
    return sid;
}

// The user, and whom Windows makes the owner of what the user's programs
// make.
std::vector<Sid> own_sids()
{
    std::vector<Sid> sids;
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        return sids;
    for (const TOKEN_INFORMATION_CLASS kind : {TokenUser, TokenOwner}) {
        DWORD size = 0;
        GetTokenInformation(token, kind, nullptr, 0, &size);
        std::vector<BYTE> buffer(size);
        if (size == 0 || !GetTokenInformation(token, kind, buffer.data(), size, &size))
            continue;
        sids.push_back(copy_sid(kind == TokenUser ? reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid
                                                  : reinterpret_cast<TOKEN_OWNER*>(buffer.data())->Owner));
    }
    CloseHandle(token);
    return sids;
}

struct Trusted {
    std::vector<Sid> owners = own_sids();
    // Those who may write: the owners, the system, the Administrators, and
    // the creator of what is made in the folder, which is the user too.
    std::vector<Sid> writers = [this] {
        std::vector<Sid> sids = owners;
        for (const WELL_KNOWN_SID_TYPE type : {WinLocalSystemSid, WinBuiltinAdministratorsSid, WinCreatorOwnerSid})
            sids.push_back(well_known_sid(type));
        return sids;
    }();
};

const Trusted& trusted()
{
    static const Trusted sids;
    return sids;
}

bool holds(const std::vector<Sid>& sids, PSID sid)
{
    for (const Sid& known : sids) {
        if (!known.empty() && EqualSid(const_cast<BYTE*>(known.data()), sid))
            return true;
    }
    return false;
}

QString sid_text(PSID sid)
{
    LPWSTR text = nullptr;
    if (!sid || !ConvertSidToStringSidW(sid, &text))
        return QStringLiteral("unknown");
    const QString readable = QString::fromWCharArray(text);
    LocalFree(text);
    return readable;
}

// The rights that let their holder put files in the folder or take them
// out, delete it, or make it theirs.
constexpr ACCESS_MASK write_rights = FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_DELETE_CHILD | DELETE | WRITE_DAC
                                     | WRITE_OWNER | GENERIC_WRITE | GENERIC_ALL;

// Entries for what is made in the folder count too (inheritable ones):
// what the program makes there would be open to the same people.
bool others_may_write(ACL* access_list)
{
    if (!access_list)
        return true; // no access list: everyone may do everything
    for (DWORD index = 0; index < access_list->AceCount; ++index) {
        void* entry = nullptr;
        if (!GetAce(access_list, index, &entry))
            return true;
        const BYTE type = static_cast<const ACE_HEADER*>(entry)->AceType;
        if (type != ACCESS_ALLOWED_ACE_TYPE && type != ACCESS_ALLOWED_CALLBACK_ACE_TYPE)
            continue; // denials only take away; the other kinds are not for files
        auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(entry);
        if ((allowed->Mask & write_rights) && !holds(trusted().writers, &allowed->SidStart))
            return true;
    }
    return false;
}

} // namespace

FolderCheck check_one_folder(const QString& folder, MissingFolder missing)
{
    using Verdict = FolderCheck::Verdict;
    const std::wstring native = QDir::toNativeSeparators(folder).toStdWString();
    // The folder as it stands in its parent: a junction or link in its place
    // is opened itself, not followed.
    const auto open = [&native] {
        return CreateFileW(native.c_str(), READ_CONTROL | FILE_READ_ATTRIBUTES,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    };
    HANDLE handle = open();
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND)
            return {Verdict::CannotMake, folder, QStringLiteral("cannot be looked at: ") + qt_error_string(error)};
        if (missing == MissingFolder::Leave)
            return {Verdict::Missing, folder, QStringLiteral("does not exist")};
        // Another copy of the program may make it at the same moment.
        constexpr QFile::Permissions owner_only = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
        if (!QDir().mkdir(folder, owner_only) && !QFileInfo(folder).isDir())
            return {Verdict::CannotMake, folder, QStringLiteral("cannot be made")};
        handle = open();
        if (handle == INVALID_HANDLE_VALUE)
            return {Verdict::CannotMake, folder,
                    QStringLiteral("cannot be looked at: ") + qt_error_string(GetLastError())};
    }
    WindowsFolderFacts facts;
    BY_HANDLE_FILE_INFORMATION information{};
    PSID owner = nullptr;
    PACL access_list = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    DWORD error = GetFileInformationByHandle(handle, &information) ? ERROR_SUCCESS : GetLastError();
    if (error == ERROR_SUCCESS)
        error = GetSecurityInfo(handle, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                                &owner, nullptr, &access_list, nullptr, &descriptor);
    CloseHandle(handle);
    if (error != ERROR_SUCCESS)
        return {Verdict::CannotMake, folder, QStringLiteral("cannot be looked at: ") + qt_error_string(error)};
    facts.reparse_point = information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT;
    facts.is_folder = information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY;
    facts.owned_by_user = owner && holds(trusted().owners, owner);
    facts.owner = sid_text(owner);
    facts.others_may_write = others_may_write(access_list);
    LocalFree(descriptor);
    return windows_folder_verdict(folder, facts);
}
