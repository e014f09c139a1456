#include "inventory/programes_instal_lats.h"

#include <QDate>
#include <QHash>
#include <QRegularExpression>
#include <algorithm>
#include <cctype>
#include <climits>

#include "comu/lector_windows.h"
#include "comu/text.h"
#include "plataforma/entorn.h"
#include "plataforma/programes_registrats.h"

namespace vardel {

namespace {

using plataforma::ValorAmbNom;
using plataforma::ValorRegistre;

// A registry value as text: strings as stored, numbers in decimal; other kinds give "".
QString text_valor(const ValorRegistre& v) {
    switch (v.tipus) {
        case plataforma::REG_TIPUS_SZ:
        case plataforma::REG_TIPUS_EXPAND_SZ:
            return qs(v.text);
        default:
            return v.numero ? QString::number(*v.numero) : QString();
    }
}

const ValorRegistre* valor(const std::vector<ValorAmbNom>& valors, std::string_view nom) {
    for (const ValorAmbNom& v : valors) {
        if (v.nom.size() == nom.size() &&
            std::equal(v.nom.begin(), v.nom.end(), nom.begin(),
                       [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) ==
                                                   std::tolower(static_cast<unsigned char>(b)); }))
            return &v.valor;
    }
    return nullptr;
}

QString text(const std::vector<ValorAmbNom>& valors, std::string_view nom) {
    const ValorRegistre* v = valor(valors, nom);
    return v ? text_valor(*v).trimmed() : QString();
}

long long enter(const std::vector<ValorAmbNom>& valors, std::string_view nom) {
    const ValorRegistre* v = valor(valors, nom);
    if (v == nullptr) return 0;
    if (v->numero) return static_cast<long long>(*v->numero);
    bool ok = false;
    const long long n = text_valor(*v).trimmed().toLongLong(&ok);
    return ok ? n : 0;
}

std::optional<EntradaPrograma> programa_de(const plataforma::EntradaDesinstal_lacio& e) {
    EntradaPrograma p;
    p.name = text(e.valors, "DisplayName");
    if (p.name.isEmpty()) return std::nullopt;
    if (enter(e.valors, "SystemComponent") == 1) return std::nullopt;
    if (!text(e.valors, "ParentKeyName").isEmpty()) return std::nullopt;
    p.version = text(e.valors, "DisplayVersion");
    p.publisher = text(e.valors, "Publisher");
    p.install_date = _netejar_data_programa(text(e.valors, "InstallDate"));
    p.install_location = text(e.valors, "InstallLocation");
    p.uninstall = text(e.valors, "UninstallString");
    p.size_bytes = _mida_programa_bytes(text(e.valors, "EstimatedSize"));
    p.origin = qs(e.origen);
    p.registry_key = qs(e.clau);
    p.windows_installer = enter(e.valors, "WindowsInstaller") != 0;
    p.criterion = criteri_programa_vardel(p);
    return p;
}

// dd/MM/yyyy as a real date, or none.
std::optional<QDate> data_dmy(const QString& text) {
    static const QRegularExpression forma(QStringLiteral("^(\\d{2})/(\\d{2})/(\\d{4})$"));
    const auto m = forma.match(text);
    if (!m.hasMatch()) return std::nullopt;
    const QDate d(m.captured(3).toInt(), m.captured(2).toInt(), m.captured(1).toInt());
    if (!d.isValid()) return std::nullopt;
    return d;
}

}  // namespace

QString _netejar_data_programa(const QString& valor) {
    const QString t = valor.trimmed();
    if (t.isEmpty()) return QStringLiteral("—");
    static const QRegularExpression vuit(QStringLiteral("^\\d{8}$"));
    if (vuit.match(t).hasMatch()) return t.mid(6, 2) + u'/' + t.mid(4, 2) + u'/' + t.left(4);
    return t;
}

long long _mida_programa_bytes(const QString& estimated_size_kb) {
    bool ok = false;
    const long long kb = estimated_size_kb.trimmed().toLongLong(&ok);
    if (!ok || kb <= 0 || kb > LLONG_MAX / 1024) return 0;
    return kb * 1024;
}

QString criteri_programa_vardel(const EntradaPrograma& info) {
    if (info.name.trimmed().isEmpty() || info.publisher.trimmed().isEmpty()) return QStringLiteral("INFO INCOMPLETA");
    return QStringLiteral("BÉ");
}

void marcar_i_ordenar_programes(std::vector<EntradaPrograma>& items) {
    QHash<QString, std::vector<std::size_t>> grups;
    std::vector<QString> ordre;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const QString clau = items[i].name.trimmed().toLower() + QChar(0) + items[i].version.trimmed().toLower();
        auto& membres = grups[clau];
        if (membres.empty()) ordre.push_back(clau);
        membres.push_back(i);
    }
    int numero = 0;
    for (const QString& clau : ordre) {
        const auto& membres = grups[clau];
        const bool repetit = membres.size() > 1;
        if (repetit) ++numero;
        for (std::size_t i : membres) {
            items[i].duplicate_registry = repetit;
            items[i].duplicate_group = repetit ? std::optional<int>(numero) : std::nullopt;
        }
    }
    std::stable_sort(items.begin(), items.end(), [](const EntradaPrograma& a, const EntradaPrograma& b) {
        if (a.duplicate_registry != b.duplicate_registry) return a.duplicate_registry;
        if (a.size_bytes != b.size_bytes) return a.size_bytes > b.size_bytes;
        return a.name.toLower() < b.name.toLower();
    });
}

ParellLectura<std::vector<EntradaPrograma>> llegir_programes_instal_lats_windows() {
    ParellLectura<std::vector<EntradaPrograma>> r;
    try {
        if (!plataforma::Entorn::actual().es_windows()) {
            r.error = NOMES_WINDOWS;
            return r;
        }
        const plataforma::LecturaDesinstal_lacio lectura = plataforma::llegir_entrades_desinstal_lacio();
        if (!lectura.error.empty()) {
            r.error = qs(lectura.error);
            return r;
        }
        for (const auto& e : lectura.entrades) {
            if (auto p = programa_de(e)) r.dades.push_back(std::move(*p));
        }
        marcar_i_ordenar_programes(r.dades);
    } catch (const std::exception& e) {
        r.dades.clear();
        r.error = qs(e.what());
    }
    return r;
}

ResumProgrames resum_programes_vardel(const std::vector<EntradaPrograma>& items) {
    ResumProgrames r;
    std::vector<int> grups;
    r.total = static_cast<long long>(items.size());
    for (const EntradaPrograma& p : items) {
        if (p.size_bytes > 0) {
            ++r.with_size;
            r.size_total += p.size_bytes;
        }
        if (p.size_bytes >= UN_GIB) ++r.large;
        if (p.criterion == QLatin1StringView("INFO INCOMPLETA")) ++r.incomplete;
        if (p.duplicate_registry) {
            ++r.duplicate_registry_entries;
            if (p.duplicate_group && std::find(grups.begin(), grups.end(), *p.duplicate_group) == grups.end())
                grups.push_back(*p.duplicate_group);
        }
    }
    r.duplicate_groups = static_cast<long long>(grups.size());
    return r;
}

std::vector<int> programes_mostrats(const std::vector<EntradaPrograma>& items, const QString& filtre,
                                    const QString& ordre) {
    std::vector<int> sortida;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const EntradaPrograma& p = items[i];
        bool si = true;
        if (filtre == QStringLiteral("1 GB O MÉS"))
            si = p.size_bytes >= UN_GIB;
        else if (filtre == QStringLiteral("ENTRADES REPETIDES"))
            si = p.duplicate_registry;
        else if (filtre == QStringLiteral("INFO INCOMPLETA"))
            si = p.criterion == QStringLiteral("INFO INCOMPLETA");
        else if (filtre == QStringLiteral("SENSE EDITOR"))
            si = p.publisher.trimmed().isEmpty();
        else if (filtre == QStringLiteral("SENSE MIDA"))
            si = p.size_bytes == 0;
        if (si) sortida.push_back(static_cast<int>(i));
    }
    const auto& it = items;
    const auto nom = [&](int i) { return it[static_cast<std::size_t>(i)].name.toLower(); };
    if (ordre == QStringLiteral("NOM")) {
        std::stable_sort(sortida.begin(), sortida.end(), [&](int a, int b) { return nom(a) < nom(b); });
    } else if (ordre == QStringLiteral("EDITOR")) {
        std::stable_sort(sortida.begin(), sortida.end(), [&](int a, int b) {
            const QString ea = it[static_cast<std::size_t>(a)].publisher.toLower();
            const QString eb = it[static_cast<std::size_t>(b)].publisher.toLower();
            if (ea != eb) return ea < eb;
            return nom(a) < nom(b);
        });
    } else if (ordre == QStringLiteral("DATA")) {
        std::stable_sort(sortida.begin(), sortida.end(), [&](int a, int b) {
            const auto da = data_dmy(it[static_cast<std::size_t>(a)].install_date);
            const auto db = data_dmy(it[static_cast<std::size_t>(b)].install_date);
            if (da.has_value() != db.has_value()) return da.has_value();
            return da && *da > *db;
        });
    } else {
        std::stable_sort(sortida.begin(), sortida.end(), [&](int a, int b) {
            return it[static_cast<std::size_t>(a)].size_bytes > it[static_cast<std::size_t>(b)].size_bytes;
        });
    }
    return sortida;
}

}  // namespace vardel
