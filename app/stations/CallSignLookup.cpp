/*
 * Turns a station tree node into an outside lookup address. HoldsCallSign accepts a node only when
 * it sits exactly two levels below a parentless source root and is not in that source's Unknown
 * folder. LookupCall keeps the node text before its first dash. CallSignLookupUrl appends the
 * percent-encoded call to the configured base, using the default base when the setting is not an
 * http or https address or cannot be read.
 */
#include "stations/CallSignLookup.h"

#include "core/SettingsStore.h"
#include "stations/StationKeys.h"
#include "stations/StationTree.h"
#include "CaughtFailure.h"

bool HoldsCallSign(const StationTreeItem& node) {
  if (!node) return false;
  const StationTreeItem folder = node.parent();
  if (!folder) return false;
  const StationTreeItem root = folder.parent();
  // The grandparent must have no parent of its own, so nodes nested deeper than a detail line are
  // refused.
  if (!root || root.parent()) return false;
  const QString source = root.Key();
  return kStationSources.contains(source) && folder.Key() != FolderKey(source, kFolderUnknown);
}

QString LookupCall(const QString& nodeText) {
  const qsizetype dash = nodeText.indexOf(QLatin1Char('-'));
  return dash < 0 ? nodeText : nodeText.left(dash);
}

namespace {
bool IsWebAddress(const QUrl& url) {
  return url.isValid() && !url.host().isEmpty() &&
         (url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http"));
}
}  // namespace

QUrl CallSignLookupUrl(const QString& base, const QString& call) {
  QString address = base.trimmed();
  // The base is parsed in strict mode; a base without a host, or one that fails strict parsing, is
  // replaced rather than repaired.
  if (!IsWebAddress(QUrl(address, QUrl::StrictMode))) address = kDefaultCallSignLookup;
  const QByteArray encoded = QUrl::toPercentEncoding(call);
  return QUrl::fromEncoded(QUrl(address, QUrl::StrictMode).toEncoded() + encoded,
                           QUrl::StrictMode);
}

QUrl CallSignLookupUrl(const QString& call) {
  QString base;
  try {
    base = GetSetting(kCallSignLookupKey, kDefaultCallSignLookup);
  } catch (...) {
    kcommon::LogCaughtFailure("reading the call-sign lookup address");
    base = kDefaultCallSignLookup;
  }
  return CallSignLookupUrl(base, call);
}
