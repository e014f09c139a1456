#include "inventory/maquinari.h"

#include "comu/format.h"
#include "comu/valors.h"

namespace vardel {

QString text_model_maquinari(const DadesMaquinari& d) {
    return o_guio((d.Computer.Manufacturer.trimmed() + u' ' + d.Computer.Model.trimmed()).trimmed());
}

std::uint64_t memoria_total_maquinari(const DadesMaquinari& d) {
    std::uint64_t total = 0;
    for (const ModulMemoria& m : d.Memory) total += m.Capacity;
    return total;
}

QString detall_bios_maquinari(const BiosMaquinari& b) {
    const auto data = _parse_iso_datetime(b.ReleaseDate);
    if (data && data->data.isValid()) return data->data.toString(QStringLiteral("dd/MM/yyyy"));
    return b.Manufacturer;
}

namespace {

// The parts Windows gave, joined by " · ": a part it left empty leaves no lone separator.
QString unir(const QStringList& parts) {
    QStringList plenes;
    for (const QString& p : parts) {
        if (!p.trimmed().isEmpty()) plenes << p.trimmed();
    }
    return plenes.join(QStringLiteral(" · "));
}

// "Build 22631": the label only beside a value.
QString amb_etiqueta(const QString& etiqueta, const QString& valor) {
    return valor.trimmed().isEmpty() ? QString() : etiqueta + valor.trimmed();
}

}  // namespace

std::vector<QStringList> files_maquinari(const DadesMaquinari& d) {
    std::vector<QStringList> f;
    f.push_back({QStringLiteral("Sistema"), QStringLiteral("Fabricant / model"), text_model_maquinari(d),
                 d.Computer.SystemType});
    const auto& os = d.OperatingSystem;
    f.push_back({QStringLiteral("Windows"), QStringLiteral("Versió"), unir({os.Caption, os.Version}),
                 unir({amb_etiqueta(QStringLiteral("Build "), os.BuildNumber), os.Architecture})});
    for (std::size_t i = 0; i < d.Processors.size(); ++i) {
        const auto& p = d.Processors[i];
        f.push_back({QStringLiteral("CPU"), QStringLiteral("Processador %1").arg(i + 1), o_guio(p.Name),
                     QStringLiteral("%1 nuclis · %2 lògics · màx. %3 MHz").arg(p.Cores).arg(p.Logical).arg(p.MaxClockMHz)});
    }
    for (std::size_t i = 0; i < d.Memory.size(); ++i) {
        const auto& m = d.Memory[i];
        const long long velocitat = m.ConfiguredClockSpeed != 0 ? m.ConfiguredClockSpeed : m.Speed;
        f.push_back({QStringLiteral("RAM"),
                     m.Bank.trimmed().isEmpty() ? QStringLiteral("Mòdul %1").arg(i + 1) : m.Bank,
                     bytes_humans(static_cast<double>(m.Capacity)),
                     unir({m.Manufacturer, m.PartNumber, QStringLiteral("%1 MHz").arg(velocitat)})});
    }
    const auto& bb = d.BaseBoard;
    f.push_back({QStringLiteral("Placa base"), QStringLiteral("Model"), unir({bb.Manufacturer, bb.Product}),
                 unir({amb_etiqueta(QStringLiteral("Versió "), bb.Version),
                       amb_etiqueta(QStringLiteral("S/N "), bb.SerialNumber)})});
    const auto& b = d.BIOS;
    f.push_back({QStringLiteral("BIOS"), QStringLiteral("Versió"), o_guio(b.Version),
                 unir({b.Manufacturer, b.ReleaseDate.trimmed().isEmpty() ? QStringLiteral("data no informada")
                                                                        : b.ReleaseDate})});
    for (std::size_t i = 0; i < d.Video.size(); ++i) {
        const auto& v = d.Video[i];
        f.push_back({QStringLiteral("Gràfica"), v.Name.trimmed().isEmpty() ? QStringLiteral("GPU %1").arg(i + 1) : v.Name,
                     o_guio(v.DriverVersion),
                     unir({QStringLiteral("%1×%2").arg(v.Width).arg(v.Height),
                           QStringLiteral("%1 Hz").arg(v.RefreshRate), v.VideoProcessor})});
    }
    for (QStringList& fila : f) fila[2] = o_guio(fila[2]);
    return f;
}

}  // namespace vardel
