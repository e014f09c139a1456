// The fixed data of the quick solutions, read by every thread without locking.
#include "quick/cataleg_solucions.h"

namespace vardel {

namespace {
// Each kConfig_ array holds the Settings buttons of the kCataleg row with the same identifier, in
// the order listed. Caption comes first and address second; both are string_view, so swapping them
// still compiles. The literals live as long as the program, and so do the spans made from them.
constexpr BotoConfiguracio kConfig_audio[] = {
    {"So de Windows", "ms-settings:sound"},
    {"Dispositius de so", "ms-settings:sound-devices"},
};
// A microphone can be well selected and still be refused to applications, so the input device and
// the permission have separate pages.
constexpr BotoConfiguracio kConfig_microfon[] = {
    {"Micròfon d'entrada", "ms-settings:sound-defaultinputproperties"},
    {"Permisos del micròfon", "ms-settings:privacy-microphone"},
};
// Resolution and scale are set on the first page, the refresh rate on the second.
constexpr BotoConfiguracio kConfig_pantalla[] = {
    {"Pantalla", "ms-settings:display"},
    {"Pantalla avançada", "ms-settings:display-advanced"},
};
// Duplicating or extending the desktop is set on the display page, hence the address shared with
// kConfig_pantalla; the second button is for receiving another device's picture here.
constexpr BotoConfiguracio kConfig_segon_monitor[] = {
    {"Pantalla", "ms-settings:display"},
    {"Projectar a aquest PC", "ms-settings:project"},
};
// The status page covers cable and Wi-Fi alike, so one button serves both kinds of connection.
constexpr BotoConfiguracio kConfig_xarxa[] = {
    {"Xarxa i Internet", "ms-settings:network-status"},
    {"Configuració avançada", "ms-settings:network-advancedsettings"},
};
// An array even with one element, because the settings field is a span; a second button needs only
// another line here.
constexpr BotoConfiguracio kConfig_bluetooth[] = {
    {"Bluetooth", "ms-settings:bluetooth"},
};
// The page covers scanners as well, in line with the scanner phrasings in kAlies_impressora.
constexpr BotoConfiguracio kConfig_impressora[] = {
    {"Impressores i escàners", "ms-settings:printers"},
};
// The permission address says webcam, not camera; the two names are not interchangeable.
constexpr BotoConfiguracio kConfig_camera[] = {
    {"Càmeres", "ms-settings:camera"},
    {"Permisos de càmera", "ms-settings:privacy-webcam"},
};
// The second page also lists devices that are not connected by USB.
constexpr BotoConfiguracio kConfig_usb[] = {
    {"USB", "ms-settings:usb"},
    {"Dispositius connectats", "ms-settings:connecteddevices"},
};
// The time zone is on this page too, so a clock that is wrong by whole hours can be put right from
// here.
constexpr BotoConfiguracio kConfig_hora[] = {
    {"Data i hora", "ms-settings:dateandtime"},
};
// The main address is also in kConfig_reinici_pendent; the history, where a failed update can be
// looked up, is only here.
constexpr BotoConfiguracio kConfig_updates[] = {
    {"Windows Update", "ms-settings:windowsupdate"},
    {"Historial d'actualitzacions", "ms-settings:windowsupdate-history"},
};
// The first page shows what fills the disk, the second suggests what to remove.
constexpr BotoConfiguracio kConfig_espai[] = {
    {"Emmagatzematge", "ms-settings:storagesense"},
    {"Recomanacions", "ms-settings:storagerecommendations"},
};
// The first address is also in kConfig_calor_ventilador under a shorter caption, so a change to it
// concerns both arrays.
constexpr BotoConfiguracio kConfig_energia[] = {
    {"Energia i suspensió", "ms-settings:powersleep"},
    {"Recomanacions d'energia", "ms-settings:energyrecommendations"},
};
// Useful while Windows still runs: the page holds the reset and advanced startup options. The row
// has no deep name, so this is its only link.
constexpr BotoConfiguracio kConfig_pc_no_arrenca[] = {
    {"Recuperació", "ms-settings:recovery"},
};
// Two usual causes of slowness, programs started with Windows and a full disk. The row's deep name
// leads to the processes.
constexpr BotoConfiguracio kConfig_pc_lent[] = {
    {"Aplicacions d'arrencada", "ms-settings:startupapps"},
    {"Emmagatzematge", "ms-settings:storagesense"},
};
// Equal to kConfig_programa_arrenca_sol, but as a separate array, so either problem can change its
// buttons without touching the other.
constexpr BotoConfiguracio kConfig_arrencada_lenta[] = {
    {"Aplicacions d'arrencada", "ms-settings:startupapps"},
};
// The user switches the programs off on this page; the row's explanation promises that no entry is
// disabled without confirmation.
constexpr BotoConfiguracio kConfig_programa_arrenca_sol[] = {
    {"Aplicacions d'arrencada", "ms-settings:startupapps"},
};
// The power settings bear on heat because they affect how hard the processor runs.
constexpr BotoConfiguracio kConfig_calor_ventilador[] = {
    {"Energia", "ms-settings:powersleep"},
};
// windowsdefender: is a scheme of its own that opens Windows Security, so code that checks
// addresses has to accept it beside ms-settings:.
constexpr BotoConfiguracio kConfig_defender_avis[] = {
    {"Seguretat de Windows", "windowsdefender:"},
};
// A pending restart is announced on the main update page, so the history button of kConfig_updates
// has no use here.
constexpr BotoConfiguracio kConfig_reinici_pendent[] = {
    {"Windows Update", "ms-settings:windowsupdate"},
};
// This is the general storage page; the health of the disk is reached through the row's deep name.
constexpr BotoConfiguracio kConfig_disc_estrany[] = {
    {"Emmagatzematge", "ms-settings:storagesense"},
};
// Leads to the same place as kConfig_defender_avis; the two problems differ in their phrasings and
// deep caption.
constexpr BotoConfiguracio kConfig_seguretat_sospita[] = {
    {"Seguretat de Windows", "windowsdefender:"},
};
// From the application's entry in this list Windows can repair or reset it, where the application
// supports that.
constexpr BotoConfiguracio kConfig_programa_no_funciona[] = {
    {"Aplicacions instal·lades", "ms-settings:appsfeatures"},
};
// The same page as in kConfig_programa_no_funciona, used here to uninstall; the two rows also
// share their deep name.
constexpr BotoConfiguracio kConfig_desinstal_lar[] = {
    {"Aplicacions instal·lades", "ms-settings:appsfeatures"},
};
// This address also serves espai, pc_lent, disc_estrany and que_puc_esborrar, so a change to it
// has to be made in five arrays.
constexpr BotoConfiguracio kConfig_neteja_restes[] = {
    {"Emmagatzematge", "ms-settings:storagesense"},
};
// The same content as kConfig_neteja_restes. One array could serve both rows, as kCataleg only
// holds spans.
constexpr BotoConfiguracio kConfig_que_puc_esborrar[] = {
    {"Emmagatzematge", "ms-settings:storagesense"},
};
// This page helps when the ZIP is tied to the wrong program; a damaged archive gains nothing from
// it.
constexpr BotoConfiguracio kConfig_zip_problem[] = {
    {"Aplicacions predeterminades", "ms-settings:defaultapps"},
};
// Here the page serves to choose the default browser.
constexpr BotoConfiguracio kConfig_navegador[] = {
    {"Aplicacions predeterminades", "ms-settings:defaultapps"},
};
// One button for both halves of the problem, backups and OneDrive; the deep button adds the
// folders.
constexpr BotoConfiguracio kConfig_copies_nuvol[] = {
    {"Còpia de seguretat", "ms-settings:backup"},
};
// Wrong characters can come from the typing options or from the language's layout, so both pages
// are offered.
constexpr BotoConfiguracio kConfig_teclat[] = {
    {"Escriptura", "ms-settings:typing"},
    {"Idioma i regió", "ms-settings:regionlanguage"},
};
// One page for both; the touchpad options exist only on a PC that has one.
constexpr BotoConfiguracio kConfig_ratoli[] = {
    {"Ratolí i touchpad", "ms-settings:mousetouchpad"},
};
// The row has an empty deep name, so this button is the problem's only link.
constexpr BotoConfiguracio kConfig_predeterminades[] = {
    {"Aplicacions predeterminades", "ms-settings:defaultapps"},
};
// This problem has a button but no row in kAlies, so alies_solucio_vardel gives an empty span for
// it.
constexpr BotoConfiguracio kConfig_notificacions[] = {
    {"Notificacions", "ms-settings:notifications"},
};
// Each kAlies_ array holds phrasings of one problem, and alies_solucio_vardel hands out a span
// over the array itself, so the order here is the order callers see. These phrases use the
// typographic apostrophe ’ while the catalogue's texts use the straight one; a comparison between
// the two has to level them first.
constexpr std::string_view kAlies_audio[] = {
    "No se sent res.",
    "El volum està baix encara que estigui al màxim.",
    "Se sent per un dispositiu equivocat.",
    "Els auriculars no funcionen.",
    "El vídeo funciona però no hi ha so.",
};
// Sound going in, not out: being heard too softly belongs here, hearing nothing in kAlies_audio.
constexpr std::string_view kAlies_microfon[] = {
    "El micròfon no funciona.",
    "Em senten molt fluix.",
    "Hi ha eco.",
};
// A PC that turns on with a black screen is placed here; kAlies_pc_no_arrenca takes one that does
// not power on or hangs at the logo.
constexpr std::string_view kAlies_pantalla[] = {
    "S’engega però la pantalla queda negra.",
    "La pantalla triga molt a encendre’s.",
    "La pantalla està massa gran o massa petita.",
    "Les lletres són massa petites.",
    "La resolució ha canviat.",
    "La pantalla està negra.",
    "La pantalla parpelleja.",
    "La imatge es veu borrosa.",
    "La imatge està deformada.",
    "Els colors es veuen malament.",
    "La pantalla es gira.",
    "Les finestres s’obren fora de la pantalla.",
    "La brillantor no funciona.",
};
// Duplicating and extending appear both ways round, since either can be the wish or the complaint.
constexpr std::string_view kAlies_segon_monitor[] = {
    "El segon monitor no funciona.",
    "Windows duplica i jo vull ampliar.",
    "Windows amplia i jo vull duplicar.",
};
// Sentences come first, short search words last. Word order and hyphen make separate entries:
// "internet no va" and "no va internet", "wifi" and "wi-fi". A slow connection is here, a slow
// browser in kAlies_navegador.
constexpr std::string_view kAlies_xarxa[] = {
    "No tinc Internet.",
    "El Wi-Fi no apareix.",
    "El Wi-Fi es desconnecta.",
    "Internet va molt lent.",
    "Per cable no tinc Internet.",
    "El router funciona però el PC no navega.",
    "Altres dispositius tenen Internet i el PC no.",
    "El PC diu “Sin Internet”.",
    "Algunes pàgines funcionen i altres no.",
    "El navegador diu que no troba el servidor.",
    "El DNS falla.",
    "El PC no veu el router.",
    "No puc veure altres ordinadors de casa.",
    "No puc compartir una carpeta.",
    "La xarxa privada ha passat a pública.",
    "La connexió cau de tant en tant.",
    "La velocitat és molt menor de la contractada.",
    "No sé si el problema és del PC, del router o d’Internet.",
    "internet no va",
    "no va internet",
    "wifi no va",
    "wi-fi no va",
    "sense internet",
};
// A mouse that loses its Bluetooth link belongs here; one that jumps or does not respond is in
// kAlies_ratoli.
constexpr std::string_view kAlies_bluetooth[] = {
    "El Bluetooth no troba els auriculars.",
    "El Bluetooth del ratolí es desconnecta.",
};
// The last lines mix Catalan and Spanish: "impresora" with one s is the Spanish word, not a slip
// to correct.
constexpr std::string_view kAlies_impressora[] = {
    "La impressora no imprimeix.",
    "Windows diu que la impressora està offline.",
    "La impressora ha desaparegut.",
    "La impressora no està connectada a la xarxa.",
    "Hi ha documents encallats a la cua.",
    "Imprimeix pàgines en blanc.",
    "Imprimeix malament.",
    "Imprimeix molt lent.",
    "No troba l’escàner.",
    "L’escàner funciona però el programa no el veu.",
    "No sé quina impressora és la predeterminada.",
    "Windows envia el document a una altra impressora.",
    "No puc imprimir a PDF.",
    "Un PDF surt tallat en imprimir.",
    "Imprimeix en una mida que no toca.",
    "no imprimeix",
    "impressora no va",
    "impresora no imprime",
    "no puedo imprimir",
};
// "Hi ha so però no vídeo" mirrors "El vídeo funciona però no hi ha so" in kAlies_audio: the half
// that is missing decides the problem.
constexpr std::string_view kAlies_camera[] = {
    "La webcam no funciona.",
    "Una aplicació no té permís per utilitzar la càmera.",
    "Hi ha so però no vídeo.",
};
// Connecting, reading and ejecting are covered, and so is an external disk that disconnects. A USB
// stick that is full is in kAlies_espai.
constexpr std::string_view kAlies_usb[] = {
    "Connecto un USB i no passa res.",
    "El PC no veu el USB.",
    "El USB apareix però no s’obre.",
    "Demana formatar el USB.",
    "Diu que el dispositiu té errors.",
    "No puc expulsar el USB.",
    "Diu que el USB està en ús.",
    "Copiar al USB va massa lent.",
    "He tret el USB sense expulsar-lo.",
    "Un disc extern es desconnecta sol.",
    "Windows li ha canviat la lletra de la unitat.",
    "Un USB funciona en un PC però en un altre no.",
    "No sé si el USB està espatllat.",
};
// The first phrase is about the time shown, the second about synchronisation, which is what the
// row's deep name leads to.
constexpr std::string_view kAlies_hora[] = {
    "La data o l’hora són incorrectes.",
    "El rellotge no s’actualitza bé.",
};
// A PC that starts badly after an update is here, as the update is the named cause; a program
// broken by one is in kAlies_programa_no_funciona.
constexpr std::string_view kAlies_updates[] = {
    "Diu “Preparant Windows” durant molta estona.",
    "Després d’una actualització ja no arrenca bé.",
    "Windows Update no funciona.",
    "Una actualització falla.",
    "Windows vol reiniciar quan no em va bé.",
    "Ha canviat alguna cosa després d’actualitzar.",
};
// Copies that fail for lack of room are included. A file too large for a USB stick can fail with
// space left, as FAT32 takes no file of 4 GiB or more.
constexpr std::string_view kAlies_espai[] = {
    "El disc C: està ple.",
    "He esborrat coses però no recupero espai.",
    "El disc extern està ple.",
    "Un USB està ple.",
    "El PC diu que queda poc espai.",
    "No puc copiar un fitxer perquè diu que no hi ha espai.",
    "Un fitxer és massa gran per copiar-lo a un USB.",
    "No sé quant espai lliure hauria de deixar.",
};
// “conectado, no cargando” is the Spanish message as Windows shows it, so it stays untranslated.
constexpr std::string_view kAlies_energia[] = {
    "La bateria dura molt poc.",
    "La bateria no carrega.",
    "Diu “conectado, no cargando”.",
    "El PC té menys rendiment quan funciona amb bateria.",
};
// Failures before the desktop appears. A restart loop is in kAlies_reinicis_sols, even though this
// row's explanation mentions one too.
constexpr std::string_view kAlies_pc_no_arrenca[] = {
    "El PC no s’engega.",
    "Es queda bloquejat al logotip de Windows.",
};
// Takes odd changes and messages with no clearer home. A notification that is not understood is
// here; annoying ones are in kAlies_navegador.
constexpr std::string_view kAlies_windows_error[] = {
    "La barra de tasques ha canviat.",
    "Han desaparegut icones.",
    "Ha canviat el fons de pantalla.",
    "El mode fosc/clar ha canviat.",
    "Windows diu que no està activat.",
    "Surt una notificació que no entenc.",
    "Surt un error amb un número estrany.",
    "No sé si un missatge de Windows és important o no.",
};
// A hung Explorer, taskbar or Start menu counts as slowness here, while “No responde” is in
// kAlies_programa_penjat. The last lines are search words, one of them Spanish.
constexpr std::string_view kAlies_pc_lent[] = {
    "El PC va molt lent.",
    "De cop s’ha tornat lent.",
    "Les finestres triguen a obrir-se.",
    "Els programes es queden pensant.",
    "La CPU està sempre molt alta.",
    "La memòria RAM està gairebé plena.",
    "El disc està al 100%.",
    "El PC va bé al principi i després s’alenteix.",
    "Amb diverses finestres obertes ja no pot.",
    "Després de moltes hores encès va pitjor.",
    "Copiar fitxers va lentíssim.",
    "Obrir carpetes triga massa.",
    "L’Explorador de Windows queda bloquejat.",
    "La barra de tasques no respon.",
    "El menú Inici no s’obre.",
    "pc lent",
    "ordinador lent",
    "va molt lent",
    "ordenador lento",
};
// Slowness in starting up only; a PC that is slow once running belongs to kAlies_pc_lent.
constexpr std::string_view kAlies_arrencada_lenta[] = {
    "S’engega però triga una eternitat.",
};
// “No responde” is what a Spanish Windows adds to the title of a hung window. Heavy use by one
// program is here, by the whole PC in kAlies_pc_lent.
constexpr std::string_view kAlies_programa_penjat[] = {
    "Surt “No responde”.",
    "Tot queda congelat.",
    "Un programa consumeix molt sense saber per què.",
};
// Programs that start with Windows; strange windows at each start are in kAlies_seguretat_sospita.
constexpr std::string_view kAlies_programa_arrenca_sol[] = {
    "Arrenca amb programes que jo no he obert.",
    "Un programa s’engega amb Windows i no vull.",
};
// Noise here means the fan; a noisy disk is in kAlies_disc_estrany. A PC that switches off when
// hot is here because the heat is named; one that just switches off is in kAlies_reinicis_sols.
constexpr std::string_view kAlies_calor_ventilador[] = {
    "El ventilador va molt fort.",
    "El PC està molt calent.",
    "La CPU està massa calenta.",
    "El ventilador no para mai.",
    "El ventilador fa molt soroll.",
    "El PC s’apaga quan s’escalfa.",
    "El carregador s’escalfa molt.",
    "No sé si una temperatura és normal.",
    "No sé si cal netejar els ventiladors.",
    "fa molt soroll",
    "ventilador fa soroll",
    "pc calent",
    "ordinador calent",
};
// Alerts of doubtful origin are in kAlies_seguretat_sospita. Both rows have the same deep name, so
// either way the user reaches the same window.
constexpr std::string_view kAlies_defender_avis[] = {
    "Windows Defender ha detectat alguna cosa.",
};
// Holds the opposite complaint as well, a PC that will not shut down, which the title does not
// tell.
constexpr std::string_view kAlies_reinicis_sols[] = {
    "Entra en un bucle de reinicis.",
    "S’apaga tot sol.",
    "Es reinicia tot sol.",
    "No es vol apagar.",
};
// A drive that vanishes is here; an external one that disconnects by itself is in kAlies_usb.
constexpr std::string_view kAlies_disc_estrany[] = {
    "Fa sorolls estranys quan arrenca.",
    "Tinc un disc que apareix i desapareix.",
    "Windows diu que ha detectat errors al disc.",
    "El disc fa sorolls estranys.",
    "No sé si el disc dur està en bon estat.",
    "Ha desaparegut una unitat de disc.",
};
// Doubts stand beside signs: asking whether an EXE is safe leads to the same place as suspecting a
// virus. A program blocked by Windows is here, although the explanation of programa_no_funciona
// mentions blocking too.
constexpr std::string_view kAlies_seguretat_sospita[] = {
    "Cada vegada que engego surten finestres estranyes.",
    "S’obren anuncis sols.",
    "Windows bloqueja un programa.",
    "L’antivirus bloqueja un programa que jo conec.",
    "Crec que tinc un virus.",
    "Em surt una alerta i no sé si és real.",
    "Rebo finestres dient que el PC està infectat.",
    "M’han aparegut programes que no recordo haver instal·lat.",
    "El navegador em redirigeix a pàgines estranyes.",
    "El PC fa coses sol.",
    "Tinc por d’obrir un fitxer descarregat.",
    "No sé si un EXE és segur.",
    "No sé si una web és segura.",
    "M’ha arribat un correu sospitós.",
    "He clicat un enllaç sospitós.",
    "Crec que m’han robat una contrasenya.",
    "virus",
    "crec que tinc virus",
    "mensaje raro",
    "alerta rara",
    "exe segur",
};
// Opening, crashing, installing and versions together. "aplicacio" has no accent, so a comparison
// that respects accents will not match it to "aplicació".
constexpr std::string_view kAlies_programa_no_funciona[] = {
    "Un programa no s’obre.",
    "Un programa es tanca sol.",
    "Un programa queda bloquejat.",
    "El programa funcionava ahir i avui no.",
    "No puc instal·lar un programa.",
    "Tinc dues versions del mateix programa.",
    "No sé quina versió he d’utilitzar.",
    "Un programa demana actualitzar-se constantment.",
    "Una actualització ha espatllat un programa.",
    "Un programa ha perdut la configuració.",
    "No recordo on està instal·lat un programa.",
    "programa no va",
    "programa no funciona",
    "aplicacio no funciona",
};
// The first phrase says "-lo" without naming a program, so it makes sense only under this
// problem's title.
constexpr std::string_view kAlies_desinstal_lar[] = {
    "No puc desinstal·lar-lo.",
    "Han quedat restes després de desinstal·lar.",
};
// Four verbs for one wish, Catalan and Spanish: netejar, borrar, esborrar, limpiar. Doubts about
// what may be deleted are in kAlies_que_puc_esborrar.
constexpr std::string_view kAlies_neteja_restes[] = {
    "Hi ha temporals que ocupen molt.",
    "Windows ocupa cada vegada més.",
    "netejar restes",
    "borrar restes",
    "esborrar restes",
    "limpiar restos",
    "borrar basura del pc",
    "netejar temporals",
    "borrar temporales",
    "limpiar temporales",
    "neteja del pc",
    "fer neteja",
};
// "cokis" and "coquis" are misspellings that stand as entries of their own; correcting them would
// only repeat "cookies". "galetes" and "cau" are the Catalan words for cookies and cache.
constexpr std::string_view kAlies_cookies[] = {
    "cookies",
    "cokis",
    "coquis",
    "galetes del navegador",
    "borrar cookies",
    "esborrar cookies",
    "limpiar cookies",
    "borrar dades navegador",
    "esborrar dades navegador",
    "cache navegador",
    "cau navegador",
};
// "que puc esborrar" and "què puc esborrar" differ only in the accent, so a comparison that does
// not strip accents still has both forms.
constexpr std::string_view kAlies_que_puc_esborrar[] = {
    "No sé què m’està ocupant l’espai.",
    "La paperera ocupa una barbaritat.",
    "No sé quines carpetes puc esborrar.",
    "No sé si puc esborrar una carpeta.",
    "que puc esborrar",
    "què puc esborrar",
    "que puc borrar",
    "que puedo borrar",
    "que es segur esborrar",
    "què és segur esborrar",
    "que puedo eliminar sin miedo",
    "no se que borrar",
};
// "Descargas" is the folder's Spanish name, while the row's explanation says Descàrregues. "on he
// guardat" is an open beginning, to be completed with the thing that was lost.
constexpr std::string_view kAlies_fitxers_carpetes[] = {
    "Tinc molts fitxers enormes i no sé on són.",
    "Tinc vídeos que ocupen molt.",
    "Tinc moltes còpies del mateix fitxer.",
    "Tinc moltes fotos duplicades.",
    "La carpeta Descargas està plena.",
    "No trobo un fitxer.",
    "No sé on he guardat un document.",
    "He mogut una carpeta sense voler.",
    "He esborrat un fitxer per error.",
    "He sobreescrit un fitxer.",
    "Tinc moltes versions del mateix document.",
    "No sé quin és el fitxer més nou.",
    "No veig les extensions dels fitxers.",
    "Un fitxer no té extensió.",
    "Una carpeta sembla buida però ocupa espai.",
    "Han desaparegut fitxers.",
    "Els fitxers estan ocults.",
    "Tinc l’escriptori ple de coses.",
    "no trobo una foto",
    "no trobo un document",
    "on he guardat",
    "buscar fitxer",
};
// Refusals by Windows whatever the operation: creating and renaming are here too, although the
// identifier speaks only of deleting.
constexpr std::string_view kAlies_no_puc_esborrar[] = {
    "No puc crear una carpeta.",
    "No em deixa canviar el nom d’un fitxer.",
    "Diu que el fitxer està en ús però no sé per què.",
    "Diu que no tinc permisos.",
    "No puc esborrar una carpeta.",
    "no em deixa esborrar",
    "no puedo borrar",
    "fitxer en us",
    "archivo en uso",
};
// Archives that fail to open or unpack; a file with no known program for it is in
// kAlies_predeterminades.
constexpr std::string_view kAlies_zip_problem[] = {
    "Un ZIP no s’obre.",
    "No puc descomprimir un ZIP.",
};
// A complaint belongs here when it names a browser or a web page: "No se sent el so d’una web" is
// in this list, not in kAlies_audio.
constexpr std::string_view kAlies_navegador[] = {
    "Chrome/Edge va lent.",
    "El navegador consumeix molta memòria.",
    "S’han canviat la pàgina inicial.",
    "S’ha canviat el cercador.",
    "Surten notificacions molestes.",
    "No puc descarregar fitxers.",
    "Una web no es veu bé.",
    "Una pàgina queda en blanc.",
    "Els vídeos d’Internet es tallen.",
    "No se sent el so d’una web.",
    "He perdut les contrasenyes guardades.",
    "He perdut els favorits.",
    "Tinc massa pestanyes obertes.",
    "Una extensió dona problemes.",
    "Una pàgina funciona en un navegador però en un altre no.",
};
// Backups come first, OneDrive and the cloud from "OneDrive està ple" on. A full backup disk is
// here, not in kAlies_espai.
constexpr std::string_view kAlies_copies_nuvol[] = {
    "No sé si tinc còpia de seguretat.",
    "Fa molt temps que no faig còpies.",
    "No sé què hauria de copiar.",
    "No sé on guardar les còpies.",
    "El disc de còpies està ple.",
    "No sé si una còpia és bona.",
    "Necessito recuperar un fitxer antic.",
    "OneDrive està ple.",
    "OneDrive no sincronitza.",
    "Un fitxer té una icona vermella de sincronització.",
    "Tinc duplicats entre el PC i el núvol.",
    "No sé què està al PC i què està només al núvol.",
};
// Keyboard and mouse dead together are listed here, not in kAlies_ratoli. Numbers in place of
// letters is what Num Lock can cause on a compact keyboard.
constexpr std::string_view kAlies_teclat[] = {
    "S’encén el PC però no respon el teclat ni el ratolí.",
    "Windows està en un idioma que no toca.",
    "El teclat escriu caràcters diferents.",
    "El teclat no funciona.",
    "Algunes tecles no funcionen.",
    "Escriu números quan vull lletres.",
    "El Bloq Num està fent coses rares.",
};
// A cursor that moves by itself is here, whereas a PC that does things by itself is in
// kAlies_seguretat_sospita.
constexpr std::string_view kAlies_ratoli[] = {
    "El ratolí va a salts.",
    "No veig el cursor.",
    "El ratolí no respon.",
    "El ratolí fa doble clic sol.",
    "La roda no funciona.",
    "El cursor es mou sol.",
    "El touchpad del portàtil no funciona.",
    "El touchpad és massa sensible.",
};
// Files in general; a program that does not open is in kAlies_programa_no_funciona and a ZIP in
// kAlies_zip_problem.
constexpr std::string_view kAlies_predeterminades[] = {
    "Windows no sap amb quin programa obrir-lo.",
    "Un fitxer no s’obre.",
};

// Fields go by position: id, category, title, explanation, buttons, deep name, deep caption. Six
// of them are string_view, so two exchanged texts still compile. The first row with an id wins, so
// a repeated id would hide the later row, and the order of rows sets the order of the categories.
// {} means no buttons, an empty deep name no module window, and an empty caption the default one.
// A deep name must also be in kRegistre in cataleg_solucions.cpp, or obridor_registrat_vardel
// gives none.
constexpr ProblemaQuotidia kCataleg[] = {
    {"audio", "SO I IMATGE", "No se sent res",
     "Comprova el servei d'àudio i si Windows veu dispositius de so. Després et porta directament a So.",
     kConfig_audio, "", ""},
    {"microfon", "SO I IMATGE", "El micròfon no funciona",
     "Comprova que el servei d'àudio estigui actiu. Els dos punts que més convé revisar són l'entrada seleccionada i els permisos.",
     kConfig_microfon, "", ""},
    {"pantalla", "SO I IMATGE", "La pantalla es veu malament",
     "Mostra la resolució actual i obre directament Pantalla. Vardel no canvia resolució, escala ni freqüència pel seu compte.",
     kConfig_pantalla, "obrir_maquinari_windows", ""},
    {"segon_monitor", "SO I IMATGE", "Segon monitor / projector",
     "Et porta a les opcions de pantalla i projecció sense haver-les de buscar.",
     kConfig_segon_monitor, "obrir_maquinari_windows", ""},
    {"xarxa", "CONNEXIONS I DISPOSITIUS", "Internet / xarxa no va bé",
     "Mira si hi ha algun adaptador de xarxa actiu. Per diagnosi completa tens també el mòdul Xarxa de Vardel.",
     kConfig_xarxa, "obrir_xarxa_windows", ""},
    {"bluetooth", "CONNEXIONS I DISPOSITIUS", "Bluetooth no connecta",
     "Comprova si Windows veu dispositius Bluetooth presents. No activa ni desactiva Bluetooth automàticament.",
     kConfig_bluetooth, "obrir_dispositius_usb", ""},
    {"impressora", "CONNEXIONS I DISPOSITIUS", "La impressora no respon",
     "Comprova quantes impressores té configurades Windows i dona accés tant a Configuració com a la diagnosi d'impressores de Vardel.",
     kConfig_impressora, "obrir_impressores_windows", ""},
    {"camera", "CONNEXIONS I DISPOSITIUS", "La càmera no funciona",
     "Comprova si Windows detecta alguna càmera i permet revisar tant la càmera com els seus permisos.",
     kConfig_camera, "obrir_dispositius_usb", ""},
    {"usb", "CONNEXIONS I DISPOSITIUS", "USB / dispositiu no apareix",
     "Obre la configuració USB i dona pas directe al mòdul Dispositius / USB de Vardel.",
     kConfig_usb, "obrir_dispositius_usb", ""},
    {"hora", "WINDOWS I SISTEMA", "Hora o data incorrecta",
     "Consulta l'estat de sincronització de Windows. Si la font és només el rellotge local, Vardel ho marca per revisar.",
     kConfig_hora, "obrir_hora_sincronitzacio", ""},
    {"updates", "WINDOWS I SISTEMA", "Windows Update dona guerra",
     "Et porta directament a Windows Update i al mòdul d'actualitzacions de Vardel.",
     kConfig_updates, "obrir_actualitzacions_windows", ""},
    {"espai", "WINDOWS I SISTEMA", "Em falta espai al disc",
     "Mira l'espai lliure del disc del sistema i et diu si realment hi ha pressió d'espai abans de començar a netejar.",
     kConfig_espai, "obrir_analitzador_rapida_vardel", ""},
    {"energia", "WINDOWS I SISTEMA", "Bateria / energia",
     "Mira si hi ha bateria i l'estat de càrrega. La salut detallada continua al mòdul Bateria / energia.",
     kConfig_energia, "obrir_bateria_energia", ""},
    {"pc_no_arrenca", "WINDOWS I SISTEMA", "El PC no arrenca / queda bloquejat",
     "Si Vardel està obert, el problema no és actual. Aquesta entrada serveix com a guia per quan Windows no arriba a carregar, queda al logotip o entra en un bucle. Vardel no fingeix que pot diagnosticar un PC apagat.",
     kConfig_pc_no_arrenca, "", ""},
    {"windows_error", "WINDOWS I SISTEMA", "Windows fa una cosa rara / surt un error",
     "Per avisos, errors amb números, canvis estranys o comportaments que no saps si són importants. Vardel et porta a Errors Windows per mirar fets registrats abans de tocar res.",
     {}, "obrir_errors_windows_rapida_vardel", "VEURE ERRORS WINDOWS"},
    {"pc_lent", "RENDIMENT I ARRENCADA", "El PC va lent",
     "Mira CPU, memòria RAM i espai lliure abans de culpar Windows o començar a netejar. Si veu càrrega alta, et porta directament a Processos / serveis.",
     kConfig_pc_lent, "obrir_processos_serveis", ""},
    {"arrencada_lenta", "RENDIMENT I ARRENCADA", "El PC triga molt a engegar",
     "Compta les entrades d'arrencada i aplica el criteri MANTENIR / OPCIONAL / REVISAR. No desactiva res des d'aquesta pantalla.",
     kConfig_arrencada_lenta, "obrir_arrencada_windows_rapida_vardel", ""},
    {"programa_penjat", "RENDIMENT I ARRENCADA", "Un programa es queda penjat",
     "Mira la càrrega general del PC i et porta a Processos / serveis per veure quin procés consumeix. No tanca cap programa automàticament.",
     {}, "obrir_processos_serveis", ""},
    {"programa_arrenca_sol", "RENDIMENT I ARRENCADA", "Un programa s'obre sol en engegar",
     "Revisa què té permís per arrencar amb Windows i t'ensenya la llista completa. Vardel no desactiva cap entrada sense confirmació.",
     kConfig_programa_arrenca_sol, "obrir_arrencada_windows_rapida_vardel", ""},
    {"calor_ventilador", "RENDIMENT I ARRENCADA", "Ventilador fort / PC calent",
     "Intenta llegir la temperatura i mira també la càrrega de CPU. Si el sensor no està disponible, ho diu i no inventa cap temperatura.",
     kConfig_calor_ventilador, "obrir_maquinari_windows", ""},
    {"defender_avis", "SEGURETAT I ESTABILITAT", "Defender / antivirus dona un avís",
     "Comprova Defender i, si la primera lectura és dubtosa, espera uns segons i torna a mirar. Només alerta quan pot confirmar el problema.",
     kConfig_defender_avis, "obrir_seguretat_windows", ""},
    {"reinici_pendent", "SEGURETAT I ESTABILITAT", "Windows em demana reiniciar",
     "Comprova si Windows manté senyals reals de reinici pendent abans de recomanar-te res.",
     kConfig_reinici_pendent, "obrir_actualitzacions_windows", ""},
    {"reinicis_sols", "SEGURETAT I ESTABILITAT", "El PC es reinicia o s'apaga sol",
     "Mira els esdeveniments recents d'apagada inesperada, Kernel-Power i reinicis iniciats per Windows. No repara res des d'aquí.",
     {}, "obrir_arrencades_apagades", ""},
    {"disc_estrany", "SEGURETAT I ESTABILITAT", "El disc va estrany / dona errors",
     "Consulta la salut que Windows exposa dels discos físics. Si no hi ha prou dades, Vardel no declara el disc avariat.",
     kConfig_disc_estrany, "obrir_salut_discos_rapida_vardel", ""},
    {"seguretat_sospita", "SEGURETAT I ESTABILITAT", "Crec que hi ha alguna cosa sospitosa",
     "Finestres d'infecció, redireccions, programes desconeguts, un EXE dubtós o un clic sospitós. Vardel revisa l'estat de Defender i et porta a Seguretat de Windows; no declara un virus sense proves.",
     kConfig_seguretat_sospita, "obrir_seguretat_windows", "ANAR A SEGURETAT"},
    {"programa_no_funciona", "PROGRAMES", "Un programa no s'obre / es tanca / falla",
     "Serveix per als casos típics: ahir funcionava, avui no; es tanca sol; Windows el bloqueja o una actualització l'ha espatllat. Primer identifica bé el programa i la instal·lació.",
     kConfig_programa_no_funciona, "obrir_programes_instal_lats", "VEURE PROGRAMES"},
    {"desinstal_lar", "PROGRAMES", "No puc desinstal·lar un programa",
     "Et porta a Aplicacions instal·lades i al mòdul Programes de Vardel. No força cap desinstal·lació ni esborra carpetes a mà.",
     kConfig_desinstal_lar, "obrir_programes_instal_lats", ""},
    {"neteja_restes", "NETEJA I ESPAI", "Netejar restes que deixa el PC",
     "Busca temporals i cau coneguda que Vardel sap mesurar. La neteja real continua al mòdul controlat: només rutes autoritzades, fitxers antics i confirmació explícita.",
     kConfig_neteja_restes, "obrir_temporals_vardel", "VEURE / NETEJAR RESTES"},
    {"cookies", "NETEJA I ESPAI", "Esborrar cookies / dades del navegador",
     "Detecta navegadors comuns i t'avisa abans de tocar cookies. Vardel no esborra sessions, contrasenyes ni favorits: et porta a la pantalla real del navegador perquè triïs.",
     {}, "obrir_cookies_navegadors_vardel", "OBRIR COOKIES"},
    {"que_puc_esborrar", "NETEJA I ESPAI", "Què puc esborrar sense por?",
     "Separa tres coses: segur per netejar, mirar abans i no tocar a mà. És la porta domèstica per netejar sense fer una animalada.",
     kConfig_que_puc_esborrar, "obrir_que_puc_esborrar_vardel", "VEURE QUÈ PUC ESBORRAR"},
    {"fitxers_carpetes", "FITXERS I CARPETES", "No trobo un fitxer / tinc les carpetes embolicades",
     "Per documents perduts, versions repetides, fitxers grossos, carpetes mogudes, Descàrregues plenes o l'escriptori fet un embolic. Vardel et porta a les eines de fitxers, sense moure res.",
     {}, "obrir_fitxers_avancats", "BUSCAR / ANALITZAR FITXERS"},
    {"no_puc_esborrar", "FITXERS I CARPETES", "No em deixa esborrar / canviar el nom",
     "Fitxer en ús, permisos, carpeta protegida o algun programa que encara el té obert. Vardel no força eliminacions ni canvia permisos a cegues.",
     {}, "obrir_fitxers_avancats", "VEURE FITXERS"},
    {"zip_problem", "FITXERS I CARPETES", "Un ZIP no s'obre / no es descomprimeix",
     "Comprova primer si el ZIP existeix, té mida normal i si Windows pot obrir-lo. Vardel no repara ni reescriu l'arxiu automàticament.",
     kConfig_zip_problem, "", ""},
    {"navegador", "NAVEGADOR", "El navegador va lent / una web no funciona",
     "Per Chrome, Edge o Firefox lent, pàgines en blanc, descàrregues, vídeos, extensions o webs que només fallen en un navegador. Primer separa problema del navegador de problema de xarxa.",
     kConfig_navegador, "obrir_cookies_navegadors_vardel", "VEURE NAVEGADORS"},
    {"copies_nuvol", "CÒPIES I NÚVOL", "Còpies de seguretat / OneDrive",
     "Per saber si tens còpies, què convé copiar, OneDrive ple, sincronització amb error o dubtes sobre què és local i què és al núvol. Vardel no esborra ni mou fitxers del núvol des d'aquí.",
     kConfig_copies_nuvol, "obrir_carpetes_personals", "VEURE CARPETES / ONEDRIVE"},
    {"teclat", "ÚS DIARI", "Teclat / escriptura rara",
     "Et porta directament a Escriptura i Idioma. És útil quan canvia el teclat, la llengua o el comportament d'escriptura.",
     kConfig_teclat, "", ""},
    {"ratoli", "ÚS DIARI", "Ratolí / touchpad",
     "Obre directament la configuració del ratolí i touchpad.",
     kConfig_ratoli, "", ""},
    {"predeterminades", "ÚS DIARI", "S'obre amb el programa equivocat",
     "Et porta a Aplicacions predeterminades per triar amb què s'obren PDF, fotos, vídeos, navegador, etc.",
     kConfig_predeterminades, "", ""},
    {"notificacions", "ÚS DIARI", "Notificacions que molesten",
     "Obre directament Notificacions. Vardel no les desactiva sense que ho decideixis tu.",
     kConfig_notificacions, "", ""},
};

// The span takes its length from the array, so a new phrase needs no change here, but a new array
// has no effect until it gets a row. Nothing compares these ids with kCataleg when compiling: a
// mistyped one leaves its problem without phrasings. reinici_pendent and notificacions have no
// row, which simply gives an empty span.
constexpr AliesSolucio kAlies[] = {
    {"audio", kAlies_audio},
    {"microfon", kAlies_microfon},
    {"pantalla", kAlies_pantalla},
    {"segon_monitor", kAlies_segon_monitor},
    {"xarxa", kAlies_xarxa},
    {"bluetooth", kAlies_bluetooth},
    {"impressora", kAlies_impressora},
    {"camera", kAlies_camera},
    {"usb", kAlies_usb},
    {"hora", kAlies_hora},
    {"updates", kAlies_updates},
    {"espai", kAlies_espai},
    {"energia", kAlies_energia},
    {"pc_no_arrenca", kAlies_pc_no_arrenca},
    {"windows_error", kAlies_windows_error},
    {"pc_lent", kAlies_pc_lent},
    {"arrencada_lenta", kAlies_arrencada_lenta},
    {"programa_penjat", kAlies_programa_penjat},
    {"programa_arrenca_sol", kAlies_programa_arrenca_sol},
    {"calor_ventilador", kAlies_calor_ventilador},
    {"defender_avis", kAlies_defender_avis},
    {"reinicis_sols", kAlies_reinicis_sols},
    {"disc_estrany", kAlies_disc_estrany},
    {"seguretat_sospita", kAlies_seguretat_sospita},
    {"programa_no_funciona", kAlies_programa_no_funciona},
    {"desinstal_lar", kAlies_desinstal_lar},
    {"neteja_restes", kAlies_neteja_restes},
    {"cookies", kAlies_cookies},
    {"que_puc_esborrar", kAlies_que_puc_esborrar},
    {"fitxers_carpetes", kAlies_fitxers_carpetes},
    {"no_puc_esborrar", kAlies_no_puc_esborrar},
    {"zip_problem", kAlies_zip_problem},
    {"navegador", kAlies_navegador},
    {"copies_nuvol", kAlies_copies_nuvol},
    {"teclat", kAlies_teclat},
    {"ratoli", kAlies_ratoli},
    {"predeterminades", kAlies_predeterminades},
};

}  // namespace

// The extern declarations in the header give these two constants external linkage; without that
// include a const at namespace scope would be private to this file and the other users would not
// link.
const std::span<const ProblemaQuotidia> SOLUCIONS_RAPIDES_VARDEL{kCataleg};
// Both spans are built from constexpr arrays at compile time, so they are ready before any static
// object of another file that reads them is constructed.
const std::span<const AliesSolucio> ALIASES_SOLUCIONS_RAPIDES_VARDEL{kAlies};

}  // namespace vardel
