#include "quick/navegadors.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>
#include <array>

#include "comu/ajudants_windows.h"
#include "comu/ruta_bytes.h"
#include "comu/text.h"
#include "plataforma/elevacio.h"
#include "plataforma/entorn.h"
#include "plataforma/shell.h"

namespace vardel {

namespace {

constexpr const char* EDGE = "Microsoft Edge";
constexpr const char* CHROME = "Google Chrome";
constexpr const char* FIREFOX = "Mozilla Firefox";

struct Pagina {
    const char* nom;
    const char* adreca;
};
constexpr std::array<Pagina, 3> PAGINES{{
    {EDGE, "edge://settings/clearBrowserData"},
    {CHROME, "chrome://settings/clearBrowserData"},
    {FIREFOX, "about:preferences#privacy"},
}};

QString pagina_de(const char* nom) {
    for (const Pagina& p : PAGINES)
        if (qstrcmp(p.nom, nom) == 0) return QString::fromLatin1(p.adreca);
    return {};
}

QString variable(const char* nom) {
    const auto v = plataforma::Entorn::actual().variable(nom);
    return v ? qs_ruta(*v) : QString();
}

// %NAME% as Windows writes it in a path; an unknown name stays as it is.
QString expandir(const QString& ruta) {
    static const QRegularExpression patro(QStringLiteral("%([^%]+)%"));
    QString sortida;
    qsizetype fi = 0;
    for (auto it = patro.globalMatch(ruta); it.hasNext();) {
        const auto m = it.next();
        sortida += ruta.mid(fi, m.capturedStart() - fi);
        const auto valor = plataforma::Entorn::actual().variable(u8(m.captured(1)));
        sortida += valor ? qs_ruta(*valor) : m.captured();
        fi = m.capturedEnd();
    }
    return sortida + ruta.mid(fi);
}

// Absolute on its own: a drive and its root, or a share, on Windows; a leading "/" elsewhere.
// "C:dir" and "\dir" depend on the current folder's drive, so they do not count.
bool es_absoluta(const QString& ruta) {
#ifdef Q_OS_WIN
    static const QRegularExpression unitat(QStringLiteral("^[A-Za-z]:[\\\\/]"));
    return unitat.match(ruta).hasMatch() || ruta.startsWith(QStringLiteral("\\\\")) ||
           ruta.startsWith(QStringLiteral("//"));
#else
    return ruta.startsWith(u'/');
#endif
}

QString clau_ruta(const QString& ruta) {
    return QDir::cleanPath(QDir::fromNativeSeparators(ruta)).toCaseFolded();
}

QStringList entrades_path() {
    QStringList sortida;
    for (QString entrada : variable("PATH").split(QDir::listSeparator(), Qt::SkipEmptyParts)) {
        entrada = entrada.trimmed();
        if (entrada.size() >= 2 && entrada.startsWith(u'"') && entrada.endsWith(u'"'))
            entrada = entrada.mid(1, entrada.size() - 2);
        entrada = expandir(entrada);
        if (!entrada.isEmpty() && es_absoluta(entrada)) sortida.append(entrada);
    }
    return sortida;
}

}  // namespace

std::vector<NavegadorDetectat> _navegadors_instal_lats_vardel() {
    const auto carpeta = [](const char* nom, const char* per_defecte) {
        const QString v = variable(nom);
        return v.isEmpty() && per_defecte != nullptr ? QString::fromLatin1(per_defecte) : v;
    };
    const QString pf = carpeta("ProgramFiles", "C:\\Program Files");
    const QString pf86 = carpeta("ProgramFiles(x86)", "C:\\Program Files (x86)");
    const QString local = carpeta("LOCALAPPDATA", nullptr);

    struct Candidat {
        const char* nom;
        QString carpeta;
        const char* sota;
    };
    const Candidat fixos[] = {
        {EDGE, pf86, "Microsoft/Edge/Application/msedge.exe"},
        {EDGE, pf, "Microsoft/Edge/Application/msedge.exe"},
        {CHROME, pf, "Google/Chrome/Application/chrome.exe"},
        {CHROME, pf86, "Google/Chrome/Application/chrome.exe"},
        {CHROME, local, "Google/Chrome/Application/chrome.exe"},
        {FIREFOX, pf, "Mozilla Firefox/firefox.exe"},
        {FIREFOX, pf86, "Mozilla Firefox/firefox.exe"},
    };

    std::vector<NavegadorDetectat> trobats;
    QStringList claus;
    const auto provar = [&](const char* nom, const QString& ruta) {
        if (ruta.isEmpty() || !es_absoluta(ruta)) return false;
        const QFileInfo info(ruta);
        if (!info.isFile()) return false;
        const QString exe = QDir::toNativeSeparators(QDir::cleanPath(info.absoluteFilePath()));
        const QString clau = clau_ruta(exe);
        if (claus.contains(clau)) return true;
        claus.append(clau);
        trobats.push_back({QString::fromLatin1(nom), exe, pagina_de(nom)});
        return true;
    };
    for (const Candidat& c : fixos) {
        const QString base = expandir(c.carpeta);
        if (!base.isEmpty()) provar(c.nom, QDir(QDir::fromNativeSeparators(base)).filePath(QString::fromLatin1(c.sota)));
    }
    // As a PATH search finds a program: the first entry that holds it.
    const QStringList path = entrades_path();
    for (const auto& [nom, fitxer] : {std::pair{EDGE, "msedge.exe"}, std::pair{CHROME, "chrome.exe"},
                                      std::pair{FIREFOX, "firefox.exe"}}) {
        for (const QString& entrada : path)
            if (provar(nom, QDir(QDir::fromNativeSeparators(entrada)).filePath(QString::fromLatin1(fitxer)))) break;
    }
    return trobats;
}

bool _obrir_navegador_pagina_vardel(const QString& exe, const QString& url, QWidget* parent) {
    QString error;
    const bool pagina_nostra = std::ranges::any_of(PAGINES, [&](const Pagina& p) {
        return url == QLatin1StringView(p.adreca);
    });
    if (!pagina_nostra) {
        error = QStringLiteral("Vardel només obre les pàgines d'esborrat de dades dels navegadors.");
    } else if (!es_absoluta(exe) || !QFileInfo(exe).isFile()) {
        error = QStringLiteral("No s'ha trobat el navegador a %1.").arg(exe);
    } else {
        std::string text;
        // Elevated, a browser found in a folder the user can write must not run with our rights.
        const bool elevat = plataforma::copia_elevada();
        if (plataforma::iniciar_com_usuari(u8_ruta(exe), {u8(url)}, text)) return true;
        error = elevat ? QStringLiteral("Vardel s'executa com a administrador i no ha pogut obrir el navegador "
                                        "sense aquests drets (%1). Obre'l tu mateix i ves a %2")
                             .arg(qs(text), url)
                       : qs(text);
    }
    avisar_obertura_fallida_vardel(parent, QStringLiteral("Lurvia Vardel"),
                                   QStringLiteral("No s'ha pogut obrir el navegador"), error);
    return false;
}

}  // namespace vardel
