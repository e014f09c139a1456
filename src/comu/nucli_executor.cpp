#include "comu/nucli_executor.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include "comu/emmascarament.h"
#include "comu/format.h"
#include "comu/json.h"
#include "comu/lector_windows.h"
#include "comu/text.h"
#include "plataforma/elevacio.h"
#include "plataforma/entorn.h"

namespace vardel {

namespace {

QString normalitzar_salts(QString text) {
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    return text;
}

QString descodificar(const std::string& bytes, const OrdreFill& ordre) {
    QString text = ordre.descodificacio == Descodificacio::Utf8
                       ? QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()))
                       : _decode_windows_console_bytes(bytes);
    return ordre.normalitzar_salts ? normalitzar_salts(std::move(text)) : text;
}

// The tool as the user knows it: its file name, "DISM.exe", "powershell.exe".
QString nom_eina(const OrdreFill& ordre, const std::string& programa) {
    QString nom = programa.empty() ? ordre.args.front() : qs(programa);
    nom = nom.mid(std::max(nom.lastIndexOf(u'\\'), nom.lastIndexOf(u'/')) + 1);
    if (!nom.contains(u'.')) nom += QStringLiteral(".exe");
    return nom;
}

// Off Windows, or on a Windows without it: the tool is Windows' own, not a part of Vardel.
QString text_no_trobat(const QString& eina) {
    return QStringLiteral("No s'ha trobat %1 en aquest sistema: és una eina que porta Windows.").arg(eina);
}

QString proleg() {
    return QString::fromUtf8(PROLEG_UTF8_POWERSHELL.data(),
                             static_cast<qsizetype>(PROLEG_UTF8_POWERSHELL.size()));
}

}  // namespace

std::string resoldre_programa(const QString& programa) {
    if (programa.contains(u'\\') || programa.contains(u'/')) return u8(programa);
    return plataforma::ruta_eina_sistema(u8(programa));
}

std::chrono::milliseconds limit_de_segons(double segons) {
    if (!std::isfinite(segons) || segons < 0) segons = 0;
    return std::chrono::milliseconds(static_cast<long long>(std::llround(std::min(segons, 1e9) * 1000.0)));
}

ResultatFill executar_fill(const OrdreFill& ordre) {
    ResultatFill r;
    try {
        if (ordre.args.isEmpty() || ordre.args.front().isEmpty()) {
            r.estat = ResultatFill::Estat::NoTrobat;
            r.error = QStringLiteral("No s'ha indicat cap programa.");
            return r;
        }
        r.programa = resoldre_programa(ordre.args.front());
        if (r.programa.empty()) {
            r.estat = ResultatFill::Estat::NoTrobat;
            r.error = text_no_trobat(nom_eina(ordre, {}));
            return r;
        }
        plataforma::PeticioProces peticio;
        peticio.args.push_back(r.programa);
        for (qsizetype i = 1; i < ordre.args.size(); ++i) peticio.args.push_back(u8(ordre.args[i]));
        for (const auto& [nom, valor] : ordre.entorn) peticio.entorn_extra.emplace_back(u8(nom), u8(valor));
        peticio.limit = limit_de_segons(ordre.timeout);
        peticio.limit_sortida = ordre.limit_sortida;
        const plataforma::ResultatProces fill = plataforma::Processos::actual().executar(peticio);
        switch (fill.estat) {
            case plataforma::ResultatProces::Estat::TempsEsgotat:
                r.estat = ResultatFill::Estat::TempsEsgotat;
                return r;
            case plataforma::ResultatProces::Estat::NoIniciat: {
                const QString eina = nom_eina(ordre, r.programa);
                if (fill.programa_absent) {
                    r.estat = ResultatFill::Estat::NoTrobat;
                    r.error = text_no_trobat(eina);
                    return r;
                }
                r.estat = ResultatFill::Estat::NoIniciat;
                const QString sistema = qs(fill.error_inici).trimmed();
                r.error = sistema.isEmpty() ? QStringLiteral("No s'ha pogut iniciar %1.").arg(eina)
                                            : QStringLiteral("No s'ha pogut iniciar %1: %2").arg(eina, sistema);
                return r;
            }
            case plataforma::ResultatProces::Estat::Acabat:
                break;
        }
        r.codi = fill.codi;
        r.sortida = descodificar(fill.sortida, ordre);
        r.errors = descodificar(fill.errors, ordre);
        const std::uint64_t descartats = fill.descartats_sortida + fill.descartats_errors;
        if (descartats > 0) {
            r.estat = ResultatFill::Estat::SortidaTallada;
            r.error = QStringLiteral(
                          "La sortida del programa ha passat del límit de %1 per flux i se n'han "
                          "descartat %2; la resposta no és completa.")
                          .arg(bytes_humans(static_cast<double>(ordre.limit_sortida)),
                               bytes_humans(static_cast<double>(descartats)));
            return r;
        }
        r.estat = ResultatFill::Estat::Acabat;
    } catch (const std::exception& e) {
        r = ResultatFill{};
        r.estat = ResultatFill::Estat::NoIniciat;
        r.error = qs(e.what());
    }
    return r;
}

QString amb_proleg_utf8(const QString& script) {
    const QString p = proleg();
    if (QStringView(script).trimmed().startsWith(p)) return script;
    return p + script;
}

ResultatFill executar_powershell(const QString& script, double timeout, const EntornFill& entorn,
                                 bool no_interactiu) {
    OrdreFill ordre;
    ordre.args = QStringList{QStringLiteral("powershell.exe"), QStringLiteral("-NoProfile")};
    if (no_interactiu) ordre.args << QStringLiteral("-NonInteractive");
    ordre.args << QStringLiteral("-ExecutionPolicy") << QStringLiteral("Bypass") << QStringLiteral("-Command")
               << amb_proleg_utf8(script);
    ordre.timeout = timeout;
    // Windows PowerShell looks in the user's Documents first, where any of the user's programs
    // can plant a module that stands in for a system command.
    const QString moduls = QStringLiteral("PSModulePath");
    for (const auto& variable : entorn)
        if (variable.first.compare(moduls, Qt::CaseInsensitive) != 0) ordre.entorn.push_back(variable);
    ordre.entorn.emplace_back(moduls, qs(plataforma::cami_moduls_powershell()));
    ordre.descodificacio = Descodificacio::Utf8;
    return executar_fill(ordre);
}

std::optional<QString> error_no_acabat(const ResultatFill& fill, const QString& temps_esgotat) {
    if (fill.acabat()) return std::nullopt;
    return fill.estat == ResultatFill::Estat::TempsEsgotat ? temps_esgotat : fill.error;
}

QString text_codi_retornat(QStringView programa, int codi) {
    return QStringLiteral("%1 ha retornat el codi %2.").arg(programa).arg(codi);
}

std::optional<QString> error_codi_no_zero(const ResultatFill& fill, QStringView programa) {
    if (!fill.acabat() || fill.codi == 0) return std::nullopt;
    // An error record may quote the line that failed, values and all: decoded, then masked,
    // then cut, so that no tag of the serialised stream parts a password the mask must see whole.
    const QString errors =
        emmascarar_secrets_tallat(descodificar_flux_clixml(fill.errors.trimmed()), LLARGADA_ERROR_FILL);
    if (!errors.trimmed().isEmpty()) return errors.trimmed();
    return text_codi_retornat(programa, fill.codi);
}

std::optional<QString> error_codi_no_zero_consola(const ResultatFill& fill, QStringView programa) {
    std::optional<QString> error = error_codi_no_zero(fill, programa);
    if (error && fill.errors.trimmed().isEmpty() && !fill.sortida.trimmed().isEmpty())
        error = emmascarar_secrets_tallat(QStringView(fill.sortida).trimmed(), LLARGADA_ERROR_FILL);
    return error;
}

ReglesPowerShellJson regles_ps_compartides(double timeout) {
    return {false, QStringLiteral("La consulta ha superat el límit de %1 segons.").arg(numero_curt(timeout)),
            QStringLiteral("No s'ha pogut interpretar la resposta de Windows: ")};
}

ReglesPowerShellJson regles_ps_propies(QString temps_esgotat, QString no_interpretable) {
    return {true, std::move(temps_esgotat), std::move(no_interpretable)};
}

ReglesPowerShellJson sempre_objecte(ReglesPowerShellJson regles) {
    regles.forma = FormaResposta::Objecte;
    return regles;
}

RespostaPowerShell executar_powershell_json(const QString& script, double timeout,
                                            const ReglesPowerShellJson& regles, const EntornFill& entorn) {
    RespostaPowerShell resposta;
    try {
        if (!plataforma::Entorn::actual().es_windows()) {
            resposta.error = NOMES_WINDOWS;
            return resposta;
        }
        const ResultatFill r = executar_powershell(script, timeout, entorn);
        if (auto error = error_no_acabat(r, regles.temps_esgotat)) {
            resposta.error = std::move(error);
            return resposta;
        }
        if (regles.codi_no_zero_falla) {
            if (auto error = error_codi_no_zero(r, u"PowerShell")) {
                resposta.error = std::move(error);
                return resposta;
            }
        }
        const bool objecte = regles.forma == FormaResposta::Objecte;
        const QString sortida = r.sortida.trimmed();
        if (sortida.isEmpty()) {
            if (r.codi != 0)
                resposta.error = error_codi_no_zero(r, u"PowerShell");
            else if (objecte)
                resposta.error = TEXT_POWERSHELL_SENSE_RESPOSTA;
            else
                resposta.valor = nlohmann::json::array();
            return resposta;
        }
        QString detall;
        // A warning PowerShell printed around the document (a module's, on a localised Windows)
        // does not spoil the answer; text inside or between documents still does.
        auto valor = analitzar_json_entre_text(sortida.toUtf8(), &detall);
        if (!valor) {
            resposta.error = regles.no_interpretable + detall;
            return resposta;
        }
        // Nothing of what the script always prints came back: it never ran as written.
        if (objecte && (valor->is_null() || (valor->is_array() && valor->empty()))) {
            resposta.error =
                r.codi != 0 ? error_codi_no_zero(r, u"PowerShell") : TEXT_POWERSHELL_SENSE_RESPOSTA;
            return resposta;
        }
        if (!valor->is_null()) resposta.valor = std::move(*valor);
    } catch (const std::exception& e) {
        resposta.valor.reset();
        resposta.error = qs(e.what());
    }
    return resposta;
}

}  // namespace vardel
