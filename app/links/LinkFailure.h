#pragma once
// Failure texts of the links that say why: the link's own text, then the
// cause and what to check.
//
//   "APRS server connection failed"
//   + ": Connection refused (check the server name and port, and that the server runs)"
//
// A cause is its own value (kcommon::Cause): a fixed key and a text. A
// failing engine call carries the one the engine sent, or the one the bus
// client found (the engine ended, does not answer, could not be started).
//
// A server program that could not be started is a set-up fault the operator
// must mend: the status says only that ("...: the APRS engine could not be
// started"), and TellNotStarted says, once a run, in a box, what the system
// answered and what to check.

#include <QString>

class QWidget;

#include "common/RuntimeError.h"

enum class LinkKind { AprsServer, AgwEngine, SerialTnc, Gps, WxStation };

// The cause key of a server link that brought no line for too long.
inline constexpr char kCauseSilent[] = "SILENT";
// The cause key of a serial device that stopped working under an open link.
inline constexpr char kCauseLost[] = "LOST";

// A serial port that failed under an open link (unplugged, hung up): the
// reader's event says no more than that.
inline kcommon::Cause SerialPortLost() { return {kCauseLost, "the serial port stopped working"}; }

// `text` with the cause and what to check; `text` alone when there is none.
// A server that could not be started is named without the system's answer.
QString FailureText(LinkKind link, const QString& text, const kcommon::Cause& cause);

// The same with the cause of the error being handled (inside a catch block).
QString FailureText(LinkKind link, const QString& text);

// The cause and what to check ("Connection refused (check ...)"), empty
// when there is no cause.
QString CauseAndAdvice(LinkKind link, const kcommon::Cause& cause);

// The cause of the error being handled (inside a catch block), if any.
kcommon::Cause CurrentCause();

// When `cause` says the link's server program could not be started: the
// first time in the life of `window` (for each server program), a box that
// does not wait gives the system's answer and what to check. Nothing
// otherwise. True when a box was shown.
bool TellNotStarted(QWidget& window, LinkKind link, const kcommon::Cause& cause);

// A failed link's status text (FailureText); a server program that could not
// be started is also told in a box (TellNotStarted).
QString LinkFailedText(QWidget& window, LinkKind link, const QString& text,
                       const kcommon::Cause& cause);
