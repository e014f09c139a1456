#pragma once

// The shapes in which Windows prints a BitLocker recovery password beside what a reader asks
// for, for the masking's tests and every reader that masks: wrapped at the console's width,
// inside PowerShell's error view, in pretty-printed JSON, as UTF-16 read as 8-bit text. Each
// text holds no digit but the password's, save the error view's "At line:1 char:1".

#include <QString>
#include <QStringList>
#include <vector>

namespace vardel::proves {

inline const QString CLAU_PROVA = QStringLiteral("111122-333344-555566-777788-999900-121212-343434-565656");

// `text` as a console `amplada` columns wide prints it: cut every `amplada` characters, each
// line after the first indented by `sagnia` blanks that count in its width.
inline QString ajustar_consola(const QString& text, int amplada, int sagnia) {
    QStringList linies;
    qsizetype i = 0;
    while (i < text.size()) {
        const qsizetype cap = linies.isEmpty() ? amplada : amplada - sagnia;
        linies << (linies.isEmpty() ? QString() : QString(sagnia, u' ')) + text.mid(i, cap);
        i += cap;
    }
    return linies.join(QStringLiteral("\r\n"));
}

// A Format-List line: the label padded to the value's column, the value wrapped and indented to it.
inline QString linia_format_list(const QString& etiqueta, const QString& valor, int columna, int amplada) {
    return ajustar_consola(etiqueta.leftJustified(columna - 3) + QStringLiteral(" : ") + valor, amplada,
                           columna);
}

// PowerShell's error view of a message that names the password, at `amplada` columns.
inline QString registre_error(const QString& missatge, int amplada) {
    return ajustar_consola(QStringLiteral("Get-WinEvent : ") + missatge, amplada, 0) +
           QStringLiteral(
               "\r\nAt line:1 char:1\r\n"
               "+ Get-WinEvent -FilterHashtable @{LogName='Microsoft-Windows-BitLocker/ ...\r\n"
               "+ ~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~\r\n") +
           ajustar_consola(QStringLiteral("    + CategoryInfo          : InvalidArgument: (") + missatge +
                               QStringLiteral(":String) [Get-WinEvent], ArgumentException"),
                           amplada, 3) +
           QStringLiteral(
               "\r\n    + FullyQualifiedErrorId : InvalidArgument,Microsoft.PowerShell.Commands."
               "GetWinEventCommand");
}

// UTF-16 bytes read one by one: a NUL after (little-endian) or before (big-endian) each character.
inline QString utf16_en_8_bits(const QString& text, bool big_endian = false) {
    QString sortida;
    for (const QChar c : text) {
        if (big_endian) sortida += QChar(0);
        sortida += c;
        if (!big_endian) sortida += QChar(0);
    }
    return sortida;
}

// The events script's envelope as ConvertTo-Json prints it without -Compress, its errors
// holding one password as two strings of four groups.
inline QString errors_json_amb_sagnat() {
    return QStringLiteral(
               "{\r\n    \"Events\":  [\r\n\r\n               ],\r\n    \"Errors\":  [\r\n"
               "                   \"Microsoft-Windows-BitLocker/BitLocker Operational: ") +
           CLAU_PROVA.left(27) + QStringLiteral("\",\r\n                   \"") + CLAU_PROVA.mid(28) +
           QStringLiteral("\"\r\n               ]\r\n}");
}

struct FormaClau {
    QString nom;
    QString text;
};

// Every shape; `totes`: each wrap at every place of the password, else a few of each.
inline std::vector<FormaClau> formes_clau(bool totes = true) {
    std::vector<FormaClau> formes;
    const QString frase =
        QStringLiteral("recovery password: ") + CLAU_PROVA + QStringLiteral(" was backed up.");
    const int pas = totes ? 1 : 7;
    for (const int amplada : {80, 120}) {
        for (const int columna : {20, 23, 45, 70}) {
            // The shift moves the breaks over every character of the password: at a dash, inside a group.
            for (int despl = 0; despl < 100; despl += pas) {
                formes.push_back({QStringLiteral("Format-List %1 columnes, sagnat %2, +%3")
                                      .arg(amplada)
                                      .arg(columna)
                                      .arg(despl),
                                  linia_format_list(QStringLiteral("Message"),
                                                    QString(despl, u'x') + u' ' + frase, columna, amplada)});
            }
        }
        for (int despl = 0; despl < 100; despl += pas) {
            formes.push_back(
                {QStringLiteral("error %1 columnes, +%2").arg(amplada).arg(despl),
                 registre_error(QStringLiteral("The recovery password%1 ").arg(QString(despl, u'x')) +
                                    CLAU_PROVA + QStringLiteral(" is not valid."),
                                amplada)});
        }
    }
    const QStringList meitats{CLAU_PROVA.left(27), CLAU_PROVA.mid(28)};
    formes.push_back({QStringLiteral("JSON amb sagnat"), errors_json_amb_sagnat()});
    formes.push_back(
        {QStringLiteral("dues meitats en línies"), meitats.join(QStringLiteral("\r\n") + QString(40, u' '))});
    const QString linia = QStringLiteral("Recovery password: ") + CLAU_PROVA;
    formes.push_back({QStringLiteral("UTF-16 sense BOM"), utf16_en_8_bits(linia)});
    formes.push_back({QStringLiteral("UTF-16 amb BOM com a Latin-1"),
                      QStringLiteral("\u00FF\u00FE") + utf16_en_8_bits(linia)});
    formes.push_back({QStringLiteral("UTF-16 amb BOM com a UTF-8"),
                      QStringLiteral("\uFFFD\uFFFD") + utf16_en_8_bits(linia)});
    formes.push_back({QStringLiteral("UTF-16 big-endian"), utf16_en_8_bits(linia, true)});
    formes.push_back({QStringLiteral("una línia UTF-16 entre línies ANSI"),
                      QStringLiteral("Get-WinEvent : error\r\n") +
                          utf16_en_8_bits(linia + QStringLiteral("\r\n")) +
                          QStringLiteral("At line:1 char:1")});
    formes.push_back({QStringLiteral("UTF-16 ajustat"),
                      utf16_en_8_bits(linia_format_list(QStringLiteral("Message"), frase, 45, 80))});
    return formes;
}

inline const QString OBRE_OBJS_CLIXML =
    QStringLiteral("<Objs Version=\"1.1.0.1\" xmlns=\"http://schemas.microsoft.com/powershell/2004/04\">");

inline QString linies_error_clixml(const QStringList& linies) {
    QString s;
    for (const QString& l : linies)
        s += QStringLiteral("<S S=\"Error\">") + l + QStringLiteral("_x000D__x000A_</S>");
    return s;
}

// PowerShell's error stream as -EncodedCommand or -OutputFormat xml write it on standard error:
// a progress record, then one <S S="Error"> per line of the error view, its line end escaped.
// With `dos_blocs`, the progress record in a block of its own and the error in the next, as a
// stream written in two goes prints them.
inline QString flux_error_clixml(const QStringList& linies, bool dos_blocs = false) {
    QString s = QStringLiteral("#< CLIXML\r\n") + OBRE_OBJS_CLIXML +
                QStringLiteral(
                    "<Obj S=\"progress\" RefId=\"0\"><TN RefId=\"0\"><T>System.Management.Automation.PSCustomObject</T>"
                    "<T>System.Object</T></TN><MS><I64 N=\"SourceId\">1</I64><PR N=\"Record\"><AV>Preparing modules for "
                    "first use.</AV><AI>0</AI><Nil /><PI>-1</PI><PC>-1</PC><T>Completed</T><SR>-1</SR><SD> "
                    "</SD></PR></MS>"
                    "</Obj>");
    if (dos_blocs) s += QStringLiteral("</Objs>") + OBRE_OBJS_CLIXML;
    return s + linies_error_clixml(linies) + QStringLiteral("</Objs>");
}

// Sizes, dates, times, event ids and Windows' own numbers, in the shapes Windows prints them:
// no password, so every mask leaves them as they are.
inline QStringList nombres_corrents() {
    return {
        QStringLiteral(
            "CapacityGB           : 475,77832\r\nEncryptionPercentage : 100\r\nWipePercentage       : 0"),
        QStringLiteral("Size: 512110190592 bytes (476,9 GB) · Free: 256060514304"),
        QStringLiteral("512110190592 / 256060514304 / 128030257152"),
        QStringLiteral("Tamaño: 1.234.567.890 bytes · 123 456 789 KB"),
        QStringLiteral("2026-12-15T10:20:11.4470000+01:00"),
        QStringLiteral("2026-12-15T10:20:11.447000+01:00 2026-12-14T08:00:02.000000+01:00"),
        QStringLiteral("TimeCreated : 15/12/2026 10:20:11\r\nTimeCreated : 14/12/2026 08:00:02"),
        QStringLiteral("InstallDate : 20261215102011.447000+060"),
        QStringLiteral("20261205081537.000000-060"),
        QStringLiteral(R"("TimeCreated":  "\/Date(1734254411447)\/")"),
        QStringLiteral("Event 845512 · RecordId 123456"),
        QStringLiteral(
            "{\r\n    \"Id\":  24620,\r\n    \"RecordId\":  123456,\r\n    \"ProcessId\":  654321\r\n}"),
        // Event ids in a column, right-aligned as Format-Table prints numbers.
        QStringLiteral(
            "  Id TimeCreated\r\n  -- -----------\r\n1074 15/12/2026 10:20:11\r\n  41 14/12/2026 08:00:02"),
        QStringLiteral("  Id\r\n  --\r\n1074\r\n  41\r\n1074\r\n  41\r\n6008"),
        QStringLiteral("Extended PID: 03612-03310-000-000001-00-1033-19041.0000-1232021"),
        QStringLiteral("Remaining Windows rearm count: 1001\r\nTrusted time: 15/12/2026 10:20:11"),
        QStringLiteral("Volume{2f1c3e5a-0000-0000-0000-100000000000} 0x8031004A -2144272310"),
        QStringLiteral("Windows 11 Pro · versió 23H2 · build 22631.4602"),
    };
}

// No digit of the password, nor of any piece of it: the text's only digits were the password's
// and the error view's position.
inline bool sense_digits_de_clau(QString text) {
    text.remove(QStringLiteral("line:1 char:1"));
    for (const QChar c : text) {
        if (c.isDigit()) return false;
    }
    return true;
}

}  // namespace vardel::proves
