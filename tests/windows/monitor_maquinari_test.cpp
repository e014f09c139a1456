#include "plataforma/monitor_maquinari.h"
#include "plataforma/proteccio.h"
#include <gtest/gtest.h>
#include <windows.h>
#include <fstream>

using namespace vardel::plataforma;

TEST(MonitorMaquinari, CarpetaTemporalNoProtegidaISenseFitxer) {
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    std::wstring carpeta = std::wstring(temp) + L"vardel_lhm_prova";
    CreateDirectoryW(carpeta.c_str(), nullptr);
    char utf8[1024];
    WideCharToMultiByte(CP_UTF8, 0, carpeta.c_str(), -1, utf8, sizeof utf8, nullptr, nullptr);
    MonitorMaquinari m;
    EXPECT_TRUE(m.pont_disponible());
    EXPECT_FALSE(ProteccioCarpetes::actual().carpeta_protegida(utf8));
    EXPECT_EQ(m.obrir(utf8).estat, EstatOberturaMonitor::sense_fitxer);
    // A library present in a folder anyone may write is refused.
    std::wstring dll = carpeta + L"\\LibreHardwareMonitorLib.dll";
    HANDLE h = CreateFileW(dll.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    CloseHandle(h);
    EXPECT_EQ(m.obrir(utf8).estat, EstatOberturaMonitor::carpeta_insegura);
    // The mark is a stream of the file; removing it leaves the file.
    std::wstring marca = dll + L":Zone.Identifier";
    h = CreateFileW(marca.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
        CloseHandle(h);
        m.treure_marques_descarrega(utf8);
        EXPECT_EQ(GetFileAttributesW(marca.c_str()), INVALID_FILE_ATTRIBUTES);
    }
    EXPECT_NE(GetFileAttributesW(dll.c_str()), INVALID_FILE_ATTRIBUTES);
    DeleteFileW(dll.c_str());
    RemoveDirectoryW(carpeta.c_str());
    EXPECT_FALSE(ProteccioCarpetes::actual().carpeta_protegida(""));
    EXPECT_TRUE(m.sensors().sensors.empty());
}
