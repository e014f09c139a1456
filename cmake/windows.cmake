# The whole program built for Windows with MinGW-w64, configured through the
# qt.toolchain.cmake of the Qt that scripts/windows-libs builds (tests/windows/programa
# does it). That folder also holds libcrypto; nlohmann/json and GoogleTest come from
# Debian's headers and sources. Every executable goes into bin/, beside one copy of the
# DLLs and plugins it needs, so the program and every test run from there.
if(NOT DEFINED QT6_INSTALL_PREFIX)
    message(FATAL_ERROR "The Windows build is configured through the qt.toolchain.cmake of scripts/windows-libs")
endif()
set(VARDEL_PREFIX_WINDOWS ${QT6_INSTALL_PREFIX})

set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
set(CMAKE_LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)

# GCC 12 reports false -Wrestrict overlaps inside std::string at -O3 (GCC bug 105329).
target_compile_options(vardel_opcions INTERFACE -Wno-error=restrict)

# libcrypto, static: it calls Winsock, the certificate store and the system's random source.
set(OPENSSL_USE_STATIC_LIBS TRUE)
set(OPENSSL_ROOT_DIR ${VARDEL_PREFIX_WINDOWS})
set(OPENSSL_INCLUDE_DIR ${VARDEL_PREFIX_WINDOWS}/include CACHE PATH "")
set(OPENSSL_CRYPTO_LIBRARY ${VARDEL_PREFIX_WINDOWS}/lib/libcrypto.a CACHE FILEPATH "")
find_package(OpenSSL 3 REQUIRED COMPONENTS Crypto)
set_property(TARGET OpenSSL::Crypto APPEND PROPERTY INTERFACE_LINK_LIBRARIES ws2_32 crypt32 bcrypt)

# The header-only library, copied alone: /usr/include itself must not reach a MinGW build.
set(VARDEL_JSON_COPIA ${CMAKE_BINARY_DIR}/nlohmann_json)
file(COPY /usr/include/nlohmann DESTINATION ${VARDEL_JSON_COPIA}/include)
file(COPY /usr/share/cmake/nlohmann_json DESTINATION ${VARDEL_JSON_COPIA}/share/cmake)
set(nlohmann_json_DIR ${VARDEL_JSON_COPIA}/share/cmake/nlohmann_json)

if(VARDEL_TESTS)
    set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
    # Newer GoogleTest sources name their own GTest:: targets.
    if(NOT TARGET GTest::gtest)
        add_library(GTest::gtest ALIAS gtest)
        add_library(GTest::gmock ALIAS gmock)
    endif()
    # CTest runs each test executable under Wine, in a throw-away prefix of its own.
    set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_SOURCE_DIR}/tests/windows/wine)
endif()

# Qt's own texts in Catalan: Debian's translation of Qt base (package qt6-translations-l10n,
# installed by scripts/setup), of the same Qt version as the one built for Windows. A .qm
# file is the same on every platform.
set(VARDEL_TRADUCCIO_QT /usr/share/qt6/translations/qtbase_ca.qm)
if(NOT EXISTS ${VARDEL_TRADUCCIO_QT})
    message(FATAL_ERROR "${VARDEL_TRADUCCIO_QT} is missing (Debian package qt6-translations-l10n, "
                        "installed by scripts/setup): the Windows program reads Qt's Catalan texts from it")
endif()

# What the executables of bin/ load: Qt's DLLs and plugins, Qt's translation, and the MinGW
# runtime DLLs they were built against. qt.conf points Qt at this folder only, never at the
# folder it was built in (a path any user of the PC could create).
function(vardel_dlls_windows desti)
    set(bin ${VARDEL_PREFIX_WINDOWS}/bin)
    set(plugins ${VARDEL_PREFIX_WINDOWS}/plugins)
    set(runtime "")
    foreach(dll libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
        execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll}
                        OUTPUT_VARIABLE ruta OUTPUT_STRIP_TRAILING_WHITESPACE)
        if(NOT IS_ABSOLUTE "${ruta}" OR NOT EXISTS "${ruta}")
            message(FATAL_ERROR "${CMAKE_CXX_COMPILER} does not know where ${dll} is")
        endif()
        list(APPEND runtime ${ruta})
    endforeach()
    set(qt_conf ${CMAKE_BINARY_DIR}/qt.conf)
    file(WRITE ${qt_conf} "[Paths]\nPrefix = .\nPlugins = .\n")
    add_custom_command(TARGET ${desti} POST_BUILD
        COMMAND ${CMAKE_COMMAND} -E copy_if_different
                ${bin}/Qt6Core.dll ${bin}/Qt6Gui.dll ${bin}/Qt6Widgets.dll
                ${runtime} ${qt_conf} $<TARGET_FILE_DIR:${desti}>
        COMMAND ${CMAKE_COMMAND} -E make_directory $<TARGET_FILE_DIR:${desti}>/platforms
                $<TARGET_FILE_DIR:${desti}>/styles
        COMMAND ${CMAKE_COMMAND} -E copy_if_different ${plugins}/platforms/qwindows.dll
                ${plugins}/platforms/qoffscreen.dll ${plugins}/platforms/qminimal.dll
                $<TARGET_FILE_DIR:${desti}>/platforms
        COMMAND ${CMAKE_COMMAND} -E copy_if_different ${plugins}/styles/qwindowsvistastyle.dll
                $<TARGET_FILE_DIR:${desti}>/styles
        COMMAND ${CMAKE_COMMAND} -E make_directory $<TARGET_FILE_DIR:${desti}>/translations
        COMMAND ${CMAKE_COMMAND} -E copy_if_different ${VARDEL_TRADUCCIO_QT}
                $<TARGET_FILE_DIR:${desti}>/translations
        VERBATIM)
endfunction()
