// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// An environment variable set or unset for one scope and put back as it was
// when the scope ends: a variable that was unset is unset again, not left
// empty, since the program tells the two apart (an empty XDG_CACHE_HOME is not
// a missing one).

#include <QByteArray>
#include <QtGlobal>

#include <optional>

class ScopedEnvironment {
public:
    // Leaves `name` as it is for now, to be changed with set().
    explicit ScopedEnvironment(const char* name)
        : name(name)
        , previous(qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt)
    {
    }
    // Sets `name` to `value`; with std::nullopt, unsets it.
    ScopedEnvironment(const char* name, const std::optional<QByteArray>& value)
        : ScopedEnvironment(name)
    {
        put(value);
    }
    ~ScopedEnvironment() { put(previous); }

    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

    // What the variable held before this scope: std::nullopt when unset.
    const std::optional<QByteArray>& before() const { return previous; }

    // Changes the variable again within the scope; the end still restores the
    // value from before the scope.
    void set(const std::optional<QByteArray>& value) const { put(value); }

private:
    void put(const std::optional<QByteArray>& value) const
    {
        if (value)
            qputenv(name, *value);
        else
            qunsetenv(name);
    }

    const char* name;
    std::optional<QByteArray> previous;
};
