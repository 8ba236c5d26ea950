#pragma once
// Operator Info: the address of the outside call-sign lookup page for a
// station node. The page's address is the setting "CallSignLookupUrl" (an
// http or https address to which the call is appended); the call is
// percent-encoded.

#include <QString>
#include <QUrl>

class StationTreeItem;

inline const QString kCallSignLookupKey = QStringLiteral("CallSignLookupUrl");
inline const QString kDefaultCallSignLookup = QStringLiteral("https://aprs.fi/info/a/");

// True for a station node of "RF", "TCP" or "FL" that holds a call or an
// object name (not a packet line of an "Unknown" folder).
bool HoldsCallSign(const StationTreeItem& node);
// The call looked up for a node text: the text before the first "-".
QString LookupCall(const QString& nodeText);
// The lookup address for a call: `base` (the default when it is not an http
// or https address) followed by the percent-encoded call.
QUrl CallSignLookupUrl(const QString& base, const QString& call);
// The address from the setting, for a call.
QUrl CallSignLookupUrl(const QString& call);
