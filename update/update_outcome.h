// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// How an update of a tool ended, as a value: the window alone turns it into
// words. `detail` is raw material for those words (Qt's network reason, an
// HTTP status, the first line a tool printed), never a sentence of its own.

#include <QMetaType>
#include <QString>

struct UpdateOutcome {
    enum class Kind {
        Installed,        // `tag` is now the tool in the tools folder
        AlreadyNewest,    // the tool in use already is release `tag`; nothing fetched
        Unreachable,      // no answer: no network, no name, TLS refused, a stalled transfer
        Refused,          // the server refused to answer (HTTP 403, 429); detail: the status
        UnexpectedAnswer, // an answer that is no release: 404, no redirect to a tag, too large
        NotSigned,        // the checksum list is not signed by the pinned key, or does not list the file
        ChecksumMismatch, // the downloaded file is not the one whose checksum was signed
        DoesNotRun,       // the new file does not run, or does not print `tag`
        CannotWrite,      // the tools folder cannot be made or written
        UnsafeFolder,     // the tools folder is a link, another user's, or open to others; detail: which and why
        OlderRelease,     // the release named as the newest is older than the copy in use, or may be; detail:
                          // that copy's version, empty when it told none
        Busy,             // another copy of the program is updating the same folder
        NoVerifier,       // what checks signatures (gpgv) is missing on this machine
        Unsupported,      // the release has no file for this machine
        Unexpected,       // a step failed in a way none foresaw; detail: what it said
        Canceled,
    };

    Kind kind = Kind::Canceled;
    QString tag; // the newest release, once known
    QString detail;
};
Q_DECLARE_METATYPE(UpdateOutcome)

// "Installed", "Refused", ...: for logs and test messages, not for users.
QString kind_name(UpdateOutcome::Kind kind);

// Ends an update from deep inside a step; the runner turns it into the
// outcome, with the tag it knew by then.
struct UpdateStop {
    UpdateOutcome::Kind kind;
    QString detail;
};
