// SPDX-License-Identifier: GPL-3.0-or-later
// The main of every GoogleTest suite without a window: the tests run in a HOME of their own.
#include "core/secrets/arena.h"
#include "support/isolated_home.h"

#include <gtest/gtest.h>

#include <iostream>

namespace {

// The program goes on when the system refuses to lock the secrets' pages (a low RLIMIT_MEMLOCK)
// and tells the user nothing; a test run says so once, at its end, in its log.
class LockRefusalNote final : public testing::Environment {
public:
    void TearDown() override
    {
        if (qandor::core::secretArena().lockRefused()) {
            std::cout << "note: the system refused to lock some of the secrets' pages "
                         "(RLIMIT_MEMLOCK); they were still guarded, wiped and kept out of core "
                         "dumps\n";
        }
    }
};

} // namespace

int main(int argc, char* argv[])
{
    testing::InitGoogleTest(&argc, argv);
    testing::AddGlobalTestEnvironment(new LockRefusalNote); // gtest owns it
    const qandor::test::IsolatedHome home;
    return RUN_ALL_TESTS();
}
