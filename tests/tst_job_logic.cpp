// SPDX-License-Identifier: GPL-3.0-or-later
#include "job/resource_path.h"
#include "job/command_lines.h"
#include "job/free_name.h"
#include "job/private_files.h"
#include "job/tool_output.h"
#include "job/tool_version.h"
#include "job/worker_thread.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <optional>

#ifdef Q_OS_WIN
#include <windows.h>
#include <aclapi.h>
#endif

namespace {

// A folder whose path is exactly `length` UTF-16 units long, nested under
// top; empty if that cannot be made.
QString folder_of_length(const QString& top, int length)
{
    // Each round adds a separator and a part of up to 100 units. From a top of 20 to a length of
    // 150, the first adds 1 + 100 to reach 121 and the second 1 + 28 to reach 150. A top longer
    // than the wanted length skips the loop and gives an empty string.
    QString path = top;
    while (path.size() < length) {
        const qsizetype left = length - path.size() - 1; // after the separator
        // Parts of at most 100 units stay well below the 255 that common file systems allow for
        // one name.
        qsizetype part = std::min<qsizetype>(left, 100);
        // With 101 units left, a part of 100 would leave room for a separator and nothing after
        // it. Taking 99 leaves 1 for the next round's part.
        if (left - part == 1) // a last part of nothing after its separator
            --part;
        // Reached when the path is a single unit short, which a separator alone would use up.
        if (part < 1)
            return QString();
        path += u'/' + QString(part, u'd');
    }
    return path.size() == length && QDir().mkpath(path) ? path : QString();
}

// "NAME" a file, "NAME/" a folder, "NAME@" a dangling link.
bool make_entry(const QString& folder, const QString& entry)
{
    // The mark at the end is cut off before the entry is made, so "dir/" makes a folder called
    // "dir".
    if (entry.endsWith(u'/'))
        return QDir(folder).mkdir(entry.chopped(1));
    // Nothing is made at the link's target, which is what leaves the link dangling.
    if (entry.endsWith(u'@'))
        return QFile::link(QDir(folder).filePath("nowhere/else"), QDir(folder).filePath(entry.chopped(1)));
    // Opening for writing creates an empty file; the result also tells the caller when the file
    // system refuses the name.
    QFile file(QDir(folder).filePath(entry));
    return file.open(QIODevice::WriteOnly);
}

#ifdef Q_OS_WIN
// Whether the folder's access list holds an entry only for what is made in
// it.
bool holds_inherit_only_entry(const std::wstring& folder)
{
    PACL access_list = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    // The access list is a pointer into the descriptor, so the descriptor is the one thing to
    // free, and not before the loop has read the list.
    if (GetNamedSecurityInfoW(folder.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                              &access_list, nullptr, &descriptor)
        != ERROR_SUCCESS)
        return false;
    bool found = false;
    // A folder without an access list gives a null pointer here, which is skipped and so counts as
    // holding no such entry.
    for (DWORD index = 0; access_list && index < access_list->AceCount; ++index) {
        void* entry = nullptr;
        // This flag means the entry does not apply to the folder itself but is passed on to files
        // and folders made in it.
        if (GetAce(access_list, index, &entry) && (static_cast<ACE_HEADER*>(entry)->AceFlags & INHERIT_ONLY_ACE))
            found = true;
    }
    LocalFree(descriptor);
    return found;
}
#endif

// How a folder was made for the Windows check.
enum class WindowsFolder { MadeByTheProgram, LinkToOwnFolder, EveryoneWrites, EveryoneWritesWhatIsMade };

// The test rows carry the rules by name to stay readable; a name other than "windows" gives the
// POSIX rules.
FileNameRules rules_named(const QString& name)
{
    return name == "windows" ? FileNameRules::windows() : FileNameRules::posix();
}

} // namespace

// The declarations let these types travel through test columns, and they have to stand outside the
// unnamed namespace.
Q_DECLARE_METATYPE(WindowsFolderFacts)
Q_DECLARE_METATYPE(WindowsFolder)

class TestJobLogic : public QObject {
    Q_OBJECT

private slots:
    // A slot ending in "_data" fills the table for the slot of the same name, which then runs once
    // for each row.
    void cookie_data_is_not_shown_data();
    void cookie_data_is_not_shown();
    void cookie_values_are_hidden_wherever_they_overlap();
    void resource_path_follows_working_directory();
    void height_selector_limits_height_data();
    void height_selector_limits_height();
    void filename_query_arguments_match_download_data();
    void filename_query_arguments_match_download();
    void download_arguments_per_quality_data();
    void download_arguments_per_quality();
    void download_from_extraction_swaps_the_address_for_the_file_data();
    void download_from_extraction_swaps_the_address_for_the_file();
    void stale_release_data();
    void stale_release();
    void url_that_looks_like_an_option_stays_an_address();
    void template_characters_are_escaped_data();
    void template_characters_are_escaped();
    void final_file_name_data();
    void final_file_name();
    void split_file_name_data();
    void split_file_name();
    void free_file_name_data();
    void free_file_name();
    void free_file_name_treats_dangling_link_as_taken();
    void names_under_rules_data();
    void names_under_rules();
    void numbered_names_stay_acceptable_data();
    void numbered_names_stay_acceptable();
    void native_rules_are_the_systems();
    void lines_split_at_every_line_end_data();
    void lines_split_at_every_line_end();
    void crlf_split_across_pieces_ends_one_line();
    void undecodable_bytes_are_replaced();
    void multibyte_character_split_across_pieces();
    void marker_and_progress_lines_data();
    void marker_and_progress_lines();
    void refused_option_data();
    void refused_option();
    void worker_thread_join();
    void windows_folder_verdicts_data();
    void windows_folder_verdicts();
    void windows_folders_are_checked_as_windows_tells_them_data();
    void windows_folders_are_checked_as_windows_tells_them();
};

void TestJobLogic::resource_path_follows_working_directory()
{
    // The folder is put back before the first check, because a failed check returns at once and
    // would leave the later tests in a temporary folder that has been deleted.
    const QString previous = QDir::currentPath();
    QTemporaryDir first;
    QTemporaryDir second;
    QDir::setCurrent(first.path());
    const QString in_first = resource_path("yt-dlp");
    QDir::setCurrent(second.path());
    // Asking for the same name from two folders shows that the path is worked out at each call and
    // not kept from the first one.
    const QString in_second = resource_path("yt-dlp");
    QDir::setCurrent(previous);

    QCOMPARE(in_first, QDir::toNativeSeparators(QDir(first.path()).filePath("yt-dlp")));
    QCOMPARE(in_second, QDir::toNativeSeparators(QDir(second.path()).filePath("yt-dlp")));
    QVERIFY(QDir::isAbsolutePath(in_second));
    QVERIFY(!QFile::exists(in_second)); // never checked, never fails
}

void TestJobLogic::height_selector_limits_height_data()
{
    QTest::addColumn<QString>("quality");
    QTest::addColumn<QString>("selector");
    // In yt-dlp's format syntax "+" joins a video and an audio stream and "/" gives a fallback.
    // The height limit binds the video stream alone; the fallback "best" carries none.
    QTest::newRow("1080p") << "1080p" << "bestvideo[height<=1080]+bestaudio/best";
    QTest::newRow("720p") << "720p" << "bestvideo[height<=720]+bestaudio/best";
}

void TestJobLogic::height_selector_limits_height()
{
    QFETCH(QString, quality);
    QFETCH(QString, selector);
    QCOMPARE(height_selector(quality), selector);
}

void TestJobLogic::filename_query_arguments_match_download_data()
{
    QTest::addColumn<QString>("quality");
    QTest::addColumn<QStringList>("arguments");
    const QString url = "https://example.test/watch?v=1";
    // The query passes the same format and merge options as the download does, so the extension it
    // reports is that of the file the download will make.
    QTest::newRow("1080p") << "1080p"
                           << QStringList{"--dump-json", "--no-playlist", "--playlist-items", "1", "--format",
                                          "bestvideo[height<=1080]+bestaudio/best", "--merge-output-format",
                                          "mp4", "--output", "%(title)s.%(ext)s", "--", url};
    QTest::newRow("720p") << "720p"
                          << QStringList{"--dump-json", "--no-playlist", "--playlist-items", "1", "--format",
                                         "bestvideo[height<=720]+bestaudio/best", "--merge-output-format",
                                         "mp4", "--output", "%(title)s.%(ext)s", "--", url};
    QTest::newRow("best") << "Best Quality MP4"
                          << QStringList{"--dump-json", "--no-playlist", "--playlist-items", "1", "--format", "bestvideo+bestaudio/best",
                                         "--merge-output-format", "mp4", "--output", "%(title)s.%(ext)s", "--", url};
    // For mp3 the query says nothing about format or audio, so the name comes back with the
    // source's extension; final_file_name() is what turns it into ".mp3".
    QTest::newRow("mp3") << "mp3"
                         << QStringList{"--dump-json", "--no-playlist", "--playlist-items", "1", "--output", "%(title)s.%(ext)s", "--",
                                        url};
}

void TestJobLogic::filename_query_arguments_match_download()
{
    QFETCH(QString, quality);
    QFETCH(QStringList, arguments);
    // Whole lists are compared, so the order counts as well: an option moved behind "--" would be
    // read as an address.
    QCOMPARE(filename_query_arguments("https://example.test/watch?v=1", quality), arguments);
}

void TestJobLogic::download_arguments_per_quality_data()
{
    QTest::addColumn<QString>("quality");
    QTest::addColumn<QStringList>("arguments");
    const QString url = "https://example.test/watch?v=1";
    // The path holds neither "%" nor "$", so it appears unchanged here; the rows of
    // template_characters_are_escaped cover those.
    const QString out = "/home/u/Videos/Clip.mp4";
    // Audio is extracted and converted, so this row has no "--format" and no merge, and its list
    // is one entry shorter than those of the video rows.
    QTest::newRow("mp3") << "mp3"
                         << QStringList{"--no-playlist", "--playlist-items", "1", "--extract-audio", "--audio-format", "mp3", "--output", out,
                                        "--", url};
    QTest::newRow("best") << "Best Quality MP4"
                          << QStringList{"--no-playlist", "--playlist-items", "1", "--format", "bestvideo+bestaudio/best",
                                         "--merge-output-format", "mp4", "--output", out, "--", url};
    QTest::newRow("1080p") << "1080p"
                           << QStringList{"--no-playlist", "--playlist-items", "1", "--format", "bestvideo[height<=1080]+bestaudio/best",
                                          "--merge-output-format", "mp4", "--output", out, "--", url};
    QTest::newRow("720p") << "720p"
                          << QStringList{"--no-playlist", "--playlist-items", "1", "--format", "bestvideo[height<=720]+bestaudio/best",
                                         "--merge-output-format", "mp4", "--output", out, "--", url};
}

void TestJobLogic::download_arguments_per_quality()
{
    QFETCH(QString, quality);
    QFETCH(QStringList, arguments);
    QCOMPARE(download_arguments("https://example.test/watch?v=1", quality, "/home/u/Videos/Clip.mp4"), arguments);
}

void TestJobLogic::download_from_extraction_swaps_the_address_for_the_file_data()
{
    QTest::addColumn<QString>("quality");
    // The rows come from the program's own list, so a quality added there is tested without a
    // change here.
    for (const QString& quality : quality_options())
        QTest::newRow(qPrintable(quality)) << quality;
}

void TestJobLogic::download_from_extraction_swaps_the_address_for_the_file()
{
    QFETCH(QString, quality);
    // The percent sign makes the comparison cover the escaping of the path too.
    const QString out = "/home/u/Videos/100% Clip.mp4";
    const QStringList from_address = download_arguments("https://example.test/watch?v=1", quality, out);
    const QStringList from_file = download_from_info_arguments("/run/user/1/x.json", quality, out);
    // All but the last two entries must agree. The address form ends in "--" and the address, the
    // file form in "--load-info-json" and the file; for mp3 that leaves the first 8 of 10 entries
    // to compare.
    QCOMPARE(from_file.mid(0, from_file.size() - 2), from_address.mid(0, from_address.size() - 2));
    QCOMPARE(from_file.mid(from_file.size() - 2), (QStringList{"--load-info-json", "/run/user/1/x.json"}));
    // The extraction in the file takes the address's place, so the address must not turn up among
    // the arguments as well.
    QVERIFY(!from_file.contains("https://example.test/watch?v=1"));
}

void TestJobLogic::stale_release_data()
{
    QTest::addColumn<QString>("version_output");
    QTest::addColumn<QString>("named"); // empty: no hint
    QTest::newRow("old") << "2023.03.04\n" << "2023.03.04";
    // From 16 September to 16 December is 14 + 31 + 30 + 16 = 91 days, the first age that gets a
    // hint. The row below, at exactly 90 days, gets none.
    QTest::newRow("91 days") << "2026.09.16" << "2026.09.16";
    QTest::newRow("90 days") << "2026.09.17" << "";
    QTest::newRow("89 days") << "2026.09.18" << "";
    QTest::newRow("today") << "2026.12.16" << "";
    // A nightly has a fourth part after the date. The age comes from the first three, but the hint
    // names the whole version, less its line end.
    QTest::newRow("old nightly") << "2024.01.01.232512\n" << "2024.01.01.232512";
    QTest::newRow("recent nightly") << "2026.12.01.120000" << "";
    // Month 13 and day 45 have the shape of a version but make no date, so no age can be worked
    // out and no hint is given.
    QTest::newRow("not a date") << "2023.13.45" << "";
    QTest::newRow("garbage") << "yt-dlp version unknown" << "";
    // The output has to be a version and nothing else; a second line makes it unusable even though
    // the first would count as old.
    QTest::newRow("two lines") << "2023.03.04\nsomething else" << "";
    QTest::newRow("empty") << "" << "";
}

void TestJobLogic::stale_release()
{
    QFETCH(QString, version_output);
    QFETCH(QString, named);
    // The day is handed in and not read from the clock, so the ages in the rows stay true whenever
    // the test runs.
    QCOMPARE(::stale_release(version_output, QDate(2026, 12, 16)), named);
}

void TestJobLogic::url_that_looks_like_an_option_stays_an_address()
{
    // Without the "--" before it, yt-dlp would take this text for its option that runs a command.
    const QString url = "--exec=touch pwned";
    for (const QStringList& arguments :
         {filename_query_arguments(url, "720p"), download_arguments(url, "mp3", "/tmp/a.mp3")}) {
        QCOMPARE(arguments.last(), url);
        QCOMPARE(arguments.at(arguments.size() - 2), QString("--"));
        // Exactly one "--" shows that the separator was added once and that nothing before it
        // already ended the options.
        QCOMPARE(arguments.count("--"), 1);
    }
}

void TestJobLogic::template_characters_are_escaped_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("escaped");
    QTest::newRow("none") << "/v/Clip.mp4" << "/v/Clip.mp4";
    // In yt-dlp's output template "%(id)s" stands for a field, so each percent sign is doubled to
    // come out as a plain one.
    QTest::newRow("template in title") << "/v/%(id)s x.mp4" << "/v/%%(id)s x.mp4";
    QTest::newRow("percent in folder and name") << "/100%/50% off.mp4" << "/100%%/50%% off.mp4";
    // Each sign is doubled on its own, so two become four. Escaping twice would therefore change
    // the name, and a path must go through it just once.
    QTest::newRow("already doubled") << "/v/a%%b.mp4" << "/v/a%%%%b.mp4";
    // The field put in after the dollar prints nothing, so the file name keeps its dollar, while
    // in the template "HOME" no longer follows it directly and is not read as an environment
    // variable.
    QTest::newRow("variable") << "/v/x$HOME.mp4" << "/v/x$%(id&|)sHOME.mp4";
    QTest::newRow("braced variable") << "/v/${HOME}.mp4" << "/v/$%(id&|)s{HOME}.mp4";
    QTest::newRow("two dollars, folder too") << "/$v/a$$.mp4" << "/$%(id&|)sv/a$%(id&|)s$%(id&|)s.mp4";
    // Doubling the percent signs also breaks up the Windows form of a variable, so it needs no
    // treatment of its own.
    QTest::newRow("Windows variable") << "C:\\v\\%USERPROFILE%.mp4" << "C:\\v\\%%USERPROFILE%%.mp4";
}

void TestJobLogic::template_characters_are_escaped()
{
    QFETCH(QString, path);
    QFETCH(QString, escaped);
    QCOMPARE(escape_output_template(path), escaped);
    // For a video quality the output path is entry 8, after three entries about playlists, two for
    // the format, two for merging and "--output". It shows that download_arguments() does the
    // escaping, so its callers pass the plain path.
    QCOMPARE(download_arguments("u", "720p", path).at(8), escaped);
}

void TestJobLogic::final_file_name_data()
{
    QTest::addColumn<QString>("reported");
    QTest::addColumn<QString>("quality");
    QTest::addColumn<QString>("final");
    // Just mp3 changes the name; a video keeps the one reported, as the query was made with the
    // download's own format options.
    QTest::newRow("video keeps name") << "talk.mp4" << "1080p" << "talk.mp4";
    QTest::newRow("mp3 from webm") << "clip.webm" << "mp3" << "clip.mp3";
    // Only the last extension is replaced: "a.b.m4a" has the stem "a.b", which gives "a.b.mp3".
    QTest::newRow("mp3 from m4a") << "a.b.m4a" << "mp3" << "a.b.mp3";
    QTest::newRow("mp3 without extension") << "clip" << "mp3" << "clip.mp3";
}

void TestJobLogic::final_file_name()
{
    QFETCH(QString, reported);
    QFETCH(QString, quality);
    QFETCH(QString, final);
    QCOMPARE(::final_file_name(reported, quality), final);
}

void TestJobLogic::split_file_name_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("stem");
    QTest::addColumn<QString>("extension");
    QTest::newRow("plain") << "Clip.webm" << "Clip" << ".webm";
    QTest::newRow("no point") << "Clip" << "Clip" << "";
    // The split is at the last point, and the point goes with the extension, so stem and extension
    // joined give the name back in each of these rows.
    QTest::newRow("two points") << "archive.tar.gz" << "archive.tar" << ".gz";
    // Points at the very start belong to the stem. Otherwise ".profile" would be an empty stem
    // with an extension, and a number would be put in front of it.
    QTest::newRow("leading point only") << ".profile" << ".profile" << "";
    QTest::newRow("leading points only") << "..hidden" << "..hidden" << "";
    QTest::newRow("leading and inner point") << ".config.json" << ".config" << ".json";
    // A point at the end counts as an extension of just ".", so it is still there when the two
    // parts are joined again.
    QTest::newRow("trailing point") << "Clip." << "Clip" << ".";
}

void TestJobLogic::split_file_name()
{
    QFETCH(QString, name);
    QFETCH(QString, stem);
    QFETCH(QString, extension);
    const FileNameParts parts = ::split_file_name(name);
    QCOMPARE(parts.stem, stem);
    QCOMPARE(parts.extension, extension);
}

void TestJobLogic::free_file_name_data()
{
    QTest::addColumn<QStringList>("existing");
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("chosen");
    QTest::newRow("free") << QStringList{"Other.webm"} << "Clip.webm" << "Clip.webm";
    QTest::newRow("taken") << QStringList{"Clip.webm"} << "Clip.webm" << "Clip (1).webm";
    QTest::newRow("taken twice") << QStringList{"Clip.webm", "Clip (1).webm"} << "Clip.webm" << "Clip (2).webm";
    // Counting starts at 1 for each call and stops at the first free number, so a gap left by a
    // deleted file is filled before a higher number is used.
    QTest::newRow("gap is reused") << QStringList{"Clip.webm", "Clip (2).webm"} << "Clip.webm" << "Clip (1).webm";
    QTest::newRow("no extension") << QStringList{"Clip"} << "Clip" << "Clip (1)";
    // The number goes before the last extension only, following split_file_name(), so
    // "archive.tar" is the stem here.
    QTest::newRow("double extension") << QStringList{"archive.tar.gz"} << "archive.tar.gz" << "archive.tar (1).gz";
    QTest::newRow("leading point") << QStringList{".profile"} << ".profile" << ".profile (1)";
    QTest::newRow("folder of that name") << QStringList{"dir/"} << "dir" << "dir (1)";
    // "%1" and "%2" are place markers to QString::arg(); a title that holds them must come through
    // untouched when the number is put in.
    QTest::newRow("place markers in title") << QStringList{"%1 %2.mp4"} << "%1 %2.mp4" << "%1 %2 (1).mp4";
}

void TestJobLogic::free_file_name()
{
    QFETCH(QStringList, existing);
    QFETCH(QString, base);
    QFETCH(QString, chosen);
    // A new folder for each row keeps the files of one row from taking names in the next.
    QTemporaryDir folder;
    for (const QString& name : existing) {
        if (name.endsWith('/')) {
            QVERIFY(QDir(folder.path()).mkdir(name.chopped(1)));
        } else {
            QFile file(folder.filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
    }
    QCOMPARE(::free_file_name(folder.path(), base), chosen);
}

void TestJobLogic::free_file_name_treats_dangling_link_as_taken()
{
    QTemporaryDir folder;
    // An existence test that follows links says that nothing is there, yet writing to that name
    // would go through the link, so the link itself has to count as taken.
    QVERIFY(QFile::link(folder.filePath("nowhere/else.mp4"), folder.filePath("talk.mp4")));
    QCOMPARE(::free_file_name(folder.path(), "talk.mp4"), QString("talk (1).mp4"));
}

void TestJobLogic::names_under_rules_data()
{
    QTest::addColumn<QString>("rules");
    // The target folder's path length: 0 for a temporary folder as it is,
    // otherwise made exactly that long. Under Windows' rules a name in a
    // folder of length L may be 259 - (L + 1) - 40 - 5 = 213 - L units long:
    // MAX_PATH less its NUL, the separator, the tool's additions and room for
    // a counter up to " (99)".
    QTest::addColumn<int>("folder_length");
    // The entries are made in the order given, before a name is asked for.
    QTest::addColumn<QStringList>("existing"); // as make_entry() takes them
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("chosen");

    const QStringList none;
    // Windows keeps some names for devices, with any extension, so an underscore is added to the
    // stem. Most such rows come with a POSIX twin that shows the name left alone.
    QTest::newRow("windows: CON") << "windows" << 0 << none << "CON" << "CON_";
    QTest::newRow("posix: CON") << "posix" << 0 << none << "CON" << "CON";
    QTest::newRow("windows: nul.mp4") << "windows" << 0 << none << "nul.mp4" << "nul_.mp4";
    QTest::newRow("posix: nul.mp4") << "posix" << 0 << none << "nul.mp4" << "nul.mp4";
    // What counts is the part before the first point, so the underscore goes after "com1" and not
    // before the last extension, where a number would go.
    QTest::newRow("windows: com1.tar.gz") << "windows" << 0 << none << "com1.tar.gz" << "com1_.tar.gz";
    QTest::newRow("posix: com1.tar.gz") << "posix" << 0 << none << "com1.tar.gz" << "com1.tar.gz";
    QTest::newRow("windows: Aux") << "windows" << 0 << none << "Aux" << "Aux_";
    QTest::newRow("windows: PRN.txt") << "windows" << 0 << none << "PRN.txt" << "PRN_.txt";
    QTest::newRow("windows: lpt9.mp4") << "windows" << 0 << none << "lpt9.mp4" << "lpt9_.mp4";
    // Windows reads the superscript digits 1, 2 and 3 as digits in these device names too.
    QTest::newRow("windows: COM superscript") << "windows" << 0 << none << "COM\u00b2.mp4" << "COM\u00b2_.mp4";
    // Spaces between the device name and the point do not make it an ordinary name; the underscore
    // goes directly after "NUL" and the spaces stay.
    QTest::newRow("windows: spaces before the point") << "windows" << 0 << none << "NUL  .mp4" << "NUL_  .mp4";
    // Both rules apply in turn: the point at the end is dropped, and the "con" that is left then
    // gets its underscore.
    QTest::newRow("windows: reserved with trailing point") << "windows" << 0 << none << "con." << "con_";
    // The device names have a single digit from 1 to 9, so this row and the next two, which only
    // resemble them, must stay as they are.
    QTest::newRow("windows: com10 is a file") << "windows" << 0 << none << "com10.mp4" << "com10.mp4";
    QTest::newRow("windows: com0 is a file") << "windows" << 0 << none << "com0.mp4" << "com0.mp4";
    QTest::newRow("windows: console is a file") << "windows" << 0 << none << "CONSOLE.mp4" << "CONSOLE.mp4";
    QTest::newRow("windows: nul inside is a file") << "windows" << 0 << none << "my nul.mp4" << "my nul.mp4";
    // The name is made acceptable first and compared afterwards: "NUL.mp4" becomes "NUL_.mp4",
    // which the existing "nul_.mp4" takes in another case, so it is numbered.
    QTest::newRow("windows: reserved, made name taken")
        << "windows" << 0 << QStringList{"nul_.mp4"} << "NUL.mp4" << "NUL_ (1).mp4";

    QTest::newRow("windows: other case taken")
        << "windows" << 0 << QStringList{"Talk.mp4"} << "talk.mp4" << "talk (1).mp4";
    QTest::newRow("posix: other case free") << "posix" << 0 << QStringList{"Talk.mp4"} << "talk.mp4" << "talk.mp4";
    // The numbered names are compared without regard to case as well: "talk (1).mp4" meets "TALK
    // (1).MP4", so the count goes on to 2.
    QTest::newRow("windows: numbered name in other case taken")
        << "windows" << 0 << QStringList{"Talk.mp4", "TALK (1).MP4"} << "talk.mp4" << "talk (2).mp4";
    QTest::newRow("windows: folder in other case")
        << "windows" << 0 << QStringList{"TALK.MP4/"} << "talk.mp4" << "talk (1).mp4";
    QTest::newRow("windows: dangling link in other case")
        << "windows" << 0 << QStringList{"TALK.mp4@"} << "talk.mp4" << "talk (1).mp4";
    // Ignoring case has to reach beyond ASCII, as Windows file systems match these accented
    // letters too.
    QTest::newRow("windows: non-ASCII case") << "windows" << 0 << QStringList{"\u00c9T\u00c9.mp4"}
                                             << "\u00e9t\u00e9.mp4" << "\u00e9t\u00e9 (1).mp4";

    QTest::newRow("windows: trailing point") << "windows" << 0 << none << "Clip." << "Clip";
    // Points and spaces are dropped from the end in any mixture until another character is met,
    // because Windows would drop them itself and the file would then not have the expected name.
    QTest::newRow("windows: trailing points and spaces") << "windows" << 0 << none << "Clip . ." << "Clip";
    QTest::newRow("windows: trailing space") << "windows" << 0 << none << "Clip.mp4 " << "Clip.mp4";
    QTest::newRow("windows: trailing no-break space") << "windows" << 0 << none << "Clip\u00a0" << "Clip";
    // Dropping the points leaves nothing, and as a name cannot be empty an underscore stands in.
    QTest::newRow("windows: only points") << "windows" << 0 << none << "..." << "_";
    // The existing "clip" takes the shortened "Clip", not the "Clip." that was asked for, so a
    // comparison before the shortening would miss it.
    QTest::newRow("windows: trailing point, name taken")
        << "windows" << 0 << QStringList{"clip"} << "Clip." << "Clip (1)";
    QTest::newRow("posix: trailing point") << "posix" << 0 << none << "Clip." << "Clip.";
    QTest::newRow("posix: trailing space") << "posix" << 0 << none << "Clip.mp4 " << "Clip.mp4 ";

    // Each of these characters becomes one underscore under Windows' rules. Under POSIX rules only
    // the slash does, as it alone cannot stand in a name there.
    for (const QChar refused : QStringLiteral("<>:\"/\\|?*")) {
        const QString base = QStringLiteral("a") + refused + QStringLiteral("b.mp4");
        QTest::addRow("windows: %c", refused.toLatin1()) << "windows" << 0 << none << base << "a_b.mp4";
        QTest::addRow("posix: %c", refused.toLatin1())
            << "posix" << 0 << none << base << (refused == u'/' ? QStringLiteral("a_b.mp4") : base);
    }
    for (char16_t control = 0; control < 32; ++control) {
        // The character is added as a QChar because a NUL inside a plain literal would end the
        // text there.
        const QString base = QStringLiteral("a") + QChar(control) + QStringLiteral("b.mp4");
        QTest::addRow("windows: control %d", int(control)) << "windows" << 0 << none << base << "a_b.mp4";
    }
    QTest::newRow("posix: NUL") << "posix" << 0 << none << QStringLiteral("a") + QChar(u'\0') + "b.mp4"
                                << "a_b.mp4";
    QTest::newRow("posix: tab") << "posix" << 0 << none << "a\tb.mp4" << "a\tb.mp4";
    // The tab turns into an underscore before the end is trimmed; trimmed first, as white space,
    // it would have left "Clip".
    QTest::newRow("windows: trailing tab") << "windows" << 0 << none << "Clip\t" << "Clip_";

    const QString long_title = QString(300, u't');
    // At a folder length of 150 a name may have 213 - 150 = 63 units. The 4 of ".mp4" leave 59 for
    // the stem.
    QTest::newRow("windows: long title in a deep folder")
        << "windows" << 150 << none << long_title + ".mp4" << QString(59, u't') + ".mp4";
    // The counter fits into the room kept for it, so the stem of 59 units is not cut a second
    // time.
    QTest::newRow("windows: long title, shortened name taken")
        << "windows" << 150 << QStringList{QString(59, u't') + ".mp4"} << long_title + ".mp4"
        << QString(59, u't') + " (1).mp4";
    // The extension is kept whole and the stem pays for it: 63 - 5 = 58 units.
    QTest::newRow("windows: long title, longer extension kept")
        << "windows" << 150 << none << long_title + ".webm" << QString(58, u't') + ".webm";
    QTest::newRow("windows: short title in a deep folder")
        << "windows" << 150 << none << QString(59, u't') + ".mp4" << QString(59, u't') + ".mp4";
    // The POSIX rules have no path limit, so the title of 300 units stays as it is.
    QTest::newRow("posix: long title in a deep folder")
        << "posix" << 150 << none << long_title + ".mp4" << long_title + ".mp4";
    // The cut of 59 units would fall inside a character.
    const QString emoji = QStringLiteral("\U0001F600");
    // The emoji takes two units, the 59th and the 60th. A cut after 59 would keep half of it, so
    // it is dropped whole and 58 units remain.
    QTest::newRow("windows: emoji across the cut") << "windows" << 150 << none
                                                   << QString(58, u'a') + emoji + long_title + ".mp4"
                                                   << QString(58, u'a') + ".mp4";
    // Here the emoji ends exactly at unit 59, so it fits and must be kept.
    QTest::newRow("windows: emoji before the cut") << "windows" << 150 << none
                                                   << QString(57, u'a') + emoji + long_title + ".mp4"
                                                   << QString(57, u'a') + emoji + ".mp4";
    // The accent is a character of its own that combines with the "e" before it. A cut between the
    // two would change the letter, so both go.
    QTest::newRow("windows: accent across the cut")
        << "windows" << 150 << none << QString(58, u'a') + QStringLiteral("e\u0301") + long_title + ".mp4"
        << QString(58, u'a') + ".mp4";
    // Lengths are counted in UTF-16 units and not in bytes: each letter is one unit, though two
    // bytes in UTF-8.
    QTest::newRow("windows: non-ASCII up to the cut")
        << "windows" << 150 << none << QString(70, QChar(0x00fc)) + ".mp4" << QString(59, QChar(0x00fc)) + ".mp4";
    // Room for a stem of 3 units beside ".mp4".
    QTest::newRow("windows: cut to a reserved stem") << "windows" << 206 << none << "CONCERT.mp4" << "CO.mp4";
    // There is no extension, so all 7 units are for the stem. The cut gives "abcdef" and a space,
    // and the space is then dropped as it would be at the end of any name.
    QTest::newRow("windows: cut to a trailing space") << "windows" << 206 << none << "abcdef ghi" << "abcdef";
    // The stem is cut to "a..", which may end in points because ".mp4" follows, so the whole name
    // does not.
    QTest::newRow("windows: cut among points") << "windows" << 206 << none << "a.......b.mp4" << "a...mp4";
    // Room for a stem of 1 unit: "." would leave "..mp4", whose extension
    // is gone.
    QTest::newRow("windows: cut to a point") << "windows" << 208 << none << ".abc.mp4" << "_.mp4";
    // The sum is negative here, so no length can fit. One character of the stem is still kept with
    // the extension, so that the name is not empty.
    QTest::newRow("windows: folder too deep for any name")
        << "windows" << 300 << none << "title.mp4" << "t.mp4";
}

void TestJobLogic::names_under_rules()
{
    QFETCH(QString, rules);
    QFETCH(int, folder_length);
    QFETCH(QStringList, existing);
    QFETCH(QString, base);
    QFETCH(QString, chosen);
    const FileNameRules chosen_rules = rules_named(rules);
#ifdef Q_OS_WIN
    // The POSIX rows need a file system that takes what Linux takes; and a
    // folder past MAX_PATH cannot be made without long paths.
    if (rules == "posix")
        QSKIP("POSIX rules on a Windows file system");
    // Windows makes no folder with a path of 248 characters or more unless long paths are on, as
    // it keeps room in MAX_PATH for a short file name.
    if (folder_length >= 248)
        QSKIP("a folder past MAX_PATH");
#endif
    QTemporaryDir top;
    QVERIFY(top.isValid());
    // A length of 0 takes the temporary folder as it is, for rows in which the path's length plays
    // no part.
    const QString folder = folder_length > 0 ? folder_of_length(top.path(), folder_length) : top.path();
    QVERIFY(!folder.isEmpty());
    for (const QString& entry : existing)
        QVERIFY(make_entry(folder, entry));

    QCOMPARE(::free_file_name(folder, base, chosen_rules), chosen);
    // The answer is held against the program's own test for refused names, so the choosing and the
    // refusing cannot drift apart unnoticed.
    QVERIFY(!file_name_refused(chosen, chosen_rules));
    // A cut through a pair of surrogates would leave half a character, which this catches.
    QVERIFY(chosen.isValidUtf16());
    // The whole path, with what yt-dlp adds to it, stays under MAX_PATH
    // wherever a name can fit at all.
    const QString path = QDir::toNativeSeparators(QDir(folder).filePath(chosen));
    // At a length of 150 the full name gives 150 + 1 + 63 = 214 units, and the tool's 40 make 254,
    // below 260. A counter of up to 5 units still fits.
    if (rules == "windows" && folder.size() < 250)
        QVERIFY2(path.size() + chosen_rules.tool_suffix_room < chosen_rules.max_path, qPrintable(path));
    // The same name again is taken, by itself or another case of it.
    if (chosen.toUtf8().size() > 255)
        return; // longer than Linux takes
    // Making the file and asking again shows that the file system really accepts the name and that
    // the next call steps aside for it.
    QVERIFY(make_entry(folder, chosen));
    QVERIFY(::free_file_name(folder, base, chosen_rules) != chosen);
    if (chosen_rules.case_insensitive)
        QVERIFY(file_name_taken(QDir(folder), chosen.toUpper(), chosen_rules));
}

void TestJobLogic::numbered_names_stay_acceptable_data()
{
    QTest::addColumn<int>("folder_length"); // as in names_under_rules
    QTest::addColumn<QString>("base");
    QTest::newRow("long title") << 150 << QString(300, u't') + ".mp4";
    // The 59 units for the stem end exactly after the second emoji. From 100 on the counter needs
    // one unit more, and a cut by one would split that emoji.
    QTest::newRow("emojis at the cut") << 150 << QString(55, u'a') + QStringLiteral("\U0001F600").repeated(10) + ".mp4";
    QTest::newRow("reserved stem, two points") << 150 << "nul.tar.gz";
    // The stem is already down to "CO", and with a four-digit counter there is room for one
    // letter.
    QTest::newRow("cut to a reserved stem") << 206 << "CONCERT.mp4";
    QTest::newRow("no extension") << 206 << "abcdef ghi";
    QTest::newRow("points in the stem") << 206 << "a.b.c.d.mp4";
    QTest::newRow("short title") << 0 << "Clip.webm";
}

// Past the counters the base name keeps room for, the numbered names
// shorten their stems; none of them may be one that Windows refuses or that
// leaves the tool no room.
void TestJobLogic::numbered_names_stay_acceptable()
{
    QFETCH(int, folder_length);
    QFETCH(QString, base);
    const FileNameRules rules = FileNameRules::windows();
    QTemporaryDir top;
    QVERIFY(top.isValid());
    const QString folder = folder_length > 0 ? folder_of_length(top.path(), folder_length) : top.path();
    QVERIFY(!folder.isEmpty());
    // This is the name that free_file_name() would start from; the numbers are then added to its
    // stem and not to that of the base name.
    const QString acceptable = acceptable_file_name(folder, base, rules);
    const FileNameParts parts = ::split_file_name(acceptable);
    // The generator gets the longest length allowed, as it has to shorten the stem itself once the
    // counter outgrows the room kept for it.
    CandidateNames candidates(acceptable, longest_file_name(folder, rules));
    QSet<QString> seen;
    // Running to 1199 covers counters of one to four digits, and with them two steps past the room
    // kept for " (99)".
    for (int number = 0; number < 1200; ++number) {
        const QString name = candidates.next();
        QVERIFY2(!file_name_refused(name, rules), qPrintable(name));
        QVERIFY2(name.isValidUtf16(), qPrintable(name));
        QVERIFY2(QDir(folder).filePath(name).size() + rules.tool_suffix_room < rules.max_path, qPrintable(name));
        // Shortening must not bring back a name already offered. Case is folded first, since
        // Windows would treat two such names as one.
        QVERIFY2(!seen.contains(name.toCaseFolded()), qPrintable(name));
        seen.insert(name.toCaseFolded());
        // The first candidate is the name without a number, which makes the loop's index equal to
        // the counter in all later ones.
        if (number == 0)
            QCOMPARE(name, acceptable);
        else if (number < 100)
            QCOMPARE(name, parts.stem + " (" + QString::number(number) + ")" + parts.extension);
        else
            QVERIFY2(name.endsWith(" (" + QString::number(number) + ")" + parts.extension), qPrintable(name));
    }
}

void TestJobLogic::native_rules_are_the_systems()
{
    const FileNameRules native = FileNameRules::native();
#ifdef Q_OS_WIN
    QVERIFY(native.case_insensitive);
    QCOMPARE(acceptable_file_name(QDir::tempPath(), "nul.mp4"), QString("nul_.mp4"));
#else
    // Linux chooses names as it always has.
    QVERIFY(!native.case_insensitive);
    // A limit of 0 means that there is none, which is why the name of 300 units below comes back
    // uncut.
    QCOMPARE(native.max_path, 0);
    QCOMPARE(acceptable_file_name(QDir::tempPath(), "nul.mp4"), QString("nul.mp4"));
    QCOMPARE(acceptable_file_name(QDir::tempPath(), QString(300, u't')), QString(300, u't'));
#endif
}

void TestJobLogic::lines_split_at_every_line_end_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("LF") << "a\nb\n" << QStringList{"a", "b"};
    QTest::newRow("CR") << "a\rb\r" << QStringList{"a", "b"};
    // A CR directly followed by an LF is one line end; counted as two, it would add an empty line
    // after each line.
    QTest::newRow("CRLF") << "a\r\nb\r\n" << QStringList{"a", "b"};
    QTest::newRow("mixed") << "a\r\nb\rc\nd" << QStringList{"a", "b", "c", "d"};
    // Text after the last line end is not returned by feed(), as more of it might follow; finish()
    // hands it over.
    QTest::newRow("last line without end") << "a\nlast" << QStringList{"a", "last"};
    // In this order the two characters do not belong together: the LF ends "a" and the CR ends an
    // empty line.
    QTest::newRow("LF CR is two ends") << "a\n\rb" << QStringList{"a", "", "b"};
    QTest::newRow("empty lines kept") << "a\n\nb\n" << QStringList{"a", "", "b"};
}

void TestJobLogic::lines_split_at_every_line_end()
{
    QFETCH(QString, text);
    QFETCH(QStringList, lines);
    LineSplitter splitter;
    QStringList seen = splitter.feed(text);
    // finish() returns nothing when the text ended with a line end, so no empty line is added in
    // that case.
    if (const std::optional<QString> last = splitter.finish())
        seen << *last;
    QCOMPARE(seen, lines);
}

void TestJobLogic::crlf_split_across_pieces_ends_one_line()
{
    LineSplitter splitter;
    // The line is given out at the CR without waiting to see whether an LF follows; yt-dlp's
    // progress lines may end in a CR alone.
    QCOMPARE(splitter.feed(u"first\r"), QStringList{"first"});
    // The LF at the start belongs to the CR of the piece before. The splitter has to remember that
    // CR, or an empty line would appear before "second".
    QCOMPARE(splitter.feed(u"\nsecond\r"), QStringList{"second"});
    // The first CR follows another CR, so it ends an empty line of its own, and the LF after it is
    // swallowed.
    QCOMPARE(splitter.feed(u"\r\n"), QStringList{""});
    QCOMPARE(splitter.finish(), std::nullopt);
}

void TestJobLogic::undecodable_bytes_are_replaced()
{
    ToolOutputReader reader;
    // The byte 0xE9 is an accented "e" in Latin-1 but opens a longer sequence in UTF-8, which the
    // line end then breaks off. It must cost one character and not the line end or the line after
    // it.
    const QStringList lines = reader.feed(QByteArray("[download]  50.0% caf\xe9\n[info] ok\n"));
    QCOMPARE(lines.size(), 2);
    QCOMPARE(lines.at(0), QString::fromUtf16(u"[download]  50.0% caf\uFFFD"));
    QCOMPARE(lines.at(1), QString("[info] ok"));
    // The progress can still be read, although the same line holds a byte that could not be
    // decoded.
    QCOMPARE(progress_percentage(lines.at(0)), std::optional<double>(50.0));
}

void TestJobLogic::multibyte_character_split_across_pieces()
{
    ToolOutputReader reader;
    const QByteArray text = QString::fromUtf16(u"[info] Cafe\u0301 \u00e9t\u00e9\n").toUtf8();
    // The byte 0xC3 opens the accented "e" written as one character. The combining accent before
    // it starts with another byte, so the search does not stop there.
    const qsizetype middle = text.indexOf("\xc3") + 1; // inside the first two-byte character
    QStringList lines = reader.feed(text.left(middle));
    // The decoder has to keep the first half from the piece before; decoded separately, each half
    // would become a replacement character.
    lines << reader.feed(text.mid(middle));
    lines << reader.finish();
    QCOMPARE(lines, QStringList{QString::fromUtf16(u"[info] Cafe\u0301 \u00e9t\u00e9")});
}

void TestJobLogic::marker_and_progress_lines_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("marker");
    QTest::addColumn<double>("percentage"); // negative: no progress
    QTest::newRow("progress") << "[download]  42.7% of 10.00MiB at 1.00MiB/s ETA 00:05" << true << 42.7;
    // The percentage is recognised only with a decimal point, so a plain "100%" gives no progress,
    // though the line still counts as a marker line.
    QTest::newRow("100% without point") << "[download] 100% of 10.00MiB in 00:00:05" << true << -1.0;
    QTest::newRow("no white space") << "[download]42.7% of 10.00MiB" << true << -1.0;
    // Two percentages in one line: the first is taken, not the last and not the larger.
    QTest::newRow("first match counts") << "x [download]  1.5% then [download]  9.5%" << true << 1.5;
    QTest::newRow("tab counts as space") << "[download]\t7.25%" << true << 7.25;
    QTest::newRow("destination") << "[download] Destination: a.mp4" << true << -1.0;
    QTest::newRow("info anywhere") << "note [info] Downloading 1 format(s)" << true << -1.0;
    QTest::newRow("youtube") << "[youtube] abc: Downloading webpage" << true << -1.0;
    // Not each name in brackets is a marker: "[generic]" and "[Merger]" are passed over, and so is
    // "[Download]", as case counts.
    QTest::newRow("generic") << "[generic] Extracting URL" << false << -1.0;
    QTest::newRow("merger") << "[Merger] Merging formats into \"a.mp4\"" << false << -1.0;
    QTest::newRow("wrong case") << "[Download]  42.7%" << false << -1.0;
}

void TestJobLogic::marker_and_progress_lines()
{
    QFETCH(QString, line);
    QFETCH(bool, marker);
    QFETCH(double, percentage);
    QCOMPARE(is_marker_line(line), marker);
    const std::optional<double> found = progress_percentage(line);
    // A negative number in the table stands for no percentage, since a column of plain doubles
    // cannot hold an empty value.
    if (percentage < 0)
        QCOMPARE(found, std::nullopt);
    else
        QCOMPARE(found, std::optional<double>(percentage));
}

void TestJobLogic::refused_option_data()
{
    QTest::addColumn<QString>("error_output");
    QTest::addColumn<QString>("option");
    // yt-dlp puts its usage text before the error, so the error has to be found on a later line
    // and not at the start of the output.
    const QString usage = "Usage: yt-dlp [OPTIONS] URL [URL...]\n\n";
    QTest::newRow("an option yt-dlp does not know")
        << usage + "yt-dlp: error: no such option: --js-runtimes\n" << "--js-runtimes";
    QTest::newRow("the first one it met") << usage + "yt-dlp: error: no such option: --no-js-runtimes\n"
                                          << "--no-js-runtimes";
    // The program's name may differ, and the CR must not become part of the option, or it would
    // not equal the name that was passed.
    QTest::newRow("under another program name, with CR LF")
        << usage + "yt-dlp.exe: error: no such option: --js-runtimes\r\n" << "--js-runtimes";
    QTest::newRow("after warnings") << "WARNING: x\n" + usage + "yt-dlp: error: no such option: -Z" << "-Z";
    QTest::newRow("another usage error") << usage + "yt-dlp: error: --js-runtimes option requires 1 argument\n"
                                         << "";
    QTest::newRow("an extraction error") << "ERROR: [generic] Unable to download webpage: HTTP Error 404\n" << "";
    // Here more words follow the option, so the phrase is part of a message and not yt-dlp's own
    // refusal; such a line names no option.
    QTest::newRow("the words inside a line") << "ERROR: title says: error: no such option: --js-runtimes or more"
                                             << "";
    QTest::newRow("nothing") << "" << "";
}

void TestJobLogic::refused_option()
{
    QFETCH(QString, error_output);
    QFETCH(QString, option);
    QCOMPARE(::refused_option(error_output), option);
}

// join() returns once the body has run, whether the thread is still on or
// has ended, and at once for a thread that was never started.
void TestJobLogic::worker_thread_join()
{
    {
        // The inner scope destroys the thread object before the next part, so the destructor of a
        // thread that never ran is exercised as well.
        WorkerThread unstarted([] { QFAIL("never started, never run"); });
        unstarted.join();
        // A thread that was not started is not finished either, so join() cannot simply wait for
        // that state.
        QVERIFY(!unstarted.isFinished());
    }
    // The body cannot end before this is set, so the check that the thread is running does not
    // depend on timing.
    std::atomic<bool> release{false};
    int steps = 0;
    WorkerThread slow([&] {
        while (!release.load())
            QThread::msleep(5);
        ++steps;
    });
    slow.start();
    QTest::qWait(50);
    QVERIFY(slow.isRunning());
    release.store(true);
    slow.join();
    QVERIFY(slow.isFinished());
    // The plain int is read only after join() has returned, when the thread that raised it has
    // ended.
    QCOMPARE(steps, 1);
    slow.join(); // a second join of an ended thread returns too
    QCOMPARE(steps, 1);
}

void TestJobLogic::cookie_data_is_not_shown_data()
{
    QTest::addColumn<QString>("output");
    QTest::addColumn<QByteArray>("cookies_file");
    QTest::addColumn<QString>("shown");
    // An entry has seven fields parted by tabs and the cookie's value is the last of them.
    const QByteArray good = "# Netscape HTTP Cookie File\n.example.com\tTRUE\t/\tTRUE\t0\tSID\tt0ken-Value\n";
    // The quoted entry is hidden as a whole even with no cookie file to compare it with, since the
    // message itself marks it as cookie data. The next line stays.
    QTest::newRow("skipped line, quoted")
        << "WARNING: skipping cookie file entry due to invalid length 1: '.a FALSE / FALSE 0 SID t0ken-Value\\n'\n"
           "ERROR: Forbidden"
        << QByteArray() << "WARNING: skipping cookie file entry due to invalid length 1: (hidden)\nERROR: Forbidden";
    // Python quotes a text with double quotes when it holds a single one, so both kinds have to be
    // recognised, and the apostrophe must not be taken for an end.
    QTest::newRow("double quotes") << "WARNING: skipping cookie file entry due to x: \"it's t0ken\"" << QByteArray()
                                   << "WARNING: skipping cookie file entry due to x: (hidden)";
    // Two quoted texts stand in this line: the file's path stays readable and the file's content
    // after it is hidden.
    QTest::newRow("not a Netscape file")
        << "ERROR: invalid Netscape format cookies file '/run/c/1-x.txt': 'SID=t0ken-Value'" << QByteArray()
        << "ERROR: invalid Netscape format cookies file '/run/c/1-x.txt': (hidden)";
    QTest::newRow("quote in a line not about cookies")
        << "ERROR: [generic] 'abc': Unable to download" << QByteArray() << "ERROR: [generic] 'abc': Unable to download";
    QTest::newRow("value of an entry, anywhere") << "[info] t0ken-Value and t0ken-Value again" << good
                                                  << "[info] (hidden) and (hidden) again";
    // Parted by spaces, the line has no field that can be picked out as the value, so the whole
    // line counts as secret.
    QTest::newRow("value of a malformed entry")
        << "[download] .example.com TRUE / TRUE 0 SID l0ng-secret"
        << QByteArray(".example.com TRUE / TRUE 0 SID l0ng-secret\r\n") << "[download] (hidden)";
    // A line that starts with "#HttpOnly_" is an entry and not a comment, so its value has to be
    // hidden like any other.
    QTest::newRow("HttpOnly entry") << "x s3cret-http-only x"
                                    << QByteArray("#HttpOnly_.a.com\tTRUE\t/\tTRUE\t0\tSID\ts3cret-http-only\n")
                                    << "x (hidden) x";
    // A value of three characters is left alone; hiding it would blot out ordinary words wherever
    // they hold the same letters.
    QTest::newRow("short values and the rest of the entry stay")
        << "[info] example.com SID abc" << QByteArray(".example.com\tTRUE\t/\tTRUE\t0\tSID\tabc\n")
        << "[info] example.com SID abc";
    const QByteArray shared_openings = "# Netscape HTTP Cookie File\n"
                                       ".a.com\tTRUE\t/\tTRUE\t0\t_ga\tGA1.2.1111\n"
                                       ".b.com\tTRUE\t/\tTRUE\t0\t_ga\tGA1.2.2222\n"
                                       ".c.com\tTRUE\t/\tTRUE\t0\t_ga\tGA1.2.22223333\n";
    // "GA1.2.2222" also opens "GA1.2.22223333". The longer value has to win there, or its last
    // four digits would stay visible. "GA1.2.222" is one digit short of a value and stays.
    QTest::newRow("values that open alike")
        << "GA1.2.2222 GA1.2.22223333 GA1.2.1111x GA1.2.3333 GA1.2.222" << shared_openings
        << "(hidden) (hidden) (hidden)x GA1.2.3333 GA1.2.222";
    // The two values share "123". Replacing one first would break up the other and leave part of
    // it readable, so the whole stretch becomes one "(hidden)".
    QTest::newRow("values that overlap, as one")
        << "x abcdef123ghijkl y"
        << QByteArray(".a.com\tTRUE\t/\tTRUE\t0\tA\tabcdef123\n.a.com\tTRUE\t/\tTRUE\t0\tB\t123ghijkl\n")
        << "x (hidden) y";
    // Values that touch without sharing a character stay two stretches.
    QTest::newRow("values side by side, each") << "x t0ken-Valuet0ken-Value y" << good << "x (hidden)(hidden) y";
    QTest::newRow("lines ended by CR alone")
        << "[info] s3cret-one s3cret-two"
        << QByteArray(".a.com\tTRUE\t/\tTRUE\t0\tA\ts3cret-one\r.a.com\tTRUE\t/\tTRUE\t0\tB\ts3cret-two\r")
        << "[info] (hidden) (hidden)";
}

void TestJobLogic::cookie_data_is_not_shown()
{
    QFETCH(QString, output);
    QFETCH(QByteArray, cookies_file);
    QFETCH(QString, shown);
    QCOMPARE(without_cookie_data(output, cookie_secrets(cookies_file)), shown);
}

// Values of two letters overlap and open alike at nearly every place: every
// character that any of them covers is hidden, a run of overlapping ones as
// one "(hidden)", as a plain search for each value in turn finds them.
void TestJobLogic::cookie_values_are_hidden_wherever_they_overlap()
{
    // The fixed seed gives the same values and outputs in each run, so a failure can be repeated.
    QRandomGenerator random(36);
    const auto letters = [&random](int count, QLatin1String alphabet) {
        QString text;
        for (int i = 0; i < count; ++i)
            text += alphabet.at(random.bounded(int(alphabet.size())));
        return text;
    };
    for (int round = 0; round < 200; ++round) {
        QStringList values;
        QByteArray cookies_file = "# Netscape HTTP Cookie File\n";
        for (int i = 0; i < 12; ++i) {
            // Lengths run from 6 to 10. With two letters only, the values often contain, open or
            // overlap one another.
            values << letters(6 + random.bounded(5), QLatin1String("ab"));
            cookies_file += ".a.com\tTRUE\t/\tTRUE\t0\tN\t" + values.last().toUtf8() + '\n';
        }
        // The spaces occur in no value, so they break the text into stretches and leave some of it
        // to be shown.
        const QString output = letters(80, QLatin1String("ab "));

        // How far a hidden stretch reaches from each place.
        QList<qsizetype> reach(output.size(), -1);
        for (const QString& value : std::as_const(values)) {
            // The search goes on one place after each find and not behind it, so that a value
            // overlapping itself is found too. Where several values start, the longest reach is
            // kept.
            for (qsizetype at = output.indexOf(value); at >= 0; at = output.indexOf(value, at + 1))
                reach[at] = std::max(reach[at], at + value.size());
        }
        QString shown;
        for (qsizetype at = 0; at < output.size();) {
            // A reach of -1 means that no value starts here. Places inside a hidden stretch do not
            // come up, as the loop has jumped past them.
            if (reach[at] < 0) {
                shown += output.at(at++);
                continue;
            }
            qsizetype end = reach[at];
            // The end moves while the loop runs: a value from 0 to 8 and another from 5 to 14 give
            // one stretch to 14. A value that starts exactly at the end is not joined, as in the
            // row for values side by side.
            for (qsizetype inside = at + 1; inside < end; ++inside)
                end = std::max(end, reach[inside]);
            shown += "(hidden)";
            at = end;
        }
        QCOMPARE(without_cookie_data(output, cookie_secrets(cookies_file)), shown);
    }
}

void TestJobLogic::windows_folder_verdicts_data()
{
    QTest::addColumn<WindowsFolderFacts>("facts");
    QTest::addColumn<FolderCheck::Verdict>("verdict");
    QTest::addColumn<QString>("problem");
    using Verdict = FolderCheck::Verdict;
    // The defaults describe a real folder that is the user's own and closed to others, so each
    // later row names only the facts that differ.
    const WindowsFolderFacts own{};
    QTest::newRow("the user's own, closed to others") << own << Verdict::Usable << "";
    QTest::newRow("a junction or a link")
        << WindowsFolderFacts{.reparse_point = true} << Verdict::Unsafe << "is a junction or a symbolic link";
    // All three objections hold here, and the link is the one reported, so it has to be looked at
    // before the owner and the access.
    QTest::newRow("a link of another user's, open to all")
        << WindowsFolderFacts{.reparse_point = true, .owned_by_user = false, .others_may_write = true, .owner = "S-1-1-0"}
        << Verdict::Unsafe << "is a junction or a symbolic link";
    // A file in the way is no sign of another user, so the verdict is that the folder cannot be
    // made and not that it is unsafe.
    QTest::newRow("a file") << WindowsFolderFacts{.is_folder = false} << Verdict::CannotMake << "is not a folder";
    QTest::newRow("another user's")
        << WindowsFolderFacts{.owned_by_user = false, .owner = "S-1-5-21-1-2-3-1001"} << Verdict::Unsafe
        << "belongs to another user (S-1-5-21-1-2-3-1001)";
    // The owner comes before the access: a folder that fails on both is reported as another
    // user's.
    QTest::newRow("another user's, open to all")
        << WindowsFolderFacts{.owned_by_user = false, .others_may_write = true, .owner = "S-1-1-0"}
        << Verdict::Unsafe << "belongs to another user (S-1-1-0)";
    QTest::newRow("the user's own, open to others")
        << WindowsFolderFacts{.others_may_write = true} << Verdict::Unsafe << "is open to other users";
}

// What Windows tells of a folder decides as POSIX's owner and mode do:
// whatever is a link, someone else's or open to others is not used.
void TestJobLogic::windows_folder_verdicts()
{
    QFETCH(WindowsFolderFacts, facts);
    QFETCH(FolderCheck::Verdict, verdict);
    QFETCH(QString, problem);
    // The facts are handed in and not read from a disk, so these rows run on Linux as well.
    const FolderCheck check = windows_folder_verdict("C:/Users/u/AppData/Local/quarn-downloader/tools", facts);
    QCOMPARE(check.verdict, verdict);
    QCOMPARE(check.problem, problem);
    QCOMPARE(check.folder, QString("C:/Users/u/AppData/Local/quarn-downloader/tools"));
    // Only one verdict may count as usable; the others differ just in what the user is told.
    QCOMPARE(check.usable(), verdict == FolderCheck::Verdict::Usable);
}

void TestJobLogic::windows_folders_are_checked_as_windows_tells_them_data()
{
    QTest::addColumn<WindowsFolder>("made");
    QTest::addColumn<FolderCheck::Verdict>("verdict");
    QTest::newRow("made by the program") << WindowsFolder::MadeByTheProgram << FolderCheck::Verdict::Usable;
    QTest::newRow("a symbolic link to a folder of the user's")
        << WindowsFolder::LinkToOwnFolder << FolderCheck::Verdict::Unsafe;
    QTest::newRow("everyone may write in it") << WindowsFolder::EveryoneWrites << FolderCheck::Verdict::Unsafe;
    // Such a folder is not open itself, but what the program makes in it would be, so it has to be
    // refused too.
    QTest::newRow("everyone may write what is made in it")
        << WindowsFolder::EveryoneWritesWhatIsMade << FolderCheck::Verdict::Unsafe;
}

// The facts as Windows (or Wine) tells them of real folders: what the
// program makes passes, a link or a folder open to others does not.
void TestJobLogic::windows_folders_are_checked_as_windows_tells_them()
{
    QFETCH(WindowsFolder, made);
    QFETCH(FolderCheck::Verdict, verdict);
#ifndef Q_OS_WIN
    // The rows exist on each system; here their values are fetched, marked as unused and the row
    // is skipped.
    Q_UNUSED(made);
    Q_UNUSED(verdict);
    QSKIP("Windows only: on POSIX the owner and mode are checked (tst_download_job)");
#else
    QTemporaryDir temporary;
    QVERIFY(temporary.isValid());
    const QString own = temporary.filePath("quarn-downloader");
    const QString folder = own + "/tools";
    const QString elsewhere = temporary.filePath("elsewhere");
    // The link's target is itself a proper private folder, so a refusal can only be due to the
    // link.
    QVERIFY(make_private_directory(elsewhere));
    // This check also makes the parent folder, which has to exist before a link or a folder can be
    // put into it.
    QVERIFY(check_own_folder(own).usable());
    const std::wstring native = QDir::toNativeSeparators(folder).toStdWString();
    if (made == WindowsFolder::LinkToOwnFolder) {
        const std::wstring target = QDir::toNativeSeparators(elsewhere).toStdWString();
        // Without the second flag Windows lets only privileged users make links; where even that
        // does not help, the row is skipped and does not fail.
        if (!CreateSymbolicLinkW(native.c_str(), target.c_str(),
                                 SYMBOLIC_LINK_FLAG_DIRECTORY | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE))
            QSKIP(qPrintable("no symbolic links here: " + qt_error_string(GetLastError())));
        // Wine says yes and makes nothing.
        if (GetFileAttributesW(native.c_str()) == INVALID_FILE_ATTRIBUTES)
            QSKIP("the symbolic link was not made (Wine)");
    } else {
        QVERIFY(check_own_folder(folder).usable());
    }
    if (made == WindowsFolder::EveryoneWrites || made == WindowsFolder::EveryoneWritesWhatIsMade) {
        PACL current = nullptr;
        PSECURITY_DESCRIPTOR descriptor = nullptr;
        // The present list is read first so that the new entry is added to it and the program's
        // own entries stay.
        QCOMPARE(GetNamedSecurityInfoW(native.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                                       &current, nullptr, &descriptor),
                 DWORD(ERROR_SUCCESS));
        EXPLICIT_ACCESS_W everyone{};
        // The rights granted are just those to add files and folders. With NO_INHERITANCE the
        // entry binds the folder itself; with INHERIT_ONLY it binds only what is made in it later.
        BuildExplicitAccessWithNameW(&everyone, const_cast<LPWSTR>(L"Everyone"), FILE_ADD_FILE | FILE_ADD_SUBDIRECTORY,
                                     GRANT_ACCESS,
                                     made == WindowsFolder::EveryoneWrites
                                         ? NO_INHERITANCE
                                         : SUB_CONTAINERS_AND_OBJECTS_INHERIT | INHERIT_ONLY);
        PACL opened = nullptr;
        // This builds a new list out of the old one and the added entry; the caller has to free it
        // with LocalFree().
        QCOMPARE(SetEntriesInAclW(1, &everyone, current, &opened), DWORD(ERROR_SUCCESS));
        // The result is kept and compared after both buffers are freed, since a failed comparison
        // returns at once.
        const DWORD set = SetNamedSecurityInfoW(const_cast<LPWSTR>(native.c_str()), SE_FILE_OBJECT,
                                                DACL_SECURITY_INFORMATION, nullptr, nullptr, opened, nullptr);
        LocalFree(opened);
        LocalFree(descriptor);
        QCOMPARE(set, DWORD(ERROR_SUCCESS));
        if (made == WindowsFolder::EveryoneWritesWhatIsMade && !holds_inherit_only_entry(native))
            QSKIP("the entry for what is made in the folder was not kept (Wine keeps the access list as a mode)");
    }
    // The folder is to be judged as it was set up above, so this check must not make one.
    const FolderCheck check = check_own_folder(folder, MissingFolder::Leave);
    QVERIFY2(check.verdict == verdict, qPrintable(check.message()));
    // A refusal names the folder that was checked, not its parent, so the message leads the user
    // to the right place.
    if (verdict != FolderCheck::Verdict::Usable)
        QCOMPARE(check.folder, folder);
#endif
}

// No window is needed, so a QCoreApplication is enough and the tests run without a display.
QTEST_GUILESS_MAIN(TestJobLogic)
#include "tst_job_logic.moc"
