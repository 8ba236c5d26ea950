/*
 * Indexes pushpins in a fixed grid of half-degree cells so that map views touch only nearby
 * pushpins. Each pushpin is kept three ways: as an entry in its cell's list, as a count in a
 * 16×16-cell block, and as an item in an id-sorted list whose removed items are marked but kept
 * for a while. Top-layer pushpins are also kept in a separate id-sorted list. Callers must pass
 * the old position to move() and remove(), because entries are found by the cell of that position.
 */
#include "PinIndex.h"

#include "Geo.h"
#include "MapData.h"

#include <algorithm>
#include <cmath>

namespace mapctl {

int PinIndex::row(double lat)
{
    // Latitudes past a pole clamp into the edge rows: lat 90 gives 360, clamped to 359.
    const int r = static_cast<int>(std::floor((lat + 90.0) / kCellDegrees));
    return std::clamp(r, 0, kRows - 1);
}

int PinIndex::column(double lon)
{
    const int c = static_cast<int>(std::floor((geo::normalizeLongitude(lon) + 180.0) / kCellDegrees));
    return std::clamp(c, 0, kColumns - 1);
}

void PinIndex::insert(const PinData& pin)
{
    // The index stores a pointer to the caller's pin, so the pin must stay at the same address
    // until it is removed.
    const int cell = cellOf(pin.lat, pin.lon);
    m_cells[cell].push_back({pin.id, &pin});
    ++m_blocks[blockOf(cell)];
    ++m_size;
    if (pin.layer == kLayerTop)
        setTop(pin, true);
    const Item item{pin.id, pin.lat, pin.lon, pin.symbol, cell, &pin};
    // Adding in increasing id order appends at the end; any other id costs a sorted insert that
    // shifts later items.
    if (m_order.empty() || m_order.back().id < pin.id)
        m_order.push_back(item);
    else
        m_order.insert(std::lower_bound(m_order.begin(), m_order.end(), pin.id,
                                        [](const Item& i, quint64 id) { return i.id < id; }),
                       item);
}

PinIndex::Item* PinIndex::find(quint64 id)
{
    auto it = std::lower_bound(m_order.begin(), m_order.end(), id, [](const Item& i, quint64 v) { return i.id < v; });
    // Removed items keep their id but have a null pin, so they are not found.
    return (it != m_order.end() && it->id == id && it->pin) ? &*it : nullptr;
}

void PinIndex::update(const PinData& pin)
{
    if (Item* item = find(pin.id))
        item->symbol = pin.symbol;
    setTop(pin, pin.layer == kLayerTop);
}

void PinIndex::setTop(const PinData& pin, bool top)
{
    auto it = std::lower_bound(m_top.begin(), m_top.end(), pin.id, [](const Entry& e, quint64 id) { return e.id < id; });
    const bool there = it != m_top.end() && it->id == pin.id;
    if (top && !there)
        m_top.insert(it, {pin.id, &pin});
    else if (!top && there)
        m_top.erase(it);
}

long long PinIndex::cellsIn(double lat0, double lat1, double lonSpan)
{
    const long long rows = row(std::min(lat1, 90.0)) - row(std::max(lat0, -90.0)) + 1;
    // The two extra columns cover the partial cells at both edges; for example, lat 10..11 with a
    // 1° span gives 3 rows × 4 columns = 12 cells.
    const long long columns = std::min<long long>(kColumns, static_cast<long long>(std::ceil(lonSpan / kCellDegrees)) + 2);
    return rows * columns;
}

bool PinIndex::takeFromCell(quint64 id, double lat, double lon)
{
    auto it = m_cells.find(cellOf(lat, lon));
    if (it == m_cells.end())
        return false;
    std::vector<Entry>& cell = it->second;
    bool found = false;
    for (size_t i = 0; i < cell.size(); ++i) {
        if (cell[i].id == id) {
            // Removal swaps the last entry into the gap, so the order of entries within a cell is
            // not kept.
            cell[i] = cell.back();
            cell.pop_back();
            found = true;
            break;
        }
    }
    if (cell.empty())
        m_cells.erase(it);
    return found;
}

void PinIndex::move(const PinData& pin, double oldLat, double oldLon)
{
    const int cell = cellOf(pin.lat, pin.lon);
    // The block counts change only when the entry was actually found at the old place, so they
    // stay equal to the cell contents.
    if (takeFromCell(pin.id, oldLat, oldLon)) {
        m_cells[cell].push_back({pin.id, &pin});
        --m_blocks[blockOf(cellOf(oldLat, oldLon))];
        ++m_blocks[blockOf(cell)];
    }
    // The sorted item is updated even when no cell entry was found.
    if (Item* item = find(pin.id)) {
        item->lat = pin.lat;
        item->lon = pin.lon;
        item->cell = cell;
    }
}

void PinIndex::remove(quint64 id, double lat, double lon)
{
    std::erase_if(m_top, [id](const Entry& e) { return e.id == id; });
    if (takeFromCell(id, lat, lon)) {
        --m_blocks[blockOf(cellOf(lat, lon))];
        --m_size;
    }
    if (Item* item = find(id)) {
        item->pin = nullptr;
        // removed entries are dropped once they are half of all
        if (++m_dead > m_order.size() / 2) {
            std::erase_if(m_order, [](const Item& i) { return i.pin == nullptr; });
            m_dead = 0;
        }
    }
}

template <typename Visit>
void PinIndex::visitCells(double lat0, double lat1, double lon0, double lonSpan, Visit visit) const
{
    const int r0 = row(std::max(lat0, -90.0)), r1 = row(std::min(lat1, 90.0));
    int columns = kColumns;
    int c0 = 0;
    // Spans within one cell-width of each side of 360° visit every column starting at 0.
    if (lonSpan < 360.0 - 2 * kCellDegrees) {
        c0 = column(lon0);
        columns = std::min(kColumns, static_cast<int>(std::ceil(lonSpan / kCellDegrees)) + 2);
    }
    const long long cellsInArea = static_cast<long long>(r1 - r0 + 1) * columns;
    // The cheaper way is chosen: walk the filled cells when the area holds more cells than are
    // filled, otherwise look up each cell of the area.
    if (cellsInArea > static_cast<long long>(m_cells.size())) {
        // fewer filled cells than cells in the area: test each filled one
        for (const auto& [key, cell] : m_cells) {
            const int r = key / kColumns, c = key % kColumns;
            if (r < r0 || r > r1)
                continue;
            // The subtraction is taken modulo the column count so that areas crossing the
            // antimeridian match: with c0 715 and 10 columns, column 3 gives 8 and is kept.
            if ((c - c0 + kColumns) % kColumns >= columns)
                continue;
            visit(cell);
        }
        return;
    }
    for (int r = r0; r <= r1; ++r) {
        for (int i = 0; i < columns; ++i) {
            auto it = m_cells.find(r * kColumns + (c0 + i) % kColumns);
            if (it != m_cells.end())
                visit(it->second);
        }
    }
}

std::vector<PinIndex::Entry> PinIndex::query(double lat0, double lat1, double lon0, double lonSpan) const
{
    // Entries come grouped by cell in hash-map order, not by id.
    std::vector<Entry> out;
    visitCells(lat0, lat1, lon0, lonSpan,
               [&](const std::vector<Entry>& cell) { out.insert(out.end(), cell.begin(), cell.end()); });
    return out;
}

size_t PinIndex::countIn(double lat0, double lat1, double lon0, double lonSpan) const
{
    size_t n = 0;
    visitCells(lat0, lat1, lon0, lonSpan, [&](const std::vector<Entry>& cell) { n += cell.size(); });
    return n;
}

size_t PinIndex::roughCountIn(double lat0, double lat1, double lon0, double lonSpan) const
{
    const int b0 = row(std::max(lat0, -90.0)) / kBlock, b1 = row(std::min(lat1, 90.0)) / kBlock;
    int c0 = 0, columns = kBlockColumns;
    if (lonSpan < 360.0 - 2 * kCellDegrees) {
        c0 = column(lon0) / kBlock;
        // Whole blocks are counted, so the total never falls below countIn(); for example, column
        // 710 with a 10° span gives last 731/16 = 45 and c0 44, so blocks 44 and 0 are counted,
        // wrapping.
        const int last = (column(lon0) + static_cast<int>(std::ceil(lonSpan / kCellDegrees)) + 1) / kBlock;
        columns = std::min(kBlockColumns, last - c0 + 1);
    }
    size_t n = 0;
    for (int r = b0; r <= b1; ++r)
        for (int i = 0; i < columns; ++i)
            n += static_cast<size_t>(m_blocks[static_cast<size_t>(r * kBlockColumns + (c0 + i) % kBlockColumns)]);
    return n;
}

}  // namespace mapctl
