#pragma once

#include <QImage>
#include <QPointF>

#include <vector>

namespace mapctl {

struct PinData;

// Where a frame's pushpins go, found before anything is drawn: the pushpins
// whose symbols show, topmost first, and the name labels placed among them.
struct PinLayout {
    struct Shown {
        const PinData* pin;
        QPointF topLeft;  // of the symbol
        int label;        // index into labels, or -1
    };
    struct Label {
        QPointF at;
        QImage image;
    };
    std::vector<Shown> shown;
    std::vector<Label> labels;
    void clear()
    {
        shown.clear();
        labels.clear();
    }
};

}  // namespace mapctl
