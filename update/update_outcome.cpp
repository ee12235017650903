// SPDX-License-Identifier: GPL-3.0-or-later
#include "update/update_outcome.h"

QString kind_name(UpdateOutcome::Kind kind)
{
    using Kind = UpdateOutcome::Kind;
    switch (kind) {
    case Kind::Installed: return QStringLiteral("Installed");
    case Kind::AlreadyNewest: return QStringLiteral("AlreadyNewest");
    case Kind::Unreachable: return QStringLiteral("Unreachable");
    case Kind::Refused: return QStringLiteral("Refused");
    case Kind::UnexpectedAnswer: return QStringLiteral("UnexpectedAnswer");
    case Kind::NotSigned: return QStringLiteral("NotSigned");
    case Kind::ChecksumMismatch: return QStringLiteral("ChecksumMismatch");
    case Kind::DoesNotRun: return QStringLiteral("DoesNotRun");
    case Kind::CannotWrite: return QStringLiteral("CannotWrite");
    case Kind::UnsafeFolder: return QStringLiteral("UnsafeFolder");
    case Kind::OlderRelease: return QStringLiteral("OlderRelease");
    case Kind::Busy: return QStringLiteral("Busy");
    case Kind::NoVerifier: return QStringLiteral("NoVerifier");
    case Kind::Unsupported: return QStringLiteral("Unsupported");
    case Kind::Unexpected: return QStringLiteral("Unexpected");
    case Kind::Canceled: return QStringLiteral("Canceled");
    }
    return QStringLiteral("Unknown");
}
