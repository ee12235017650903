// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Macros for tests that drive a real program step by step.

#include <QTest>

// Waits as QTRY_VERIFY does, but fails right at the timeout: on failure QTRY_*
// waits twice as long again to tell how late the condition came true, which
// after a real download's long wait would outlast the test function's limit.
#define WAIT_UNTIL(condition, timeout_ms, failure)                                                \
    QVERIFY2(QTest::qWaitFor([&] { return bool(condition); }, timeout_ms), failure)

// Leaves the test function at once when a step inside a helper failed.
#define STEP(call)                                                                                 \
    do {                                                                                           \
        call;                                                                                      \
        if (QTest::currentTestFailed())                                                            \
            return;                                                                                \
    } while (false)
