# The one settings target of every build (the program, its tests and benches, and the
# Windows layer's MinGW build in tests/windows): the C++ standard, the warnings, Qt's
# strictness macros and the Windows macros.
if(TARGET vardel_opcions)
    return()
endif()

option(VARDEL_WERROR "Treat warnings as errors" OFF)

add_library(vardel_opcions INTERFACE)
target_compile_features(vardel_opcions INTERFACE cxx_std_20)
target_compile_options(vardel_opcions INTERFACE -Wall -Wextra $<$<BOOL:${VARDEL_WERROR}>:-Werror>)
target_compile_definitions(vardel_opcions INTERFACE
    QT_NO_CAST_FROM_ASCII QT_NO_CAST_TO_ASCII QT_NO_CAST_FROM_BYTEARRAY
    QT_NO_URL_CAST_FROM_STRING QT_NO_CONTEXTLESS_CONNECT QT_NO_KEYWORDS
    UNICODE _UNICODE NOMINMAX WIN32_LEAN_AND_MEAN _WIN32_WINNT=0x0A00)
