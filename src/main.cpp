#include <QApplication>
#include <QDir>
#include <QIcon>
#include <cstdio>
#include <cstdlib>

#include "comu/estils.h"
#include "comu/fitxers.h"
#include "comu/inici_qt.h"
#include "core/inici_vardel.h"
#include "core/refresc_vardel_app.h"
#include "core/vardel_app.h"
#include "health/arrencada_windows.h"
#include "health/errors_windows_investigacio.h"
#include "plataforma/elevacio.h"
#include "plataforma/entorn.h"
#include "plataforma/fils.h"
#include "plataforma/temporals.h"
#include "quick/diagnosi_solucions.h"

int main(int argc, char** argv) {
    vardel::plataforma::endurir_proces();
    // Elevated, before the toolkit, the .NET runtime or any child reads a variable: only the
    // ones the program names, with the system's own values (the user's programs can set the
    // rest, and some make a runtime load their DLL).
    vardel::plataforma::reduir_entorn_copia_elevada();
    // Before the toolkit reads them: a shortcut or a variable the user's programs can set must
    // not make Qt load code from a folder of theirs, elevated least of all.
    vardel::plataforma::treure_variables_carrega_qt();
    vardel::plataforma::treure_arguments_carrega_qt(argc, argv);
    // Before the toolkit takes its own options out of argv: the elevated copy gets them all.
    vardel::plataforma::desar_arguments_originals(argc, argv);
    if (!vardel::plataforma::hi_ha_pantalla()) {
        std::fputs(
            "Lurvia Vardel necessita una pantalla gràfica: no s'ha trobat cap (DISPLAY o WAYLAND_DISPLAY).\n",
            stderr);
        return 2;
    }
    vardel::preparar_qt_vardel();
    QApplication app(argc, argv);
    // Every size the program carries, so that the title bars and the taskbar take theirs unscaled.
    QIcon icona;
    for (const QString& nom : QDir(QStringLiteral(":/icona")).entryList(QDir::Files))
        icona.addFile(QStringLiteral(":/icona/") + nom);
    QApplication::setWindowIcon(icona);
    vardel::traduir_qt_vardel();
    vardel::aplicar_aspecte_vardel(app);
    vardel::instal_lar_lectors_investigacio_vardel();
    vardel::instal_lar_lectors_diagnosi_vardel();
    // A startup entry's disable or restore that a kill cut short is completed or undone at
    // once, not only when the startup window is next opened. Its steps take turns with the
    // windows' own, and each survives this process ending in the middle.
    vardel::plataforma::Fil([] {
        vardel::plataforma::anomenar_fil_actual("VardelArrencadaReconciliar");
        vardel::reconciliar_backup_arrencada();
    }).detach();
    auto* finestra = new vardel::VardelApp;
    // Owned by the window: it answers "Actualitzar" and the refresh after access is granted.
    new vardel::RefrescVardelApp(finestra);
    const int codi = QApplication::exec();
    // A store's change handed to a worker (a window's decision or confirmation) is let finish:
    // it waits at most the store's turn, then writes. Other workers are not waited for: once
    // the library is closed the process ends without running static destructors under threads
    // that may still be alive.
    vardel::esperar_desaments_magatzem(2 * vardel::ESPERA_TORN_MAGATZEM);
    vardel::tancar_biblioteca_maquinari_vardel();
    vardel::plataforma::eliminar_temporals_copia();
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(codi);
}
