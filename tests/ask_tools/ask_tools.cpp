// SPDX-License-Identifier: GPL-3.0-or-later
// A run of the program as far as its questions to the tools go: asks what
// the window asks when it shows, and prints the answers. Each run is a new
// process, so what it knows from an earlier run it has from the cache file
// alone. HOME, PATH and XDG_CACHE_HOME come from its environment. On
// Windows, where the cache is in the user's local application data, it runs
// in Qt's test mode, as the tests that start it do: the cache is theirs.
//
//   ask_tools version YT_DLP          yt-dlp's version
//   ask_tools afresh YT_DLP           yt-dlp's version, asked whatever is kept
//   ask_tools runtime TOOLS_DIR       the JavaScript runtime: "NAME VERSION PATH", or "none"
//   ask_tools both YT_DLP TOOLS_DIR   both at once, each on a thread of its own, as the window asks
//                                     them; the version on the first line

#include "job/js_runtime.h"
#include "job/tool_process.h"
#include "job/tool_version.h"

#include <QCoreApplication>
#include <QStandardPaths>

#include <iostream>

namespace {

std::string runtime_line(const std::optional<JsRuntime>& runtime)
{
    if (!runtime)
        return "none";
    return (runtime->name + u' ' + runtime->version + u' ' + runtime->path).toStdString();
}

} // namespace

namespace {

int ask(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
#if defined(Q_OS_WIN)
    QStandardPaths::setTestModeEnabled(true);
#endif
    const QStringList arguments = QCoreApplication::arguments();
    const QString mode = arguments.value(1);
    if (mode == QStringLiteral("version") && arguments.size() == 3) {
        std::cout << tool_version_for(arguments.at(2)).toStdString() << std::endl;
    } else if (mode == QStringLiteral("afresh") && arguments.size() == 3) {
        std::cout << tool_version_afresh(arguments.at(2)).toStdString() << std::endl;
    } else if (mode == QStringLiteral("runtime") && arguments.size() == 3) {
        std::cout << runtime_line(find_js_runtime(runtime_search_for_user(arguments.at(2)))) << std::endl;
    } else if (mode == QStringLiteral("both") && arguments.size() == 4) {
        const ToolVersionProbe version(arguments.at(2));
        const JsRuntimeProbe runtime(runtime_search_for_user(arguments.at(3)));
        std::cout << version.get().toStdString() << '\n' << runtime_line(runtime.get()) << std::endl;
    } else {
        std::cerr << "usage: ask_tools version YT_DLP | afresh YT_DLP | runtime TOOLS_DIR | both YT_DLP TOOLS_DIR\n";
        return 2;
    }
    return 0;
}

} // namespace

// As the program ends.
int main(int argc, char* argv[])
{
    const int status = ask(argc, argv);
    end_process_after_cleanup(status);
    return status;
}
