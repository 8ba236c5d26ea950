#pragma once
// The rules of the message traffic that need no window: what is an
// acknowledgement, which numbers are echoed, who a message is for, which
// texts may be sent, and the information field of a message.

#include <QString>

// An acknowledgement's text: "ack" followed by a number that an
// acknowledgement may carry (IsEchoableMessageNumber) and nothing else, so
// "ackW1}" is one and "ack, see you" is not. "ack" compares without regard to
// case unless caseSensitive. On success *number receives the text after "ack".
bool IsAckText(const QString& text, QString* number = nullptr, bool caseSensitive = false);

// A received message number that an acknowledgement may carry: 1 to 5
// printable ASCII characters other than blank, "{", "|" and "~".
bool IsEchoableMessageNumber(const QString& number);

// Whether the message text holds a character that breaks the receiver's
// reading of the number ("{", "|" or "~").
bool HasForbiddenMessageChars(const QString& text);

// Whether the addressee is the own call: the whole call (letter case aside),
// or, without matchSsid, the part before the SSID as a prefix of the call.
bool IsMessageForMe(const QString& addressee, const QString& ownCall, bool matchSsid);

// Whether the addressee is a bulletin or announcement ("BLN", capitals).
bool IsBulletinAddressee(const QString& addressee);

// ":" + addressee padded with blanks to 9 + ":" + text, then "{" + number
// when the number is not empty.
QString MessageInfoField(const QString& addressee, const QString& text, const QString& number);
