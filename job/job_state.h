// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringView>

#include <optional>

// Where a job stands. The window names its display states by the texts
// "downloading", "completed", "failed" and "canceled"; inside the program the
// state travels as this enum, converted to and from those texts only here.
enum class JobState { Downloading, Completed, Failed, Canceled };

QString state_name(JobState state);
// None for any text but the four names, which must match exactly.
std::optional<JobState> state_from_name(QStringView name);
