// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QHash>
#include <QString>
#include <QStringDecoder>
#include <QStringList>

#include <optional>
#include <utility>

// Splits text that arrives in pieces into lines. A line ends at LF, at CR, or
// at CR LF, so the progress updates that yt-dlp separates by CR alone come out
// one by one. A CR LF split across two pieces still ends one line.
class LineSplitter {
public:
    QStringList feed(QStringView text);
    // The last line, if the output did not end with a line end.
    std::optional<QString> finish();

private:
    QString partial_line;
    bool after_cr = false;
};

// Decodes the tool's output as it arrives and hands back complete lines. Bytes
// that do not decode become U+FFFD: one bad byte never ends a download.
class ToolOutputReader {
public:
    ToolOutputReader();
    QStringList feed(const QByteArray& bytes);
    QStringList finish();

private:
    QStringDecoder decoder;
    LineSplitter splitter;
};

// The tool's output as text: UTF-8, as yt-dlp writes it on Linux and, told
// to by prepare_tool_process(), on Windows too.
QString decode_tool_output(const QByteArray& bytes);

// A line worth showing on the status line: it carries "[youtube]", "[info]"
// or "[download]" anywhere.
bool is_marker_line(QStringView line);

// A line in which the tool says what went wrong: it starts with "ERROR:".
bool is_error_line(QStringView line);

// The option yt-dlp refused to know ("--js-runtimes") when `error_output`
// holds its usage error, "yt-dlp: error: no such option: --js-runtimes", as
// a line of its own; empty otherwise.
QString refused_option(QStringView error_output);

// The percentage of a "[download]  42.7% of ..." line; none where the number
// has no decimal point or no white space precedes it.
std::optional<double> progress_percentage(const QString& line);

// What a cookies file holds that must never be shown: each entry's value,
// and the whole of every line that is not an entry, with its last word.
// Gathered once per job and looked up at every place of every line the tool
// prints, so each lookup costs the same however many cookies there are.
class CookieSecrets {
public:
    CookieSecrets() = default;
    // Values shorter than shortest are dropped: they would garble every
    // word they occur in and give nothing away. Duplicates are kept once.
    explicit CookieSecrets(QStringList secrets);

    static constexpr qsizetype shortest = 6;

    bool isEmpty() const { return sorted.isEmpty(); }
    // The length of the longest secret `text` starts with; 0 for none.
    qsizetype longest_opening(QStringView text) const;

private:
    // Grouped by the hash of their first `shortest` characters, sorted
    // within each group; `groups` holds where each group begins and ends.
    QStringList sorted;
    QHash<size_t, std::pair<qsizetype, qsizetype>> groups;
};

// The tool's text made safe to show anywhere (status, notification, screen
// reader): yt-dlp quotes a line of a cookies file it cannot read, value and
// all ("WARNING: skipping cookie file entry due to invalid length 3:
// '<the line>'"), so in a line about cookies whatever follows ": '" or
// ': "' is hidden; and each of `secrets` is hidden wherever it appears,
// secrets that overlap as one. One pass over each line.
QString without_cookie_data(const QString& text, const CookieSecrets& secrets = {});

// The secrets of a cookies file, its lines read as yt-dlp reads them.
CookieSecrets cookie_secrets(const QByteArray& cookies_file);

// Whether `cookies_file` is plainly not a cookies file in Netscape format:
// it holds lines other than comments and blank ones, and not one of them is
// an entry (seven tab-separated fields), so yt-dlp would skip them all, one
// warning each. A file of comments alone is an empty cookie jar, which
// yt-dlp takes; a site that wants no sign-in downloads with it all the same.
bool is_plainly_not_cookies_file(QByteArrayView cookies_file);
