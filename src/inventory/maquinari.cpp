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

std::vector<QStringList> files_maquinari(const DadesMaquinari& d) {
    const QString punt = QStringLiteral(" · ");
    std::vector<QStringList> f;
    f.push_back({QStringLiteral("Sistema"), QStringLiteral("Fabricant / model"), text_model_maquinari(d),
                 d.Computer.SystemType});
    const auto& os = d.OperatingSystem;
    f.push_back({QStringLiteral("Windows"), QStringLiteral("Versió"), os.Caption + punt + os.Version,
                 QStringLiteral("Build ") + os.BuildNumber + punt + os.Architecture});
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
                     m.Manufacturer + punt + m.PartNumber + punt + QStringLiteral("%1 MHz").arg(velocitat)});
    }
    const auto& bb = d.BaseBoard;
    f.push_back({QStringLiteral("Placa base"), QStringLiteral("Model"), bb.Manufacturer + punt + bb.Product,
                 QStringLiteral("Versió ") + bb.Version + QStringLiteral(" · S/N ") + bb.SerialNumber});
    const auto& b = d.BIOS;
    f.push_back({QStringLiteral("BIOS"), QStringLiteral("Versió"), o_guio(b.Version),
                 b.Manufacturer + punt +
                     (b.ReleaseDate.trimmed().isEmpty() ? QStringLiteral("data no informada") : b.ReleaseDate)});
    for (std::size_t i = 0; i < d.Video.size(); ++i) {
        const auto& v = d.Video[i];
        f.push_back({QStringLiteral("Gràfica"), v.Name.trimmed().isEmpty() ? QStringLiteral("GPU %1").arg(i + 1) : v.Name,
                     o_guio(v.DriverVersion),
                     QStringLiteral("%1×%2 · %3 Hz · ").arg(v.Width).arg(v.Height).arg(v.RefreshRate) +
                         v.VideoProcessor});
    }
    for (QStringList& fila : f) fila[2] = o_guio(fila[2]);
    return f;
}

}  // namespace vardel
