// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/quarn_downloader_app.h"

#include "job/resource_path.h"
#include "job/command_lines.h"
#include "job/download_job.h"
#include "job/js_runtime.h"
#include "job/tool_version.h"
#include "ui/announcer.h"
#include "ui/desktop_notifier.h"
#include "ui/newer_release_watch.h"
#include "ui/outcome_view.h"
#include "ui/quality_menu.h"
#include "ui/sign_in_offer.h"
#include "ui/status_line.h"
#include "ui/window_style.h"
#include "update/release_source.h"
#include "update/tool_updater.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QToolButton>
#include <QTextStream>
#include <QtMath>

#include <algorithm>
#include <cmath>

namespace {

constexpr int progress_steps = 10000; // the bar counts hundredths of a percent
constexpr std::chrono::milliseconds tool_update_interval{100};

void write_line(const QString& line)
{
    QTextStream(stdout) << line << Qt::endl;
}

// A rounded button of the window's row size, named for tests and for a
// screen reader by the text it shows.
QPushButton* make_button(QWidget* parent, const QString& object_name, const QString& text, int pixel_size,
                         const QString& tooltip)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(object_name);
    button->setFont(arial(pixel_size, true));
    button->setFixedSize(button_width, button_height);
    button->setCursor(Qt::PointingHandCursor);
    button->setAccessibleName(text);
    button->setToolTip(tooltip);
    return button;
}

// The window icon from the icon file's pictures of at most `largest` pixels,
// the sizes title bars, task bars and switchers draw a window's own icon at;
// the smallest picture when all are larger. Only those are decoded: an
// icon file's 256-pixel picture would cost a start more, to decode and to
// hand to the window system, than the rest of the icon together.
QIcon window_icon(const QString& path, int largest)
{
    QImageReader reader(path);
    const int count = std::max(reader.imageCount(), 1);
    QIcon icon;
    int smallest_skipped = -1;
    int smallest_skipped_side = 0;
    for (int index = 0; index < count; ++index) {
        if (index > 0 && !reader.jumpToImage(index))
            break;
        const QSize size = reader.size();
        const int side = std::max(size.width(), size.height());
        if (size.isValid() && side > largest) {
            if (smallest_skipped < 0 || side < smallest_skipped_side) {
                smallest_skipped = index;
                smallest_skipped_side = side;
            }
            continue;
        }
        const QImage picture = reader.read();
        if (!picture.isNull())
            icon.addPixmap(QPixmap::fromImage(picture));
    }
    if (icon.isNull() && smallest_skipped >= 0) {
        QImageReader again(path);
        if (smallest_skipped == 0 || again.jumpToImage(smallest_skipped)) {
            const QImage picture = again.read();
            if (!picture.isNull())
                icon.addPixmap(QPixmap::fromImage(picture));
        }
    }
    return icon;
}

QLabel* make_label(QWidget* parent, const QString& object_name, const QString& text, const QFont& font,
                   QLatin1String color)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(object_name);
    label->setFont(font);
    set_text_color(label, QColor(color));
    return label;
}

} // namespace

QuarnDownloaderApp::QuarnDownloaderApp(QWidget* parent)
    : QWidget(parent)
    , quality_options(::quality_options())
{
    setWindowTitle(QStringLiteral("Quarn Downloader"));
    setFixedSize(800, 460);
    QPalette window_palette = palette();
    window_palette.setColor(QPalette::Window, QColor(main_bg_color));
    setPalette(window_palette);
    setAutoFillBackground(true);

    load_icon_and_logo();
    tool_lines = std::make_unique<Throttled<QString>>(this, tool_update_interval,
                                                       [this](const QString& line) { set_status(line); });
    percentages = std::make_unique<Throttled<double>>(this, tool_update_interval,
                                                       [this](double progress) { show_progress(progress); });

    download_path = QDir::toNativeSeparators(QDir(QDir::homePath()).filePath(QStringLiteral("Videos")));
    setup_ui();
    setup_notifier();
    setAcceptDrops(true);

    newer_watch = std::make_unique<NewerReleaseWatch>();
    connect(newer_watch.get(), &NewerReleaseWatch::newest_release, this, &QuarnDownloaderApp::newer_ytdlp_known);
}

// A running job is left to finish on its own; it has nobody to report to.
QuarnDownloaderApp::~QuarnDownloaderApp() = default;

void QuarnDownloaderApp::load_icon_and_logo()
{
    const QString icon_path = resource_path(QStringLiteral("quarn.ico"));
    if (QFileInfo::exists(icon_path)) {
        constexpr int largest_icon = 64;
        const QIcon icon = window_icon(icon_path, qCeil(largest_icon * devicePixelRatioF()));
        if (icon.isNull())
            write_line(QStringLiteral("Warning: Could not load quarn.ico as iconbitmap"));
        else
            setWindowIcon(icon);
    }

    const QString logo_path = resource_path(QStringLiteral("logo.png"));
    if (QFileInfo::exists(logo_path)) {
        QImageReader reader(logo_path);
        const QImage logo = reader.read();
        if (logo.isNull()) {
            write_line(QStringLiteral("Logo load error: ") + reader.errorString());
            return;
        }
        logo_image = logo.scaled(40, 40, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
}

void QuarnDownloaderApp::setup_ui()
{
    auto* window_layout = new QGridLayout(this);
    window_layout->setContentsMargins(20, 20, 20, 20);

    auto* main_frame = new QFrame(this);
    main_frame->setObjectName(QStringLiteral("main_frame"));
    main_frame->setStyleSheet(QStringLiteral("QFrame#main_frame { background-color: %1; border-radius: 25px; }")
                                  .arg(frame_bg_color));
    window_layout->addWidget(main_frame, 0, 0);

    main_layout = new QGridLayout(main_frame);
    main_layout->setContentsMargins(0, 0, 0, 0);
    main_layout->setSpacing(0);
    main_layout->setColumnStretch(0, 1);

    main_layout->addWidget(setup_header(main_frame), 0, 0, Qt::AlignHCenter);

    QLabel* url_hint_label = make_label(main_frame, QStringLiteral("url_hint_label"),
                                        QStringLiteral("Paste your URL below:"), arial(18, false, true),
                                        hint_text_color);
    url_hint_label->setContentsMargins(0, 0, 0, 10);
    main_layout->addWidget(url_hint_label, 1, 0, Qt::AlignHCenter);

    main_layout->addWidget(setup_input_row(main_frame), 2, 0);
    main_layout->addWidget(setup_button_row(main_frame), 3, 0, Qt::AlignHCenter);
    main_layout->addWidget(setup_progress_display(main_frame), 4, 0);

    setup_status_line(main_frame);

    setup_offers(main_frame);
    main_layout->setRowStretch(7, 1);

    setup_keyboard();
}

void QuarnDownloaderApp::setup_status_line(QFrame* main_frame)
{
    // Shows text from outside (titles, addresses, the tool's errors) as plain
    // text, and fits a long one into the room below the progress display.
    status_label = new StatusLine(main_frame);
    status_label->setObjectName(QStringLiteral("status_label"));
    status_label->setFont(arial(16, true));
    status_label->setContentsMargins(0, 10, 0, 0);
    set_text_color(status_label, QColor(text_color));
    main_layout->addWidget(status_label, 5, 0);
    announcer = new Announcer(status_label, this);
}

void QuarnDownloaderApp::setup_keyboard()
{
    // Tab walks the controls as the eye reads them.
    setTabOrder(url_entry, quality_menu);
    setTabOrder(quality_menu, browse_button);
    setTabOrder(browse_button, download_button);
    setTabOrder(download_button, clear_button);
    QWidget* previous = clear_button;
    for (QAbstractButton* offer : std::as_const(offer_buttons)) {
        setTabOrder(previous, offer);
        previous = offer;
    }

    auto* cancel_shortcut = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(cancel_shortcut, &QShortcut::activated, this, [this] {
        if (busy())
            cancel_running_work();
    });
}

QFrame* QuarnDownloaderApp::setup_header(QFrame* main_frame)
{
    auto* header_frame = new QFrame(main_frame);
    header_frame->setObjectName(QStringLiteral("header_frame"));
    auto* layout = new QHBoxLayout(header_frame);
    layout->setContentsMargins(0, 10, 0, 5);
    layout->setSpacing(10);

    if (logo_image) {
        auto* logo_label = new QLabel(header_frame);
        logo_label->setObjectName(QStringLiteral("logo_label"));
        logo_label->setPixmap(QPixmap::fromImage(*logo_image));
        logo_label->setFixedSize(40, 40);
        // An image shows no text a screen reader could read out.
        logo_label->setAccessibleName(QStringLiteral("Quarn Downloader logo"));
        layout->addWidget(logo_label);
    }

    layout->addWidget(make_label(header_frame, QStringLiteral("title_label"), QStringLiteral("Quarn Downloader"),
                                 arial(28, true), text_color));
    return header_frame;
}

QFrame* QuarnDownloaderApp::setup_input_row(QFrame* main_frame)
{
    auto* input_frame = new QFrame(main_frame);
    input_frame->setObjectName(QStringLiteral("input_frame"));
    auto* layout = new QHBoxLayout(input_frame);
    layout->setContentsMargins(25, 0, 25, 0);
    layout->setSpacing(10);

    url_entry = new QLineEdit(input_frame);
    url_entry->setObjectName(QStringLiteral("url_entry"));
    url_entry->setPlaceholderText(QStringLiteral("https://www.youtube.com/watch?v=..."));
    url_entry->setFont(arial(16));
    url_entry->setMinimumWidth(500);
    url_entry->setFixedHeight(40);
    url_entry->setStyleSheet(url_field_style());
    url_entry->setAccessibleName(QStringLiteral("Video URL"));
    url_entry->setToolTip(QStringLiteral("Paste the address of the video to download"));
    // A link dropped on the field goes where one dropped anywhere else on
    // the window goes: in place of the whole text.
    url_entry->setAcceptDrops(false);
    connect(url_entry, &QLineEdit::returnPressed, this, &QuarnDownloaderApp::start_download_thread);
    layout->addWidget(url_entry, 1);

    quality_menu = new QualityMenu(input_frame);
    quality_menu->setObjectName(QStringLiteral("quality_menu"));
    quality_menu->addItems(quality_options);
    quality_menu->setCurrentText(QStringLiteral("1080p"));
    quality_menu->setFont(arial(16, true));
    quality_menu->setFixedSize(150, 40);
    // A plain list view lets the style sheet colour the drop-down entries.
    quality_menu->setView(new QListView(quality_menu));
    quality_menu->setStyleSheet(quality_menu_style());
    quality_menu->setAccessibleName(QStringLiteral("Quality"));
    quality_menu->setToolTip(QStringLiteral("Choose the video quality, or mp3 for the audio only"));
    layout->addWidget(quality_menu);
    return input_frame;
}

QFrame* QuarnDownloaderApp::setup_button_row(QFrame* main_frame)
{
    auto* button_frame = new QFrame(main_frame);
    button_frame->setObjectName(QStringLiteral("button_frame"));
    auto* layout = new QHBoxLayout(button_frame);
    layout->setContentsMargins(10, 20, 10, 20);
    layout->setSpacing(20);

    browse_button = make_button(main_frame, QStringLiteral("browse_button"), QStringLiteral("Browse File Location"),
                                16, QStringLiteral("Choose the folder to download into"));
    browse_button->setStyleSheet(button_style(quiet_hover_color));
    connect(browse_button, &QPushButton::clicked, this, &QuarnDownloaderApp::browse_file_path);

    download_button = make_button(main_frame, QStringLiteral("download_button"), QStringLiteral("Download"), 22,
                                  QString());
    connect(download_button, &QPushButton::clicked, this, &QuarnDownloaderApp::download_or_cancel);
    set_download_button_action(false);

    clear_button = make_button(main_frame, QStringLiteral("clear_button"), QStringLiteral("Clear"), 16,
                               QStringLiteral("Empty the URL field"));
    clear_button->setStyleSheet(button_style(quiet_hover_color));
    connect(clear_button, &QPushButton::clicked, this, &QuarnDownloaderApp::clear_url);

    for (QPushButton* button : {browse_button, download_button, clear_button})
        layout->addWidget(button);
    return button_frame;
}

QFrame* QuarnDownloaderApp::setup_progress_display(QFrame* main_frame)
{
    auto* progress_frame = new QFrame(main_frame);
    progress_frame->setObjectName(QStringLiteral("progress_frame"));
    auto* layout = new QGridLayout(progress_frame);
    layout->setContentsMargins(50, 20, 50, 0);
    layout->setHorizontalSpacing(0);
    layout->setVerticalSpacing(5);
    layout->setColumnStretch(0, 1);
    layout->setColumnStretch(1, 0);

    layout->addWidget(make_label(progress_frame, QStringLiteral("progress_label"), QStringLiteral("Progress"),
                                 arial(16, true), text_color),
                      0, 0, Qt::AlignLeft);
    progress_percentage = make_label(progress_frame, QStringLiteral("progress_percentage"), QStringLiteral("0%"),
                                     arial(16, true), text_color);
    layout->addWidget(progress_percentage, 0, 1, Qt::AlignRight);

    progress_bar = new QProgressBar(progress_frame);
    progress_bar->setObjectName(QStringLiteral("progress_bar"));
    progress_bar->setRange(0, progress_steps);
    progress_bar->setValue(0);
    progress_bar->setTextVisible(false);
    progress_bar->setFixedHeight(15);
    progress_bar->setAccessibleName(QStringLiteral("Download progress"));
    progress_bar->setAccessibleDescription(QStringLiteral("How much of the file has been downloaded"));
    progress_bar->setStyleSheet(progress_bar_style());

    layout->addWidget(progress_bar, 1, 0, 1, 2);
    return progress_frame;
}

QString QuarnDownloaderApp::url() const
{
    return url_entry->text();
}

void QuarnDownloaderApp::set_url(const QString& text)
{
    url_entry->setText(text);
}

QString QuarnDownloaderApp::selected_quality() const
{
    return quality_menu->currentText();
}

void QuarnDownloaderApp::set_selected_quality(const QString& quality)
{
    quality_menu->setCurrentText(quality);
}

void QuarnDownloaderApp::setup_notifier()
{
    const QString logo = resource_path(QStringLiteral("logo.png"));
    notifier = new DesktopNotifier(QFileInfo::exists(logo) ? logo : QStringLiteral("quarn-downloader"), this);
    connect(notifier, &DesktopNotifier::activated, this, &QuarnDownloaderApp::bring_to_front);
}

void QuarnDownloaderApp::set_download_folder(const QString& folder)
{
    download_path = QDir::toNativeSeparators(folder);
}

void QuarnDownloaderApp::set_status(const QString& text, const QColor& color)
{
    show_status(text, color);
    // Outcomes and failures come with a colour, the tool's progress lines
    // without: only the former are told to a screen reader.
    if (color.isValid())
        announcer->announce(text);
}

void QuarnDownloaderApp::show_status(const QString& text, const QColor& color, const KeyLines& key_lines)
{
    // Whatever the window says now comes after the tool's lines so far.
    tool_lines->drop();
    status_label->set_full_text(text, key_lines);
    if (color.isValid())
        set_text_color(status_label, color);
    emit status_changed(text);
}

void QuarnDownloaderApp::set_download_button_action(bool cancels)
{
    if (cancels) {
        download_button->setText(QStringLiteral("Cancel"));
        download_button->setToolTip(QStringLiteral("Stop the running download"));
        download_button->setStyleSheet(button_style(cancel_hover_color));
    } else {
        download_button->setText(QStringLiteral("Download"));
        download_button->setToolTip(QStringLiteral("Download the video at the chosen quality"));
        download_button->setStyleSheet(button_style(orange_color));
    }
    download_button->setAccessibleName(download_button->text());
}

void QuarnDownloaderApp::setup_offers(QFrame* main_frame)
{
    struct Offer {
        OutcomeOffer offer;
        const char* object_name;
        QString text;
        QString tooltip;
        void (QuarnDownloaderApp::*action)();
    };
    const Offer offers[] = {
        {OutcomeOffer::OpenFolder, "open_folder_button", QStringLiteral("Open Folder"),
         QStringLiteral("Open the download folder in the file manager"), &QuarnDownloaderApp::open_download_folder},
#if defined(QUARN_YTDLP_UPDATES)
        {OutcomeOffer::UpdateYtDlp, "update_ytdlp_button", QStringLiteral("Update yt-dlp"),
         QStringLiteral("Fetch the newest yt-dlp, checked against its release signature"),
         &QuarnDownloaderApp::update_ytdlp},
#endif
#if defined(QUARN_DENO_UPDATES)
        {OutcomeOffer::GetDeno, "get_deno_button", QStringLiteral("Get Deno"),
         QStringLiteral("Fetch Deno, the JavaScript runtime YouTube needs, checked against its published checksum"),
         &QuarnDownloaderApp::get_deno},
#endif
    };
    for (const Offer& offer : offers) {
        QPushButton* button = make_button(main_frame, QString::fromLatin1(offer.object_name), offer.text, 16,
                                          offer.tooltip);
        button->setStyleSheet(button_style(quiet_hover_color));
        connect(button, &QPushButton::clicked, this, offer.action);
        offer_buttons.insert(offer.offer, button);
    }

    // The sign-in: set up for the browsers found each time it is offered.
    sign_in_offer = std::make_unique<SignInOffer>(main_frame);
    connect(sign_in_offer.get(), &SignInOffer::chosen, this, &QuarnDownloaderApp::sign_in_with);
    offer_buttons.insert(OutcomeOffer::SignIn, sign_in_offer->button());

    // Centred as a row, spaced as the row of Download and its neighbours.
    offer_row = new QHBoxLayout;
    offer_row->setObjectName(QStringLiteral("offer_row"));
    offer_row->setContentsMargins(0, 0, 0, 0);
    offer_row->setSpacing(20);
    main_layout->addLayout(offer_row, 6, 0, Qt::AlignHCenter | Qt::AlignBottom);
    show_offers({});
}

// The buttons below the status line that help after an outcome, side by
// side in the place the panel keeps for them, in the order given; every
// other one is out of the row and hidden. Tab reaches them in that order.
void QuarnDownloaderApp::show_offers(const QList<OutcomeOffer>& offers)
{
    QList<QAbstractButton*> shown;
    for (const OutcomeOffer offer : offers) {
        if (QAbstractButton* button = offer_buttons.value(offer))
            shown.append(button);
    }
    for (QAbstractButton* button : std::as_const(offer_buttons)) {
        offer_row->removeWidget(button);
        if (!shown.contains(button))
            button->hide();
    }
    QWidget* previous = clear_button;
    for (QAbstractButton* button : std::as_const(shown)) {
        offer_row->addWidget(button);
        setTabOrder(previous, button);
        previous = button;
    }
    // The row stands 20 below the status line. The 20 below it is the
    // panel's free space under the row, which a status line of three lines
    // narrows by a pixel or two: a failure needs three lines (that it
    // failed, why, what to do), and the window's size is fixed.
    main_layout->setRowMinimumHeight(6, shown.isEmpty() ? 0 : 20 + button_height);
    // The status line keeps to the room the panel has left: three lines
    // above the buttons, six without them.
    status_label->set_height_limit(shown.isEmpty() ? 136 : 66);
    for (QAbstractButton* button : std::as_const(shown))
        button->show();
}

void QuarnDownloaderApp::set_ui_state(const QString& state)
{
    if (const std::optional<JobState> known = state_from_name(state))
        show_state(*known);
}

void QuarnDownloaderApp::show_state(JobState state)
{
    if (state == JobState::Downloading) {
        apply_state(state);
        shown_failure.reset();
        // Which sign-in the download goes with, and the way back to none.
        set_status(QStringLiteral("Fetching video information...")
                   + (sign_in ? QStringLiteral("\nUsing %1; Clear stops using it.").arg(sign_in->description())
                              : QString()));
    } else {
        show_outcome({.state = state, .failure = state == JobState::Failed ? FailureKind::DownloadFailed
                                                                           : FailureKind::None});
    }
}

// The controls of a state; what the status line says is the caller's.
void QuarnDownloaderApp::apply_state(JobState state)
{
    shown_failure.reset();
    const bool is_busy = state == JobState::Downloading;
    shown_state = state;
    set_download_button_action(is_busy);
    for (QWidget* input : std::initializer_list<QWidget*>{url_entry, quality_menu, browse_button, clear_button})
        input->setEnabled(!is_busy);
    show_offers({});
    if (is_busy)
        reset_progress();
}

void QuarnDownloaderApp::show_outcome(const JobOutcome& outcome)
{
    show_view(outcome_view(outcome));
    // A failure stays on show, to be added to, until anything else is shown.
    if (outcome.state == JobState::Failed)
        shown_failure = outcome;
}

void QuarnDownloaderApp::show_view(const OutcomeView& view)
{
    apply_state(view.state);
    if (view.offers.contains(OutcomeOffer::SignIn))
        sign_in_offer->offer(view.sign_in_choices);
    show_offers(view.offers);
    show_status(view.status, view.color, view.key_lines);
    announcer->announce(view.announcement);
}

void QuarnDownloaderApp::update_progress(double progress)
{
    percentages->give(progress);
}

// Back to 0 at once, with nothing of the last job left to come.
void QuarnDownloaderApp::reset_progress()
{
    percentages->pass_now(0.0);
}

// A line of the running tool (or a step of the job): shown as the tool's
// percentages are, at most ten times a second.
void QuarnDownloaderApp::show_tool_line(const QString& text)
{
    tool_lines->give(text);
}

void QuarnDownloaderApp::show_progress(double progress)
{
    const int steps = static_cast<int>(std::lround(progress * progress_steps / 100.0));
    // QProgressBar repaints at once whenever its fill moves a pixel; with
    // updates off for the change it schedules one repaint like any widget,
    // so a burst of progress lines costs one paint, not hundreds.
    progress_bar->setUpdatesEnabled(false);
    progress_bar->setValue(std::clamp(steps, 0, progress_steps));
    progress_bar->setUpdatesEnabled(true);
    progress_percentage->setText(QString::number(std::trunc(progress), 'f', 0) + u'%');
}
