#include "netsec/comparticions.h"

#include <algorithm>
#include <exception>

#include "comu/json.h"
#include "comu/lector_windows.h"
#include "comu/text.h"
#include "plataforma/unitats.h"

namespace vardel {

// Get-SmbShare where it exists, else Win32_Share. A failed query is printed beside the
// shares read before it, so that it never passes for "no share".
const QString SCRIPT_COMPARTICIONS = QStringLiteral(R"PS($ErrorActionPreference='SilentlyContinue'
$out=New-Object System.Collections.Generic.List[object]
$err=$null
if(Get-Command Get-SmbShare -ErrorAction SilentlyContinue){
  try{
    foreach($s in @(Get-SmbShare -ErrorAction Stop)){
      $out.Add([pscustomobject]@{Name=[string]$s.Name;Path=[string]$s.Path;Description=[string]$s.Description;Special=[bool]$s.Special;CurrentUsers=[int]$s.CurrentUsers;Type=[string]$s.ShareType})
    }
  }catch{ $err='Get-SmbShare: '+[string]$_.Exception.Message }
}else{
  try{
    foreach($s in @(Get-CimInstance -ClassName Win32_Share -ErrorAction Stop)){
      $t=[int64]$s.Type
      $out.Add([pscustomobject]@{Name=[string]$s.Name;Path=[string]$s.Path;Description=[string]$s.Description;Special=(($t -band 2147483648) -ne 0);CurrentUsers=0;Type=[string]$t})
    }
  }catch{ $err='Win32_Share: '+[string]$_.Exception.Message }
}
[pscustomobject]@{Shares=$out.ToArray();Error=$err} | ConvertTo-Json -Depth 5 -Compress)PS");

namespace {

const QString FORMAT_INESPERAT = QStringLiteral("Format de comparticions inesperat.");

// Win32_Share's Type: the low bits say what is shared (1 a print queue), the top bit that
// Windows made it for its own administration.
constexpr long long TIPUS_ADMINISTRATIU = 0x80000000LL;
constexpr long long TIPUS_CUA_IMPRESSIO = 1;

std::optional<long long> codi_tipus_win32(const QString& tipus) {
    bool ok = false;
    const long long codi = tipus.toLongLong(&ok);
    if (!ok || codi < 0) return std::nullopt;
    return codi;
}

// The shares Windows makes for itself: SMB reports print$, and some versions C$ or ADMIN$,
// with the special flag off. Nobody else can take these names while Windows holds them.
bool nom_de_sistema(const QString& nom) {
    const QString n = nom.toUpper();
    if (n == u"ADMIN$" || n == u"IPC$" || n == u"PRINT$") return true;
    return n.size() == 2 && n[0] >= u'A' && n[0] <= u'Z' && n[1] == u'$';
}

bool veritat(const json& fila, std::string_view clau) {
    if (const auto b = bool_json(fila, clau)) return *b;
    const QString text = text_json(fila, clau).trimmed().toLower();
    return text == u"true" || text == u"1";
}

ComparticioWindows convertir(const json& fila) {
    ComparticioWindows c;
    c.name = text_json(fila, "Name").trimmed();
    c.path = text_json(fila, "Path").trimmed();
    c.description = text_json(fila, "Description").trimmed();
    c.type = text_json(fila, "Type").trimmed();
    const auto codi = codi_tipus_win32(c.type);
    c.special = veritat(fila, "Special") || (codi && (*codi & TIPUS_ADMINISTRATIU) != 0) ||
                nom_de_sistema(c.name);
    c.hidden = c.name.endsWith(u'$');
    c.current_users = std::max(0LL, enter_json(fila, "CurrentUsers").value_or(0));
    c.criterion = _criteri_comparticio_vardel(c);
    return c;
}

}  // namespace

bool _comparticio_es_impressio(const ComparticioWindows& item) {
    const QString tipus = item.type.trimmed().toLower();
    const QString ruta = item.path.trimmed().toLower();
    const QString nom = item.name.trimmed().toLower();
    const QString descripcio = item.description.trimmed().toLower();
    if (tipus.contains(u"printer") || tipus.contains(u"printqueue") || tipus == u"print") return true;
    if (const auto codi = codi_tipus_win32(tipus); codi && (*codi & ~TIPUS_ADMINISTRATIU) == TIPUS_CUA_IMPRESSIO)
        return true;
    if (ruta.contains(u"localsplonly")) return true;
    return nom.contains(u"generic / text only") || descripcio.contains(u"generic / text only");
}

QString _criteri_comparticio_vardel(const ComparticioWindows& item) {
    if (item.special) return QStringLiteral("SISTEMA");
    if (_comparticio_es_impressio(item)) return QStringLiteral("IMPRESSIÓ");
    const QString ruta = item.path.trimmed();
    if (!ruta.isEmpty() && !plataforma::Unitats::actual().atributs(u8(ruta))) return QStringLiteral("VIGILAR");
    return QStringLiteral("BÉ");
}

LecturaComparticions llegir_comparticions_windows() {
    LecturaComparticions lectura;
    try {
        const RespostaPowerShell resposta = _ps_objecte_readonly(SCRIPT_COMPARTICIONS, 30);
        if (resposta.error) {
            lectura.errors << *resposta.error;
            return lectura;
        }
        const FilesAmbError resposta_files = files_amb_error(resposta.valor, "Shares");
        if (!resposta_files.error.isEmpty())
            lectura.errors
                << QStringLiteral("No s'han pogut llegir les comparticions (%1)").arg(resposta_files.error);
        const auto& llista = resposta_files.files;
        if (!llista) {
            lectura.errors << FORMAT_INESPERAT;
            return lectura;
        }
        for (const json& fila : *llista) {
            if (fila.is_object()) lectura.shares.push_back(convertir(fila));
        }
    } catch (const std::exception& e) {
        lectura.shares.clear();
        lectura.errors << QStringLiteral("No s'han pogut llegir les comparticions (%1)").arg(qs(e.what()));
    }
    std::stable_sort(lectura.shares.begin(), lectura.shares.end(),
                     [](const ComparticioWindows& a, const ComparticioWindows& b) {
                         if (a.special != b.special) return a.special;
                         return a.name.toLower() < b.name.toLower();
                     });
    return lectura;
}

}  // namespace vardel
