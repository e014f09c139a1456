#include "netsec/activacio_windows.h"

#include <QRegularExpression>
#include <initializer_list>

#include "comu/consulta_consola.h"
#include "comu/dades_espai_windows.h"
#include "comu/emmascarament.h"
#include "comu/format.h"
#include "comu/json.h"
#include "comu/lector_windows.h"
#include "comu/nucli_executor.h"
#include "comu/text.h"
#include "plataforma/entorn.h"

namespace vardel {

namespace {

bool conte_algun(const QString& text, std::initializer_list<const char*> marques) {
    for (const char* m : marques) {
        if (text.contains(QLatin1StringView(m))) return true;
    }
    return false;
}

QString descripcio_de(const plataforma::VersioWindows& v) {
    QStringList parts;
    if (!v.edition.empty()) parts << qs(v.edition);
    if (!v.display_version.empty()) parts << QStringLiteral("versió ") + qs(v.display_version);
    if (!v.build.empty()) parts << QStringLiteral("build ") + qs(v.build);
    if (parts.isEmpty()) return QStringLiteral("Informació local de Windows");
    return parts.join(QStringLiteral(" · "));
}

}  // namespace

QString _slmgr_text_normalized(const QString& text) {
    return normalitzar_text_windows(text);
}

InterpretacioSlmgr _interpretar_slmgr_activacio(const QString& text) {
    const QString t = _slmgr_text_normalized(text.trimmed());
    // Spanish and Catalan Windows write "Estado de la licencia" / "Estat de la llicència".
    if (conte_algun(t, {"permanently activated", "permanentemente activado", "activado de forma permanente",
                        "activat permanentment", "license status: licensed", "estado de licencia: con licencia",
                        "estado de la licencia: con licencia", "estat de llicencia: amb llicencia",
                        "estat de la llicencia: amb llicencia"}))
        return {1, QStringLiteral("Activat"), QStringLiteral("BÉ")};
    if (conte_algun(t, {"not activated", "no esta activado", "sin licencia", "unlicensed", "no activat"}))
        return {0, QStringLiteral("No activat"), QStringLiteral("REVISAR")};
    if (conte_algun(t, {"notification", "notificacion", "notificacio"}))
        return {5, QStringLiteral("Mode notificació"), QStringLiteral("REVISAR")};
    if (conte_algun(t, {"grace", "gracia", "expires", "expira", "expirara"}))
        return {2, QStringLiteral("Període de gràcia / caducitat"), QStringLiteral("VIGILAR")};
    return {std::nullopt, QStringLiteral("No s'ha pogut interpretar"), QStringLiteral("INFO INCOMPLETA")};
}

// The Windows product (its application id) that holds a key; PartialProductKey is its last five.
const QString SCRIPT_LLICENCIA_WINDOWS = QStringLiteral(
    "$ErrorActionPreference='Stop';$r=@();$err=$null;"
    "try{$r=@(Get-CimInstance -ClassName SoftwareLicensingProduct -Filter "
    "\"ApplicationID='55c92734-d682-4d71-983e-d6ec3f16059f' AND PartialProductKey IS NOT NULL\" -ErrorAction "
    "Stop|"
    "ForEach-Object{[ordered]@{Name=[string]$_.Name;LicenseStatus=[int]$_.LicenseStatus;"
    "GracePeriodRemaining=[long]$_.GracePeriodRemaining}})}"
    "catch{$err=[string]$_.Exception.Message;if(-not $err){$err='SoftwareLicensingProduct ha fallat.'}};"
    "[ordered]@{Products=$r;Error=$err}|ConvertTo-Json -Depth 3 -Compress");

std::optional<InterpretacioSlmgr> _interpretar_llicencia_windows(const LlicenciaWindows& l) {
    if (!l.license_status) return std::nullopt;
    const auto dies = [&] {
        return l.grace_minutes && *l.grace_minutes > 0
                   ? QStringLiteral(" (%1 dies restants)").arg(*l.grace_minutes / (60 * 24))
                   : QString();
    };
    switch (*l.license_status) {
        case 1:
            return InterpretacioSlmgr{1, QStringLiteral("Activat"), QStringLiteral("BÉ")};
        case 0:
            return InterpretacioSlmgr{0, QStringLiteral("No activat"), QStringLiteral("REVISAR")};
        case 5:
            return InterpretacioSlmgr{5, QStringLiteral("Mode notificació"), QStringLiteral("REVISAR")};
        case 2:  // out-of-box, out-of-tolerance, non-genuine and extended grace
        case 3:
        case 4:
        case 6:
            return InterpretacioSlmgr{2, QStringLiteral("Període de gràcia / caducitat") + dies(),
                                      QStringLiteral("VIGILAR")};
        default:
            return std::nullopt;
    }
}

QString _extreure_clau_parcial_slmgr(const QString& text) {
    // Any language's label that carries a marker, but only a value of exactly five letters or
    // digits: "Product Key Channel: Retail" (or "OEM:DM") is never a key.
    static const QRegularExpression cinc(QStringLiteral("^[A-Za-z0-9]{5}$"));
    for (const QString& linia : text.split(u'\n')) {
        const qsizetype dos_punts = linia.indexOf(u':');
        if (dos_punts < 0) continue;
        const QString etiqueta = _slmgr_text_normalized(linia.left(dos_punts));
        if (!conte_algun(etiqueta, {"partial", "parcial", "product key", "clave de producto", "clau de producte"}))
            continue;
        const QString valor = linia.mid(dos_punts + 1).trimmed();
        if (cinc.match(valor).hasMatch()) return valor.toUpper();
    }
    return {};
}

namespace {

// The failure cscript ended with 0 after, or none.
std::optional<QString> error_slmgr(const QString& sortida, const QString& errors) {
    // What slmgr prints for a failure ("Error: 0xC004F012", "Error: product not found.", the
    // slui hint), what cscript prints for a script that broke ("slmgr.vbs(1504, 5) ...") or
    // for a host that refuses to run it: cscript may still end with 0 after any of them.
    static const QRegularExpression linia_error(
        QStringLiteral(R"(^(?:input error|error(?: de entrada)?)\s*(?::|0x))"));
    static const QRegularExpression lloc_script(QStringLiteral(R"(slmgr\.vbs\s*\(\d+\s*,\s*\d+\))"));
    const auto es_error = [](const QString& text) {
        for (const QString& linia : text.split(u'\n')) {
            const QString n = _slmgr_text_normalized(linia);
            if (n.isEmpty()) continue;
            if (linia_error.match(n).hasMatch() || lloc_script.match(n).hasMatch() ||
                n.contains(QLatin1StringView("windows script host")) ||
                n.contains(QLatin1StringView("slui.exe 0x2a")))
                return true;
        }
        return false;
    };
    // slmgr answers on standard output only: anything on standard error is the host's.
    if (!errors.trimmed().isEmpty()) return errors;
    if (es_error(sortida)) return sortida;
    return std::nullopt;
}

}  // namespace

RespostaText _executar_slmgr_readonly(const QString& arg, double timeout) {
    // Both from the folder the system names, never from an environment variable.
    const QString cscript = qs(plataforma::ruta_eina_sistema("cscript.exe"));
    const QString slmgr = qs(plataforma::ruta_eina_sistema("slmgr.vbs"));
    if (cscript.isEmpty() || slmgr.isEmpty())
        return {QString(), QStringLiteral("No s'ha trobat la carpeta del sistema de Windows.")};
    const QString programa = QStringLiteral("slmgr ") + arg;
    // The tool's own words (masked and cut), on one line after the question they answer.
    const auto motiu = [&](const QString& text) {
        return programa + QStringLiteral(": ") + text.simplified();
    };
    try {
        OrdreFill ordre;
        ordre.args = {cscript, QStringLiteral("//Nologo"), slmgr, arg};
        ordre.timeout = timeout;
        const ResultatFill fill = executar_fill(ordre);
        if (auto error =
                error_no_acabat(fill, QStringLiteral("slmgr %1 ha superat %2 segons; Vardel l'ha aturat.")
                                          .arg(arg, numero_curt(timeout))))
            return {QString(), std::move(error)};
        // slmgr quits with the failure's code; its text, when it printed one, says why.
        if (auto error = error_codi_no_zero_consola(fill, programa)) {
            if (sortida_i_errors(fill).isEmpty()) return {QString(), std::move(error)};
            return {QString(), motiu(*error)};
        }
        if (auto error = error_slmgr(fill.sortida, fill.errors))
            return {QString(),
                    motiu(emmascarar_secrets_tallat(QStringView(*error).trimmed(), LLARGADA_ERROR_FILL))};
        return {sortida_i_errors(fill), std::nullopt};
    } catch (const std::exception& e) {
        return {QString(), qs(e.what())};
    }
}

ActivacioWindows _activacio_de(const plataforma::VersioWindows& versio, const QString& xpr,
                               const QString& dli, const std::optional<LlicenciaWindows>& llicencia) {
    ActivacioWindows a;
    a.name = qs(versio.product_name).trimmed();
    if (a.name.isEmpty()) a.name = QStringLiteral("Windows");
    a.description = descripcio_de(versio);
    a.registry_product_name = qs(versio.registry_product_name);
    QStringList textos;
    for (const QString* t : {&xpr, &dli}) {
        if (!t->trimmed().isEmpty()) textos << *t;
    }
    const QString raw = textos.join(u'\n').trimmed();
    std::optional<InterpretacioSlmgr> numeros;
    if (llicencia) numeros = _interpretar_llicencia_windows(*llicencia);
    const InterpretacioSlmgr i = numeros ? *numeros : _interpretar_slmgr_activacio(raw);
    a.status = i.status;
    a.status_text = i.status_text;
    a.criterion = i.criterion;
    a.partial_key = _extreure_clau_parcial_slmgr(dli);
    // What Windows answered is shown as it came, but a full product key in it (an answer or an
    // error naming one) keeps only its last group, as the partial key does.
    a.raw = emmascarar_secrets(raw);
    a.name = emmascarar_secrets(a.name);
    a.description = emmascarar_secrets(a.description);
    a.registry_product_name = emmascarar_secrets(a.registry_product_name);
    return a;
}

namespace {

ParellLectura<std::optional<LlicenciaWindows>> llegir_llicencia_windows() {
    ParellLectura<std::optional<LlicenciaWindows>> r;
    const RespostaPowerShell resposta = _ps_objecte_readonly(SCRIPT_LLICENCIA_WINDOWS, 30);
    if (resposta.error) {
        r.error = resposta.error;
        return r;
    }
    const json& valor = resposta.valor ? *resposta.valor : json();
    if (const QString error = text_json(valor, "Error").trimmed(); !error.isEmpty()) r.error = error;
    for (const json& p : llista_json(camp_json(valor, "Products"))) {
        if (!p.is_object()) continue;
        LlicenciaWindows l{enter_json(p, "LicenseStatus"), enter_json(p, "GracePeriodRemaining")};
        // The activated product first, when more than one holds a key.
        if (!r.dades || l.license_status == 1) r.dades = l;
    }
    // No Windows product with a key is an answer: slmgr's words are all there is to read then.
    return r;
}

}  // namespace

LecturaActivacio llegir_activacio_windows() {
    LecturaActivacio l;
    try {
        if (!plataforma::Entorn::actual().es_windows()) {
            l.errors << NOMES_WINDOWS;
            return l;
        }
        const plataforma::VersioWindows versio = plataforma::llegir_versio_windows();
        const RespostaText xpr = _executar_slmgr_readonly(QStringLiteral("/xpr"));
        const RespostaText dli = _executar_slmgr_readonly(QStringLiteral("/dli"));
        for (const RespostaText* r : {&xpr, &dli}) {
            if (r->error) l.errors << emmascarar_secrets(*r->error);
        }
        const auto llicencia = llegir_llicencia_windows();
        l.products.push_back(_activacio_de(versio, xpr.text, dli.text, llicencia.dades));
        // Without the numbers, slmgr's words may still have said the state.
        if (llicencia.error && !l.products.back().status)
            l.errors << QStringLiteral("Llicència de Windows: ") + emmascarar_secrets(*llicencia.error);
    } catch (const std::exception& e) {
        l.errors << emmascarar_secrets(qs(e.what()));
    }
    return l;
}

}  // namespace vardel
