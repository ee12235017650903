// SPDX-License-Identifier: GPL-3.0-or-later
#include "job/tool_output.h"

#include <QRegularExpression>

#include <algorithm>

QStringList LineSplitter::feed(QStringView text)
{
    QStringList lines;
    for (const QChar c : text) {
        const bool lf_after_cr = after_cr && c == u'\n';
        after_cr = c == u'\r';
        if (lf_after_cr)
            continue;
        if (c == u'\n' || c == u'\r') {
            lines << partial_line;
            partial_line.clear();
        } else {
            partial_line += c;
        }
    }
    return lines;
}

std::optional<QString> LineSplitter::finish()
{
    after_cr = false;
    if (partial_line.isEmpty())
        return std::nullopt;
    return std::exchange(partial_line, QString());
}

ToolOutputReader::ToolOutputReader()
    : decoder(QStringConverter::Utf8)
{
}

QStringList ToolOutputReader::feed(const QByteArray& bytes)
{
    const QString text = decoder.decode(bytes);
    return splitter.feed(text);
}

QStringList ToolOutputReader::finish()
{
    // A character cut off by the very end of the output is dropped with it.
    QStringList lines;
    if (std::optional<QString> last = splitter.finish())
        lines << *last;
    return lines;
}

QString decode_tool_output(const QByteArray& bytes)
{
    QStringDecoder decoder(QStringConverter::Utf8);
    const QString text = decoder.decode(bytes);
    return text;
}

bool is_marker_line(QStringView line)
{
    return line.contains(u"[youtube]") || line.contains(u"[info]") || line.contains(u"[download]");
}

bool is_error_line(QStringView line)
{
    // Called for every line of a download's output: no copy of the line.
    return line.trimmed().startsWith(u"ERROR:");
}

QString refused_option(QStringView error_output)
{
    // Python's optparse: "PROGRAM: error: no such option: OPTION", the
    // option as given up to an "=", printed last.
    static constexpr QStringView refusal = u": error: no such option: ";
    for (const QStringView line : error_output.tokenize(u'\n', Qt::SkipEmptyParts)) {
        const qsizetype at = line.indexOf(refusal);
        if (at <= 0)
            continue;
        const QStringView option = line.sliced(at + refusal.size()).trimmed();
        if (option.startsWith(u'-') && !option.contains(u' '))
            return option.toString();
    }
    return QString();
}

std::optional<double> progress_percentage(const QString& line)
{
    static const QRegularExpression progress(QStringLiteral(R"(\[download\]\s+(\d+\.\d+)%)"));
    const QRegularExpressionMatch match = progress.match(line);
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured(1).toDouble();
}

namespace {

const QString hidden = QStringLiteral("(hidden)");

QString without_quoted_cookie_line(const QString& line)
{
    const qsizetype about = line.indexOf(QLatin1String("cookie"), 0, Qt::CaseInsensitive);
    if (about < 0)
        return line;
    qsizetype quote = -1;
    for (const QLatin1String opening : {QLatin1String(": '"), QLatin1String(": \"")}) {
        const qsizetype at = line.indexOf(opening, about);
        if (at >= 0 && (quote < 0 || at < quote))
            quote = at;
    }
    return quote < 0 ? line : line.left(quote) + QStringLiteral(": ") + hidden;
}

// Each run of characters covered by secrets becomes one "(hidden)"; a run
// ends where no secret that starts inside it reaches further.
QString without_secrets(const QString& line, const CookieSecrets& secrets)
{
    if (secrets.isEmpty() || line.size() < CookieSecrets::shortest)
        return line;
    QString shown;
    qsizetype copied = 0;
    qsizetype run_start = -1;
    qsizetype run_end = -1;
    const auto close_run = [&] {
        shown += QStringView(line).sliced(copied, run_start - copied);
        shown += hidden;
        copied = run_end;
    };
    for (qsizetype at = 0; at + CookieSecrets::shortest <= line.size(); ++at) {
        const qsizetype length = secrets.longest_opening(QStringView(line).sliced(at));
        if (length == 0)
            continue;
        if (run_start >= 0 && at < run_end) {
            run_end = std::max(run_end, at + length);
            continue;
        }
        if (run_start >= 0)
            close_run();
        run_start = at;
        run_end = at + length;
    }
    if (run_start < 0)
        return line;
    close_run();
    shown += QStringView(line).sliced(copied);
    return shown;
}

bool sorts_before(QStringView a, QStringView b)
{
    return a.compare(b) < 0;
}

// Calls `visit(line, entry)` for each line of a cookies file that is neither
// a comment nor blank, `entry` telling whether yt-dlp takes it for a cookie
// (seven tab-separated fields) or skips it. As yt-dlp reads the file, a
// line ends at LF, CR LF or CR, and "#HttpOnly_" opens an entry, not a
// comment. Stops when `visit` returns false.
template <typename Visit>
void visit_cookie_lines(QByteArrayView file, Visit visit)
{
    static constexpr QByteArrayView http_only = "#HttpOnly_";
    for (qsizetype start = 0; start < file.size();) {
        qsizetype end = start;
        while (end < file.size() && file[end] != '\n' && file[end] != '\r')
            ++end;
        QByteArrayView line = file.sliced(start, end - start);
        start = end + 1;
        if (line.startsWith(http_only))
            line = line.sliced(http_only.size());
        if (line.startsWith('#') || line.trimmed().isEmpty())
            continue;
        if (!visit(line, line.count('\t') == 6))
            return;
    }
}

} // namespace

CookieSecrets::CookieSecrets(QStringList secrets)
{
    QList<std::pair<size_t, QString>> by_opening;
    by_opening.reserve(secrets.size());
    for (QString& secret : secrets) {
        if (secret.size() >= shortest)
            by_opening.emplaceBack(qHash(QStringView(secret).first(shortest)), std::move(secret));
    }
    // One sort groups, orders and brings duplicates together.
    const auto before = [](const std::pair<size_t, QString>& a, const std::pair<size_t, QString>& b) {
        return a.first != b.first ? a.first < b.first : sorts_before(a.second, b.second);
    };
    std::sort(by_opening.begin(), by_opening.end(), before);
    by_opening.erase(std::unique(by_opening.begin(), by_opening.end()), by_opening.end());
    sorted.reserve(by_opening.size());
    for (auto& [opening, secret] : by_opening) {
        const auto group = groups.find(opening);
        if (group == groups.end())
            groups.insert(opening, {sorted.size(), sorted.size() + 1});
        else
            group->second = sorted.size() + 1;
        sorted << std::move(secret);
    }
}

qsizetype CookieSecrets::longest_opening(QStringView text) const
{
    if (text.size() < shortest)
        return 0;
    const auto group = groups.constFind(qHash(text.first(shortest)));
    if (group == groups.cend())
        return 0;
    const auto first = sorted.cbegin() + group->first;
    const auto last = sorted.cbegin() + group->second;
    // A secret that `probe` starts with sorts at or before it, and whatever
    // sorts between the two starts with it too. So the last secret not after
    // `probe` is either the longest that `probe` starts with, or it shares
    // with `probe` every such secret: `probe` is cut to what the two share
    // and looked up again.
    QStringView probe = text;
    while (probe.size() >= shortest) {
        const auto after = std::upper_bound(first, last, probe,
                                            [](QStringView a, const QString& b) { return sorts_before(a, b); });
        if (after == first)
            return 0;
        const QString& before = *(after - 1);
        if (probe.startsWith(before))
            return before.size();
        qsizetype common = 0;
        while (common < before.size() && common < probe.size() && before.at(common) == probe.at(common))
            ++common;
        probe = probe.first(common);
    }
    return 0;
}

QString without_cookie_data(const QString& text, const CookieSecrets& secrets)
{
    // Every line of the tool passes here: most need no work at all.
    if (secrets.isEmpty() && !text.contains(QLatin1String("cookie"), Qt::CaseInsensitive))
        return text;
    QStringList lines = text.split(u'\n');
    for (QString& line : lines)
        line = without_secrets(without_quoted_cookie_line(line), secrets);
    return lines.join(u'\n');
}

CookieSecrets cookie_secrets(const QByteArray& cookies_file)
{
    QStringList secrets;
    visit_cookie_lines(cookies_file, [&secrets](QByteArrayView line, bool entry) {
        if (entry) {
            secrets << QString::fromUtf8(line.sliced(line.lastIndexOf('\t') + 1)).trimmed();
            return true;
        }
        const QString text = QString::fromUtf8(line).trimmed();
        qsizetype last_word = text.size();
        while (last_word > 0 && !text.at(last_word - 1).isSpace())
            --last_word;
        secrets << text << text.sliced(last_word);
        return true;
    });
    return CookieSecrets(std::move(secrets));
}

bool is_plainly_not_cookies_file(QByteArrayView cookies_file)
{
    bool entries = false;
    bool other_lines = false;
    visit_cookie_lines(cookies_file, [&](QByteArrayView, bool entry) {
        if (entry)
            entries = true;
        else
            other_lines = true;
        return !entries;
    });
    return other_lines && !entries;
}
