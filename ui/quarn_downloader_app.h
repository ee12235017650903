#pragma once

// The program's one window. It owns every widget and everything the user
// sees; its buttons call the folder and field actions (folder_actions.cpp)
// and the Download and Cancel actions (download_actions.cpp). A download is
// a DownloadJob (job/download_job.h): the window makes one per Download,
// listens to its status, progress and state signals, which arrive on the UI
// thread in the order the job's worker produced them, and shows them through
// set_status, update_progress and set_ui_state.

#include "job/job_state.h"

#include <QImage>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <memory>
#include <optional>

class Announcer;
class DesktopNotifier;
class DownloadJob;
class QComboBox;
class QFrame;
class QGridLayout;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class StatusLine;

class QuarnDownloaderApp : public QWidget {
    Q_OBJECT

public:
    explicit QuarnDownloaderApp(QWidget* parent = nullptr);
    ~QuarnDownloaderApp() override;

    // Takes the display state names "downloading", "completed", "failed"
    // and "canceled"; any other text changes nothing.
    void set_ui_state(const QString& state);
    void update_progress(double progress);

    // The texts bound to the URL entry and the quality menu.
    QString url() const;
    void set_url(const QString& text);
    QString selected_quality() const;
    void set_selected_quality(const QString& quality);

    QString download_folder() const { return download_path; }
    void set_download_folder(const QString& folder);

    // A null colour keeps the colour last set.
    void set_status(const QString& text, const QString& color = QString());

    bool has_logo() const { return logo_image.has_value(); }

signals:
    // Every text the status line shows, in order, the same text twice too.
    void status_changed(const QString& text);

private slots:
    void start_download_thread();
    void cancel_download();
    void browse_file_path();
    void clear_url();
    void open_download_folder();
    void download_or_cancel();
    void notify_job_end();
    void bring_to_front();

protected:
    // A link dropped anywhere on the idle window becomes its URL.
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void download_video();
    QString status_text() const;
    void setup_notifier();
    void apply_state(JobState state);
    bool busy() const { return shown_state == JobState::Downloading; }
    void load_icon_and_logo();
    void setup_ui();
    void setup_status_line();
    void setup_keyboard();
    QFrame* setup_header();
    QFrame* setup_input_row();
    QFrame* setup_button_row();
    QFrame* setup_progress_display();
    QPushButton* make_button(const QString& object_name, const QString& text, int point_size,
                             const QString& tooltip);
    void set_download_button_action(bool cancels);
    void show_open_folder_button(bool shown);

    const QString main_bg_color = QStringLiteral("#333333");
    const QString frame_bg_color = QStringLiteral("#f0f0f0");
    const QString orange_color = QStringLiteral("#EE9022");
    std::optional<QImage> logo_image;
    // The last job started; replacing it leaves its worker to finish alone.
    std::unique_ptr<DownloadJob> download_job;
    QString download_path;
    const QStringList quality_options;

    QFrame* main_frame = nullptr;
    QGridLayout* main_layout = nullptr;
    QFrame* header_frame = nullptr;
    QLabel* logo_label = nullptr;
    QLabel* title_label = nullptr;
    QLabel* url_hint_label = nullptr;
    QFrame* input_frame = nullptr;
    QLineEdit* url_entry = nullptr;
    QComboBox* quality_menu = nullptr;
    QFrame* button_frame = nullptr;
    QPushButton* browse_button = nullptr;
    QPushButton* download_button = nullptr;
    QPushButton* clear_button = nullptr;
    QFrame* progress_frame = nullptr;
    QLabel* progress_label = nullptr;
    QLabel* progress_percentage = nullptr;
    QProgressBar* progress_bar = nullptr;
    StatusLine* status_label = nullptr;
    Announcer* announcer = nullptr;
    QPushButton* open_folder_button = nullptr;

    DesktopNotifier* notifier = nullptr;
    // What the window shows now; none until the first job.
    std::optional<JobState> shown_state;
};
