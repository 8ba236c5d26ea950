/*
 * Keeps raster map tiles in a most-recently-used memory list capped at kMemoryTiles, in one disk
 * folder per tile server, and fetches missing tiles over HTTP. tile() puts a key at the front of
 * m_toRead and schedules readSome on the event loop. readSome reads a few files per pass and moves
 * misses to m_toFetch, unless the request was disk-only or fetching is refused. fetchNext keeps at
 * most kMaxInFlight requests open, and each reply goes through fetched into storeKey, which writes
 * the file, remembers the image and emits tileReady. m_serial makes replies from before a template
 * or folder change be ignored, and m_generation grows whenever a tile enters memory.
 */
#include "TileCache.h"
#include "DataFiles.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>

namespace mapctl {

namespace {

// Every range check rejects zoom above 19; at zoom 19, x and y stay below 524288, which fits the
// 24 bits that key() gives each.
constexpr int kMaxZoom = 19;
// remember() drops tiles from the back of the list once there are more than this many.
constexpr size_t kMemoryTiles = 192;       // some 48 MB of 256-pixel tiles
constexpr int kMaxInFlight = 2;            // the tile servers' usage policies ask for few connections
// readFile reads no more than this. fetched reads one byte more, so that storeKey sees an
// oversized answer and refuses it.
constexpr qint64 kMaxTileBytes = 1 << 20;  // a larger answer is no tile
// After a failure, tile() returns null for this long without queueing the key again. Example:
// failed at T, asked again at T+60 gives nothing; at T+120 it is queued again.
constexpr int kRetrySeconds = 120;
// Bounds the disk reads done in one readSome call; the rest wait for the next pass, which readSome
// schedules itself.
constexpr int kReadsPerPass = 4;

// Key layout: zoom from bit 48 up, x in bits 24 to 47, y in bits 0 to 23. Example: key(2, 1, 3) is
// (2 << 48) | (1 << 24) | 3, and xOf gives back 1.
int zoomOf(quint64 key) { return static_cast<int>(key >> 48); }
int xOf(quint64 key) { return static_cast<int>((key >> 24) & 0xffffff); }
int yOf(quint64 key) { return static_cast<int>(key & 0xffffff); }

// True for "localhost" in any letter case, or for a literal address that QHostAddress parses as
// loopback. Other host names are not resolved, so they give false.
bool loopback(const QString& host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

}  // namespace

// Created on the first call with the default server and folder, and never deleted.
TileCache& TileCache::instance()
{
    static TileCache* cache = new TileCache(defaultUrlTemplate(), defaultFolder());
    return *cache;
}

TileCache::TileCache(const QString& urlTemplate, const QString& folder, QObject* parent) : QObject(parent)
{
    // A refused template falls back to the default, so m_template is never left empty.
    if (!setUrlTemplate(urlTemplate))
        setUrlTemplate(defaultUrlTemplate());
    // When folder is empty, setFolder returns at once because m_folder is still empty. The cache
    // then keeps tiles in memory only: readFile finds nothing and storeKey writes nothing.
    setFolder(folder);
}

TileCache::~TileCache() = default;

QString TileCache::defaultUrlTemplate() { return QStringLiteral("https://tile.openstreetmap.org/{z}/{x}/{y}.png"); }

QString TileCache::defaultFolder()
{
    // Falls back to ~/.cache when the platform names no cache location.
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.cache");
    return base + QStringLiteral("/Kestrova/tiles");
}

// Sent as the User-Agent of every tile request; the version falls back to "4" when the application
// sets none.
QString TileCache::userAgent()
{
    QString version = QCoreApplication::applicationVersion();
    if (version.isEmpty())
        version = QStringLiteral("4");
    return QStringLiteral("Kestrova/%1 (desktop APRS client; map tiles cached on disk)").arg(version);
}

bool TileCache::setUrlTemplate(const QString& urlTemplate)
{
    // The placeholders are replaced by 0 so that QUrl parses a concrete address; the checks below
    // also require all three placeholders in the template itself.
    const QUrl url(QString(urlTemplate).replace(QLatin1String("{z}"), QLatin1String("0"))
                       .replace(QLatin1String("{x}"), QLatin1String("0"))
                       .replace(QLatin1String("{y}"), QLatin1String("0")));
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) ||
        !urlTemplate.contains(QLatin1String("{z}")) || !urlTemplate.contains(QLatin1String("{x}")) ||
        !urlTemplate.contains(QLatin1String("{y}")))
        return false;
    // Setting the same template again keeps the memory, the queues and the failures.
    if (urlTemplate == m_template)
        return true;
    m_template = urlTemplate;
    // tiles of each server in a folder of their own, named by the address
    m_templateFolder = QString::fromLatin1(
        QCryptographicHash::hash(urlTemplate.toUtf8(), QCryptographicHash::Sha1).toHex().left(16));
    // The queues and memory belong to the old server. m_inFlight is left alone because replies
    // still open decrement it when they finish.
    m_memory.clear();
    m_byKey.clear();
    m_toRead.clear();
    m_toFetch.clear();
    m_queued.clear();
    m_diskOnly.clear();
    m_failed.clear();
    // Replies already in flight carry the old serial and are dropped in the finished handler; the
    // new generation makes views redraw.
    ++m_serial;
    ++m_generation;
    return true;
}

void TileCache::setFolder(const QString& folder)
{
    if (folder == m_folder)
        return;
    // The memory and the queues are emptied as for a new template, and the serial makes replies
    // still open be dropped.
    m_folder = folder;
    m_memory.clear();
    m_byKey.clear();
    m_toRead.clear();
    m_toFetch.clear();
    m_queued.clear();
    m_diskOnly.clear();
    ++m_serial;
    ++m_generation;
}

QString TileCache::attribution() const
{
    // The default server gets its own credit; any other shows the host parsed from the raw
    // template.
    return m_template == defaultUrlTemplate() ? QStringLiteral("© OpenStreetMap contributors")
                                              : QStringLiteral("Map tiles: %1").arg(QUrl(m_template).host());
}

quint64 TileCache::key(int z, int x, int y)
{
    return (static_cast<quint64>(z) << 48) | (static_cast<quint64>(x) << 24) | static_cast<quint64>(y);
}

QString TileCache::filePath(quint64 k) const
{
    // For example folder/abcd…/3/5/2.tile for zoom 3, x 5, y 2. The extension stays .tile whatever
    // picture format the server sent.
    return QStringLiteral("%1/%2/%3/%4/%5.tile")
        .arg(m_folder, m_templateFolder)
        .arg(zoomOf(k))
        .arg(xOf(k))
        .arg(yOf(k));
}

QString TileCache::urlFor(quint64 k) const
{
    return QString(m_template)
        .replace(QLatin1String("{z}"), QString::number(zoomOf(k)))
        .replace(QLatin1String("{x}"), QString::number(xOf(k)))
        .replace(QLatin1String("{y}"), QString::number(yOf(k)));
}

// A key already present is moved to the front by erasing and re-inserting it. Trimming from the
// back also removes the index entries, so m_byKey always maps exactly the entries of the list.
void TileCache::remember(quint64 k, const QImage& image)
{
    auto it = m_byKey.find(k);
    if (it != m_byKey.end()) {
        m_memory.erase(*it);
        m_byKey.erase(it);
    }
    m_memory.emplace_front(k, image);
    m_byKey.insert(k, m_memory.begin());
    while (m_memory.size() > kMemoryTiles) {
        m_byKey.remove(m_memory.back().first);
        m_memory.pop_back();
    }
}

QImage TileCache::readFile(quint64 k) const
{
    // Without a folder there is no disk copy to read.
    if (m_folder.isEmpty())
        return QImage();
    const QByteArray bytes = readRegularFile(filePath(k), static_cast<quint64>(kMaxTileBytes));
    if (bytes.isEmpty())
        return QImage();
    QImage img = QImage::fromData(bytes);
    // Converted to one of the two formats that storeKey also produces, so cached images share
    // their formats wherever they came from.
    if (!img.isNull() && img.format() != QImage::Format_RGB32 && img.format() != QImage::Format_ARGB32_Premultiplied)
        img = img.convertToFormat(img.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    return img;
}

// Const lookup that leaves the most-recently-used order as it is, and never reads or queues
// anything.
QImage TileCache::inMemory(int z, int x, int y) const
{
    if (z < 0 || z > kMaxZoom || x < 0 || y < 0 || x >= (1 << z) || y >= (1 << z))
        return QImage();
    auto it = m_byKey.constFind(key(z, x, y));
    return it == m_byKey.constEnd() ? QImage() : (*it)->second;
}

QImage TileCache::tileNow(int z, int x, int y)
{
    if (z < 0 || z > kMaxZoom || x < 0 || y < 0 || x >= (1 << z) || y >= (1 << z))
        return QImage();
    const quint64 k = key(z, x, y);
    auto it = m_byKey.find(k);
    if (it != m_byKey.end()) {
        // splice moves the node without invalidating iterators, so the m_byKey entry stays
        // correct.
        m_memory.splice(m_memory.begin(), m_memory, *it);
        return m_memory.front().second;
    }
    // A disk miss returns null and queues nothing; this path never goes to the network.
    QImage img = readFile(k);
    if (!img.isNull())
        remember(k, img);
    return img;
}

QImage TileCache::tile(int z, int x, int y, bool fetch)
{
    if (z < 0 || z > kMaxZoom || x < 0 || y < 0 || x >= (1 << z) || y >= (1 << z))
        return QImage();
    const quint64 k = key(z, x, y);
    auto it = m_byKey.find(k);
    if (it != m_byKey.end()) {
        m_memory.splice(m_memory.begin(), m_memory, *it);
        return m_memory.front().second;
    }
    // A key already waiting returns here, so the first request for it decides whether it may be
    // fetched; later calls cannot change that while it is queued.
    if (m_queued.contains(k))
        return QImage();
    auto failed = m_failed.constFind(k);
    if (failed != m_failed.constEnd() && failed->secsTo(QDateTime::currentDateTimeUtc()) < kRetrySeconds)
        return QImage();
    m_queued.insert(k);
    // what the view needs now first
    m_toRead.push_front(k);
    // A disk-only mark can stay behind after such a key was found on disk; a request that allows
    // fetching clears it here.
    if (fetch)
        m_diskOnly.remove(k);
    else
        m_diskOnly.insert(k);
    // At most one readSome is pending. A zero-time single shot runs it from the event loop after
    // the caller returns, so a whole paint pass can queue its tiles first.
    if (!m_readScheduled) {
        m_readScheduled = true;
        QTimer::singleShot(0, this, &TileCache::readSome);
    }
    return QImage();
}

int TileCache::pending() const { return static_cast<int>(m_toRead.size() + m_toFetch.size()) + m_inFlight; }

void TileCache::readSome()
{
    // The flag is cleared first, so a tile() call made from a tileReady handler during this pass
    // can schedule the next pass, and the check below does not schedule a second one.
    m_readScheduled = false;
    bool got = false, refused = false;
    for (int i = 0; i < kReadsPerPass && !m_toRead.empty(); ++i) {
        const quint64 k = m_toRead.front();
        m_toRead.pop_front();
        const QImage img = readFile(k);
        if (!img.isNull()) {
            m_queued.remove(k);
            m_failed.remove(k);
            remember(k, img);
            got = true;
            continue;
        }
        // A disk-only miss is dropped without marking it failed, so a later request that allows
        // fetching can still queue it.
        if (m_diskOnly.remove(k)) {
            m_queued.remove(k);
        } else if (!mayFetch()) {
            m_queued.remove(k);
            m_failed.insert(k, QDateTime::currentDateTimeUtc());
            refused = true;
        } else {
            m_toFetch.push_front(k);
        }
    }
    if (got)
        ++m_generation;
    // a tile that cannot be had is told too: the view says so
    if (got || refused)
        emit tileReady();
    if (!m_toRead.empty() && !m_readScheduled) {
        m_readScheduled = true;
        QTimer::singleShot(0, this, &TileCache::readSome);
    }
    // Starts the fetches this pass may have queued.
    fetchNext();
}

bool TileCache::mayFetch() const
{
    // test runs never reach beyond this machine
    if (qEnvironmentVariableIsSet("KESTROVA_TEST_RUN"))
        return loopback(QUrl(urlFor(0)).host());
    return true;
}

void TileCache::fetchNext()
{
    // Also called from each finished reply, so the queue drains while at most two requests are
    // open.
    while (m_inFlight < kMaxInFlight && !m_toFetch.empty()) {
        const quint64 k = m_toFetch.front();
        m_toFetch.pop_front();
        if (!m_net)
            m_net = new QNetworkAccessManager(this);
        QNetworkRequest request{QUrl(urlFor(k))};
        request.setHeader(QNetworkRequest::UserAgentHeader, userAgent());
        request.setTransferTimeout(20000);
        QNetworkReply* reply = m_net->get(request);
        ++m_inFlight;
        const quint64 serial = m_serial;
        // The lambda captures the serial of the moment. A reply from before a template or folder
        // change still frees its slot and starts the next fetch, but it is not stored.
        connect(reply, &QNetworkReply::finished, this, [this, reply, k, serial] {
            reply->deleteLater();
            --m_inFlight;
            if (serial == m_serial)
                fetched(reply, k);
            fetchNext();
        });
    }
}

void TileCache::fetched(QNetworkReply* reply, quint64 k)
{
    // The key leaves m_queued whatever the outcome, so a later tile() call can ask for it again
    // once the retry time has passed.
    m_queued.remove(k);
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // A network error or a status other than 200 gives empty bytes, which storeKey refuses.
    const QByteArray bytes = reply->error() == QNetworkReply::NoError && status == 200 ? reply->read(kMaxTileBytes + 1)
                                                                                        : QByteArray();
    if (!storeKey(k, bytes)) {
        m_failed.insert(k, QDateTime::currentDateTimeUtc());
        emit tileReady();
    }
}

bool TileCache::store(int z, int x, int y, const QByteArray& bytes)
{
    // Out-of-range tiles are refused like undecodable data.
    if (z < 0 || z > kMaxZoom || x < 0 || y < 0 || x >= (1 << z) || y >= (1 << z))
        return false;
    return storeKey(key(z, x, y), bytes);
}

bool TileCache::storeKey(quint64 k, const QByteArray& bytes)
{
    QImage img;
    // Data that is empty or larger than the limit is never decoded.
    if (!bytes.isEmpty() && bytes.size() <= kMaxTileBytes)
        img = QImage::fromData(bytes);
    if (img.isNull())
        return false;
    bool written = false;
    if (!m_folder.isEmpty()) {
        const QString path = filePath(k);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QSaveFile file(path);
        // QSaveFile commits the whole file at once, so a failed write leaves no partial tile on
        // disk. The bytes are stored exactly as served.
        written = file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
    }
    // The image goes to memory even when there is no folder or the write failed. The return value
    // reports only the disk write; with an empty folder it is false, yet the tile is shown.
    if (img.format() != QImage::Format_RGB32 && img.format() != QImage::Format_ARGB32_Premultiplied)
        img = img.convertToFormat(img.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    remember(k, img);
    ++m_generation;
    emit tileReady();
    return written;
}

}  // namespace mapctl
