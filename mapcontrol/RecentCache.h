#pragma once

#include <QHash>

#include <list>
#include <utility>

namespace mapctl {

// Items kept most recently used first, each with a cost (bytes, or 1 to
// count them); past the budget the item used longest ago goes first.
template <typename Key, typename Value>
class RecentCache {
public:
    // The item of a key, now counted as the most recent; null when not kept.
    Value* use(const Key& key)
    {
        auto it = m_byKey.constFind(key);
        if (it == m_byKey.constEnd())
            return nullptr;
        m_items.splice(m_items.begin(), m_items, *it);
        return &m_items.front().value;
    }
    // The item of a key without counting it as used; null when not kept.
    const Value* peek(const Key& key) const
    {
        auto it = m_byKey.constFind(key);
        return it == m_byKey.constEnd() ? nullptr : &(*it)->value;
    }
    // Keeps an item as the most recent, then lets the oldest go while the
    // total cost passes the budget (the new item always stays).
    Value& insert(const Key& key, Value value, qint64 cost, qint64 budget)
    {
        remove(key);
        m_items.push_front({key, std::move(value), cost});
        m_byKey.insert(key, m_items.begin());
        m_cost += cost;
        while (m_cost > budget && m_items.size() > 1) {
            m_cost -= m_items.back().cost;
            m_byKey.remove(m_items.back().key);
            m_items.pop_back();
        }
        return m_items.front().value;
    }
    void clear()
    {
        m_items.clear();
        m_byKey.clear();
        m_cost = 0;
    }
    int count() const { return static_cast<int>(m_items.size()); }
    qint64 cost() const { return m_cost; }

private:
    void remove(const Key& key)
    {
        auto it = m_byKey.find(key);
        if (it == m_byKey.end())
            return;
        m_cost -= (*it)->cost;
        m_items.erase(*it);
        m_byKey.erase(it);
    }
    struct Item {
        Key key;
        Value value;
        qint64 cost;
    };
    std::list<Item> m_items;
    QHash<Key, typename std::list<Item>::iterator> m_byKey;
    qint64 m_cost = 0;
};

}  // namespace mapctl
