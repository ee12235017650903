// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The program's one window. It owns every widget and everything the user
// sees. A download is a DownloadJob (job/download_job.h): the window makes
// one per Download and listens to its signals, which arrive on the UI thread
// in the order the job's worker produced them: the tool's lines go to the
// status line (set_status), its percentages to the bar (update_progress),
// and the job's outcome, a value of facts, to show_outcome, which alone
// turns it into words, colours, buttons, an announcement and a desktop
// notification (outcome_view.cpp).
//
// A tool of the program's own (yt-dlp, Deno) is updated by a ToolUpdater
// (update/tool_updater.h) in the same way: its progress goes to the bar, its
// UpdateOutcome to show_view, through outcome_view.cpp.
//
// Two concerns with state of their own are objects the window owns, which
// tell it what happened by a signal:
//   NewerReleaseWatch (newer_release_watch.h)  after a failure, whether a
//       newer yt-dlp is out; the window adds it to the failure on show.
//   SignInOffer (sign_in_offer.h)  the sign-in button and its menu; the
//       window keeps the sign-in chosen and downloads again with it.
//
// The window's own code is in five files: construction, display states and
// progress here; the Download and Cancel actions, a job's end and the
// download again with a sign-in in download_actions.cpp; updating the
// program's own tools, and the newer yt-dlp told on a failure, in
// update_actions.cpp; the folder and field actions in folder_actions.cpp;
// dropping a link on the window in link_drop.cpp.

#include "job/job_outcome.h"
#include "ui/outcome_view.h"
#include "ui/throttled.h"

#include <QHash>
#include <QImage>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <memory>
#include <optional>

class Announcer;
class DesktopNotifier;
class DownloadJob;
class JsRuntimeProbe;
class NewerReleaseWatch;
struct ReleaseSource;
class ToolUpdater;
class ToolVersionProbe;
class QComboBox;
class QFrame;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QProgressBar;
class QAbstractButton;
class QPushButton;
class SignInOffer;
class StatusLine;

class QuarnDownloaderApp : public QWidget {
    Q_OBJECT

public:
    explicit QuarnDownloaderApp(QWidget* parent = nullptr);
    ~QuarnDownloaderApp() override;

    // Takes the display state names "downloading", "completed", "failed"
    // and "canceled"; any other text changes nothing.
    void set_ui_state(const QString& state);
    // Shows a percentage on the bar and the label beside it. A tool prints
    // many a second; the display follows at most ten times a second (a
    // screen reader queues an event for every change), and always ends on
    // the last value given. The tool's lines on the status line likewise.
    void update_progress(double progress);

    // The texts bound to the URL entry and the quality menu.
    QString url() const;
    void set_url(const QString& text);
    QString selected_quality() const;
    void set_selected_quality(const QString& quality);

    QString download_folder() const { return download_path; }
    void set_download_folder(const QString& folder);

    // An invalid colour keeps the colour last set. A text with a colour is an
    // outcome or a failure, and is told to a screen reader too.
    void set_status(const QString& text, const QColor& color = QColor());

    bool has_logo() const { return logo_image.has_value(); }

    // Where Update yt-dlp fetches releases from, and what vouches for them.
    // Until it is set, there is nowhere to update from.
    void set_release_source(const ReleaseSource& source);

signals:
    // Every text the status line shows, in order, the same text twice too.
    void status_changed(const QString& text);

private slots:
    void start_download_thread();
    void cancel_download();
    void cancel_update();
    void cancel_running_work();
    void browse_file_path();
    void clear_url();
    void open_download_folder();
    void download_or_cancel();
    void job_ended(const JobOutcome& outcome);
    void update_ytdlp();
    void get_deno();
    void bring_to_front();

protected:
    // The first show starts the probes a download needs.
    void showEvent(QShowEvent* event) override;
    // Closing the window cancels a running update of a tool, which then
    // cleans up on its own (main() waits for it); a download is left to run,
    // and the desktop tells the user so.
    void closeEvent(QCloseEvent* event) override;
    // A link dropped anywhere on the idle window becomes its URL.
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void download_video();
    void setup_notifier();
    void show_state(JobState state);
    void show_status(const QString& text, const QColor& color, const KeyLines& key_lines = {});
    void apply_state(JobState state);
    void show_outcome(const JobOutcome& outcome);
    void notify_end(const OutcomeView& view);
    bool busy() const { return shown_state == JobState::Downloading; }
    void show_progress(double progress);
    void reset_progress();
    void show_tool_line(const QString& text);
    void load_icon_and_logo();
    void setup_ui();
    void setup_status_line(QFrame* main_frame);
    void setup_keyboard();
    QFrame* setup_header(QFrame* main_frame);
    QFrame* setup_input_row(QFrame* main_frame);
    QFrame* setup_button_row(QFrame* main_frame);
    QFrame* setup_progress_display(QFrame* main_frame);
    void set_download_button_action(bool cancels);
    void setup_offers(QFrame* main_frame);
    void show_offers(const QList<OutcomeOffer>& offers);
    void show_view(const OutcomeView& view);
    void sign_in_with(const SignIn& chosen);
    void newer_ytdlp_known(const QString& tag);
    QString ytdlp_in_use() const;
    // own_tools_folder() when it may be run from (check_own_folder());
    // else empty, with a warning that names it.
    QString usable_tools_folder() const;
    void ask_ytdlp_version();
    void look_for_runtime();
    void start_tool_update(std::unique_ptr<ToolUpdater> update, OwnTool tool, const QString& status);
    void tool_update_ended(const UpdateOutcome& outcome);

    std::optional<QImage> logo_image;
    // The last job started; replacing it leaves its worker to finish alone.
    std::unique_ptr<DownloadJob> download_job;
    // The last update of a tool of the program's own, and which tool.
    std::unique_ptr<ToolUpdater> tool_update;
    OwnTool updated_tool = OwnTool::YtDlp;
    std::unique_ptr<ReleaseSource> release_source;
    // Asked once the window shows, so a download rarely waits for them:
    // yt-dlp's version and the JavaScript runtime for YouTube.
    std::unique_ptr<ToolVersionProbe> version_probe;
    std::unique_ptr<JsRuntimeProbe> runtime_probe;
    QString download_path;
    const QStringList quality_options;

    // The widgets the window changes after it is built; the others are
    // made in setup_ui and found by their object names.
    QGridLayout* main_layout = nullptr;
    QLineEdit* url_entry = nullptr;
    QComboBox* quality_menu = nullptr;
    QPushButton* browse_button = nullptr;
    QPushButton* download_button = nullptr;
    QPushButton* clear_button = nullptr;
    QLabel* progress_percentage = nullptr;
    QProgressBar* progress_bar = nullptr;
    StatusLine* status_label = nullptr;
    Announcer* announcer = nullptr;
    // The buttons below the status line, those an outcome offers side by
    // side in offer_row: Open Folder, Update yt-dlp, Get Deno, the sign-in.
    QHash<OutcomeOffer, QAbstractButton*> offer_buttons;
    QHBoxLayout* offer_row = nullptr;
    // The sign-in button among them, and what it offers.
    std::unique_ptr<SignInOffer> sign_in_offer;

    // The sign-in the user chose after a site asked for one: handed to every
    // download until the window closes or Clear forgets it. Never kept.
    std::optional<SignIn> sign_in;
    // The failure on show, so that what is learned later can be added to it.
    std::optional<JobOutcome> shown_failure;
    // Whether a newer yt-dlp is out, asked after a failure.
    std::unique_ptr<NewerReleaseWatch> newer_watch;

    // The tool's lines and percentages, shown at most ten times a second.
    std::unique_ptr<Throttled<QString>> tool_lines;
    std::unique_ptr<Throttled<double>> percentages;

    DesktopNotifier* notifier = nullptr;
    // What the window shows now; none until the first job.
    std::optional<JobState> shown_state;
};
