// SPDX-License-Identifier: GPL-3.0-or-later
#include "job/job_state.h"

#include <array>
#include <utility>

namespace {

// Both conversions read this one table, so they cannot disagree; a new state needs a row here and
// a larger array size.
constexpr std::array<std::pair<JobState, const char16_t*>, 4> state_names{{
    {JobState::Downloading, u"downloading"},
    {JobState::Completed, u"completed"},
    {JobState::Failed, u"failed"},
    {JobState::Canceled, u"canceled"},
}};

} // namespace

QString state_name(JobState state)
{
    for (const auto& [known, name] : state_names) {
        if (known == state)
            return QString::fromUtf16(name);
    }
    return QString();
}

std::optional<JobState> state_from_name(QStringView name)
{
    for (const auto& [state, known] : state_names) {
        // The comparison is exact, case included: "Completed" matches no row and gives nullopt.
        if (name == QStringView(known))
            return state;
    }
    return std::nullopt;
}
