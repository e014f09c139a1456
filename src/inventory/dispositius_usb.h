#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include "comu/executors.h"

// The Plug and Play devices Windows knows, which are present now, which carry a problem,
// and the physical USB disks. Read-only: nothing here disables, ejects or reinstalls.
// QtCore only; the readers block their calling (worker) thread and never throw.
namespace vardel {

// The scripts, whole (tests answer them by these texts).
extern const QString SCRIPT_DISPOSITIUS_PNP;
extern const QString SCRIPT_DISCS_USB;

struct DispositiuPnP {
    QString name;
    QString class_;  // `class`: Class, or PNPClass when Class is empty
    QString status;
    QString instance_id;
    std::optional<bool> present;  // the reader always sets it; none only in a hand-made record
    QString manufacturer;
    QString service;
    long long problem_code = 0;
    // Windows gave the details of its entity (manufacturer, service, problem code); false when
    // that query failed, and then a code of 0 is no code read.
    bool details_read = true;
    QString description;
    QString family;
    QString criterion;
    QString explanation;
};

struct DiscUsb {
    QString model;
    QString device_id;
    QString interface;
    unsigned long long size = 0;
    QString serial;
    QString pnp_id;
    QString status;
    QString media_type;
};

struct GrupAvisosDispositius {
    QString criterion;     // "REVISAR" or "VIGILAR"
    QString manufacturer;  // of the first device, or "Fabricant no resolt"
    QString family;
    QString status;        // or "—"
    int count = 0;
    QStringList names;
    std::vector<long long> problem_codes;  // distinct, not 0, ascending
};

struct CriteriDispositiu {
    QString criterion;
    QString explanation;
};

// Every known device with its present flag, family and criterion. A count warning comes
// together with the full list.
ParellLectura<std::vector<DispositiuPnP>> llegir_dispositius_windows();
// The physical disks Windows sees as USB, those behind UASP (bus type USB) included.
ParellLectura<std::vector<DiscUsb>> llegir_discs_usb_windows();

// The labels' order in lists: "REVISAR", "VIGILAR", "BÉ", "NO PRESENT", then any other.
int ordre_criteri_dispositiu(const QString& criteri);

QString _classe_dispositiu_vardel(const DispositiuPnP& info);
CriteriDispositiu criteri_dispositiu_vardel(const DispositiuPnP& info);

struct ResumDispositius {
    int total = 0;
    int presents = 0;
    int revisar = 0;
    int vigilar = 0;
    int usb = 0;  // present devices of family USB
    int usb_discs = 0;
};

ResumDispositius resum_dispositius_vardel(const std::vector<DispositiuPnP>* items,
                                          const std::vector<DiscUsb>* usb_discs);
std::vector<GrupAvisosDispositius> agrupar_avisos_dispositius(const std::vector<DispositiuPnP>* items);

}  // namespace vardel
