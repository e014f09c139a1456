#pragma once

#ifndef _WIN32
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QFile>
#include <QString>
#include <chrono>
#include <functional>
#include <string>
#include <utility>

#include "suport/vigilant.h"

namespace vardel::proves {

// What a program of the user's can leave at a store's lock name to hold its readers for ever: a
// FIFO, and a link to one (made in `carpeta`). For each in turn, `cos` runs under a watchdog of
// `limit` named "<que> with a FIFO at <on>"; the lock is removed after each.
inline void amb_cada_bloqueig_que_no_es_un_fitxer(const QString& bloqueig, const QString& carpeta,
                                                  const std::string& que, const std::string& on,
                                                  std::chrono::seconds limit,
                                                  const std::function<void()>& cos) {
    const QString cua = carpeta + QStringLiteral("/cua");
    ASSERT_EQ(::mkfifo(QFile::encodeName(cua).constData(), 0600), 0);
    const std::pair<const char*, std::function<bool()>> casos[] = {
        {"a FIFO", [&] { return ::mkfifo(QFile::encodeName(bloqueig).constData(), 0600) == 0; }},
        {"a link to a FIFO", [&] { return QFile::link(cua, bloqueig); }},
    };
    for (const auto& [nom, posar] : casos) {
        SCOPED_TRACE(nom);
        ASSERT_TRUE(posar());
        {
            const Vigilant vigilant(que + " with " + nom + " at " + on, limit);
            cos();
        }
        ASSERT_TRUE(QFile::remove(bloqueig));
    }
}

}  // namespace vardel::proves
#endif
