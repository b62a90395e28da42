#include <gtest/gtest.h>

#include "dsp/WavetableBank.h"

TEST (Bank, Smoke)
{
    const auto& bank = wt::Bank::get();
    EXPECT_NEAR (bank.level (0, 0, 0)[512], 0.9f, 1e-3f);
}
