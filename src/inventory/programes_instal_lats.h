#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <vector>

#include "comu/executors.h"

// The applications registered for uninstalling, read from the registry only. The uninstall
// commands are shown, never run. No state: any thread; the reader never throws.
namespace vardel {

struct EntradaPrograma {
    QString name;
    QString version;
    QString publisher;
    QString install_date;  // as `_netejar_data_programa` writes it
    QString install_location;
    QString uninstall;
    long long size_bytes = 0;
    QString origin;  // "HKLM 64", "HKLM 32" or "HKCU"
    QString registry_key;
    bool windows_installer = false;
    QString criterion;
    bool duplicate_registry = false;
    std::optional<int> duplicate_group;
};

struct ResumProgrames {
    long long total = 0;
    long long with_size = 0;
    long long size_total = 0;
    long long large = 0;
    long long incomplete = 0;
    long long duplicate_groups = 0;
    long long duplicate_registry_entries = 0;
};

inline constexpr long long UN_GIB = 1073741824;

ParellLectura<std::vector<EntradaPrograma>> llegir_programes_instal_lats_windows();
// The entries as read, marked repeated by (name, version) and sorted; used by the reader.
void marcar_i_ordenar_programes(std::vector<EntradaPrograma>& items);

// "yyyyMMdd" (any eight digits) becomes "dd/MM/yyyy" as written, without reading it as a
// moment; another text comes back trimmed; empty gives "—".
QString _netejar_data_programa(const QString& valor);
// EstimatedSize (KB) as bytes; 0 for none, zero, negative or not a number.
long long _mida_programa_bytes(const QString& estimated_size_kb);
QString criteri_programa_vardel(const EntradaPrograma& info);
ResumProgrames resum_programes_vardel(const std::vector<EntradaPrograma>& items);

// The window's filter and sort, by their combo texts, over the reader's order.
std::vector<int> programes_mostrats(const std::vector<EntradaPrograma>& items, const QString& filtre,
                                    const QString& ordre);

}  // namespace vardel
