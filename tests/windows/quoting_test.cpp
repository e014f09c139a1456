#include <gtest/gtest.h>

#include "plataforma/processos.h"

using vardel::plataforma::citar_argument_windows;

TEST(Citacio, RegladelRuntimeMicrosoft) {
    EXPECT_EQ(citar_argument_windows("simple"), "simple");
    EXPECT_EQ(citar_argument_windows(""), "\"\"");
    EXPECT_EQ(citar_argument_windows("amb blanc"), "\"amb blanc\"");
    EXPECT_EQ(citar_argument_windows("C:\\dir amb\\"), "\"C:\\dir amb\\\\\"");
    EXPECT_EQ(citar_argument_windows("a\"b"), "\"a\\\"b\"");
}
