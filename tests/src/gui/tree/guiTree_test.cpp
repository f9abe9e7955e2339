#include <gtest/gtest.h>
TEST(GuiTree, Placeholder) {}
