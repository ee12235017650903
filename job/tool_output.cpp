#include "job/tool_output.h"

#include <QRegularExpression>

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
