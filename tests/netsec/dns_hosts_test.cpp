#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>

#include "comu/finestra_modul.h"
#include "comu/lector_windows.h"
#include "comu/text.h"
#include "netsec/dns_hosts.h"
#include "netsec/obridors.h"
#include "suport/espera.h"
#include "suport/powershell_fals.h"
#include "suport_netsec.h"

using namespace Qt::StringLiterals;

namespace vardel {
namespace {

// A Windows folder of its own with a hosts file, and PowerShell answering the DNS script.
struct Maquina {
    proves::PowerShellFals ps;
    QTemporaryDir dir;
    Maquina() {
        ps.entorn.variables["SystemRoot"] = u8(dir.path());
        escriure_hosts(proves::fixture(u"netsec/hosts_bloqueig.txt"));
        ps.respondre_fixture(u8(SCRIPT_DNS), u"netsec/dns.json");
    }
    QString ruta_hosts() const { return dir.path() + u"/System32/drivers/etc/hosts"_s; }
    void escriure_hosts(const std::string& text) const {
        QDir().mkpath(dir.path() + u"/System32/drivers/etc"_s);
        QFile f(ruta_hosts());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text.data(), static_cast<qint64>(text.size()));
    }
};

TEST(DnsHosts, RutaDelFitxerHosts) {
    proves::EntornFals entorn;
    plataforma::Substitucio<plataforma::Entorn> s(entorn);
    EXPECT_EQ(ruta_hosts_windows(), u"C:\\Windows\\System32\\drivers\\etc\\hosts"_s);
    entorn.variables["SystemRoot"] = "D:\\WINDOWS\\";
    EXPECT_EQ(ruta_hosts_windows(), u"D:\\WINDOWS\\System32\\drivers\\etc\\hosts"_s);
    entorn.variables["SystemRoot"] = "  ";
    EXPECT_EQ(ruta_hosts_windows(), u"C:\\Windows\\System32\\drivers\\etc\\hosts"_s);
}

TEST(DnsHosts, ServidorsCauIHostsDeWindows) {
    Maquina m;
    const LecturaDnsHosts l = llegir_dns_hosts_vardel();
    EXPECT_TRUE(l.errors.isEmpty()) << l.errors.join(u'|').toStdString();
    ASSERT_EQ(l.adapters.size(), 5u);
    EXPECT_EQ(l.adapters[0].alias, u"Wi-Fi"_s);
    EXPECT_EQ(l.adapters[0].index, 24);
    EXPECT_EQ(l.adapters[0].family, u"IPv4"_s);
    EXPECT_EQ(l.adapters[2].family, u"IPv6"_s);
    EXPECT_EQ(l.adapters[2].server, u"fe80::1"_s);
    EXPECT_EQ(l.adapters[4].index, 0);
    EXPECT_EQ(l.adapters[4].family, u"IPv4"_s);
    EXPECT_EQ(l.adapters[4].server, u"1.1.1.1"_s);
    for (const auto& s : l.adapters) EXPECT_EQ(s.criterion, u"BÉ"_s);

    ASSERT_EQ(l.cache.size(), 4u);
    EXPECT_EQ(l.cache[0].type, u"AAAA"_s);
    EXPECT_EQ(l.cache[0].status, u"NoRecords"_s);
    EXPECT_EQ(l.cache[1].type, u"A"_s);
    EXPECT_EQ(l.cache[1].status, u"Success"_s);
    EXPECT_EQ(l.cache[1].ttl, 407599);
    EXPECT_EQ(l.cache[2].type, u"PTR"_s);
    EXPECT_EQ(l.cache[3].type, u"99"_s);
    EXPECT_EQ(l.cache[3].criterion, u"INFORMATIU"_s);

    EXPECT_EQ(l.hosts_path, m.ruta_hosts());
    EXPECT_EQ(l.hosts.size(), 8u);
}

TEST(DnsHosts, LesFalladesDiuenQuinaPartNoS_haPogutLlegir) {
    struct Cas {
        const char* nom;
        plataforma::ResultatProces resposta;
        std::size_t servidors;
        QStringList errors;
    };
    const Cas casos[] = {
        {"la memòria cau aturada",
         proves::acabat(0, proves::fixture(u"netsec/dns_error_cau.json")),
         1,
         {u"Memòria cau DNS: El servicio Cliente DNS no se está ejecutando."_s}},
        {"temps esgotat",
         proves::temps_esgotat(),
         0,
         {u"DNS i memòria cau: La consulta ha superat el límit de 30 segons."_s}},
        {"codi de sortida", proves::acabat(1, "", "Accés denegat"), 0, {u"DNS i memòria cau: Accés denegat"_s}},
        {"una llista en lloc de l'objecte", proves::acabat(0, "[1,2]"), 0,
         {u"DNS i memòria cau: Windows ha retornat un format inesperat."_s}},
        {"sense resposta", proves::acabat(0, ""), 0,
         {u"DNS i memòria cau: powershell.exe ha acabat sense cap resposta: no ha executat la lectura."_s}},
    };
    for (const Cas& cas : casos) {
        SCOPED_TRACE(cas.nom);
        Maquina m;
        m.ps.respondre(u8(SCRIPT_DNS), cas.resposta);
        const LecturaDnsHosts l = llegir_dns_hosts_vardel();
        EXPECT_EQ(l.adapters.size(), cas.servidors);
        EXPECT_EQ(l.errors, cas.errors);
        // The hosts file is read whatever PowerShell did.
        EXPECT_EQ(l.hosts.size(), 8u);
    }
    {
        SCOPED_TRACE("sense fitxer hosts, o un que no es pot llegir");
        Maquina m;
        QFile::remove(m.ruta_hosts());
        LecturaDnsHosts l = llegir_dns_hosts_vardel();
        // Windows always has one: none is said, and its card has no count.
        EXPECT_EQ(l.errors, QStringList{u"HOSTS: no hi ha cap fitxer a %1."_s.arg(m.ruta_hosts())});
        EXPECT_TRUE(l.hosts.empty());
        EXPECT_TRUE(l.hosts_no_llegit);
        QDir().mkpath(m.ruta_hosts());
        l = llegir_dns_hosts_vardel();
        EXPECT_EQ(l.errors, QStringList{u"HOSTS: no és un fitxer normal; Vardel no l'ha llegit."_s});
        EXPECT_EQ(l.adapters.size(), 5u);
    }
}

// Off Windows this system's own hosts file is read, never a file named as Windows' relative to
// the working folder.
TEST(DnsHosts, ForaDeWindowsLlegeixElFitxerHostsDelSistema) {
#ifdef _WIN32
    GTEST_SKIP() << "on Windows the name planted below is the system's own hosts file";
#endif
    Maquina m;
    m.ps.entorn.windows = false;
    m.ps.entorn.variables.erase("SystemRoot");
    QTemporaryDir treball;
    ASSERT_TRUE(treball.isValid());
    {
        QFile f(treball.filePath(u"C:\\Windows\\System32\\drivers\\etc\\hosts"_s));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("10.6.6.6 plantat.exemple\n");
    }
    const QString abans = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(treball.path()));
    const LecturaDnsHosts l = llegir_dns_hosts_vardel();
    const auto [del_sistema, errors_sistema] = _parse_hosts_vardel(u"/etc/hosts"_s);
    ASSERT_TRUE(QDir::setCurrent(abans));
    EXPECT_EQ(m.ps.scripts().size(), 0u);
    EXPECT_TRUE(l.adapters.empty());
    EXPECT_EQ(l.hosts_path, u"/etc/hosts"_s);
    EXPECT_EQ(l.errors, QStringList{NOMES_WINDOWS} + errors_sistema);
    ASSERT_EQ(l.hosts.size(), del_sistema.size());
    for (const EntradaHosts& e : l.hosts) EXPECT_NE(e.names, u"plantat.exemple"_s);
}

TEST(DnsHosts, FinestraTriaLaLlista) {
    Maquina m;
    m.escriure_hosts("# només comentaris\r\n\r\n#127.0.0.1 localhost\r\n");
    QWidget pare;
    obrir_dns_hosts(&pare);
    QPointer<FinestraModul> f = proves::finestra_modul_oberta(u"DNS i HOSTS"_s);
    ASSERT_NE(f, nullptr);
    ASSERT_TRUE(proves::esperar_que([&] { return !f->ocupat(); }));
    EXPECT_FALSE(f->boto_detall()->isVisibleTo(f));
    EXPECT_EQ(f->etiqueta_estat()->text(), u"Lectura acabada · només lectura."_s);
    // A server shared by two interfaces counts once; an interface with three servers once.
    EXPECT_EQ(f->targeta(0)->valor()->text(), u"4"_s);
    EXPECT_EQ(f->targeta(0)->detall()->text(), u"1.1.1.1 · 192.168.1.1 · 8.8.8.8"_s);
    EXPECT_EQ(f->targeta(1)->valor()->text(), u"3"_s);
    EXPECT_EQ(f->targeta(2)->valor()->text(), u"4"_s);
    EXPECT_EQ(f->targeta(3)->valor()->text(), u"0"_s);

    EXPECT_EQ(f->taula()->nombre_files(), 5);
    EXPECT_EQ(f->etiqueta_controls()->text(), u"5 assignació(ns) DNS; no s'ha fet cap consulta exterior."_s);
    EXPECT_EQ(f->taula()->valor(2, u"detall"_s), u"IPv6 · índex 24"_s);
    EXPECT_EQ(f->taula()->valor(4, u"detall"_s), u"IPv4 · índex —"_s);
    EXPECT_EQ(f->taula()->etiqueta_color(0), QString());

    f->control(0)->setCurrentText(u"CACHE"_s);
    EXPECT_EQ(f->taula()->nombre_files(), 4);
    EXPECT_EQ(f->taula()->valor(0, u"valor"_s), u"—"_s);
    EXPECT_EQ(f->taula()->valor(0, u"detall"_s), u"Tipus AAAA · TTL 0s"_s);
    EXPECT_EQ(f->taula()->valor(1, u"area"_s), u"Cache DNS"_s);
    EXPECT_EQ(f->taula()->etiqueta_color(1), u"vardel_note"_s);
    EXPECT_EQ(f->etiqueta_controls()->text(), u"4 entrada(es) de memòria cau mostrades."_s);

    f->control(0)->setCurrentText(u"HOSTS"_s);
    EXPECT_EQ(f->taula()->nombre_files(), 0);
    EXPECT_EQ(f->etiqueta_controls()->text(), u"0 entrada(es) activa(es) a "_s + m.ruta_hosts());

    m.escriure_hosts("10.0.0.1 nas.casa nas # NAS\n");
    m.ps.respondre(u8(SCRIPT_DNS), proves::temps_esgotat());
    f->actualitzar();
    ASSERT_TRUE(proves::esperar_que([&] { return !f->ocupat(); }));
    EXPECT_EQ(f->etiqueta_estat()->text(),
              u"Lectura parcial · DNS i memòria cau: La consulta ha superat el límit de 30 segons."_s);
    ASSERT_EQ(f->taula()->nombre_files(), 1);
    EXPECT_EQ(f->taula()->valor(0, u"element"_s), u"nas.casa, nas"_s);
    EXPECT_EQ(f->taula()->valor(0, u"valor"_s), u"10.0.0.1"_s);
    EXPECT_EQ(f->taula()->valor(0, u"detall"_s), u"línia 1"_s);
    // The DNS part could not be read: no count, while the hosts file still gives its own.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(f->targeta(i)->valor()->text(), u"—"_s);
        EXPECT_EQ(f->targeta(i)->detall()->text(), u"lectura no disponible"_s);
    }
    EXPECT_EQ(f->targeta(3)->valor()->text(), u"1"_s);
    delete f.data();
    proves::esperar_treballs();
}

// DNS unread and the hosts file full: the table opens on the hosts its card counts, not on an
// empty list; a view the user chose stays.
TEST(DnsHosts, FinestraObreOnElsComptesDeLesTargetes) {
    Maquina m;
    m.ps.respondre(u8(SCRIPT_DNS), proves::acabat(1, "", "Accés denegat"));
    QWidget pare;
    obrir_dns_hosts(&pare);
    QPointer<FinestraModul> f = proves::finestra_modul_oberta(u"DNS i HOSTS"_s);
    ASSERT_NE(f, nullptr);
    ASSERT_TRUE(proves::esperar_que([&] { return !f->ocupat(); }));
    EXPECT_EQ(f->targeta(3)->valor()->text(), u"8"_s);
    EXPECT_EQ(f->control(0)->currentText(), u"HOSTS"_s);
    EXPECT_EQ(f->taula()->nombre_files(), 8);
    EXPECT_EQ(f->etiqueta_controls()->text(), u"8 entrada(es) activa(es) a "_s + m.ruta_hosts());

    f->control(0)->setCurrentIndex(0);
    Q_EMIT f->control(0)->activated(0);
    f->actualitzar();
    ASSERT_TRUE(proves::esperar_que([&] { return !f->ocupat(); }));
    EXPECT_EQ(f->control(0)->currentText(), u"DNS"_s);
    EXPECT_EQ(f->taula()->nombre_files(), 0);
    delete f.data();
    proves::esperar_treballs();
}

}  // namespace
}  // namespace vardel
