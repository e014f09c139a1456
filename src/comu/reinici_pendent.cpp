#include "comu/reinici_pendent.h"

#include "comu/lector_windows.h"
#include "comu/text.h"
#include "plataforma/entorn.h"
#include "plataforma/registre.h"

namespace vardel {

namespace {

using plataforma::ArrelRegistre;
using plataforma::Registre;

QString text_error(const plataforma::ErrorRegistre& e) {
    const QString text = qs(e.text).trimmed();
    return text.isEmpty() ? QStringLiteral("error del registre (codi %1)").arg(e.codi) : text;
}

// Existence of a key is the whole signal; nothing inside it is read.
void comprovar_clau(const Registre& registre, const char* ruta, const QString& senyal,
                    const QString& etiqueta, EstatReiniciPendent& estat, QStringList& errors) {
    try {
        const auto r = registre.existeix_clau(ArrelRegistre::LocalMachine, ruta);
        if (r.error) {
            errors << etiqueta + QStringLiteral(": ") + text_error(*r.error);
        } else if (r.valor.value_or(false)) {
            estat.signals << senyal;
        }
    } catch (const std::exception& e) {
        errors << etiqueta + QStringLiteral(": ") + qs(e.what());
    }
}

QString com_a_text(const plataforma::ValorRegistre& v) {
    if (v.tipus == plataforma::REG_TIPUS_SZ || v.tipus == plataforma::REG_TIPUS_EXPAND_SZ) return qs(v.text);
    if (v.numero) return QString::number(*v.numero);
    // Any other type: its bytes read as UTF-16 text, as Windows' own tools would show it.
    return qs(plataforma::interpretar_valor_registre(plataforma::REG_TIPUS_SZ, v.dades).text);
}

bool esta_buit(const plataforma::ValorRegistre& v) {
    if (v.tipus == plataforma::REG_TIPUS_MULTI_SZ) {
        for (const std::string& t : v.textos) {
            if (!t.empty()) return false;
        }
        return true;
    }
    if (v.numero) return false;
    return com_a_text(v).isEmpty();
}

}  // namespace

QString _netejar_ruta_pending_file(const QString& valor) {
    QString text = valor.trimmed();
    if (text.isEmpty()) return {};
    qsizetype inici = 0;
    while (inici < text.size() && text[inici] == u'!') ++inici;
    text = text.mid(inici);
    for (const QString& prefix : {QStringLiteral("\\??\\"), QStringLiteral("\\\\??\\")}) {
        const qsizetype pos = text.indexOf(prefix);
        if (pos >= 0 && pos <= 4) text = text.mid(pos + prefix.size());
    }
    const QString system_root = QStringLiteral("\\SystemRoot\\");
    if (text.startsWith(system_root, Qt::CaseInsensitive)) {
        const auto variable = plataforma::Entorn::actual().variable("SystemRoot");
        QString carpeta = variable ? qs(*variable) : QString();
        if (carpeta.isEmpty()) carpeta = QStringLiteral("C:\\Windows");
        while (carpeta.endsWith(u'\\') || carpeta.endsWith(u'/')) carpeta.chop(1);
        text = carpeta + u'\\' + text.mid(system_root.size());
    }
    return text;
}

OperacioPendent _classificar_pending_pair(const std::optional<QString>& origen_raw,
                                          const std::optional<QString>& desti_raw) {
    OperacioPendent op;
    op.source_raw = origen_raw.value_or(QString());
    op.destination_raw = desti_raw.value_or(QString());
    const QString origen = _netejar_ruta_pending_file(op.source_raw);
    const QString desti = _netejar_ruta_pending_file(op.destination_raw);
    op.replace_existing = op.destination_raw.startsWith(u'!');
    if (origen.isEmpty()) {
        op.operation = QStringLiteral("Operació no identificada");
    } else if (desti.isEmpty()) {
        op.operation = QStringLiteral("Eliminar en reiniciar");
    } else {
        op.operation = QStringLiteral("Moure / substituir en reiniciar");
    }
    op.source = origen.isEmpty() ? QStringLiteral("—") : origen;
    op.destination = desti.isEmpty() ? QStringLiteral("—") : desti;
    return op;
}

ParellLectura<EstatReiniciPendent> llegir_reinici_pendent_windows() {
    ParellLectura<EstatReiniciPendent> resultat;
    EstatReiniciPendent& estat = resultat.dades;
    try {
        if (!plataforma::Entorn::actual().es_windows()) {
            estat.read_errors << NOMES_WINDOWS;
            estat.sense_lectura = true;
            resultat.error = NOMES_WINDOWS;
            return resultat;
        }
        const Registre& registre = Registre::actual();
        if (const std::string motiu = registre.no_disponible(); !motiu.empty()) {
            estat.read_errors << qs(motiu);
            estat.sense_lectura = true;
            resultat.error = qs(motiu);
            return resultat;
        }
        QStringList errors;
        comprovar_clau(
            registre,
            "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Component Based Servicing\\RebootPending",
            QString::fromUtf16(SENYAL_CBS_REBOOT_PENDING), QStringLiteral("Component Based Servicing"), estat,
            errors);
        comprovar_clau(
            registre,
            "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\WindowsUpdate\\Auto Update\\RebootRequired",
            QString::fromUtf16(SENYAL_WU_REBOOT_REQUIRED), QStringLiteral("Windows Update"), estat, errors);
        try {
            const auto r = registre.llegir_valor(ArrelRegistre::LocalMachine,
                                                 "SYSTEM\\CurrentControlSet\\Control\\Session Manager",
                                                 "PendingFileRenameOperations");
            // Only a missing value inside an open key is a normal answer; the key itself must exist.
            if (r.error && !(r.error->no_existeix() && !r.error->obrint_clau)) {
                errors << QStringLiteral("Session Manager: ") + text_error(*r.error);
            } else if (r.valor && !esta_buit(*r.valor)) {
                estat.signals << QString::fromUtf16(SENYAL_PENDING_FILE_RENAME);
                QStringList textos;
                if (r.valor->tipus == plataforma::REG_TIPUS_MULTI_SZ) {
                    for (const std::string& t : r.valor->textos) textos << qs(t);
                } else {
                    textos << com_a_text(*r.valor);
                }
                for (qsizetype i = 0; i < textos.size(); i += 2) {
                    const std::optional<QString> desti =
                        i + 1 < textos.size() ? std::optional<QString>(textos[i + 1]) : std::nullopt;
                    OperacioPendent op = _classificar_pending_pair(textos[i], desti);
                    op.registry_value_type = static_cast<int>(r.valor->tipus);
                    estat.pending_file_operations.push_back(std::move(op));
                }
            }
        } catch (const std::exception& e) {
            errors << QStringLiteral("Session Manager: ") + qs(e.what());
        }
        estat.read_errors = errors;
        estat.read_complete = errors.isEmpty();
        // One failure per signal: all three failed.
        estat.sense_lectura = errors.size() >= 3;
        if (!estat.signals.isEmpty()) {
            estat.pending = true;
        } else if (!errors.isEmpty()) {
            estat.pending = std::nullopt;
        } else {
            estat.pending = false;
        }
        if (!errors.isEmpty()) resultat.error = errors.join(QStringLiteral(" · "));
    } catch (const std::exception& e) {
        estat.pending = estat.signals.isEmpty() ? std::nullopt : std::optional<bool>(true);
        estat.read_errors << qs(e.what());
        estat.read_complete = false;
        estat.sense_lectura = estat.signals.isEmpty() && estat.read_errors.size() >= 3;
        resultat.error = estat.read_errors.join(QStringLiteral(" · "));
    }
    return resultat;
}

}  // namespace vardel
