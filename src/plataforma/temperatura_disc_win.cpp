#include <windows.h>

#include <memory>

#include "plataforma/maneta_win.h"
#include "plataforma/temperatura_disc.h"
#include "plataforma/utf16_win.h"

namespace vardel::plataforma {

namespace {

constexpr DWORD IOCTL_CONSULTA_PROPIETAT = 0x2D1400;  // IOCTL_STORAGE_QUERY_PROPERTY
constexpr DWORD MIDA_RESPOSTA = 4096;

ConsultaTemperaturaDisc consultar_ara(unsigned numero) {
    ConsultaTemperaturaDisc r;
    // Access 0: the query is FILE_ANY_ACCESS, and GENERIC_READ would need elevation.
    const win::Maneta disc(CreateFileW(win::a_utf16(ruta_disc_fisic(numero)).c_str(), 0,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                                       nullptr));
    if (!disc) {
        r.estat = ConsultaTemperaturaDisc::Estat::NoObert;
        r.codi = GetLastError();
        return r;
    }
    std::vector<std::uint8_t> peticio = peticio_temperatura_disc();
    std::vector<std::uint8_t> resposta(MIDA_RESPOSTA, 0);
    DWORD retornats = 0;
    if (!DeviceIoControl(disc.get(), IOCTL_CONSULTA_PROPIETAT, peticio.data(),
                         static_cast<DWORD>(peticio.size()), resposta.data(), MIDA_RESPOSTA, &retornats,
                         nullptr)) {
        r.estat = ConsultaTemperaturaDisc::Estat::NoSuportat;
        r.codi = GetLastError();
        return r;
    }
    resposta.resize(retornats < MIDA_RESPOSTA ? retornats : MIDA_RESPOSTA);
    r.estat = ConsultaTemperaturaDisc::Estat::Respost;
    r.dades = std::move(resposta);
    return r;
}

struct Encarrec {
    unsigned numero = 0;
    ConsultaTemperaturaDisc resultat;
};

DWORD WINAPI fil_consulta(void* parametre) {
    // The thread owns its share: a caller that gave up does not free what it writes.
    const std::unique_ptr<std::shared_ptr<Encarrec>> propi(
        static_cast<std::shared_ptr<Encarrec>*>(parametre));
    try {
        (*propi)->resultat = consultar_ara((*propi)->numero);
    } catch (...) {
        (*propi)->resultat.estat = ConsultaTemperaturaDisc::Estat::NoSuportat;
        (*propi)->resultat.codi = ERROR_NOT_ENOUGH_MEMORY;
    }
    return 0;
}

}  // namespace

ConsultaTemperaturaDisc TemperaturaDisc::consultar(unsigned numero, std::chrono::milliseconds limit) const {
    auto encarrec = std::make_shared<Encarrec>();
    encarrec->numero = numero;
    auto* compartit = new std::shared_ptr<Encarrec>(encarrec);
    const win::Maneta fil(CreateThread(nullptr, 0, &fil_consulta, compartit, 0, nullptr));
    if (!fil) {
        delete compartit;
        return consultar_ara(numero);
    }
    const long long ms = limit.count() < 0 ? 0 : limit.count();
    const DWORD espera = ms >= static_cast<long long>(INFINITE) ? INFINITE - 1 : static_cast<DWORD>(ms);
    if (WaitForSingleObject(fil.get(), espera) != WAIT_OBJECT_0) {
        // Ask the driver to give up; the thread ends when it does.
        CancelSynchronousIo(fil.get());
        ConsultaTemperaturaDisc r;
        r.estat = ConsultaTemperaturaDisc::Estat::TempsEsgotat;
        return r;
    }
    return encarrec->resultat;
}

}  // namespace vardel::plataforma
