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

// Values shorter than this are not masked: they would garble every word
// they occur in and give nothing away.
constexpr qsizetype shortest_secret = 6;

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

} // namespace

QString without_cookie_data(const QString& text, const QStringList& secrets)
{
    // Every line of the tool passes here: most need no work at all.
    if (secrets.isEmpty() && !text.contains(QLatin1String("cookie"), Qt::CaseInsensitive))
        return text;
    QStringList lines = text.split(u'\n');
    for (QString& line : lines) {
        line = without_quoted_cookie_line(line);
        for (const QString& secret : secrets)
            line.replace(secret, hidden);
    }
    return lines.join(u'\n');
}

QStringList cookie_secrets(const QByteArray& cookies_file)
{
    static const QByteArray http_only = "#HttpOnly_";
    QStringList secrets;
    const auto keep = [&secrets](const QString& secret) {
        if (secret.size() >= shortest_secret && !secrets.contains(secret))
            secrets << secret;
    };
    for (QByteArray line : cookies_file.split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.startsWith(http_only))
            line.remove(0, http_only.size());
        if (line.trimmed().isEmpty() || line.startsWith('#'))
            continue;
        const QList<QByteArray> fields = line.split('\t');
        const QString text = QString::fromUtf8(line).trimmed();
        if (fields.size() == 7) {
            keep(QString::fromUtf8(fields.last()).trimmed());
        } else {
            keep(text);
            keep(text.section(QRegularExpression(QStringLiteral("\\s+")), -1));
        }
    }
    // The longest first, so that a line is masked whole before its value is.
    std::sort(secrets.begin(), secrets.end(), [](const QString& a, const QString& b) { return a.size() > b.size(); });
    return secrets;
}
