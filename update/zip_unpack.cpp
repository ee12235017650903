// SPDX-License-Identifier: GPL-3.0-or-later
#include "update/zip_unpack.h"

#include "update/cancellation.h"
#include "update/update_outcome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <memory>

namespace {

using Kind = UpdateOutcome::Kind;

// Ends a libarchive reader however the unpacking ends.
using ArchiveReader = std::unique_ptr<archive, decltype(&archive_read_free)>;

QString archive_error(archive* reader)
{
    const char* error = archive_error_string(reader);
    return error ? QString::fromLocal8Bit(error) : QStringLiteral("unreadable zip");
}

class Unpacking {
public:
    Unpacking(const QString& zip_path, const QString& asset, Cancellation& cancellation)
        : asset(asset)
        , cancellation(cancellation)
        , reader(archive_read_new(), &archive_read_free)
    {
        if (!reader)
            throw UpdateStop{Kind::CannotWrite, QStringLiteral("no memory to unpack")};
        // Zip alone: whatever else libarchive could read is no release of
        // ours.
        archive_read_support_format_zip(reader.get());
        if (archive_read_open_filename(reader.get(), QFile::encodeName(zip_path).constData(), 64 * 1024)
            != ARCHIVE_OK)
            throw refusal(archive_error(reader.get()));
    }

    UpdateStop refusal(const QString& why) const
    {
        return UpdateStop{Kind::UnexpectedAnswer, asset + QStringLiteral(": ") + why};
    }

    // The next entry; null at the end.
    archive_entry* next()
    {
        check_canceled();
        archive_entry* entry = nullptr;
        const int status = archive_read_next_header(reader.get(), &entry);
        if (status == ARCHIVE_EOF)
            return nullptr;
        if (status != ARCHIVE_OK)
            throw refusal(archive_error(reader.get()));
        return entry;
    }

    // The entry's data into `into`, at most `cap` bytes of it; returns how
    // much it wrote. `name` is the entry's, for a refusal.
    qint64 copy_data(QFile& into, qint64 cap, const QString& name)
    {
        char buffer[64 * 1024];
        qint64 written = 0;
        for (;;) {
            check_canceled();
            const la_ssize_t size = archive_read_data(reader.get(), buffer, sizeof buffer);
            if (size == 0)
                return written;
            // Also a checksum or a length that does not match inside the zip.
            if (size < 0)
                throw refusal(archive_error(reader.get()));
            written += size;
            if (written > cap)
                throw too_large(name, cap);
            if (into.write(buffer, size) != size)
                throw UpdateStop{Kind::CannotWrite, into.errorString()};
        }
    }

    UpdateStop too_large(const QString& what, qint64 cap) const
    {
        return refusal(QStringLiteral("%1 is larger than %2 bytes").arg(what).arg(cap));
    }

    void check_canceled() const
    {
        if (cancellation.canceled())
            throw UpdateStop{Kind::Canceled, QString()};
    }

private:
    const QString asset;
    Cancellation& cancellation;
    ArchiveReader reader;
};

bool is_plain_file(archive_entry* entry)
{
    return archive_entry_filetype(entry) == AE_IFREG && !archive_entry_hardlink(entry)
           && !archive_entry_symlink(entry);
}

// One part of a path as Windows would take it at its word too.
bool is_ordinary_part(const QString& part)
{
    // Windows reads a device in what comes before the first dot once the
    // spaces at its end are gone ("NUL .txt" is NUL), and takes the
    // superscript digits for port numbers too (COM¹).
    static const QRegularExpression device(
        QStringLiteral(R"(^(CON|PRN|AUX|NUL|CONIN\$|CONOUT\$|(COM|LPT)[0-9\x{b9}\x{b2}\x{b3}]) *(\..*)?$)"),
        QRegularExpression::CaseInsensitiveOption);
    if (part.isEmpty() || part == u"." || part == u".." || part.endsWith(u'.') || part.endsWith(u' ')
        || device.match(part).hasMatch())
        return false;
    for (const QChar c : part) {
        if (c.unicode() < 0x20 || QStringView(u"<>:\"|?*\\").contains(c))
            return false;
    }
    return true;
}

} // namespace

bool is_safe_entry_name(const QString& name)
{
    QString path = name;
    if (path.endsWith(u'/'))
        path.chop(1);
    if (path.isEmpty() || path.startsWith(u'/'))
        return false;
    const QStringList parts = path.split(u'/');
    return std::all_of(parts.begin(), parts.end(), is_ordinary_part);
}

void unpack_one_file(const QString& zip_path, const QString& asset, const QString& name, QFile& into, qint64 cap,
                     Cancellation& cancellation)
{
    Unpacking zip(zip_path, asset, cancellation);
    // Every other entry is passed over unread, so no name in the zip ever
    // becomes a path.
    const QByteArray wanted = name.toUtf8();
    bool found = false;
    while (archive_entry* entry = zip.next()) {
        const char* entry_name = archive_entry_pathname_utf8(entry);
        if (!entry_name || wanted != entry_name)
            continue;
        if (found)
            throw zip.refusal(QStringLiteral("%1 twice").arg(name));
        found = true;
        if (!is_plain_file(entry))
            throw zip.refusal(QStringLiteral("%1 is not a plain file").arg(name));
        if (archive_entry_size_is_set(entry) && archive_entry_size(entry) > cap)
            throw zip.too_large(name, cap);
        zip.copy_data(into, cap, name);
    }
    if (!found)
        throw zip.refusal(QStringLiteral("no %1 in it").arg(name));
}

void unpack_tree(const QString& zip_path, const QString& asset, const QString& folder, const UnpackLimits& limits,
                 Cancellation& cancellation)
{
    Unpacking zip(zip_path, asset, cancellation);
    const QDir target(folder);
    // Below `target`, as the entries name them: every folder made so far.
    QSet<QString> folders;
    int entries = 0;
    const auto count = [&](int more) {
        entries += more;
        if (entries > limits.entry_cap)
            throw zip.refusal(QStringLiteral("more than %1 entries").arg(limits.entry_cap));
    };
    // Makes `relative` and the folders above it that are not there yet,
    // each counted as an entry unless it is the entry itself: a name many
    // folders deep costs what a zip of that many folders does.
    const auto make_folders = [&](const QString& relative, bool is_entry) {
        QStringList missing;
        for (QString above = relative; !above.isEmpty() && !folders.contains(above);
             above = above.section(u'/', 0, -2))
            missing.prepend(above);
        count(int(missing.size()) - (is_entry && !missing.isEmpty() ? 1 : 0));
        for (const QString& part : std::as_const(missing)) {
            const QString path = target.filePath(part);
            const QFileInfo there(path);
            // The folder was empty: a file in the way is one of this zip's.
            if (there.exists() && !there.isDir())
                throw zip.refusal(QStringLiteral("%1 is both a file and a folder").arg(part.left(200)));
            if (!there.exists() && !QDir().mkdir(path))
                throw UpdateStop{Kind::CannotWrite, QStringLiteral("cannot make ") + path};
            folders.insert(part);
        }
    };
    qint64 total = 0;
    while (archive_entry* entry = zip.next()) {
        count(1);
        const char* raw_name = archive_entry_pathname_utf8(entry);
        const QString name = raw_name ? QString::fromUtf8(raw_name) : QString();
        // Bounded: a name comes into a refusal the window shows.
        const QString shown = name.left(200);
        if (!is_safe_entry_name(name))
            throw zip.refusal(QStringLiteral("the name \"%1\" is not a plain path inside it").arg(shown));
        const QString relative = name.endsWith(u'/') ? name.chopped(1) : name;
        const QString path = target.filePath(relative);
        const auto type = archive_entry_filetype(entry);
        if (type == AE_IFDIR && !archive_entry_hardlink(entry)) {
            make_folders(relative, true);
            continue;
        }
        if (!is_plain_file(entry) || name.endsWith(u'/'))
            throw zip.refusal(QStringLiteral("%1 is not a plain file or folder").arg(shown));
        const qint64 cap = std::min(limits.file_cap, limits.total_cap - total);
        if (archive_entry_size_is_set(entry) && archive_entry_size(entry) > cap)
            throw zip.too_large(shown, cap);
        make_folders(relative.section(u'/', 0, -2), false);
        QFile file(path);
        // Made by this open alone: a name twice, or one that differs only in
        // case where the file system does not tell them apart, is refused.
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFile::ReadOwner | QFile::WriteOwner)) {
            if (QFileInfo::exists(path))
                throw zip.refusal(QStringLiteral("%1 twice").arg(shown));
            throw UpdateStop{Kind::CannotWrite, file.errorString()};
        }
        total += zip.copy_data(file, cap, shown);
        if (!file.flush())
            throw UpdateStop{Kind::CannotWrite, file.errorString()};
    }
}
