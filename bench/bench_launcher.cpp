// SPDX-License-Identifier: GPL-3.0-or-later
// Prints what the installed launcher adds to a start, in a tree laid out like
// the installed one whose program ends at once:
//
//   before   the launcher as it was (cd to the program's folder, exec it)
//   fresh    the launcher with an empty cache: it makes the user's resource
//            directory and every link
//   current  the launcher with the links already right (every start but the
//            first)
//
// Each figure is the median of 200 starts in milliseconds; the goal is that
// "current" stays within about a millisecond of "before".
//
// Run from the build directory: bench/bench_launcher

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int starts = 200;

const char* const previous_launcher = R"sh(#!/bin/sh
set -e
here=$(dirname "$(readlink -f "$0")")
cd "$here/../lib/quarn-downloader"
exec ./quarn-downloader "$@"
)sh";

bool write_program(const QString& path, const QByteArray& text)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
        return false;
    file.close();
    return file.setPermissions(file.permissions() | QFile::ExeOwner | QFile::ExeUser);
}

bool make_tree(const QString& root)
{
    QDir dir(root);
    if (!dir.mkpath("bin") || !dir.mkpath("lib/quarn-downloader") || !dir.mkpath("home"))
        return false;
    QFile launcher(QUARN_LAUNCHER_PATH);
    if (!launcher.open(QIODevice::ReadOnly) || !write_program(dir.filePath("bin/quarn-downloader"), launcher.readAll()))
        return false;
    for (const char* file : {"quarn.ico", "logo.png"}) {
        if (!write_program(dir.filePath(QString("lib/quarn-downloader/") + file), "not a program"))
            return false;
    }
    return write_program(dir.filePath("bin/before"), previous_launcher)
           && write_program(dir.filePath("lib/quarn-downloader/quarn-downloader"), "#!/bin/sh\nexit 0\n");
}

// One start of PROGRAM in milliseconds; negative if it failed.
double time_start(const QString& program, const QProcessEnvironment& env)
{
    QProcess process;
    process.setProgram(program);
    process.setProcessEnvironment(env);
    QElapsedTimer timer;
    timer.start();
    process.start();
    if (!process.waitForFinished(10000) || process.exitCode() != 0)
        return -1;
    return timer.nsecsElapsed() / 1e6;
}

double median(std::vector<double> times)
{
    std::nth_element(times.begin(), times.begin() + times.size() / 2, times.end());
    return times[times.size() / 2];
}

// Median start times of each program, taken in turns so that a change in the
// machine's load weighs on all alike. BEFORE_EACH runs untimed before every
// start; a program that fails gives -1.
template <typename Prepare>
std::vector<double> median_starts(const QStringList& programs, const QProcessEnvironment& env, Prepare before_each)
{
    std::vector<std::vector<double>> times(programs.size());
    for (int i = 0; i < starts; ++i) {
        for (qsizetype p = 0; p < programs.size(); ++p) {
            before_each(p);
            const double ms = time_start(programs[p], env);
            if (ms < 0)
                return std::vector<double>(programs.size(), -1);
            times[p].push_back(ms);
        }
    }
    std::vector<double> medians;
    for (const auto& program_times : times)
        medians.push_back(median(program_times));
    return medians;
}

} // namespace

int main()
{
    QTemporaryDir root;
    if (!root.isValid() || !make_tree(root.path())) {
        std::fprintf(stderr, "cannot lay out the tree in a temporary directory\n");
        return 1;
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", root.filePath("home"));
    env.remove("XDG_CACHE_HOME");
    const QString cache = root.filePath("home/.cache");
    const QString launcher = root.filePath("bin/quarn-downloader");

    // The same launcher twice: once after the cache was emptied, once with
    // the links it made on its previous start.
    const std::vector<double> medians = median_starts({root.filePath("bin/before"), launcher, launcher}, env,
                                                      [&](qsizetype p) {
                                                          if (p == 1)
                                                              QDir(cache).removeRecursively();
                                                      });
    const double before = medians[0], fresh = medians[1], current = medians[2];
    if (before < 0 || fresh < 0 || current < 0) {
        std::fprintf(stderr, "a start failed\n");
        return 1;
    }
    std::printf("median of %d starts (ms): before %.2f  fresh %.2f  current %.2f  (current - before: %+.2f)\n",
                starts, before, fresh, current, current - before);
    return 0;
}
