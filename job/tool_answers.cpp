// SPDX-License-Identifier: GPL-3.0-or-later
#include "job/tool_answers.h"

#include "job/private_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>
#include <QSaveFile>

#include <map>

namespace {

// What the file says it is. Written by another version of the program, it
// may mean something else by the same fields, so it is then not read at all.
const QString cache_format = QStringLiteral("quarn-downloader tool answers");
constexpr int cache_schema = 1;
const QString program_version = QStringLiteral(QUARN_PROGRAM_VERSION);
const QString cache_file_name = QStringLiteral("tool-answers.json");
// Far more than any number of tools writes; a larger file is not ours.
constexpr qint64 cache_size_limit = 1 << 20;
// Another copy holds the lock for one read and one write of a small file; a
// copy that ended holding it leaves a lock that is taken over at once.
constexpr int cache_lock_wait_ms = 5000;

QString entry_key(const QString& path, const QStringList& question)
{
    return path + QChar(0) + question.join(QChar(0));
}

using Entry = ToolAnswers::Entry;
using Entries = QHash<QString, Entry>;

// Numbers are written as text: a time in nanoseconds or an inode may not fit
// in the 53 bits of a JSON number.
std::optional<qint64> number_in(const QJsonValue& value)
{
    if (!value.isString())
        return std::nullopt;
    bool ok = false;
    const qint64 number = value.toString().toLongLong(&ok);
    return ok ? std::optional(number) : std::nullopt;
}

std::optional<Entry> entry_from_json(const QJsonValue& value)
{
    const QJsonObject object = value.toObject();
    const QJsonValue path = object.value(u"path");
    const QJsonValue question = object.value(u"question");
    const QJsonValue text = object.value(u"text");
    const QJsonValue succeeded = object.value(u"succeeded");
    if (!path.isString() || !question.isArray() || !text.isString() || !succeeded.isBool())
        return std::nullopt;
    Entry stored{path.toString(), {}, {}, {}};
    for (const QJsonValue argument : question.toArray()) {
        if (!argument.isString())
            return std::nullopt;
        stored.question << argument.toString();
    }
    const std::optional<qint64> device = number_in(object.value(u"device"));
    const std::optional<qint64> inode = number_in(object.value(u"inode"));
    const std::optional<qint64> size = number_in(object.value(u"size"));
    const std::optional<qint64> modified = number_in(object.value(u"modified_ns"));
    const std::optional<qint64> changed = number_in(object.value(u"changed_ns"));
    if (!device || !inode || !size || !modified || !changed || !QDir::isAbsolutePath(stored.path))
        return std::nullopt;
    stored.identity = FileIdentity{*device, *inode, *size, *modified, *changed};
    stored.answer = ToolAnswer{text.toString(), succeeded.toBool()};
    return stored;
}

QJsonObject entry_to_json(const Entry& stored)
{
    const FileIdentity& identity = stored.identity;
    return QJsonObject{
        {QStringLiteral("path"), stored.path},
        {QStringLiteral("question"), QJsonArray::fromStringList(stored.question)},
        {QStringLiteral("device"), QString::number(identity.device)},
        {QStringLiteral("inode"), QString::number(identity.inode)},
        {QStringLiteral("size"), QString::number(identity.size)},
        {QStringLiteral("modified_ns"), QString::number(identity.modified_ns)},
        {QStringLiteral("changed_ns"), QString::number(identity.changed_ns)},
        {QStringLiteral("text"), stored.answer.text},
        {QStringLiteral("succeeded"), stored.answer.succeeded},
    };
}

// Every well-formed entry of the cache file; nothing from a file that is
// missing, too large, not JSON or not written by this version.
Entries read_cache(const QString& path)
{
    Entries read;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > cache_size_limit)
        return read;
    const QJsonDocument document = QJsonDocument::fromJson(file.read(cache_size_limit));
    const QJsonObject top = document.object();
    if (top.value(u"format") != cache_format || top.value(u"schema") != cache_schema
        || top.value(u"program") != program_version || !top.value(u"answers").isArray())
        return read;
    for (const QJsonValue value : top.value(u"answers").toArray()) {
        if (std::optional<Entry> stored = entry_from_json(value))
            read.insert(entry_key(stored->path, stored->question), *stored);
    }
    return read;
}

bool write_cache(const QString& path, const Entries& entries)
{
    QJsonArray answers;
    for (const Entry& stored : entries)
        answers.append(entry_to_json(stored));
    const QJsonObject top{
        {QStringLiteral("format"), cache_format},
        {QStringLiteral("schema"), cache_schema},
        {QStringLiteral("program"), program_version},
        {QStringLiteral("answers"), answers},
    };
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    file.write(QJsonDocument(top).toJson(QJsonDocument::Compact));
    return file.commit();
}

} // namespace

ToolAnswers& ToolAnswers::in_folder(const QString& folder)
{
    static std::mutex stores_lock;
    // Never destroyed: a download's worker may still ask while the program ends.
    static auto* stores = new std::map<QString, ToolAnswers*>;
    const std::lock_guard guard(stores_lock);
    ToolAnswers*& store = (*stores)[folder];
    if (!store)
        store = new ToolAnswers(folder);
    return *store;
}

ToolAnswers::ToolAnswers(QString folder)
    : folder(std::move(folder))
{
}

std::optional<ToolAnswer> ToolAnswers::answer(const QString& path, const QStringList& question,
                                              const std::function<std::optional<ToolAnswer>()>& ask)
{
    const QString absolute = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    const std::optional<FileIdentity> identity = file_identity(absolute);
    // Nothing to key an answer by: asked, and left to fail as it will.
    if (!identity)
        return ask();
    const QString key = entry_key(absolute, question);
    {
        const std::lock_guard guard(lock);
        load();
        const auto known = entries.constFind(key);
        if (known != entries.cend() && known->identity == *identity)
            return known->answer;
        // Another copy of the program may have kept it since this one read
        // the file: a read costs less than a run of the tool.
        if (loaded && folder_is_ours()) {
            const Entries kept = read_cache(folder + u'/' + cache_file_name);
            const auto found = kept.constFind(key);
            if (found != kept.cend() && found->identity == *identity) {
                entries.insert(key, *found);
                return found->answer;
            }
        }
    }
    // Taken before it was asked: a file replaced meanwhile is asked again.
    std::optional<ToolAnswer> given = ask();
    if (given) {
        const std::lock_guard guard(lock);
        entries.insert(key, Entry{absolute, question, *identity, *given});
        save();
    }
    return given;
}

std::optional<ToolAnswer> ToolAnswers::answer_afresh(const QString& path, const QStringList& question,
                                                     const std::function<std::optional<ToolAnswer>()>& ask)
{
    const QString absolute = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    const std::optional<FileIdentity> identity = file_identity(absolute);
    std::optional<ToolAnswer> given = ask();
    if (!identity)
        return given;
    const QString key = entry_key(absolute, question);
    const std::lock_guard guard(lock);
    load();
    if (given)
        entries.insert(key, Entry{absolute, question, *identity, *given});
    else
        entries.remove(key);
    save(given ? QString() : key);
    return given;
}

// Whether the folder may be read and written; says once why not.
bool ToolAnswers::folder_is_ours()
{
    if (folder.isEmpty())
        return false;
    const FolderCheck check = check_own_folder(folder);
    if (check.usable())
        return true;
    if (!std::exchange(refusal_told, true))
        qWarning("Tool answers are not kept: %s", qPrintable(check.message()));
    return false;
}

void ToolAnswers::load()
{
    if (std::exchange(loaded, true) || !folder_is_ours())
        return;
    entries = read_cache(folder + u'/' + cache_file_name);
}

// Writes what this run knows together with what another copy of the program
// may have written since this one read the file, keeping for each file and
// question the answer that fits the file as it is now, and none that fits
// no longer: files gone or replaced drop out.
void ToolAnswers::save(const QString& dropped)
{
    if (!folder_is_ours())
        return;
    const QString path = folder + u'/' + cache_file_name;
    // Held from the read to the rename, so that copies writing at once each
    // merge what the one before wrote. Without it, these answers wait for a
    // later save; they are still used for this run.
    QLockFile writing(path + QStringLiteral(".lock"));
    if (!writing.tryLock(cache_lock_wait_ms)) {
        qWarning("Tool answers are not kept this time: %s is locked", qPrintable(path));
        return;
    }
    QHash<QString, std::optional<FileIdentity>> now;
    const auto fits = [&now](const Entry& entry) {
        auto found = now.constFind(entry.path);
        if (found == now.cend())
            found = now.insert(entry.path, file_identity(entry.path));
        return *found == entry.identity;
    };
    Entries merged = read_cache(path);
    for (auto mine = entries.cbegin(); mine != entries.cend(); ++mine) {
        const auto theirs = merged.constFind(mine.key());
        if (theirs == merged.cend() || fits(*mine) || !fits(*theirs))
            merged.insert(mine.key(), *mine);
    }
    merged.remove(dropped);
    merged.removeIf([&fits](const Entries::iterator& entry) { return !fits(entry.value()); });
    entries = merged;
    write_cache(path, merged);
}
