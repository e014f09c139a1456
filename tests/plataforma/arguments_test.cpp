#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "plataforma/entorn.h"
#include "plataforma/processos.h"

using namespace vardel::plataforma;

// How each argument reaches the elevated copy's command line: the rules CommandLineToArgvW
// and the Microsoft C runtime split it by (backslashes are plain except before a quote,
// where they are doubled and the quote escaped).
TEST(Citacio, TaulaDeLaLiniaDOrdresDeWindows) {
    const struct {
        std::string argument;
        std::string citat;
    } casos[] = {
        {"simple", "simple"},
        {"-platform", "-platform"},
        {"", "\"\""},
        {"amb blanc", "\"amb blanc\""},
        {"tab\tulador", "\"tab\tulador\""},
        {"a\"b", "\"a\\\"b\""},
        {"a\\\"b", "\"a\\\\\\\"b\""},
        {"a\\\\\"b", "\"a\\\\\\\\\\\"b\""},
        {"C:\\dir amb\\", "\"C:\\dir amb\\\\\""},
        {"C:\\dir\\", "C:\\dir\\"},
        {"\\\\srv\\x", "\\\\srv\\x"},
        {"\"entre cometes\"", "\"\\\"entre cometes\\\"\""},
        {"àèò", "àèò"},
    };
    std::vector<std::string> arguments;
    std::string linia;
    for (const auto& c : casos) {
        EXPECT_EQ(citar_argument_windows(c.argument), c.citat) << c.argument;
        arguments.push_back(c.argument);
        linia += (linia.empty() ? "" : " ") + c.citat;
    }
    EXPECT_EQ(linia_ordres_windows(arguments), linia);
}

TEST(Entorn, ElsArgumentsPropisSonElsDesatsAbansDeLaBiblioteca) {
    // What main received, before the toolkit took "-platform offscreen" out of argv.
    const char* argv[] = {"/opt/lurvia/lurvia_vardel", "-platform", "offscreen", "amb blanc", "", "a\"b"};
    desar_arguments_originals(6, argv);
    EXPECT_EQ(Entorn::actual().arguments_propis(),
              (std::vector<std::string>{"-platform", "offscreen", "amb blanc", "", "a\"b"}));
    desar_arguments_originals(1, argv);
    EXPECT_TRUE(Entorn::actual().arguments_propis().empty());
}
