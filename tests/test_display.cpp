#include <gtest/gtest.h>

#include "display/mode.h"
#include "platform/native/adapter.h"

int octaMain();

TEST(Smoke, RunsOnePass) {
    vga::reset();
    vga::adapter.keyboard.pending = true;
    EXPECT_EQ(octaMain(), 35);
    EXPECT_EQ(vga::textScreenLines(), "3D transformations - by Vortelbrin\n");
}
