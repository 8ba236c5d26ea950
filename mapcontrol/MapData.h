#pragma once

// Inner data of a map document, shared with the renderer.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

#include <algorithm>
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

// Pushpin ids by name: the first (smallest) id of every name, and all the ids
// of a name only while more pushpins share it (the breadcrumbs of a track),
// so a pushpin with a name of its own costs one entry and no list.
class PinNames {
public:
    // The smallest id of a pushpin with that name, 0 when none has it.
    quint64 first(const QString& name) const { return m_first.value(name, 0); }
    void add(const QString& name, quint64 id)
    {
        auto it = m_first.find(name);
        if (it == m_first.end()) {
            m_first.insert(name, id);
            return;
        }
        QList<quint64>& ids = m_shared[name];
        if (ids.isEmpty())
            ids.append(*it);
        ids.insert(std::lower_bound(ids.begin(), ids.end(), id), id);
        *it = ids.first();
    }
    void remove(const QString& name, quint64 id)
    {
        auto it = m_first.find(name);
        if (it == m_first.end())
            return;
        auto shared = m_shared.find(name);
        if (shared == m_shared.end()) {
            if (*it == id)
                m_first.erase(it);
            return;
        }
        shared->removeOne(id);
        if (shared->isEmpty()) {
            m_shared.erase(shared);
            m_first.erase(it);
            return;
        }
        *it = shared->first();
        if (shared->size() == 1)
            m_shared.erase(shared);
    }

private:
    QHash<QString, quint64> m_first;
    QHash<QString, QList<quint64>> m_shared;  // ids in increasing order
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
    PinNames byName;
    std::map<quint64, ShapeData> shapes;
    bool hasDataSet = false;

    quint64 selectedId = 0;
    SelectionKind selectedKind = SelectionKind::None;

    // Counts changes of anything drawn but the view (pushpins, shapes, look, selection).
    quint64 revision = 0;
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
