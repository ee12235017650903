#pragma once

// The program's one window. It owns every widget and all state; its buttons
// call the folder and field actions (folder_actions.cpp) and the Download and
// Cancel actions of the download job (job/download_job.cpp). Everything here
// runs on the UI thread; the job's worker reaches the window only through
// queued calls of set_ui_state, update_progress and set_status.

#include "job/download_job.h"

#include <QImage>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <memory>
#include <optional>

class QComboBox;
class QFrame;
class QGridLayout;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QThread;

class QuarnDownloaderApp : public QWidget {
    Q_OBJECT

public:
    explicit QuarnDownloaderApp(QWidget* parent = nullptr);

    void set_ui_state(const QString& state);
    void update_progress(double progress);

    // The texts bound to the URL entry and the quality menu.
    QString url() const;
    void set_url(const QString& text);
    QString selected_quality() const;
    void set_selected_quality(const QString& quality);

    // A null colour keeps the colour last set.
    void set_status(const QString& text, const QString& color = QString());

    // The job's worker, run on its own thread. Static: it reaches the window
    // only through the reporter, so it is safe even once the window is gone.
    static void download_video(const JobInputs& inputs, ProcessSlot& download_process,
                               JobReporter& reporter);

    const QString main_bg_color = QStringLiteral("#333333");
    const QString frame_bg_color = QStringLiteral("#f0f0f0");
    const QString orange_color = QStringLiteral("#EE9022");
    std::optional<QImage> logo_image;
    QPointer<QThread> download_thread;
    std::shared_ptr<ProcessSlot> download_process;
    QString download_path;

    const QStringList quality_options;

signals:
    // Every text the status line shows, in order, the same text twice too.
    void status_changed(const QString& text);

public slots:
    void start_download_thread();
    void cancel_download();
    void browse_file_path();
    void clear_url();
    void open_download_folder();

private:
    void load_icon_and_logo();
    void setup_ui();
    QFrame* setup_header();
    QFrame* setup_input_row();
    QFrame* setup_button_row();
    QFrame* setup_progress_display();
    QPushButton* make_button(const QString& object_name, const QString& text, int point_size,
                             const QString& tooltip);
    void set_download_button_action(bool cancels);
    void show_open_folder_button(bool shown);
    void apply_updates(quint64 job, const std::shared_ptr<UpdateQueue>& updates);
    void schedule_updates(quint64 job, const std::shared_ptr<UpdateQueue>& updates, int delay_ms);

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
    QLabel* status_label = nullptr;
    QPushButton* open_folder_button = nullptr;

    // The job whose reports the window still applies; 0 once it has ended
    // or been cancelled.
    quint64 active_job = 0;
    quint64 last_job = 0;
    bool busy = false;
};
