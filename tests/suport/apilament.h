#pragma once

#include <QApplication>
#include <QEvent>
#include <QList>
#include <QWidget>

namespace vardel::proves {

// The order the program raises its windows in, as a window system stacks them (the offscreen
// platform keeps no stacking of its own). Watches every window for its scope.
class Apilament : public QObject {
public:
    Apilament() { qApp->installEventFilter(this); }
    // True when `a` was raised, and last raised after `b` was.
    bool damunt(const QWidget* a, const QWidget* b) const {
        return ordre_.contains(a) && ordre_.lastIndexOf(a) > ordre_.lastIndexOf(b);
    }

protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::ZOrderChange && o->isWidgetType() && static_cast<QWidget*>(o)->isWindow())
            ordre_ << o;
        return false;
    }

private:
    QList<const QObject*> ordre_;
};

}  // namespace vardel::proves
