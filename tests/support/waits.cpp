// SPDX-License-Identifier: GPL-3.0-or-later
// The wait factor, read once from the environment, and the gate that holds a worker.
#include "support/waits.h"

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <thread>

namespace qandor::test {

double waitScale()
{
    static const double scale = [] {
        const char* text = std::getenv("QANDOR_TEST_WAIT_SCALE");
        if (text == nullptr || *text == '\0') {
            return 1.0;
        }
        std::size_t used = 0;
        double value = 0;
        try {
            value = std::stod(text, &used);
        } catch (const std::exception&) {
            used = 0;
        }
        // A typo must not turn every limit into zero, nor pass unnoticed.
        if (used != std::string(text).size() || !(value > 0)) {
            throw std::invalid_argument("QANDOR_TEST_WAIT_SCALE must be a positive number, not \"" +
                                        std::string(text) + "\"");
        }
        return value;
    }();
    return scale;
}

std::chrono::milliseconds scaled(std::chrono::milliseconds limit)
{
    return std::chrono::milliseconds(static_cast<std::chrono::milliseconds::rep>(
        static_cast<double>(limit.count()) * waitScale()));
}

void Gate::hold(const std::atomic<bool>& stop)
{
    m_reached.store(true);
    const auto deadline = std::chrono::steady_clock::now() + scaled(kWaitLimit);
    while (!m_open.load() && !stop.load() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

} // namespace qandor::test
