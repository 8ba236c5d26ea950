#pragma once

#include <QtGlobal>

#include <array>
#include <unordered_map>
#include <vector>

namespace mapctl {

struct PinData;

// Pushpins by area: a grid of cells of a fixed size in degrees, so that a
// view touches only the pushpins of the cells it covers.
class PinIndex {
public:
    static constexpr double kCellDegrees = 0.5;
    static constexpr int kColumns = 720;  // 360 / kCellDegrees
    static constexpr int kRows = 360;     // 180 / kCellDegrees

    struct Entry {
        quint64 id;
        const PinData* pin;
    };
    // A pushpin in the order of adding, with what culling needs at hand.
    struct Item {
        quint64 id;
        double lat, lon;
        int symbol;
        int cell;            // cellOf(lat, lon)
        const PinData* pin;  // null once removed
    };

    void insert(const PinData& pin);
    // The pin moved from (oldLat, oldLon) to where it is now.
    void move(const PinData& pin, double oldLat, double oldLon);
    // Removes the pin, which lies at (lat, lon).
    void remove(quint64 id, double lat, double lon);
    // The pin's symbol or layer changed.
    void update(const PinData& pin);
    void clear()
    {
        m_top.clear();
        m_cells.clear();
        m_blocks.fill(0);
        m_order.clear();
        m_size = m_dead = 0;
    }
    size_t size() const { return m_size; }
    // Every pushpin by increasing id; removed ones have no pin.
    const std::vector<Item>& inOrder() const { return m_order; }
    // The pushpins of the top layer, by increasing id.
    const std::vector<Entry>& topLayer() const { return m_top; }
    // How many cells an area spans (a query visits at most that many).
    static long long cellsIn(double lat0, double lat1, double lonSpan);
    // The cell holding a point, and the south-west corner of a cell.
    static int cellOf(double lat, double lon) { return row(lat) * kColumns + column(lon); }
    static double cellSouth(int cell) { return (cell / kColumns) * kCellDegrees - 90.0; }
    static double cellWest(int cell) { return (cell % kColumns) * kCellDegrees - 180.0; }
    // Whether the cell is a polar row, where latitudes beyond it are kept.
    static bool edgeRow(int cell) { return cell / kColumns == 0 || cell / kColumns == kRows - 1; }

    // The pushpins of every cell that meets the area (latitudes lat0 .. lat1,
    // longitudes from lon0 eastwards over `lonSpan` degrees, any span).
    // Pushpins near the area's edges may lie just outside it.
    std::vector<Entry> query(double lat0, double lat1, double lon0, double lonSpan) const;
    // How many pushpins query() would give, without gathering them.
    size_t countIn(double lat0, double lat1, double lon0, double lonSpan) const;
    // Quickly, at least as many as countIn() (counted by blocks of cells).
    size_t roughCountIn(double lat0, double lat1, double lon0, double lonSpan) const;

private:
    static int row(double lat);
    static int column(double lon);
    template <typename Visit>
    void visitCells(double lat0, double lat1, double lon0, double lonSpan, Visit visit) const;
    Item* find(quint64 id);
    void setTop(const PinData& pin, bool top);
    bool takeFromCell(quint64 id, double lat, double lon);
    static constexpr int kBlock = 16;  // cells a side
    static constexpr int kBlockRows = (kRows + kBlock - 1) / kBlock;
    static constexpr int kBlockColumns = (kColumns + kBlock - 1) / kBlock;
    static int blockOf(int cell) { return (cell / kColumns) / kBlock * kBlockColumns + (cell % kColumns) / kBlock; }
    std::unordered_map<int, std::vector<Entry>> m_cells;
    std::array<int, kBlockRows * kBlockColumns> m_blocks{};  // pushpins per block
    std::vector<Item> m_order;
    std::vector<Entry> m_top;
    size_t m_size = 0, m_dead = 0;
};

}  // namespace mapctl
