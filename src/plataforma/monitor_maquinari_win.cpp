// The hardware-monitor facility on Windows: the folder checks, the removal of the
// downloaded-file marks, and the commands to the shim run by the .NET runtime host.
#include <windows.h>

#include "plataforma/entorn.h"
#include "plataforma/maneta_win.h"
#include "plataforma/monitor_maquinari.h"
#include "plataforma/pont_clr.h"
#include "plataforma/proteccio.h"
#include "plataforma/proteccio_win.h"
#include "plataforma/utf16_win.h"

namespace vardel::plataforma {

namespace {

using win::a_utf16;

// The shim beside the executable; empty when the executable is not known.
std::string ruta_pont() {
    const std::wstring executable = a_utf16(Entorn::actual().executable_propi());
    const std::wstring carpeta = win::pare_de(executable);
    if (carpeta.empty()) return {};
    return win::a_utf8(carpeta + L"\\" + a_utf16(NOM_PONT_MONITOR));
}

}  // namespace

bool MonitorMaquinari::pont_disponible() const {
    return true;
}

void MonitorMaquinari::treure_marques_descarrega(const std::string& carpeta) {
    const std::wstring ruta = a_utf16(carpeta);
    if (ruta.empty()) return;
    win::recorrer_carpeta(ruta, [](const std::wstring& r, bool es_carpeta, bool enllac) {
        if (!es_carpeta && !enllac) DeleteFileW((r + L":Zone.Identifier").c_str());
        return true;
    });
}

ResultatOberturaMonitor MonitorMaquinari::obrir(const std::string& carpeta) {
    const std::wstring fitxer = a_utf16(carpeta) + L"\\LibreHardwareMonitorLib.dll";
    const DWORD atributs = GetFileAttributesW(fitxer.c_str());
    if (atributs == INVALID_FILE_ATTRIBUTES || (atributs & FILE_ATTRIBUTE_DIRECTORY))
        return {EstatOberturaMonitor::sense_fitxer, {}};
    if (!ProteccioCarpetes::actual().carpeta_protegida(carpeta)) return {EstatOberturaMonitor::carpeta_insegura, {}};
    const std::string pont = ruta_pont();
    const std::wstring pont16 = a_utf16(pont);
    const DWORD atributs_pont = pont16.empty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesW(pont16.c_str());
    if (atributs_pont == INVALID_FILE_ATTRIBUTES || (atributs_pont & FILE_ATTRIBUTE_DIRECTORY))
        return {EstatOberturaMonitor::sense_pont, {}};
    if (!ProteccioCarpetes::actual().fitxer_protegit(pont)) return {EstatOberturaMonitor::carpeta_insegura, {}};
    const auto resposta = executar_pont_clr(pont, "obrir", win::a_utf8(fitxer));
    if (!resposta.ok) return {EstatOberturaMonitor::error, resposta.text};
    return {EstatOberturaMonitor::oberta, {}};
}

// One pass; the shim skips an item whose Update() fails, and a pass on a closed shim
// does nothing, so there is nothing to report.
void MonitorMaquinari::actualitzar() {
    executar_pont_clr(ruta_pont(), "actualitzar");
}

LecturaSensorsMonitor MonitorMaquinari::sensors() {
    return sensors_de_resposta(executar_pont_clr(ruta_pont(), "llegir"));
}

void MonitorMaquinari::tancar() {
    executar_pont_clr(ruta_pont(), "tancar");
}

}  // namespace vardel::plataforma
