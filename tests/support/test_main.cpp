// SPDX-License-Identifier: GPL-3.0-or-later
// The main of every GoogleTest suite without a window: the tests run in a HOME of their own.
#include "support/isolated_home.h"

#include <gtest/gtest.h>

int main(int argc, char* argv[])
{
    testing::InitGoogleTest(&argc, argv);
    const qandor::test::IsolatedHome home;
    return RUN_ALL_TESTS();
}
