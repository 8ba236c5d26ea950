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
// usual notes), else as it is; a first byte tells which. A new text of about
// the same length is written in place: a note changed with every report then
// does not take a block of a new size each time.
class PackedText {
public:
    PackedText() = default;
    explicit PackedText(const QString& text) { assign(text); }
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
    // Whether the text is this one.
    bool is(const QString& text) const
    {
        if (m_bytes.isEmpty() || text.isEmpty())
            return m_bytes.isEmpty() && text.isEmpty();
        const char* p = m_bytes.constData() + 1;
        if (m_bytes[0] == 'W')
            return m_bytes.size() - 1 == text.size() * 2 &&
                   std::memcmp(p, text.utf16(), static_cast<size_t>(text.size()) * 2) == 0;
        if (m_bytes.size() - 1 != text.size())
            return false;
        for (QChar c : text)
            if (c.unicode() != static_cast<unsigned char>(*p++))
                return false;
        return true;
    }
    // Takes the text; false when it was this one already.
    bool assign(const QString& text)
    {
        if (is(text))
            return false;
        if (text.isEmpty()) {
            m_bytes = QByteArray();
            return true;
        }
        bool narrow = true;
        for (QChar c : text)
            narrow = narrow && c.unicode() < 0x100;
        const qsizetype need = 1 + (narrow ? text.size() : text.size() * 2);
        const qsizetype room = m_bytes.capacity();
        if (!m_bytes.isDetached() || need > room || room - need > kMaxSpare) {
            QByteArray fresh;
            fresh.reserve(need + kSpare);
            m_bytes = std::move(fresh);
        }
        m_bytes.resize(need);
        char* out = m_bytes.data();
        *out++ = narrow ? 'L' : 'W';
        if (narrow) {
            for (QChar c : text)
                *out++ = static_cast<char>(c.unicode());
        } else {
            std::memcpy(out, text.utf16(), static_cast<size_t>(text.size()) * 2);
        }
        return true;
    }

private:
    static constexpr qsizetype kSpare = 16;
    static constexpr qsizetype kMaxSpare = 48;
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
