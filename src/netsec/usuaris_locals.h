#pragma once

#include <QString>
#include <optional>
#include <vector>

#include "comu/executors.h"
#include "comu/json.h"
#include "comu/valors.h"

// The computer's local accounts and which belong to Administrators. Read only: never
// creates, deletes, enables or disables an account, never touches a password. No state:
// any thread; the reader never throws.
namespace vardel {

extern const QString SCRIPT_USUARIS_LOCALS;

struct UsuariLocal {
    QString name;
    QString full_name;
    QString description;
    QString sid;
    bool enabled = false;
    std::optional<bool> admin;  // none: the group's members could not be read
    bool password_required = false;
    bool may_change_password = false;
    std::optional<DataHoraIso> last_logon;
    std::optional<DataHoraIso> password_last_set;
    std::optional<DataHoraIso> password_expires;
    QString criterion;
};

struct LecturaUsuaris : LecturaAmbErrors {
    std::vector<UsuariLocal> users;
    QString current_user;
};

LecturaUsuaris llegir_usuaris_windows();
// One row of the script's answer; the criterion left empty.
UsuariLocal _usuari_de_json(const json& fila);
QString _criteri_usuari_vardel(const UsuariLocal& item);
// Fills the accounts and errors from what the script printed (also used by the tests).
void _afegir_usuaris(const std::optional<json>& valor, LecturaUsuaris& lectura);

}  // namespace vardel
