// Raster tiles at street level from a tile server on loopback, kept on disk.

#include "MapDocument.h"
#include "MapRenderer.h"
#include "TileCache.h"
#include "../common/WaitFor.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QImage>
#include <QTcpServer>
#include <QTcpSocket>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

using namespace mapctl;

namespace {

constexpr int kW = 400, kH = 300;

// Answers every GET with a tile of one colour (or with text that is no picture).
class TileServer {
public:
    explicit TileServer(QRgb color, bool garbage = false) : m_garbage(garbage)
    {
        QImage tile(256, 256, QImage::Format_RGB32);
        tile.fill(color);
        QBuffer buffer(&m_png);
        buffer.open(QIODevice::WriteOnly);
        tile.save(&buffer, "PNG");
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* s = m_server.nextPendingConnection()) {
                QObject::connect(s, &QTcpSocket::readyRead, s, [this, s] { serve(s); });
                QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            }
        });
    }
    QString urlTemplate() const
    {
        return QStringLiteral("http://127.0.0.1:%1/{z}/{x}/{y}.png").arg(m_server.serverPort());
    }
    void close() { m_server.close(); }
    int requests = 0;
    QByteArray lastUserAgent;

private:
    void serve(QTcpSocket* s)
    {
        QByteArray& request = m_pending[s];
        request += s->readAll();
        if (!request.contains("\r\n\r\n"))
            return;
        ++requests;
        for (const QByteArray& line : request.split('\n'))
            if (line.toLower().startsWith("user-agent:"))
                lastUserAgent = line.mid(11).trimmed();
        m_pending.remove(s);
        const QByteArray body = m_garbage ? QByteArray("no picture here") : m_png;
        s->write("HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nConnection: close\r\nContent-Length: " +
                 QByteArray::number(body.size()) + "\r\n\r\n" + body);
        s->disconnectFromHost();
    }
    QTcpServer m_server;
    QByteArray m_png;
    QHash<QTcpSocket*, QByteArray> m_pending;
    bool m_garbage;
};

// Waits until the cache has nothing left to read or fetch.
bool settle(TileCache& cache)
{
    ktest::WaitFor([&] { return cache.pending() == 0; }, 10000);
    QCoreApplication::processEvents();
    return cache.pending() == 0;
}

// Draws the view as the window does, waits until the tiles asked for came
// in or failed, and draws it again.
bool drawSettled(MapRenderer& renderer, TileCache& cache, const MapDocument& map)
{
    renderer.setTileCache(&cache);
    renderer.setFetchTiles(true);
    renderer.renderImage(map, QSize(kW, kH));
    if (!settle(cache))
        return false;
    renderer.renderImage(map, QSize(kW, kH));
    return true;
}

// A street-level view of Paris (tile zoom 15).
void streetView(MapDocument& map)
{
    map.setViewSize(kW, kH);
    const double lat = 48.8566;
    map.setView(lat, 2.3522, std::pow(2.0, 15) * 256.0 / 360.0 / std::cos(lat * M_PI / 180.0));
}

int filesIn(const QString& folder)
{
    int n = 0;
    for (QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories); it.hasNext(); it.next())
        ++n;
    return n;
}

}  // namespace

TEST(RasterTiles, TheRoadStyleShowsServedTilesAndReadsThemFromDiskWithTheServerGone)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QRgb magenta = qRgb(250, 0, 250);
    TileServer server(magenta);
    MapDocument map;
    streetView(map);
    const QPoint middle(kW / 2, kH / 2);
    const QString address = server.urlTemplate();
    {
        TileCache cache(address, folder.path());
        MapRenderer renderer;
        renderer.setTileCache(&cache);
        renderer.setFetchTiles(true);
        // the first frame does not wait for the server
        EXPECT_NE(renderer.renderImage(map, QSize(kW, kH)).pixel(middle), magenta);
        ASSERT_TRUE(settle(cache));
        const QImage shown = renderer.renderImage(map, QSize(kW, kH));
        EXPECT_EQ(shown.pixel(middle), magenta);
        EXPECT_TRUE(renderer.tilesShown());
        EXPECT_GE(server.requests, 2);
        EXPECT_TRUE(server.lastUserAgent.startsWith("Kestrova/")) << server.lastUserAgent.toStdString();
        EXPECT_EQ(filesIn(folder.path()), server.requests);

        // the data and political styles, and the map zoomed out, draw no tiles
        map.setStyle(kStyleData);
        EXPECT_NE(renderer.renderImage(map, QSize(kW, kH)).pixel(middle), magenta);
        EXPECT_FALSE(renderer.tilesShown());
        map.setStyle(kStyleTerrain);
        EXPECT_EQ(renderer.renderImage(map, QSize(kW, kH)).pixel(middle), magenta);
        map.setStyle(kStyleRoad);
        map.setScale(map.scale() / 64);
        EXPECT_NE(renderer.renderImage(map, QSize(kW, kH)).pixel(middle), magenta);
        streetView(map);
    }
    server.close();
    const int asked = server.requests;
    // the next start: from the disk, in the background for the window ...
    TileCache later(address, folder.path());
    MapRenderer window;
    window.setTileCache(&later);
    window.setFetchTiles(true);
    window.renderImage(map, QSize(kW, kH));
    ASSERT_TRUE(settle(later));
    EXPECT_EQ(window.renderImage(map, QSize(kW, kH)).pixel(middle), magenta);
    // ... and at once for pictures
    TileCache forPictures(address, folder.path());
    MapRenderer picture;
    picture.setTileCache(&forPictures);
    EXPECT_EQ(picture.renderImage(map, QSize(kW, kH)).pixel(middle), magenta);
    EXPECT_EQ(server.requests, asked);
}

TEST(RasterTiles, AnswersThatAreNoPicturesAreNeitherShownNorKept)
{
    QTemporaryDir folder;
    TileServer server(qRgb(0, 0, 0), true);
    TileCache cache(server.urlTemplate(), folder.path());
    MapDocument map;
    streetView(map);
    MapRenderer renderer;
    ASSERT_TRUE(drawSettled(renderer, cache, map));
    EXPECT_GE(server.requests, 1);
    EXPECT_FALSE(renderer.tilesShown());
    EXPECT_EQ(filesIn(folder.path()), 0);
}

TEST(RasterTiles, OnlyWebAddressesWithTheThreeFieldsAreTaken)
{
    QTemporaryDir folder;
    TileCache cache(TileCache::defaultUrlTemplate(), folder.path());
    EXPECT_EQ(cache.urlTemplate(), QStringLiteral("https://tile.openstreetmap.org/{z}/{x}/{y}.png"));
    EXPECT_EQ(cache.attribution(), QStringLiteral("© OpenStreetMap contributors"));
    for (const char* bad : {"file:///tmp/{z}/{x}/{y}.png", "ftp://127.0.0.1/{z}/{x}/{y}.png",
                            "http://127.0.0.1/{z}/{x}.png", "not an address", ""}) {
        EXPECT_FALSE(cache.setUrlTemplate(QString::fromLatin1(bad))) << bad;
        EXPECT_EQ(cache.urlTemplate(), TileCache::defaultUrlTemplate());
    }
    EXPECT_TRUE(cache.setUrlTemplate(QStringLiteral("http://127.0.0.1:8/tiles/{z}/{x}/{y}.png")));
    EXPECT_TRUE(TileCache::userAgent().startsWith(QLatin1String("Kestrova/")));
}

TEST(RasterTiles, StreetLevelWithoutTilesSaysSoOnceNoneCanBeHad)
{
    const QString notice = QStringLiteral("Street tiles are not available offline");
    QTemporaryDir folder;
    TileServer server(qRgb(250, 0, 250));
    const QString address = server.urlTemplate();
    server.close();  // nothing answers: as without a network
    TileCache cache(address, folder.path());
    MapDocument map;
    streetView(map);
    MapRenderer renderer;
    renderer.setTileCache(&cache);
    renderer.setFetchTiles(true);
    QSignalSpy told(&cache, &TileCache::tileReady);
    renderer.renderImage(map, QSize(kW, kH));
    // while the tiles may still come, nothing is said
    EXPECT_TRUE(renderer.notice().isEmpty());
    ASSERT_TRUE(settle(cache));
    // the window hears that they failed, and draws again
    EXPECT_GE(told.count(), 1);
    const QImage offline = renderer.renderImage(map, QSize(kW, kH));
    EXPECT_EQ(renderer.notice(), notice);
    // in the lower left corner, in dark letters
    int dark = 0;
    for (int y = kH - 14; y < kH; ++y)
        for (int x = 0; x < 150; ++x)
            dark += qGray(offline.pixel(x, y)) < 0x70;
    EXPECT_GT(dark, 30);

    // pictures, which never fetch, say it at once; zoomed out, or in a style without tiles, nothing is said
    MapRenderer picture;
    picture.setTileCache(&cache);
    picture.renderImage(map, QSize(kW, kH));
    EXPECT_EQ(picture.notice(), notice);
    map.setStyle(kStyleData);
    picture.renderImage(map, QSize(kW, kH));
    EXPECT_TRUE(picture.notice().isEmpty());
    map.setStyle(kStyleRoad);
    map.setScale(map.scale() / 64);
    picture.renderImage(map, QSize(kW, kH));
    EXPECT_TRUE(picture.notice().isEmpty());

    // with tiles at hand, the tile credit and no notice
    TileServer serving(qRgb(250, 0, 250));
    TileCache online(serving.urlTemplate(), folder.path());
    streetView(map);
    MapRenderer window;
    ASSERT_TRUE(drawSettled(window, online, map));
    EXPECT_TRUE(window.tilesShown());
    EXPECT_TRUE(window.notice().isEmpty());
    EXPECT_TRUE(window.credits().contains(online.attribution()));
}
