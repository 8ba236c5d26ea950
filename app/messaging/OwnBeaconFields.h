#pragma once
// The own beacons' information fields, read from the settings table.
//
// A setting that must be a number and is not ("Lat", "Lon", "Symbol",
// "WindDir", "WindSpeed", "Gust" and "Temperature" even when empty; the
// others when not empty) raises a RuntimeError, as does a value that does
// not fit its field; a comment that is too long raises CommentTooLongError.

#include <QDateTime>
#include <QString>

#include "core/SettingsOrderedMap.h"
#include "messaging/PacketFormats.h"

// The position beacon's values. Course and speed go in place of PHG when a
// valid GPS fix is held and "Speed" (mph) and "Course" are both set. Powers
// above 81 W and heights above 5120 ft take the top PHG digit.
PositionValues OwnPositionValues(const StringTable& settings, bool validFix);
QString OwnPositionReport(const StringTable& settings, bool validFix);

// The weather beacon's values; an empty rain, humidity or pressure setting
// leaves its field empty.
WeatherValues OwnWeatherValues(const StringTable& settings);
QString OwnWeatherReport(const StringTable& settings, const QDateTime& utc);

// "Tactical" when "BeaconTactical" is true and "Tactical" is not empty, else
// "Call". A "BeaconTactical" that is no Boolean counts as false.
QString BeaconSourceCall(const StringTable& settings);

// "Call", "Lat" and "Lon" all set.
bool OwnPositionComplete(const StringTable& settings);
// "Call", "WindDir", "WindSpeed", "Gust" and "Temperature" all set.
bool OwnWeatherComplete(const StringTable& settings);
