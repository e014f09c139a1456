#pragma once

#include <QStringList>
#include <cstddef>
#include <functional>
#include <vector>

#include "comu/executors.h"

// What a reader left, as the tables of readers answered with nothing compare it: how many rows
// it kept and its error texts.
namespace vardel::proves {

struct LecturaResumida {
    std::size_t files = 0;
    QStringList errors;
    int parts_sense_motiu = 0;  // parts of the reading that failed without their reason
};

template <class T>
LecturaResumida resumir(const ParellLectura<std::vector<T>>& r) {
    return {r.dades.size(), r.error ? QStringList{*r.error} : QStringList{}};
}

// A reader with an `errors` list, and the rows it kept.
template <class L>
LecturaResumida resumir(const L& l, std::size_t files) {
    return {files, l.errors};
}

struct LectorResumit {
    const char* nom;
    std::function<LecturaResumida()> llegir;
    int parts = 1;  // the scripts the reader runs, each of which must fail
};

}  // namespace vardel::proves
