#pragma once

#include <QDateTime>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QString>

#include <deque>
#include <list>

class QNetworkAccessManager;
class QNetworkReply;

namespace mapctl {

// Raster map tiles of an OSM-compatible tile server ("{z}/{x}/{y}" address
// template), kept in memory and on disk. Missing tiles are read from disk or
// fetched in the background; tileReady follows. Lives on the GUI thread.
class TileCache : public QObject {
    Q_OBJECT
public:
    // The program's cache: the default server and the user's cache folder.
    static TileCache& instance();
    TileCache(const QString& urlTemplate, const QString& folder, QObject* parent = nullptr);
    ~TileCache() override;

    static QString defaultUrlTemplate();   // the OpenStreetMap standard tiles
    static QString defaultFolder();        // "tiles" in the user's cache folder
    static QString userAgent();

    QString urlTemplate() const { return m_template; }
    // Only http and https addresses with {z}, {x} and {y} are taken; false otherwise.
    bool setUrlTemplate(const QString& urlTemplate);
    QString folder() const { return m_folder; }
    void setFolder(const QString& folder);
    // The credit shown on the map while its tiles are drawn.
    QString attribution() const;

    // The tile when it is in memory. Otherwise a null image, and the tile is
    // read from disk or (when `fetch`) from the server in the background.
    QImage tile(int z, int x, int y, bool fetch);
    // The tile when it is in memory, else a null image; nothing is read.
    QImage inMemory(int z, int x, int y) const;
    // The tile from memory or disk at once, never from the server (pictures).
    QImage tileNow(int z, int x, int y);
    // Keeps a tile's file (PNG or JPEG as served) on disk and in memory;
    // false when it is no picture or cannot be written.
    bool store(int z, int x, int y, const QByteArray& bytes);
    // Changes whenever a tile comes in.
    int generation() const { return m_generation; }
    // Tiles waiting to be read or fetched.
    int pending() const;

signals:
    void tileReady();  // a tile came in, or one could not be had

private:
    static quint64 key(int z, int x, int y);
    QString filePath(quint64 key) const;
    QString urlFor(quint64 key) const;
    void remember(quint64 key, const QImage& image);
    QImage readFile(quint64 key) const;
    void readSome();
    void fetchNext();
    void fetched(QNetworkReply* reply, quint64 key);
    bool storeKey(quint64 key, const QByteArray& bytes);
    bool mayFetch() const;

    QString m_template, m_folder;
    QString m_templateFolder;  // one subfolder per server
    QHash<quint64, std::list<std::pair<quint64, QImage>>::iterator> m_byKey;
    std::list<std::pair<quint64, QImage>> m_memory;  // most recently used first
    std::deque<quint64> m_toRead, m_toFetch;
    QSet<quint64> m_queued;                  // in one of the queues or in flight
    QSet<quint64> m_diskOnly;                // read from disk, but not fetched
    QHash<quint64, QDateTime> m_failed;      // not to be asked for again soon
    QNetworkAccessManager* m_net = nullptr;
    int m_inFlight = 0;
    bool m_readScheduled = false;
    int m_generation = 0;
    quint64 m_serial = 0;  // changes with the template or folder
};

}  // namespace mapctl
