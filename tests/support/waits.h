// SPDX-License-Identifier: GPL-3.0-or-later
// How long tests wait for something to happen: generous limits that a factor stretches further.
#pragma once

#include <atomic>
#include <chrono>

namespace qandor::test {

// QANDOR_TEST_WAIT_SCALE, a positive number (1 when unset): every limit below is multiplied by it,
// for machines slower or busier than the limits were set for (the sanitizer preset sets 3).
double waitScale();

// `limit` times waitScale(). Limits only say when to give up on a condition that should come
// true long before; no test waits a fixed time, so a larger factor costs nothing when all is well.
std::chrono::milliseconds scaled(std::chrono::milliseconds limit);

// The default limit for a condition a test waits for (a window, a dialog, a tool's end).
inline constexpr std::chrono::milliseconds kWaitLimit = std::chrono::seconds(60);

// A point where a worker thread is held: once there, it waits until the test opens the gate or the
// work is stopped, or until the wait limit has passed, so that a broken test fails instead of
// hanging.
class Gate {
public:
    Gate() = default;
    Gate(const Gate&) = delete;
    Gate& operator=(const Gate&) = delete;

    // Called by the worker where it is to be held.
    void hold(const std::atomic<bool>& stop);
    void open() { m_open.store(true); }
    bool reached() const { return m_reached.load(); }

private:
    std::atomic<bool> m_open{false};
    std::atomic<bool> m_reached{false};
};

} // namespace qandor::test
