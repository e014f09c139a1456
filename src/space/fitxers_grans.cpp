#include "space/fitxers_grans.h"

#include <QDir>
#include <QFileInfo>
#include <set>
#include <utility>

#include "comu/format.h"
#include "comu/json.h"
#include "comu/nucli_executor.h"
#include "comu/rutes_windows.h"
#include "plataforma/directoris.h"
#include "plataforma/entorn.h"
#include "plataforma/unitats.h"

namespace vardel {

namespace {

QString en_forma_de_carpeta(QString ruta) {
    ruta = ruta.trimmed().toLower();
    ruta.replace(u'/', u'\\');
    while (ruta.endsWith(u'\\')) ruta.chop(1);
    if (ruta.isEmpty()) return {};
    return ruta + u'\\';
}

QString variable(const char* nom) {
    const auto v = plataforma::Entorn::actual().variable(nom);
    return v ? QString::fromStdString(*v) : QString();
}

bool comenca_per_alguna(const QString& ruta, const QStringList& carpetes) {
    for (const QString& c : carpetes) {
        if (!c.isEmpty() && ruta.startsWith(c)) return true;
    }
    return false;
}

}  // namespace

QString space::nom_fitxer_windows(const QString& path) {
    QString text = path;
    text.replace(u'/', u'\\');
    const qsizetype barra = text.lastIndexOf(u'\\');
    return barra < 0 ? text : text.mid(barra + 1);
}

CarpetesSistema carpetes_sistema_windows() {
    CarpetesSistema c;
    c.unitat = QStringLiteral("c:\\");
    c.windows = QStringLiteral("c:\\windows\\");
    c.program_data = QStringLiteral("c:\\programdata\\");
    c.programes = {QStringLiteral("c:\\program files\\"), QStringLiteral("c:\\program files (x86)\\")};
    const plataforma::Entorn& entorn = plataforma::Entorn::actual();
    if (!entorn.es_windows()) return c;
    // The system folder is the Windows folder's System32: asked of the system itself.
    QString sistema = en_forma_de_carpeta(QString::fromStdString(entorn.carpeta_sistema()));
    if (!sistema.isEmpty()) {
        sistema.chop(1);
        const qsizetype barra = sistema.lastIndexOf(u'\\');
        if (barra > 0) c.windows = sistema.left(barra + 1);
    } else if (const QString arrel = en_forma_de_carpeta(variable("SystemRoot")); !arrel.isEmpty()) {
        c.windows = arrel;
    }
    const QString drive = part_unitat_windows(c.windows).toLower();
    if (!drive.isEmpty()) c.unitat = drive + u'\\';
    if (const QString pd = en_forma_de_carpeta(variable("ProgramData")); !pd.isEmpty())
        c.program_data = pd;
    else
        c.program_data = c.unitat + QStringLiteral("programdata\\");
    QStringList programes;
    for (const char* nom : {"ProgramFiles", "ProgramFiles(x86)", "ProgramW6432"}) {
        const QString p = en_forma_de_carpeta(variable(nom));
        if (!p.isEmpty() && !programes.contains(p)) programes << p;
    }
    for (const QString& defecte :
         {c.unitat + QStringLiteral("program files\\"), c.unitat + QStringLiteral("program files (x86)\\")}) {
        if (!programes.contains(defecte)) programes << defecte;
    }
    c.programes = programes;
    return c;
}

std::pair<QString, QString> classificar_fitxer_gran(const QString& path) {
    return classificar_fitxer_gran(path, carpetes_sistema_windows());
}

std::pair<QString, QString> classificar_fitxer_gran(const QString& path, const CarpetesSistema& carpetes) {
    QString p = path.toLower();
    p.replace(u'/', u'\\');
    const QString nom = space::nom_fitxer_windows(p);
    static const QStringList SISTEMA_NOMS = {QStringLiteral("memory.dmp"), QStringLiteral("hiberfil.sys"),
                                             QStringLiteral("pagefile.sys"), QStringLiteral("swapfile.sys")};
    if (SISTEMA_NOMS.contains(nom))
        return {QStringLiteral("Sistema"), QStringLiteral("NO TOCAR AUTOMÀTICAMENT")};
    if (comenca_per_alguna(p,
                           {carpetes.windows, carpetes.unitat + QStringLiteral("system volume information\\"),
                            carpetes.unitat + QStringLiteral("$recycle.bin\\")}))
        return {QStringLiteral("Sistema"), QStringLiteral("Revisar amb molta precaució")};
    const bool appdata = p.contains(u"\\appdata\\");
    if (appdata && p.contains(u"\\google\\chrome\\"))
        return {QStringLiteral("Dades d'aplicacions"),
                QStringLiteral("Google Chrome · no esborrar a mà sense saber què és")};
    if (appdata && p.contains(u"\\microsoft\\edge\\"))
        return {QStringLiteral("Dades d'aplicacions"),
                QStringLiteral("Microsoft Edge · no esborrar a mà sense saber què és")};
    if (appdata)
        return {QStringLiteral("Dades d'aplicacions"),
                QStringLiteral("Dades d'una aplicació · no esborrar a mà sense saber què és")};
    if (comenca_per_alguna(p, {carpetes.program_data}))
        return {QStringLiteral("Dades d'aplicacions"),
                QStringLiteral("Dades compartides de programes · revisar abans de tocar")};
    if (comenca_per_alguna(p, carpetes.programes))
        return {QStringLiteral("Programa"), QStringLiteral("Fitxer d'un programa instal·lat")};
    if (p.contains(u"\\users\\")) {
        for (const char16_t* c : {u"\\desktop\\", u"\\documents\\", u"\\downloads\\", u"\\pictures\\",
                                  u"\\videos\\", u"\\music\\", u"\\onedrive\\"}) {
            if (p.contains(QStringView(c)))
                return {QStringLiteral("Fitxer personal"),
                        QStringLiteral("Fitxer creat, descarregat o guardat per l'usuari")};
        }
        return {QStringLiteral("Altres"),
                QStringLiteral("Dins del perfil d'usuari, però no identificat com a fitxer personal")};
    }
    return {QStringLiteral("Altres"), QStringLiteral("Cal mirar la ruta abans de decidir")};
}

// ---- Recycle bin ------------------------------------------------------------------------

namespace {

const QString SCRIPT_PAPERERA = QStringLiteral(R"PS(
$shell = New-Object -ComObject Shell.Application
$ns = $shell.Namespace(0xA)
if ($null -eq $ns) { return }
$files = @(foreach ($item in $ns.Items()) {
    $size = [int64]0
    try { $size = [int64]$item.Size } catch { $size = [int64]0 }
    [pscustomobject]@{
        Name = [string]$item.Name
        Path = [string]$item.Path
        Size = $size
        Modified = [string]$item.ModifyDate
        IsFolder = [bool]$item.IsFolder
    }
})
if ($files.Count -gt 0) { $files | ConvertTo-Json -Compress -Depth 3 }
)PS");

}  // namespace

std::pair<std::vector<ElementPaperera>, std::optional<QString>> _interpretar_paperera_shell(
    const QString& sortida, const QString& unitat) {
    const QString text = sortida.trimmed();
    if (text.isEmpty()) return {{}, std::nullopt};
    QString detall;
    const auto analitzat = analitzar_json_entre_text(text.toUtf8(), &detall);
    if (!analitzat)
        return {{}, QStringLiteral("No s'ha pogut interpretar la resposta de Windows: ") + detall};
    const json& valor = *analitzat;
    std::vector<json> files;
    if (valor.is_array()) {
        for (const json& f : valor) files.push_back(f);
    } else if (valor.is_object()) {
        files.push_back(valor);
    }
    std::vector<ElementPaperera> tots;
    for (const json& f : files) {
        if (!f.is_object()) continue;
        ElementPaperera e;
        e.Name = text_json(f, "Name");
        e.Path = text_json(f, "Path");
        e.Size = enter_json(f, "Size").value_or(0);
        e.Modified = text_json(f, "Modified");
        e.IsFolder = bool_json(f, "IsFolder").value_or(false);
        tots.push_back(std::move(e));
    }
    const QString arrel = arrel_unitat(unitat).toLower();
    std::vector<ElementPaperera> daquesta;
    for (const ElementPaperera& e : tots) {
        if (e.Path.toLower().startsWith(arrel)) daquesta.push_back(e);
    }
    if (daquesta.empty()) return {tots, std::nullopt};
    return {daquesta, std::nullopt};
}

std::pair<std::vector<ElementPaperera>, std::optional<QString>> _consultar_paperera_shell(
    const QString& unitat) {
    if (!plataforma::Entorn::actual().es_windows())
        return {{}, QStringLiteral("Disponible només a Windows.")};
    const ResultatFill r = executar_powershell(SCRIPT_PAPERERA, 45, {}, false);
    switch (r.estat) {
        case ResultatFill::Estat::NoTrobat:
            return {{}, r.error};
        case ResultatFill::Estat::TempsEsgotat:
            return {{}, QStringLiteral("La consulta de la Paperera ha superat els 45 segons.")};
        case ResultatFill::Estat::NoIniciat:
        case ResultatFill::Estat::SortidaTallada:
            return {{}, r.error.isEmpty() ? QStringLiteral("Error desconegut") : r.error};
        case ResultatFill::Estat::Acabat:
            break;
    }
    if (r.codi != 0) {
        QString detall = r.errors.trimmed();
        if (detall.isEmpty()) detall = r.sortida.trimmed();
        if (detall.isEmpty()) detall = QStringLiteral("PowerShell ha retornat el codi %1.").arg(r.codi);
        return {{}, detall};
    }
    return _interpretar_paperera_shell(r.sortida, unitat);
}

std::pair<long long, long long> _mida_logica_element_paperera(const QString& path) {
    try {
        if (path.isEmpty()) return {0, 1};
        const std::string ruta = QDir::toNativeSeparators(path).toStdString();
        const auto info = plataforma::Unitats::actual().info_fitxer(ruta);
        if (!info) return {0, 1};
        if (info->es_enllac_simbolic) return {0, 1};
        if (!info->es_carpeta) return {static_cast<long long>(info->mida_logica), 0};
        long long bytes = 0;
        long long errors = 0;
        std::vector<std::string> pila{ruta};
        std::set<std::pair<std::uint64_t, std::uint64_t>> vistes;
        plataforma::ControlLlistat control;
        control.admetre = [&vistes](std::uint64_t d, std::uint64_t i) {
            return vistes.insert({d, i}).second;
        };
        const plataforma::Directoris& dirs = plataforma::Directoris::actual();
        while (!pila.empty()) {
            const std::string carpeta = std::move(pila.back());
            pila.pop_back();
            const std::uint32_t codi = dirs.llistar(
                carpeta,
                [&](const plataforma::EntradaCarpeta& e) {
                    switch (e.tipus) {
                        case plataforma::TipusEntrada::EnllacSimbolic:
                            break;
                        case plataforma::TipusEntrada::Carpeta:
                            pila.push_back(plataforma::unir_ruta(carpeta, e.nom));
                            break;
                        case plataforma::TipusEntrada::Fitxer:
                            if (e.llegida)
                                bytes += static_cast<long long>(e.mida_logica);
                            else
                                ++errors;
                            break;
                        case plataforma::TipusEntrada::Altre:
                            if (!e.llegida) ++errors;
                            break;
                    }
                    return true;
                },
                control);
            if (codi != 0 && codi != plataforma::CODI_JA_RECORREGUDA) ++errors;
        }
        return {bytes, errors};
    } catch (...) {
        return {0, 1};
    }
}

FilaPaperera fila_paperera(const ElementPaperera& e) {
    FilaPaperera f;
    f.name = e.Name.isEmpty() ? QStringLiteral("Sense nom") : e.Name;
    f.path = e.Path.isEmpty() ? QStringLiteral("—") : e.Path;
    f.modified = e.Modified.isEmpty() ? QStringLiteral("—") : e.Modified;
    f.is_folder = e.IsFolder;
    f.shell_size = e.Size;
    const auto [bytes, errors] = _mida_logica_element_paperera(e.Path);
    f.calc_size = bytes;
    f.errors = errors;
    if (!e.IsFolder && bytes == 0 && e.Size > 0) f.calc_size = e.Size;
    return f;
}

QString resum_paperera(const std::vector<FilaPaperera>& files, long long recycle_size) {
    long long shell = 0;
    long long calculat = 0;
    long long errors = 0;
    for (const FilaPaperera& f : files) {
        shell += f.shell_size;
        calculat += f.calc_size;
        errors += f.errors;
    }
    const long long diferencia = recycle_size - calculat;
    const QString text_diferencia =
        diferencia >= 0 ? QStringLiteral("Diferència amb l'escaneig directe: ") +
                              bytes_humans(static_cast<double>(diferencia))
                        : QStringLiteral("Els elements visibles superen l'escaneig directe en ") +
                              bytes_humans(static_cast<double>(-diferencia));
    return QStringLiteral(
               "%1 elements · Shell: %2 · Calculat incloent carpetes: %3 · $Recycle.Bin complet: %4 · "
               "%5 · errors de lectura: %6")
        .arg(numero_humans(static_cast<double>(files.size())), bytes_humans(static_cast<double>(shell)),
             bytes_humans(static_cast<double>(calculat)), bytes_humans(static_cast<double>(recycle_size)),
             text_diferencia, QString::number(errors));
}

}  // namespace vardel
