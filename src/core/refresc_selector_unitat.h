#pragma once

#include <QDialog>
#include <QStringList>
#include <optional>

class QComboBox;

namespace vardel {

// The modal drive chooser "Vardel - Triar unitat": the drives in `unitats` order, the
// first selected; "Analitzar" accepts a non-empty choice, "TANCAR" and Escape close it.
class SelectorUnitatVardel : public QDialog {
    Q_OBJECT

public:
    SelectorUnitatVardel(QWidget* pare, const QStringList& unitats);
    QString unitat_triada() const;

private:
    QComboBox* combo_ = nullptr;
};

// Shows the chooser and returns the chosen mount point, or none when it was closed.
std::optional<QString> triar_unitat_vardel(QWidget* pare, const QStringList& unitats);

}  // namespace vardel
