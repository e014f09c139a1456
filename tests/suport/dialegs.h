#pragma once

#include <gtest/gtest.h>

#include <QString>
#include <deque>
#include <optional>
#include <vector>

#include "comu/dialegs.h"

namespace vardel::proves {

// Answers every box for the scope of the object and records each one (kind, title, text).
// Message boxes have only "D'acord" and need no answer; each question takes the next
// scripted answer, and a question with none fails the test and is answered "No" (unless
// respondre_sempre gave a standing answer).
class DialegsGuionats {
public:
    struct Vista {
        TipusDialeg tipus;
        QPointer<QWidget> pare;
        QString titol;
        QString text;
    };

    explicit DialegsGuionats(std::initializer_list<bool> respostes = {}) : respostes_(respostes) {}
    ~DialegsGuionats() {
        EXPECT_TRUE(respostes_.empty()) << respostes_.size() << " resposta(es) guionada(es) sense pregunta";
    }

    // Queues the answer of the next question ("Sí" when true).
    DialegsGuionats& respondre(bool si) {
        respostes_.push_back(si);
        return *this;
    }

    // Every question past the scripted ones gets `si` instead of failing (a test about a
    // whole sequence, not about one question).
    DialegsGuionats& respondre_sempre(bool si) {
        sempre_ = si;
        return *this;
    }

    const std::vector<Vista>& vistes() const { return vistes_; }
    std::size_t size() const { return vistes_.size(); }
    bool empty() const { return vistes_.empty(); }
    const Vista& operator[](std::size_t i) const { return vistes_.at(i); }
    void oblidar() { vistes_.clear(); }
    void oblidar_ultima() { vistes_.pop_back(); }

private:
    bool respondre_peticio(const PeticioDialeg& p) {
        vistes_.push_back({p.tipus, p.pare, p.titol, p.text});
        if (p.tipus != TipusDialeg::Pregunta) return false;
        if (respostes_.empty() && sempre_) return *sempre_;
        if (respostes_.empty()) {
            ADD_FAILURE() << "Pregunta sense resposta guionada: " << p.titol.toStdString() << " — "
                          << p.text.toStdString();
            return false;
        }
        const bool si = respostes_.front();
        respostes_.pop_front();
        return si;
    }

    std::deque<bool> respostes_;
    std::optional<bool> sempre_;
    std::vector<Vista> vistes_;
    SubstitucioDialegs substitucio_{[this](const PeticioDialeg& p) { return respondre_peticio(p); }};
};

}  // namespace vardel::proves
