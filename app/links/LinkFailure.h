#pragma once
// Failure texts of the links that say why: the link's own text, then the
// cause as the system reported it and what to check.
//
//   "APRS server connection failed"
//   + ": Connection refused (check the server name and port, and that the server runs)"
//
// A failing engine call carries the cause in its error text as the system's
// text and a fixed key in brackets ("Connection refused [ECONNREFUSED]").

#include <QString>

enum class LinkKind { AprsServer, AgwEngine, SerialTnc };

// `text` with the cause in `error` (an error text of a failed call) and what
// to check; `text` alone when the error names no known cause.
QString FailureText(LinkKind link, const QString& text, const QString& error);

// The same for the error being handled (inside a catch block).
QString FailureText(LinkKind link, const QString& text);

// `text` with a cause the window found itself and what to check.
QString FailureText(LinkKind link, const QString& text, const QString& cause, const QString& key);
