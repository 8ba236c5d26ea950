#pragma once

// Inner data of a map document, shared with the renderer.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

#include <atomic>
#include <cstring>
#include <deque>
#include <map>

#include "MapDocument.h"
#include "PinIndex.h"

namespace mapctl {

// A text kept as Latin-1 while every character fits (half the room of the
// usual notes), else as it is; a first byte tells which.
class PackedText {
public:
    PackedText() = default;
    explicit PackedText(const QString& text)
    {
        if (text.isEmpty())
            return;
        bool narrow = true;
        for (QChar c : text)
            narrow = narrow && c.unicode() < 0x100;
        if (narrow)
            m_bytes = 'L' + text.toLatin1();
        else
            m_bytes = 'W' + QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    }
    bool isEmpty() const { return m_bytes.isEmpty(); }
    QString toString() const
    {
        if (m_bytes.isEmpty())
            return QString();
        if (m_bytes[0] == 'L')
            return QString::fromLatin1(m_bytes.constData() + 1, m_bytes.size() - 1);
        QString text((m_bytes.size() - 1) / 2, Qt::Uninitialized);
        std::memcpy(text.data(), m_bytes.constData() + 1, static_cast<size_t>(text.size()) * 2);
        return text;
    }
    bool operator==(const PackedText& o) const { return m_bytes == o.m_bytes; }

private:
    QByteArray m_bytes;
};

struct PinData {
    quint64 id = 0;
    QString name;
    double lat = 0, lon = 0, alt = 0;
    PackedText note;
    int symbol = kDefaultSymbol;
    int label = 0;
    int layer = kLayerNormal;
};

struct ShapeData {
    quint64 id = 0;
    int kind = kShapeLine;
    double lat1 = 0, lon1 = 0, lat2 = 0, lon2 = 0;  // line ends, or centre (1) for a circle
    double width = 0, height = 0;                   // circle size in the map's unit
    int unit = kUnitMiles;                          // unit the size was given in
    LineFormat format;
};

struct MapData {
    int region = kRegionNorthAmerica;
    bool saved = true;
    bool startupMap = false;
    int style = kStyleRoad;
    int labelFont = 2;
    int unit = kUnitMiles;

    // view
    double centerLat = 45, centerLon = -100, scale = 10;
    int width = 640, height = 480;

    quint64 nextId = 1;
    std::map<quint64, PinData> pins;      // nodes stay put: the index points at them
    PinIndex index;                       // the pins by area
    QHash<QString, QList<quint64>> byName;  // ids in increasing order
    std::map<quint64, ShapeData> shapes;
    bool hasDataSet = false;

    quint64 selectedId = 0;
    SelectionKind selectedKind = SelectionKind::None;

    // Counts changes of anything drawn but the view (pushpins, shapes, look, selection).
    quint64 revision = 0;
    // Of those, the changes of shapes alone.
    quint64 shapeRevisions = 0;
    // The places of the latest pushpin changes, each with the revision it
    // made (a move gives two places with one revision): a frame that reaches
    // none of them is still current. Changes without a place leave a gap.
    struct PinChange {
        quint64 revision;
        double lat, lon;
    };
    static constexpr size_t kMaxPinChanges = 4096;
    std::deque<PinChange> pinChanges;
    void notePinChange(double lat, double lon)
    {
        if (pinChanges.size() >= kMaxPinChanges)
            pinChanges.pop_front();
        pinChanges.push_back({revision, lat, lon});
    }
    // Tells this map from any other made in the run.
    quint64 serial = nextSerial();
    static quint64 nextSerial()
    {
        static std::atomic<quint64> counter{0};
        return ++counter;
    }
};

}  // namespace mapctl
