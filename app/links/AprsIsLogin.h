#pragma once
// APRS-IS login: the passcode file "igatepw.txt", the login line, and the
// port checks of the link dialogs.
//
// The passcode is a secret: it goes into the login line only. Texts that may
// hold a login line (status texts, logs, error messages) pass HidePasscode.

#include <QString>

#include <optional>

// The passcode file in the program folder: one "call:passcode" per line.
inline const QString kPasscodeFile = QStringLiteral("igatepw.txt");

// The call before its first "-", upper-cased ("n0call-5" gives "N0CALL").
QString BaseCall(const QString& call);

// The passcode of the call's base call from "igatepw.txt", "-1" when none is
// known. Each line is a call (any letter case, surrounding blanks ignored),
// ":" and the passcode up to the next ":" or the line's end; a later line for
// the same call wins; lines without ":" are skipped. Never fails: a missing
// or unreadable file gives "-1".
QString GetServerPassword(const QString& call);

// Enters the passcode of the call's base call into "igatepw.txt" (replacing
// that call's line, keeping the others), writing the file readable and
// writable by its owner only. Throws RuntimeError when it cannot be written.
void SaveServerPassword(const QString& call, const QString& passcode);

// "user " call " pass " passcode " vers Kestrova " major "." minor, then " "
// and the filter when it is not empty. CR and LF are removed from the call,
// the passcode and the filter so the line stays one line.
QString LoginLine(const QString& call, const QString& passcode, const QString& filter);

// The text with the passcode of a login line in it replaced by "*****".
QString HidePasscode(const QString& text);

// A port text of the link dialogs: a whole number from 1 to 65535 (surrounding
// blanks allowed, a fraction rounded); nullopt for anything else.
std::optional<int> PortNumber(const QString& text);

// How a port text fails its check.
enum class PortTextFault { None, NotPositive, NotAPort };
// None for an empty text or a port; NotPositive for a whole number below 1;
// NotAPort for other text or a number above 65535.
PortTextFault CheckPortText(const QString& text);

// The port as the engine's 16-bit port argument (the engine reads it
// unsigned). A port outside 1..65535, which the argument would wrap to
// another one, throws RuntimeError (kErrInvalidCall).
qint16 EnginePort(int port);
